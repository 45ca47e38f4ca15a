#pragma once

// The inside of TShellFileOperation: one runner per operation walks the trees through folder
// descriptors (so long paths and odd names need no path strings on the way) and keeps the
// counters, the answers given "for all" and the problems. Not for use outside core.

#include <sys/stat.h>

#include <QByteArray>
#include <array>
#include <atomic>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/shell_file_operation.h"

namespace marlo::core::shellfile {

// An owned descriptor.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd();
  TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TFd& operator=(TFd&& other) noexcept;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  int Release() { return std::exchange(FFd, -1); }

 private:
  int FFd = -1;
};

// One folder entry with the facts of the entry itself (links not followed).
struct TEntry {
  QByteArray Name;
  struct stat Facts {};
};

// Lists a folder given by descriptor; false with errno on failure.
bool ListEntries(int folderFd, std::vector<TEntry>& entries);
QByteArray JoinPath(const QByteArray& folder, const QByteArray& name);
QString PathText(const QByteArray& path);
// renameat2 without replacing; falls back to a checked rename where the flag is unsupported.
int RenameNoReplaceAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to);
// True when folder b is folder a or lies below it (by identity, walking "..").
bool IsSameOrBelow(int aFd, int bFd);
TShellFileTestHooks CurrentTestHooks();
QString ProblemText(TShellProblemKind kind, const QString& path, int error);

// What a cross-file-system move copied, so that exactly that (and only when unchanged) is
// removed from the source afterwards.
struct TMovedNode {
  QByteArray Name;
  struct stat Facts {};
  bool Complete = false;  // file: copied, checked and in place; folder: made or merged
  std::vector<TMovedNode> Children;
};

class TShellRunner {
 public:
  TShellRunner(TShellOperation operation, const TShellFileHandlers& handlers,
               std::atomic<bool>& cancel, TShellResult& result);

  // The whole operations; each fills the result.
  void RunCopy(const QByteArray& source, const QByteArray& targetParent);
  void RunMove(const QByteArray& source, const QByteArray& targetParent);
  void RunDelete(const QByteArray& folder);

 private:
  struct TTop {
    TFd SourceParent, TargetParent;
    QByteArray SourceParentPath, TargetParentPath, Name;
    struct stat Facts {};
    bool SameParent = false;
  };
  bool OpenTop(const QByteArray& source, const QByteArray& targetParent, TTop& top);
  void Finish();

  // Counting, questions, problems, progress.
  void CountTree(int folderFd, int depth);
  void EnsureCounted(int parentFd, const QByteArray& name, const struct stat& facts);
  bool Cancelled();
  TShellAnswer Ask(TShellQuestion question, const QByteArray& source, const struct stat* facts,
                   const QByteArray& target, const struct stat* targetFacts);
  void Problem(TShellProblemKind kind, const QByteArray& path, int error, bool failure = true);
  bool Report(const QByteArray& current);
  bool EntryHandled(const QByteArray& current, int64_t remainingBytes);

  // Copying; false means cancelled. forMove flushes, checks contents and records into node.
  bool CopyEntry(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                 const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                 TMovedNode* node);
  bool CopyFolder(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                  const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                  TMovedNode* node);
  bool CopyFile(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                TMovedNode* node);
  bool CopyLink(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                const QByteArray& dstFolder, const QByteArray& dstName, TMovedNode* node);
  // For a file or link about to be written: whether to go on, and whether to replace.
  enum class TTargetCheck { tcWrite, tcReplace, tcSkip, tcCancel };
  TTargetCheck CheckFileTarget(const QByteArray& source, const struct stat& facts, int dstFd,
                               const QByteArray& dstName, const QByteArray& target);

  // Moving; false means cancelled.
  bool MoveEntry(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                 const QByteArray& dstFolder);
  bool MoveAcross(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                  const QByteArray& dstFolder);
  void RemoveMoved(int folderFd, const QByteArray& folder, const TMovedNode& node);

  // Deleting for good; false means cancelled.
  bool RemoveTree(int folderFd, const QByteArray& folder, const TEntry& entry);

  TShellOperation FOperation;
  const TShellFileHandlers& FHandlers;
  std::atomic<bool>& FCancel;
  TShellResult& FResult;
  TShellFileTestHooks FHooks;
  std::array<std::optional<TShellAnswer>, 4> FAnswerForAll;
  std::set<std::pair<dev_t, ino_t>> FMadeFolders;  // never walked as sources
  int64_t FFailures = 0;
  bool FCounted = false;
  TShellProgress FProgress;
};

}  // namespace marlo::core::shellfile
