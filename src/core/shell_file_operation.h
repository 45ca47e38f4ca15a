#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlo::core {

// Folder copy, move and delete with progress, questions and cancelling: what the desktop shell
// does for the program elsewhere. Names travel as QStrings made by AnsiToString and reach the
// disk as their exact bytes (core/ansi.h), so names that are not valid UTF-8 survive.
//
// Guarantees: symbolic links are copied as links and never followed; FIFOs, devices and sockets
// are reported and left alone, never opened; a file appears at its target only complete (it is
// written under a temporary name and renamed into place); copies keep the file times and modes.
// A move within one file system is a rename; across file systems every file is copied, flushed
// and checked (size, and content up to kVerifyLimit bytes) before the first source file is
// deleted, and a failure or cancel anywhere leaves the source complete.

enum class TShellOperation : uint8_t { soCopy = 0, soMove = 1, soDelete = 2 };

struct TShellProgress {
  TShellOperation Operation = TShellOperation::soCopy;
  int64_t FilesDone = 0;  // files and links handled (copied, moved, skipped or failed)
  int64_t FilesTotal = 0;
  int64_t BytesDone = 0;
  int64_t BytesTotal = 0;
  QString CurrentName;  // the source path being handled
};

// What the user is asked, and what the answers mean for it.
enum class TShellQuestion : uint8_t {
  sqFileExists = 0,     // a file of that name is at the target: overwrite, skip it, cancel
  sqFolderExists = 1,   // a folder of that name is at the target: merge (overwrite), skip, cancel
  sqConfirmDelete = 2,  // move the folder to the trash? overwrite = yes; skip or cancel = no
  sqDeletePermanently = 3,  // no trash takes it: delete for good? overwrite = yes; else no
};

struct TShellConflict {
  TShellQuestion Question = TShellQuestion::sqFileExists;
  QString SourcePath;
  QString TargetPath;
  int64_t SourceSize = 0;
  int64_t TargetSize = 0;
  QDateTime SourceTime;
  QDateTime TargetTime;
};

enum class TShellAnswer : uint8_t { saOverwrite = 0, saSkip = 1, saCancel = 2 };

struct TShellDecision {
  TShellAnswer Answer = TShellAnswer::saSkip;
  bool ApplyToAll = false;  // give the same answer to every later question of the same kind
};

enum class TShellProblemKind : uint8_t {
  spkSpecialFile = 0,   // FIFO, device or socket: left alone
  spkNotFound = 1,      // the source is gone or is no folder
  spkTargetInside = 2,  // the target lies inside the source (or is it)
  spkTargetKind = 3,    // a file where a folder should go, or the other way round
  spkRead = 4,
  spkWrite = 5,
  spkVerify = 6,         // the copy differs from the source
  spkSourceChanged = 7,  // the source changed while it was moved: it stays
  spkRemove = 8,
  spkTrash = 9,
};

struct TShellProblem {
  TShellProblemKind Kind = TShellProblemKind::spkRead;
  QString Path;
  int Error = 0;  // errno, 0 when none applies
  QString Text;   // for the user
};

// The user interface's part. Every function is optional and called on the operation's thread.
// Without Question a conflict is skipped, a delete confirmed and a permanent delete refused.
struct TShellFileHandlers {
  std::function<bool(const TShellProgress&)> Progress;  // false cancels
  std::function<TShellDecision(const TShellConflict&)> Question;
  std::function<void(const TShellProblem&)> Problem;
};

struct TShellResult {
  bool Succeeded = false;  // done completely: nothing skipped, failed or cancelled
  bool Cancelled = false;
  int64_t FilesDone = 0;  // files and links copied, moved or deleted
  int64_t Skipped = 0;    // entries left alone (answers, special files)
  QString TargetPath;     // the folder made or moved to; the place in the trash for a delete
  std::vector<TShellProblem> Problems;
};

// One operation at a time per object; Cancel may be called from any thread. The operation runs
// on the calling thread and calls the handlers there.
class TShellFileOperation {
 public:
  static constexpr int64_t kVerifyLimit = 64 * 1024 * 1024;

  explicit TShellFileOperation(TShellFileHandlers handlers = {});
  TShellFileOperation(const TShellFileOperation&) = delete;
  TShellFileOperation& operator=(const TShellFileOperation&) = delete;

  // Copies the folder source into targetParent as targetParent/<name of source>. An existing
  // folder there is merged after sqFolderExists. Copying a folder into its own parent makes
  // "<name>(1)", "<name>(2)", … instead.
  TShellResult CopyFolder(const QString& source, const QString& targetParent);
  // Moves the folder source into targetParent. Into its own parent: nothing to do.
  TShellResult MoveFolder(const QString& source, const QString& targetParent);
  // Moves the folder to the trash after sqConfirmDelete; when no trash takes it, deletes it for
  // good only after sqDeletePermanently.
  TShellResult DeleteFolder(const QString& folder);

  void Cancel() { FCancel.store(true, std::memory_order_relaxed); }
  bool CancelRequested() const { return FCancel.load(std::memory_order_relaxed); }

 private:
  TShellFileHandlers FHandlers;
  std::atomic<bool> FCancel{false};
};

// Renames a file or folder to a new name in the same folder without ever replacing an existing
// entry. False with errno set (EEXIST for a taken name, EINVAL for a name with a delimiter or
// NUL, "." or ".."). Any thread.
bool RenameEntryNoReplace(const QString& path, const QString& newName);

// What the desktop shell would allow for a disk folder, judged by its bytes on disk. Copy needs
// a readable folder; move, delete and rename a folder that is no mount point in a writable
// parent. Any thread.
struct TFolderAbilities {
  bool Exists = false;  // as a folder (links followed)
  bool CanCopy = false;
  bool CanMove = false;
  bool CanDelete = false;
  bool CanRename = false;
};
TFolderAbilities GetFolderAbilities(const QString& path);

// Test seams. Install before an operation starts, on the thread that runs it; none by default.
struct TShellFileTestHooks {
  // True makes a rename from source to target fail as if across file systems (EXDEV).
  std::function<bool(const QString& source, const QString& target)> CrossDevice;
  // A nonzero errno makes the write of count bytes at offset into target fail with it.
  std::function<int(const QString& target, int64_t offset, int64_t count)> WriteFault;
  // Called with the temporary copy after it was flushed and before it is checked.
  std::function<void(const QString& temporary)> BeforeVerify;
  // True makes the trash refuse the folder, as on a file system without one.
  std::function<bool(const QString& folder)> NoTrash;
  // Told each durable step of a copy and of a move across file systems, in order, with the path
  // it concerns: "write" (per chunk, the target), "fsync" (the temporary copy), "rename" (the
  // target), "sync folder" (the target's folder), "remove source".
  std::function<void(const char* step, const QString& path)> Step;
};
void SetShellFileTestHooks(const TShellFileTestHooks& hooks);

}  // namespace marlo::core
