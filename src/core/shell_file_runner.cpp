// The tree walks of the folder operations. Every step works relative to an open folder and
// never follows a link: a link is copied as a link, a folder is opened without following one,
// so a link loop is just another entry. Special files are reported, never opened.
#include "core/shell_file_runner.h"

#include <cerrno>

#include "core/file_copy_step.h"

namespace marlo::core::shellfile {

namespace {

// The error of a source folder that is no longer the one listed. Windows' C library has no
// stale-handle code; there the folder reads as gone.
#ifdef ESTALE
constexpr int kNoLongerListed = ESTALE;
#else
constexpr int kNoLongerListed = ENOENT;
#endif

constexpr platform::TOpenFlags kFolderFlags = platform::ofFolder | platform::ofNoFollow;

}  // namespace

// Hands one listed entry to the copy for its kind and returns false only to stop the whole walk on
// cancel; every problem is reported and the walk goes on. When node is given, it records the name
// and the listed facts that RemoveMoved later compares against. Each branch sets Complete itself
// once its part is done, so a node left incomplete keeps its source.
bool TShellRunner::CopyEntry(const TFileHandle& srcDir, const QByteArray& srcFolder,
                             const TEntry& entry, const TFileHandle& dstDir,
                             const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                             TMovedNode* node) {
  // Checked before anything is recorded or made at the target, so a cancelled walk touches nothing
  // more.
  if (Cancelled()) return false;
  if (node != nullptr) {
    node->Name = entry.Name;
    node->Facts = entry.Facts;
  }
  if (entry.Facts.IsFolder())
    return CopyFolder(srcDir, srcFolder, entry, dstDir, dstFolder, dstName, forMove, node);
  if (entry.Facts.IsFile())
    return CopyFile(srcDir, srcFolder, entry, dstDir, dstFolder, dstName, forMove, node);
  if (entry.Facts.IsLink())
    return CopyLink(srcDir, srcFolder, entry, dstDir, dstFolder, dstName, node);
  // FIFOs, devices and sockets are only reported. They count as handled and never end the walk.
  Problem(TShellProblemKind::spkSpecialFile, JoinPath(srcFolder, entry.Name), 0, false);
  return true;
}

// Makes or reuses the target folder, fills it from the source folder and returns false only on
// cancel. A failure at this level is reported and the folder is left as it stands, so its siblings
// still get copied.
bool TShellRunner::CopyFolder(const TFileHandle& srcDir, const QByteArray& srcFolder,
                              const TEntry& entry, const TFileHandle& dstDir,
                              const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                              TMovedNode* node) {
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, dstName);
  // Our own copy (a folder made by this operation) is never a source.
  if (FMadeFolders.count({entry.Facts.Device, entry.Facts.Inode}) != 0) return true;
  bool made = false;
  TFileFacts existing;
  // Nothing of that name at the target: the folder is made owner-only (0700) so it can be filled
  // even when the source is read-only. Its real modes and times come at the end.
  if (!platform::FactsAt(dstDir, dstName, existing, false)) {
    if (!platform::MakeFolderAt(dstDir, dstName, 0700)) {
      Problem(TShellProblemKind::spkWrite, target, errno);
      return true;
    }
    made = true;
  } else if (!existing.IsFolder()) {
    Problem(TShellProblemKind::spkTargetKind, target, 0);
    return true;
  } else {
    // Overwrite here means merge. The existing folder is reused and keeps its own modes and times,
    // because only a folder made here gets them set.
    const TShellAnswer answer =
        Ask(TShellQuestion::sqFolderExists, source, &entry.Facts, target, &existing);
    if (answer == TShellAnswer::saCancel) return false;
    if (answer == TShellAnswer::saSkip) {
      ++FResult.Skipped;
      return true;
    }
  }
  // Both folders are opened again by name without following a link. The source must still be the
  // folder that was listed: one that opens but has another identity is reported with
  // kNoLongerListed instead of being copied.
  const TFileHandle from = platform::OpenAt(srcDir, entry.Name, kFolderFlags);
  const TFileHandle to = platform::OpenAt(dstDir, dstName, kFolderFlags);
  TFileFacts fromFacts, toFacts;
  if (!from.Valid() || !platform::FactsOf(from, fromFacts) ||
      !SameIdentity(fromFacts, entry.Facts)) {
    Problem(TShellProblemKind::spkRead, source, from.Valid() ? kNoLongerListed : errno);
    return true;
  }
  if (!to.Valid() || !platform::FactsOf(to, toFacts)) {
    Problem(TShellProblemKind::spkWrite, target, errno);
    return true;
  }
  // Recorded by the device and inode of the opened target. If the walk later meets this folder
  // among its sources, the check at the top passes over it.
  if (made) FMadeFolders.insert({toFacts.Device, toFacts.Inode});
  // The folder node is marked complete before its children, so RemoveMoved descends into it.
  // Children that stay incomplete keep the folder non-empty, and its removal then fails quietly.
  if (node != nullptr) node->Complete = true;
  std::vector<TEntry> entries;
  // An unreadable listing leaves the made folder empty, still 0700 and with its times untouched.
  if (!ListEntries(from, entries)) {
    Problem(TShellProblemKind::spkRead, source, errno);
    return true;
  }
  for (const TEntry& child : entries) {
    TMovedNode* childNode = nullptr;
    // The pointer into Children is used only by this iteration's call, before the next
    // emplace_back can move the vector's elements.
    if (node != nullptr) childNode = &node->Children.emplace_back();
    if (!CopyEntry(from, source, child, to, target, child.Name, forMove, childNode)) return false;
  }
  if (made) {
    // Last, so that a read-only folder was still writable while it was filled, and its time is
    // not touched by the entries made in it.
    if (!platform::SetPermissions(to, entry.Facts.Permissions) ||
        !platform::SetTimes(to, entry.Facts.AccessTime, entry.Facts.WriteTime))
      Problem(TShellProblemKind::spkWrite, target, errno);
  }
  // A move deletes the source next: the new names must be on the disk before that.
  if (forMove && !platform::FlushToDisk(to)) Problem(TShellProblemKind::spkWrite, target, errno);
  // A cancel that arrived during the last child or the flush still stops the caller.
  return !Cancelled();
}

