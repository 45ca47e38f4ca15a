#pragma once

// The inside of TShellFileOperation: one runner per operation walks the trees through open
// folder handles (so long paths and odd names need no path strings on the way) and keeps the
// counters, the answers given "for all" and the problems. Not for use outside core.

#include <QByteArray>
#include <array>
#include <atomic>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/shell_file_operation.h"
#include "platform/file_system.h"

namespace marlo::core::shellfile {

using platform::TFileFacts;
using platform::TFileHandle;

// One folder entry with the facts of the entry itself (links not followed).
struct TEntry {
  QByteArray Name;
  TFileFacts Facts;
};

// Lists an open folder; false with errno on failure.
bool ListEntries(const TFileHandle& folder, std::vector<TEntry>& entries);
QByteArray JoinPath(const QByteArray& folder, const QByteArray& name);
QString PathText(const QByteArray& path);
// True when folder b is folder a or lies below it (by identity, walking "..").
bool IsSameOrBelow(const TFileHandle& a, const TFileHandle& b);
TShellFileTestHooks CurrentTestHooks();
QString ProblemText(TShellProblemKind kind, const QString& path, int error);

// What a cross-file-system move copied, so that exactly that (and only when unchanged) is
// removed from the source afterwards.
struct TMovedNode {
  QByteArray Name;
  TFileFacts Facts;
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
    TFileHandle SourceParent, TargetParent;
    QByteArray SourceParentPath, TargetParentPath, Name;
    TFileFacts Facts;
    bool SameParent = false;
  };
  bool OpenTop(const QByteArray& source, const QByteArray& targetParent, TTop& top);
  void Finish();

  // Counting, questions, problems, progress.
  void CountTree(const TFileHandle& dir, int depth);
  void EnsureCounted(const TFileHandle& parentDir, const QByteArray& name, const TFileFacts& facts);
  bool Cancelled();
  TShellAnswer Ask(TShellQuestion question, const QByteArray& source, const TFileFacts* facts,
                   const QByteArray& target, const TFileFacts* targetFacts);
  void Problem(TShellProblemKind kind, const QByteArray& path, int error, bool failure = true);
  bool Report(const QByteArray& current);
  bool EntryHandled(const QByteArray& current, int64_t remainingBytes);

  // Copying; false means cancelled. forMove flushes, checks contents and records into node.
  bool CopyEntry(const TFileHandle& srcDir, const QByteArray& srcFolder, const TEntry& entry,
                 const TFileHandle& dstDir, const QByteArray& dstFolder, const QByteArray& dstName,
                 bool forMove, TMovedNode* node);
  bool CopyFolder(const TFileHandle& srcDir, const QByteArray& srcFolder, const TEntry& entry,
                  const TFileHandle& dstDir, const QByteArray& dstFolder, const QByteArray& dstName,
                  bool forMove, TMovedNode* node);
  bool CopyFile(const TFileHandle& srcDir, const QByteArray& srcFolder, const TEntry& entry,
                const TFileHandle& dstDir, const QByteArray& dstFolder, const QByteArray& dstName,
                bool forMove, TMovedNode* node);
  bool CopyLink(const TFileHandle& srcDir, const QByteArray& srcFolder, const TEntry& entry,
                const TFileHandle& dstDir, const QByteArray& dstFolder, const QByteArray& dstName,
                TMovedNode* node);
  // For a file or link about to be written: whether to go on, and whether to replace.
  enum class TTargetCheck { tcWrite, tcReplace, tcSkip, tcCancel };
  TTargetCheck CheckFileTarget(const QByteArray& source, const TFileFacts& facts,
                               const TFileHandle& dstDir, const QByteArray& dstName,
                               const QByteArray& target);

  // Moving; false means cancelled.
  bool MoveEntry(const TFileHandle& srcDir, const QByteArray& srcFolder, const TEntry& entry,
                 const TFileHandle& dstDir, const QByteArray& dstFolder);
  bool MoveAcross(const TFileHandle& srcDir, const QByteArray& srcFolder, const TEntry& entry,
                  const TFileHandle& dstDir, const QByteArray& dstFolder);
  void RemoveMoved(const TFileHandle& dir, const QByteArray& folder, const TMovedNode& node);

  // Deleting for good; false means cancelled.
  bool RemoveTree(const TFileHandle& dir, const QByteArray& folder, const TEntry& entry);

  TShellOperation FOperation;
  const TShellFileHandlers& FHandlers;
  std::atomic<bool>& FCancel;
  TShellResult& FResult;
  TShellFileTestHooks FHooks;
  std::array<std::optional<TShellAnswer>, 4> FAnswerForAll;
  std::set<std::pair<uint64_t, uint64_t>> FMadeFolders;  // never walked as sources
  int64_t FFailures = 0;
  bool FCounted = false;
  TShellProgress FProgress;
};

}  // namespace marlo::core::shellfile
