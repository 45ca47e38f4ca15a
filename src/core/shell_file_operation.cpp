// The three folder operations from start to end: opening the two places, the checks that come
// before anything is written, and the bookkeeping that the walks (shell_file_runner.cpp) share.
#include "core/shell_file_operation.h"

#include <QDateTime>
#include <algorithm>
#include <cerrno>

#include "core/ansi.h"
#include "core/file_copy_step.h"
#include "core/file_functions.h"
#include "core/long_path_stream.h"
#include "core/shell_file_runner.h"
#include "platform/trash.h"

namespace marlo::core {

namespace shellfile {

namespace {

// Null facts give an invalid date-time, so a conflict without a target carries no time.
QDateTime TimeOf(const TFileFacts* facts) {
  if (facts == nullptr) return {};
  return QDateTime::fromMSecsSinceEpoch(facts->WriteTime.Msecs());
}

// Example: "/a/b" gives "/a" and "/a" gives "/". Where the root is longer than one byte ("C:/x" on
// Windows, root 3) a name right below it gives the root with its slash, "C:/".
QByteArray ParentOf(const QByteArray& path) {
  const qsizetype root = PathRootLength(path);
  const qsizetype slash = path.lastIndexOf('/');
  if (root > 1 && slash < root) return path.left(root);  // a drive's or a share's root
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Trailing slashes go but never the root: "/a//" becomes "/a", "///" becomes "/".
QByteArray StripSlashes(QByteArray path) {
  const qsizetype keep = std::max<qsizetype>(1, PathRootLength(path));
  while (path.size() > keep && path.endsWith('/')) path.chop(1);
  return path;
}

TFileHandle OpenFolder(const QByteArray& path) {
  return longpath::OpenLongPath(AnsiToString(path), platform::ofFolder);
}

// Folders inside a walk are opened without following links, so a link to a folder is never
// entered.
constexpr platform::TOpenFlags kFolderFlags = platform::ofFolder | platform::ofNoFollow;

}  // namespace

// The test hooks are read once here, so one run sees the same hooks throughout.
TShellRunner::TShellRunner(TShellOperation operation, const TShellFileHandlers& handlers,
                           std::atomic<bool>& cancel, TShellResult& result)
    : FOperation(operation),
      FHandlers(handlers),
      FCancel(cancel),
      FResult(result),
      FHooks(CurrentTestHooks()) {
  FProgress.Operation = operation;
}

// Sticky: once the shared flag or a handler has cancelled, every later call answers true, even if
// the flag is cleared again.
bool TShellRunner::Cancelled() {
  if (FCancel.load(std::memory_order_relaxed)) FResult.Cancelled = true;
  return FResult.Cancelled;
}

// An answer given with ApplyToAll is stored per question kind and returned for every later
// question of that kind without calling the handler.
TShellAnswer TShellRunner::Ask(TShellQuestion question, const QByteArray& source,
                               const TFileFacts* facts, const QByteArray& target,
                               const TFileFacts* targetFacts) {
  std::optional<TShellAnswer>& forAll = FAnswerForAll[static_cast<size_t>(question)];
  if (forAll) return *forAll;
  TShellDecision decision;
  if (FHandlers.Question) {
    TShellConflict conflict;
    conflict.Question = question;
    conflict.SourcePath = PathText(source);
    conflict.TargetPath = PathText(target);
    conflict.SourceSize = facts ? facts->Size : 0;
    conflict.TargetSize = targetFacts ? targetFacts->Size : 0;
    conflict.SourceTime = TimeOf(facts);
    conflict.TargetTime = TimeOf(targetFacts);
    decision = FHandlers.Question(conflict);
  } else {
    // Nobody to ask: never overwrite, never delete for good, but do what was asked for.
    decision.Answer = question == TShellQuestion::sqConfirmDelete       ? TShellAnswer::saOverwrite
                      : question == TShellQuestion::sqDeletePermanently ? TShellAnswer::saCancel
                                                                        : TShellAnswer::saSkip;
  }
  if (decision.ApplyToAll) forAll = decision.Answer;
  // A cancel answer cancels the whole run through the result, which Cancelled then reports.
  if (decision.Answer == TShellAnswer::saCancel) FResult.Cancelled = true;
  return decision.Answer;
}

// A failure counts in FFailures, anything else as skipped; either way Finish then marks the run as
// not succeeded.
void TShellRunner::Problem(TShellProblemKind kind, const QByteArray& path, int error,
                           bool failure) {
  TShellProblem problem;
  problem.Kind = kind;
  problem.Path = PathText(path);
  problem.Error = error;
  problem.Text = ProblemText(kind, problem.Path, error);
  if (failure)
    ++FFailures;
  else
    ++FResult.Skipped;
  FResult.Problems.push_back(problem);
  if (FHandlers.Problem) FHandlers.Problem(problem);
}

// False once cancelled; a progress handler that answers false cancels the run.
bool TShellRunner::Report(const QByteArray& current) {
  if (Cancelled()) return false;
  if (!FHandlers.Progress) return true;
  FProgress.CurrentName = PathText(current);
  if (!FHandlers.Progress(FProgress)) FResult.Cancelled = true;
  return !Cancelled();
}

// Counts one entry done, adds the given bytes to the progress and reports, answering whether to go
// on.
bool TShellRunner::EntryHandled(const QByteArray& current, int64_t remainingBytes) {
  ++FProgress.FilesDone;
  FProgress.BytesDone += remainingBytes;
  return Report(current);
}

// Adds the files and links below a folder to the totals, bytes only for regular files. Recursion
// stops beyond depth 4096, a folder that cannot be listed adds nothing, and folders whose device
// and inode are in FMadeFolders are skipped.
void TShellRunner::CountTree(const TFileHandle& dir, int depth) {
  std::vector<TEntry> entries;
  if (depth > 4096 || Cancelled() || !ListEntries(dir, entries)) return;
  for (const TEntry& entry : entries) {
    const TFileFacts& facts = entry.Facts;
    if (facts.IsFolder()) {
      if (FMadeFolders.count({facts.Device, facts.Inode}) != 0) continue;
      const TFileHandle sub = platform::OpenAt(dir, entry.Name, kFolderFlags);
      if (sub.Valid()) CountTree(sub, depth + 1);
    } else if (facts.IsFile() || facts.IsLink()) {
      ++FProgress.FilesTotal;
      if (facts.IsFile()) FProgress.BytesTotal += facts.Size;
    }
  }
}

void TShellRunner::EnsureCounted(const TFileHandle& parentDir, const QByteArray& name,
                                 const TFileFacts& facts) {
  // Counting happens once per run, for the top entry only.
  if (FCounted) return;
  FCounted = true;
  if (facts.IsFolder()) {
    const TFileHandle folder = platform::OpenAt(parentDir, name, kFolderFlags);
    if (folder.Valid()) CountTree(folder, 0);
  } else {
    ++FProgress.FilesTotal;
    if (facts.IsFile()) FProgress.BytesTotal += facts.Size;
  }
}

// Splits the top folder into parent and name and opens the parents. Example: "/p/album/" gives
// parent "/p" and name "album". The root itself, a relative path, "." or "..", and a top that is
// no folder all fail as not found.
bool TShellRunner::OpenTop(const QByteArray& source, const QByteArray& targetParent, TTop& top) {
  const QByteArray path = StripSlashes(source);
  top.Name = path.mid(path.lastIndexOf('/') + 1);
  top.SourceParentPath = ParentOf(path);
  if (PathRootLength(path) == 0 || path.size() <= PathRootLength(path) || top.Name.isEmpty() ||
      top.Name == "." || top.Name == "..") {
    Problem(TShellProblemKind::spkNotFound, path, 0);
    return false;
  }
  top.SourceParent = OpenFolder(top.SourceParentPath);
  if (!top.SourceParent.Valid() ||
      !platform::FactsAt(top.SourceParent, top.Name, top.Facts, false) || !top.Facts.IsFolder()) {
    Problem(TShellProblemKind::spkNotFound, path, top.SourceParent.Valid() ? errno : ENOENT);
    return false;
  }
  // Delete has no target; the checks below are for copy and move only.
  if (targetParent.isEmpty()) return true;
  top.TargetParentPath = StripSlashes(targetParent);
  top.TargetParent = OpenFolder(top.TargetParentPath);
  if (!top.TargetParent.Valid()) {
    Problem(TShellProblemKind::spkNotFound, top.TargetParentPath, errno);
    return false;
  }
  const TFileHandle folder = platform::OpenAt(top.SourceParent, top.Name, kFolderFlags);
  if (!folder.Valid()) {
    Problem(TShellProblemKind::spkRead, path, errno);
    return false;
  }
  // By identity, so that no spelling of the path (links, bind mounts) lets a folder be copied
  // or moved into itself.
  if (IsSameOrBelow(folder, top.TargetParent)) {
    Problem(TShellProblemKind::spkTargetInside, top.TargetParentPath, 0);
    return false;
  }
  TFileFacts a, b;
  // True when both parents are one folder by identity; a copy then takes a numbered name and a
  // move does nothing.
  top.SameParent = platform::FactsOf(top.SourceParent, a) &&
                   platform::FactsOf(top.TargetParent, b) && SameIdentity(a, b);
  return true;
}

// Succeeded only when nothing was cancelled, failed or skipped.
void TShellRunner::Finish() {
  Cancelled();
  FResult.Succeeded = !FResult.Cancelled && FFailures == 0 && FResult.Skipped == 0;
}

void TShellRunner::RunCopy(const QByteArray& source, const QByteArray& targetParent) {
  TTop top;
  if (!OpenTop(source, targetParent, top)) return Finish();
  QByteArray targetName = top.Name;
  if (top.SameParent) {
    // A copy beside the original gets the first free numbered name.
    TFileFacts taken;
    // Example: for "album" the names tried are "album(1)", "album(2)" and so on; the first name
    // whose lookup fails is used.
    for (int n = 1;; ++n) {
      targetName = top.Name + '(' + QByteArray::number(n) + ')';
      if (!platform::FactsAt(top.TargetParent, targetName, taken, false)) break;
    }
  }
  // Counted before the first report, so progress has its totals from the start.
  EnsureCounted(top.SourceParent, top.Name, top.Facts);
  const QByteArray target = JoinPath(top.TargetParentPath, targetName);
  FResult.TargetPath = PathText(target);
  // Reporting first lets a cancel before the start copy nothing.
  if (Report(JoinPath(top.SourceParentPath, top.Name))) {
    const TEntry entry{top.Name, top.Facts};
    CopyEntry(top.SourceParent, top.SourceParentPath, entry, top.TargetParent, top.TargetParentPath,
              targetName, false, nullptr);
  }
  Finish();
}

void TShellRunner::RunMove(const QByteArray& source, const QByteArray& targetParent) {
  TTop top;
  if (!OpenTop(source, targetParent, top)) return Finish();
  // A move keeps the name, so the result path is known before anything moves.
  FResult.TargetPath = PathText(JoinPath(top.TargetParentPath, top.Name));
  if (!top.SameParent && Report(JoinPath(top.SourceParentPath, top.Name))) {
    const TEntry entry{top.Name, top.Facts};
    MoveEntry(top.SourceParent, top.SourceParentPath, entry, top.TargetParent,
              top.TargetParentPath);
  }
  Finish();
}

// Asks for confirmation, then tries the trash; only when the trash refuses is the user asked again
// and the tree removed for good. Without a question handler the confirmation answers overwrite and
// permanent deletion answers cancel, so an unattended delete goes only to the trash.
void TShellRunner::RunDelete(const QByteArray& folder) {
  TTop top;
  if (!OpenTop(folder, QByteArray(), top)) return Finish();
  const QByteArray path = JoinPath(top.SourceParentPath, top.Name);
  EnsureCounted(top.SourceParent, top.Name, top.Facts);
  if (Ask(TShellQuestion::sqConfirmDelete, path, &top.Facts, QByteArray(), nullptr) !=
      TShellAnswer::saOverwrite) {
    FResult.Cancelled = true;
    return Finish();
  }
  if (!Report(path)) return Finish();
  QByteArray inTrash;
  // A test hook can refuse the trash; ENOTSUP is set so the problem below carries an error as a
  // real refusal would.
  const bool noTrash = FHooks.NoTrash && FHooks.NoTrash(PathText(path));
  if (noTrash) errno = ENOTSUP;
  if (!noTrash && platform::MoveToTrashNative(path, &inTrash)) {
    FResult.TargetPath = PathText(inTrash);
    // The trash takes the whole tree at once, so every counted file and byte is marked done.
    FResult.FilesDone = FProgress.FilesTotal;
    FProgress.FilesDone = FProgress.FilesTotal;
    FProgress.BytesDone = FProgress.BytesTotal;
    Report(path);
    return Finish();
  }
  // Saved before Ask, whose handler may change errno.
  const int error = errno;
  if (Ask(TShellQuestion::sqDeletePermanently, path, &top.Facts, QByteArray(), nullptr) !=
      TShellAnswer::saOverwrite) {
    // Declining permanent deletion leaves the folder in place, recorded as a trash problem and as
    // a cancel.
    Problem(TShellProblemKind::spkTrash, path, error);
    FResult.Cancelled = true;
    return Finish();
  }
  const TEntry entry{top.Name, top.Facts};
  RemoveTree(top.SourceParent, top.SourceParentPath, entry);
  Finish();
}

}  // namespace shellfile

TShellFileOperation::TShellFileOperation(TShellFileHandlers handlers)
    : FHandlers(std::move(handlers)) {}

// Each call builds a fresh result and runner; only the cancel flag, passed by reference, is shared
// between calls.
TShellResult TShellFileOperation::CopyFolder(const QString& source, const QString& targetParent) {
  TShellResult result;
  shellfile::TShellRunner runner(TShellOperation::soCopy, FHandlers, FCancel, result);
  runner.RunCopy(StringToAnsi(source), StringToAnsi(targetParent));
  return result;
}

TShellResult TShellFileOperation::MoveFolder(const QString& source, const QString& targetParent) {
  TShellResult result;
  shellfile::TShellRunner runner(TShellOperation::soMove, FHandlers, FCancel, result);
  runner.RunMove(StringToAnsi(source), StringToAnsi(targetParent));
  return result;
}

TShellResult TShellFileOperation::DeleteFolder(const QString& folder) {
  TShellResult result;
  shellfile::TShellRunner runner(TShellOperation::soDelete, FHandlers, FCancel, result);
  runner.RunDelete(StringToAnsi(folder));
  return result;
}

}  // namespace marlo::core