// Decides what happens at a file's target. Write when FactsAt finds nothing there, and replace
// only on an Overwrite answer. A folder in the way, or the very same file (same identity), is
// reported and skipped without a question. That skip does not raise Skipped; only an answered skip
// does.
TShellRunner::TTargetCheck TShellRunner::CheckFileTarget(const QByteArray& source,
                                                         const TFileFacts& facts,
                                                         const TFileHandle& dstDir,
                                                         const QByteArray& dstName,
                                                         const QByteArray& target) {
  TFileFacts existing;
  if (!platform::FactsAt(dstDir, dstName, existing, false)) return TTargetCheck::tcWrite;
  if (existing.IsFolder() || SameIdentity(existing, facts)) {
    Problem(TShellProblemKind::spkTargetKind, target, 0);
    return TTargetCheck::tcSkip;
  }
  switch (Ask(TShellQuestion::sqFileExists, source, &facts, target, &existing)) {
    case TShellAnswer::saOverwrite:
      return TTargetCheck::tcReplace;
    case TShellAnswer::saSkip:
      ++FResult.Skipped;
      return TTargetCheck::tcSkip;
    case TShellAnswer::saCancel:
      break;
  }
  // Reached from saCancel. Any value outside the three answers also ends here, as a cancel.
  return TTargetCheck::tcCancel;
}

// Copies one regular file through WriteCopy. Chunk progress moves BytesDone while the copy runs.
// Afterwards BytesDone is set back to bytesBefore, on success and failure alike, and EntryHandled
// is given the listed size. This way a failed copy adds no partial bytes to the progress.
bool TShellRunner::CopyFile(const TFileHandle& srcDir, const QByteArray& srcFolder,
                            const TEntry& entry, const TFileHandle& dstDir,
                            const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                            TMovedNode* node) {
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, dstName);
  const int64_t size = entry.Facts.Size;
  if (!Report(source)) return false;
  const TTargetCheck check = CheckFileTarget(source, entry.Facts, dstDir, dstName, target);
  if (check == TTargetCheck::tcCancel) return false;
  // A skipped file is still handled with its full size, so the progress can reach its totals.
  if (check == TTargetCheck::tcSkip) return EntryHandled(source, size);
  const int64_t bytesBefore = FProgress.BytesDone;
  auto fail = [&](TShellProblemKind kind, const QByteArray& path, int error) {
    Problem(kind, path, error);
    FProgress.BytesDone = bytesBefore;
    return EntryHandled(source, size);
  };

  // Non-blocking: something swapped in for the file since the listing must not block the open.
  const TFileHandle in =
      platform::OpenAt(srcDir, entry.Name, platform::ofNoFollow | platform::ofNonBlocking);
  TFileFacts inFacts;
  if (!in.Valid()) return fail(TShellProblemKind::spkRead, source, errno);
  // Opened without following a link and then checked. A link, FIFO or other file put in its place
  // since the listing fails IsFile or SameIdentity and is reported as changed, not copied.
  if (!platform::FactsOf(in, inFacts) || !inFacts.IsFile() || !SameIdentity(inFacts, entry.Facts))
    return fail(TShellProblemKind::spkSourceChanged, source, 0);
  // Reads after the check block as usual; only the open itself had to be non-blocking.
  platform::SetBlocking(in);

  TCopyStep step;
  step.Source = &in;
  step.SourceFacts = entry.Facts;
  step.SourcePath = source;
  step.TargetFolderHandle = &dstDir;
  step.TargetFolder = dstFolder;
  step.TargetName = dstName;
  // A replaced photo and a moved one must be on the disk before the old bytes go.
  step.Replace = check == TTargetCheck::tcReplace;
  // Moves and replacements are flushed before the rename. Only a move has its content checked
  // against the source.
  step.Flush = forMove || step.Replace;
  step.VerifyContent = forMove;
  step.Hooks = FHooks;
  // Only a full chunk asks the handler. For example, a final 100-byte chunk, smaller than
  // kCopyChunk, only adds its bytes. Report's answer is handed back to WriteCopy.
  step.Progress = [&](int64_t bytes) {
    FProgress.BytesDone += bytes;
    return bytes < kCopyChunk || Report(target);
  };
  const TCopyStepResult copied = WriteCopy(step);
  // A cancelled copy returns at once, without counting the file as handled.
  if (copied.State == TCopyState::csCancelled) return false;
  if (copied.State == TCopyState::csFailed) return fail(copied.Kind, copied.Path, copied.Error);
  ++FResult.FilesDone;
  if (node != nullptr) node->Complete = true;
  FProgress.BytesDone = bytesBefore;
  return EntryHandled(source, size);
}

// Copies a link as a link: its text is read, never followed. The new link is made under a
// temporary name, given the source's times and renamed into place. The rename replaces only after
// an Overwrite answer; otherwise it never replaces, so a name that appeared since the check stays.
// Links add no bytes to the progress.
bool TShellRunner::CopyLink(const TFileHandle& srcDir, const QByteArray& srcFolder,
                            const TEntry& entry, const TFileHandle& dstDir,
                            const QByteArray& dstFolder, const QByteArray& dstName,
                            TMovedNode* node) {
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, dstName);
  if (!Report(source)) return false;
  QByteArray pointsTo;
  // The listed size is the length of the link text that is read.
  if (!platform::ReadLinkAt(srcDir, entry.Name, entry.Facts.Size, pointsTo)) {
    Problem(TShellProblemKind::spkRead, source, errno);
    return EntryHandled(source, 0);
  }
  const TTargetCheck check = CheckFileTarget(source, entry.Facts, dstDir, dstName, target);
  if (check == TTargetCheck::tcCancel) return false;
  if (check == TTargetCheck::tcSkip) return EntryHandled(source, 0);
  const QByteArray temporary = NewTemporaryName();
  bool renamed = false;
  if (platform::MakeLinkAt(pointsTo, dstDir, temporary)) {
    // The result is ignored: times that cannot be set do not fail the copy.
    platform::SetLinkTimesAt(dstDir, temporary, entry.Facts.AccessTime, entry.Facts.WriteTime);
    renamed = check == TTargetCheck::tcReplace
                  ? platform::RenameAt(dstDir, temporary, dstDir, dstName)
                  : platform::RenameNoReplaceAt(dstDir, temporary, dstDir, dstName);
    if (!renamed) {
      // errno is saved around the cleanup so the reported error is the rename's, not the
      // removal's.
      const int error = errno;
      platform::RemoveAt(dstDir, temporary, false);
      errno = error;
    }
  }
  if (!renamed) {
    Problem(TShellProblemKind::spkWrite, target, errno);
  } else {
    ++FResult.FilesDone;
    if (node != nullptr) node->Complete = true;
  }
  return EntryHandled(source, 0);
}

// Moves one entry by a rename that never replaces. EXDEV, real or forced by the CrossDevice hook,
// turns the move into MoveAcross. EEXIST or ENOTEMPTY means a conflict that is asked about. Any
// other error is reported and the entry stays. Returns false only on cancel.
bool TShellRunner::MoveEntry(const TFileHandle& srcDir, const QByteArray& srcFolder,
                             const TEntry& entry, const TFileHandle& dstDir,
                             const QByteArray& dstFolder) {
  if (Cancelled()) return false;
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, entry.Name);
  bool moved = false;
  if (FHooks.CrossDevice && FHooks.CrossDevice(PathText(source), PathText(target)))
    errno = EXDEV;
  else
    moved = platform::RenameNoReplaceAt(srcDir, entry.Name, dstDir, entry.Name);
  if (moved) {
    // A folder moved whole is counted by walking it at its new place. For example, FilesTotal 10
    // before and CountTree adding 4 gives files = 4, so FilesDone and FResult.FilesDone both rise
    // by 4. If the folder cannot be opened, nothing is added.
    if (entry.Facts.IsFolder()) {
      // The whole folder went in one step; count it for the progress.
      const TFileHandle movedFolder = platform::OpenAt(dstDir, entry.Name, kFolderFlags);
      const int64_t before = FProgress.FilesDone;
      const int64_t totalBefore = FProgress.FilesTotal, bytesTotalBefore = FProgress.BytesTotal;
      if (movedFolder.Valid()) CountTree(movedFolder, 0);
      const int64_t files = FProgress.FilesTotal - totalBefore;
      FResult.FilesDone += files;
      FProgress.FilesDone = before + files;
      FProgress.BytesDone += FProgress.BytesTotal - bytesTotalBefore;
      if (FCounted) {  // counted once already
        FProgress.FilesTotal = totalBefore;
        FProgress.BytesTotal = bytesTotalBefore;
      }
      return Report(target);
    }
    ++FResult.FilesDone;
    // Links and other non-files add no bytes.
    return EntryHandled(source, entry.Facts.IsFile() ? entry.Facts.Size : 0);
  }
  const int error = errno;
  if (error == EXDEV) return MoveAcross(srcDir, srcFolder, entry, dstDir, dstFolder);
  if (error != EEXIST && error != ENOTEMPTY) {
    Problem(TShellProblemKind::spkWrite, target, error);
    return EntryHandled(source, 0);
  }
  TFileFacts existing;
  if (!platform::FactsAt(dstDir, entry.Name, existing, false)) {
    Problem(TShellProblemKind::spkWrite, target, errno);
    return EntryHandled(source, 0);
  }
  const bool folder = entry.Facts.IsFolder();
  // A file meeting a folder, or the other way round, is reported and never asked about.
  if (folder != existing.IsFolder()) {
    Problem(TShellProblemKind::spkTargetKind, target, 0);
    return EntryHandled(source, 0);
  }
  EnsureCounted(srcDir, entry.Name, entry.Facts);
  const TShellAnswer answer =
      Ask(folder ? TShellQuestion::sqFolderExists : TShellQuestion::sqFileExists, source,
          &entry.Facts, target, &existing);
  if (answer == TShellAnswer::saCancel) return false;
  if (answer == TShellAnswer::saSkip) {
    ++FResult.Skipped;
    // A skipped folder is only reported as the current name; a skipped file is handled with its
    // size.
    return folder ? Report(source) : EntryHandled(source, entry.Facts.Size);
  }
  if (!folder) {
    // A plain rename, which replaces the existing file after the Overwrite answer.
    if (!platform::RenameAt(srcDir, entry.Name, dstDir, entry.Name)) {
      Problem(TShellProblemKind::spkWrite, target, errno);
      return EntryHandled(source, 0);
    }
    ++FResult.FilesDone;
    return EntryHandled(source, entry.Facts.IsFile() ? entry.Facts.Size : 0);
  }
  // Merge: every entry moves on its own; the emptied source folder goes last.
  const TFileHandle from = platform::OpenAt(srcDir, entry.Name, kFolderFlags);
  const TFileHandle to = platform::OpenAt(dstDir, entry.Name, kFolderFlags);
  std::vector<TEntry> entries;
  // If either folder cannot be opened or listed, the merge of this folder is reported and given
  // up, and its siblings still move.
  if (!from.Valid() || !to.Valid() || !ListEntries(from, entries)) {
    Problem(TShellProblemKind::spkRead, source, errno);
    return true;
  }
  for (const TEntry& child : entries)
    if (!MoveEntry(from, source, child, to, target)) return false;
  // ENOTEMPTY and EEXIST both mean the folder is not empty: something in it stayed (skipped or
  // failed) and keeps it. Neither is reported.
  if (!platform::RemoveAt(srcDir, entry.Name, true) && errno != ENOTEMPTY && errno != EEXIST)
    Problem(TShellProblemKind::spkRemove, source, errno);
  return true;
}

// Copies the entry with forMove set, which flushes and checks it and builds a tree of what was
// copied. The source goes only when the walk went on and FFailures did not change during it.
// Returns false on cancel, which also stops the caller.
bool TShellRunner::MoveAcross(const TFileHandle& srcDir, const QByteArray& srcFolder,
                              const TEntry& entry, const TFileHandle& dstDir,
                              const QByteArray& dstFolder) {
  EnsureCounted(srcDir, entry.Name, entry.Facts);
  const int64_t failuresBefore = FFailures;
  TMovedNode node;
  const bool goOn =
      CopyEntry(srcDir, srcFolder, entry, dstDir, dstFolder, entry.Name, true, &node) &&
      !Cancelled();
  // Flushes the folder holding the new entry so its name is on the disk before any source is
  // removed.
  if (goOn && !platform::FlushToDisk(dstDir))
    Problem(TShellProblemKind::spkWrite, dstFolder, errno);
  // Only a copy that is complete everywhere lets the source go; otherwise it stays whole.
  if (!goOn || FFailures != failuresBefore) return goOn;
  RemoveMoved(srcDir, srcFolder, node);
  return true;
}

// Removes the source side of a move across file systems along the recorded tree. Incomplete nodes
// and entries already gone are left alone. A folder is entered only if it is still the one copied.
// A file is removed only if Unchanged finds its current facts match the recorded ones; otherwise
// it is reported as changed and kept.
void TShellRunner::RemoveMoved(const TFileHandle& dir, const QByteArray& folder,
                               const TMovedNode& node) {
  const QByteArray path = JoinPath(folder, node.Name);
  if (!node.Complete) return;
  TFileFacts now;
  if (!platform::FactsAt(dir, node.Name, now, false)) return;
  if (node.Facts.IsFolder()) {
    const TFileHandle sub = platform::OpenAt(dir, node.Name, kFolderFlags);
    // Identity is taken from the facts read by name just before the open.
    if (!sub.Valid() || !SameIdentity(now, node.Facts)) return;
    for (const TMovedNode& child : node.Children) RemoveMoved(sub, path, child);
    // Whatever was skipped keeps the folder.
    if (!platform::RemoveAt(dir, node.Name, true) && errno != ENOTEMPTY && errno != EEXIST)
      Problem(TShellProblemKind::spkRemove, path, errno);
    return;
  }
  if (!Unchanged(node.Facts, now)) {
    Problem(TShellProblemKind::spkSourceChanged, path, 0);
    return;
  }
  if (!platform::RemoveAt(dir, node.Name, false))
    Problem(TShellProblemKind::spkRemove, path, errno);
}

// Deletes an entry and, for a folder, everything in it, children first. Unlike a move, a folder
// that cannot be removed is reported. Only files and links count in FilesDone and the progress;
// special files are removed without being counted. Returns false only on cancel.
bool TShellRunner::RemoveTree(const TFileHandle& dir, const QByteArray& folder,
                              const TEntry& entry) {
  const QByteArray path = JoinPath(folder, entry.Name);
  if (entry.Facts.IsFolder()) {
    const TFileHandle sub = platform::OpenAt(dir, entry.Name, kFolderFlags);
    std::vector<TEntry> entries;
    // An unopenable or unreadable folder is reported and kept, and the walk goes on with its
    // siblings unless cancelled.
    if (!sub.Valid() || !ListEntries(sub, entries)) {
      Problem(TShellProblemKind::spkRemove, path, errno);
      return !Cancelled();
    }
    for (const TEntry& child : entries)
      if (!RemoveTree(sub, path, child)) return false;
    if (!platform::RemoveAt(dir, entry.Name, true))
      Problem(TShellProblemKind::spkRemove, path, errno);
    return !Cancelled();
  }
  // Only non-folders are reported as the current name; a false answer stops before the removal.
  if (!Report(path)) return false;
  const bool counted = entry.Facts.IsFile() || entry.Facts.IsLink();
  if (!platform::RemoveAt(dir, entry.Name, false))
    Problem(TShellProblemKind::spkRemove, path, errno);
  else if (counted)
    ++FResult.FilesDone;
  if (!counted) return true;
  return EntryHandled(path, entry.Facts.IsFile() ? entry.Facts.Size : 0);
}

}  // namespace marlo::core::shellfile
