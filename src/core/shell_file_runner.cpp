// The tree walks of the folder operations. Every step works relative to an open folder and
// never follows a link: a link is copied as a link, a folder is opened with O_NOFOLLOW, so a
// link loop is just another entry. Special files are reported, never opened.
#include "core/shell_file_runner.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/file_copy_step.h"

namespace marlo::core::shellfile {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

bool TShellRunner::CopyEntry(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                             const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                             TMovedNode* node) {
  if (Cancelled()) return false;
  if (node != nullptr) {
    node->Name = entry.Name;
    node->Facts = entry.Facts;
  }
  const mode_t mode = entry.Facts.st_mode;
  if (S_ISDIR(mode))
    return CopyFolder(srcFd, srcFolder, entry, dstFd, dstFolder, dstName, forMove, node);
  if (S_ISREG(mode))
    return CopyFile(srcFd, srcFolder, entry, dstFd, dstFolder, dstName, forMove, node);
  if (S_ISLNK(mode)) return CopyLink(srcFd, srcFolder, entry, dstFd, dstFolder, dstName, node);
  Problem(TShellProblemKind::spkSpecialFile, JoinPath(srcFolder, entry.Name), 0, false);
  return true;
}

bool TShellRunner::CopyFolder(int srcFd, const QByteArray& srcFolder, const TEntry& entry,
                              int dstFd, const QByteArray& dstFolder, const QByteArray& dstName,
                              bool forMove, TMovedNode* node) {
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, dstName);
  // Our own copy (a folder made by this operation) is never a source.
  if (FMadeFolders.count({entry.Facts.st_dev, entry.Facts.st_ino}) != 0) return true;
  bool made = false;
  struct stat existing {};
  if (::fstatat(dstFd, dstName.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (::mkdirat(dstFd, dstName.constData(), 0700) != 0) {
      Problem(TShellProblemKind::spkWrite, target, errno);
      return true;
    }
    made = true;
  } else if (!S_ISDIR(existing.st_mode)) {
    Problem(TShellProblemKind::spkTargetKind, target, 0);
    return true;
  } else {
    const TShellAnswer answer =
        Ask(TShellQuestion::sqFolderExists, source, &entry.Facts, target, &existing);
    if (answer == TShellAnswer::saCancel) return false;
    if (answer == TShellAnswer::saSkip) {
      ++FResult.Skipped;
      return true;
    }
  }
  const TFd from(::openat(srcFd, entry.Name.constData(), kFolderFlags));
  const TFd to(::openat(dstFd, dstName.constData(), kFolderFlags));
  struct stat fromFacts {
  }, toFacts{};
  if (!from.Valid() || ::fstat(from.Get(), &fromFacts) != 0 ||
      !SameIdentity(fromFacts, entry.Facts)) {
    Problem(TShellProblemKind::spkRead, source, from.Valid() ? ESTALE : errno);
    return true;
  }
  if (!to.Valid() || ::fstat(to.Get(), &toFacts) != 0) {
    Problem(TShellProblemKind::spkWrite, target, errno);
    return true;
  }
  if (made) FMadeFolders.insert({toFacts.st_dev, toFacts.st_ino});
  if (node != nullptr) node->Complete = true;
  std::vector<TEntry> entries;
  if (!ListEntries(from.Get(), entries)) {
    Problem(TShellProblemKind::spkRead, source, errno);
    return true;
  }
  for (const TEntry& child : entries) {
    TMovedNode* childNode = nullptr;
    if (node != nullptr) childNode = &node->Children.emplace_back();
    if (!CopyEntry(from.Get(), source, child, to.Get(), target, child.Name, forMove, childNode))
      return false;
  }
  if (made) {
    // Last, so that a read-only folder was still writable while it was filled, and its time is
    // not touched by the entries made in it.
    const struct timespec times[2] = {entry.Facts.st_atim, entry.Facts.st_mtim};
    if (::fchmod(to.Get(), entry.Facts.st_mode & 07777) != 0 || ::futimens(to.Get(), times) != 0)
      Problem(TShellProblemKind::spkWrite, target, errno);
  }
  // A move deletes the source next: the new names must be on the disk before that.
  if (forMove && ::fsync(to.Get()) != 0) Problem(TShellProblemKind::spkWrite, target, errno);
  return !Cancelled();
}

TShellRunner::TTargetCheck TShellRunner::CheckFileTarget(const QByteArray& source,
                                                         const struct stat& facts, int dstFd,
                                                         const QByteArray& dstName,
                                                         const QByteArray& target) {
  struct stat existing {};
  if (::fstatat(dstFd, dstName.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
    return TTargetCheck::tcWrite;
  if (S_ISDIR(existing.st_mode) || SameIdentity(existing, facts)) {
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
  return TTargetCheck::tcCancel;
}

bool TShellRunner::CopyFile(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                            const QByteArray& dstFolder, const QByteArray& dstName, bool forMove,
                            TMovedNode* node) {
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, dstName);
  const int64_t size = entry.Facts.st_size;
  if (!Report(source)) return false;
  const TTargetCheck check = CheckFileTarget(source, entry.Facts, dstFd, dstName, target);
  if (check == TTargetCheck::tcCancel) return false;
  if (check == TTargetCheck::tcSkip) return EntryHandled(source, size);
  const int64_t bytesBefore = FProgress.BytesDone;
  auto fail = [&](TShellProblemKind kind, const QByteArray& path, int error) {
    Problem(kind, path, error);
    FProgress.BytesDone = bytesBefore;
    return EntryHandled(source, size);
  };

  // O_NONBLOCK: something swapped in for the file since the listing must not block the open.
  const TFd in(
      ::openat(srcFd, entry.Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat inFacts {};
  if (!in.Valid()) return fail(TShellProblemKind::spkRead, source, errno);
  if (::fstat(in.Get(), &inFacts) != 0 || !S_ISREG(inFacts.st_mode) ||
      !SameIdentity(inFacts, entry.Facts))
    return fail(TShellProblemKind::spkSourceChanged, source, 0);
  ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);

  TCopyStep step;
  step.SourceFd = in.Get();
  step.SourceFacts = entry.Facts;
  step.SourcePath = source;
  step.TargetFolderFd = dstFd;
  step.TargetFolder = dstFolder;
  step.TargetName = dstName;
  // A replaced photo and a moved one must be on the disk before the old bytes go.
  step.Replace = check == TTargetCheck::tcReplace;
  step.Flush = forMove || step.Replace;
  step.VerifyContent = forMove;
  step.Hooks = FHooks;
  step.Progress = [&](int64_t bytes) {
    FProgress.BytesDone += bytes;
    return bytes < kCopyChunk || Report(target);
  };
  const TCopyStepResult copied = WriteCopy(step);
  if (copied.State == TCopyState::csCancelled) return false;
  if (copied.State == TCopyState::csFailed) return fail(copied.Kind, copied.Path, copied.Error);
  ++FResult.FilesDone;
  if (node != nullptr) node->Complete = true;
  FProgress.BytesDone = bytesBefore;
  return EntryHandled(source, size);
}

bool TShellRunner::CopyLink(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                            const QByteArray& dstFolder, const QByteArray& dstName,
                            TMovedNode* node) {
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, dstName);
  if (!Report(source)) return false;
  // The link's own size is its length; read one byte more to see that nothing was cut off.
  QByteArray pointsTo;
  for (int64_t room = std::max<int64_t>(entry.Facts.st_size, 64) + 1; room <= 65536; room *= 4) {
    pointsTo.resize(room);
    const ssize_t n = ::readlinkat(srcFd, entry.Name.constData(), pointsTo.data(), size_t(room));
    if (n < 0) {
      Problem(TShellProblemKind::spkRead, source, errno);
      return EntryHandled(source, 0);
    }
    if (n < room) {
      pointsTo.resize(n);
      break;
    }
  }
  const TTargetCheck check = CheckFileTarget(source, entry.Facts, dstFd, dstName, target);
  if (check == TTargetCheck::tcCancel) return false;
  if (check == TTargetCheck::tcSkip) return EntryHandled(source, 0);
  const QByteArray temporary = NewTemporaryName();
  const struct timespec times[2] = {entry.Facts.st_atim, entry.Facts.st_mtim};
  int renamed = -1;
  if (::symlinkat(pointsTo.constData(), dstFd, temporary.constData()) == 0) {
    ::utimensat(dstFd, temporary.constData(), times, AT_SYMLINK_NOFOLLOW);
    renamed = check == TTargetCheck::tcReplace
                  ? ::renameat(dstFd, temporary.constData(), dstFd, dstName.constData())
                  : RenameNoReplaceAt(dstFd, temporary, dstFd, dstName);
    if (renamed != 0) {
      const int error = errno;
      ::unlinkat(dstFd, temporary.constData(), 0);
      errno = error;
    }
  }
  if (renamed != 0) {
    Problem(TShellProblemKind::spkWrite, target, errno);
  } else {
    ++FResult.FilesDone;
    if (node != nullptr) node->Complete = true;
  }
  return EntryHandled(source, 0);
}

bool TShellRunner::MoveEntry(int srcFd, const QByteArray& srcFolder, const TEntry& entry, int dstFd,
                             const QByteArray& dstFolder) {
  if (Cancelled()) return false;
  const QByteArray source = JoinPath(srcFolder, entry.Name);
  const QByteArray target = JoinPath(dstFolder, entry.Name);
  int result = -1;
  if (FHooks.CrossDevice && FHooks.CrossDevice(PathText(source), PathText(target)))
    errno = EXDEV;
  else
    result = RenameNoReplaceAt(srcFd, entry.Name, dstFd, entry.Name);
  if (result == 0) {
    if (S_ISDIR(entry.Facts.st_mode)) {
      // The whole folder went in one step; count it for the progress.
      const TFd moved(::openat(dstFd, entry.Name.constData(), kFolderFlags));
      const int64_t before = FProgress.FilesDone;
      const int64_t totalBefore = FProgress.FilesTotal, bytesTotalBefore = FProgress.BytesTotal;
      if (moved.Valid()) CountTree(moved.Get(), 0);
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
    return EntryHandled(source, S_ISREG(entry.Facts.st_mode) ? entry.Facts.st_size : 0);
  }
  const int error = errno;
  if (error == EXDEV) return MoveAcross(srcFd, srcFolder, entry, dstFd, dstFolder);
  if (error != EEXIST && error != ENOTEMPTY) {
    Problem(TShellProblemKind::spkWrite, target, error);
    return EntryHandled(source, 0);
  }
  struct stat existing {};
  if (::fstatat(dstFd, entry.Name.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    Problem(TShellProblemKind::spkWrite, target, errno);
    return EntryHandled(source, 0);
  }
  const bool folder = S_ISDIR(entry.Facts.st_mode);
  if (folder != S_ISDIR(existing.st_mode)) {
    Problem(TShellProblemKind::spkTargetKind, target, 0);
    return EntryHandled(source, 0);
  }
  EnsureCounted(srcFd, entry.Name, entry.Facts);
  const TShellAnswer answer =
      Ask(folder ? TShellQuestion::sqFolderExists : TShellQuestion::sqFileExists, source,
          &entry.Facts, target, &existing);
  if (answer == TShellAnswer::saCancel) return false;
  if (answer == TShellAnswer::saSkip) {
    ++FResult.Skipped;
    return folder ? Report(source) : EntryHandled(source, entry.Facts.st_size);
  }
  if (!folder) {
    if (::renameat(srcFd, entry.Name.constData(), dstFd, entry.Name.constData()) != 0) {
      Problem(TShellProblemKind::spkWrite, target, errno);
      return EntryHandled(source, 0);
    }
    ++FResult.FilesDone;
    return EntryHandled(source, S_ISREG(entry.Facts.st_mode) ? entry.Facts.st_size : 0);
  }
  // Merge: every entry moves on its own; the emptied source folder goes last.
  const TFd from(::openat(srcFd, entry.Name.constData(), kFolderFlags));
  const TFd to(::openat(dstFd, entry.Name.constData(), kFolderFlags));
  std::vector<TEntry> entries;
  if (!from.Valid() || !to.Valid() || !ListEntries(from.Get(), entries)) {
    Problem(TShellProblemKind::spkRead, source, errno);
    return true;
  }
  for (const TEntry& child : entries)
    if (!MoveEntry(from.Get(), source, child, to.Get(), target)) return false;
  if (::unlinkat(srcFd, entry.Name.constData(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY &&
      errno != EEXIST)
    Problem(TShellProblemKind::spkRemove, source, errno);
  return true;
}

bool TShellRunner::MoveAcross(int srcFd, const QByteArray& srcFolder, const TEntry& entry,
                              int dstFd, const QByteArray& dstFolder) {
  EnsureCounted(srcFd, entry.Name, entry.Facts);
  const int64_t failuresBefore = FFailures;
  TMovedNode node;
  const bool goOn =
      CopyEntry(srcFd, srcFolder, entry, dstFd, dstFolder, entry.Name, true, &node) && !Cancelled();
  if (goOn && ::fsync(dstFd) != 0) Problem(TShellProblemKind::spkWrite, dstFolder, errno);
  // Only a copy that is complete everywhere lets the source go; otherwise it stays whole.
  if (!goOn || FFailures != failuresBefore) return goOn;
  RemoveMoved(srcFd, srcFolder, node);
  return true;
}

void TShellRunner::RemoveMoved(int folderFd, const QByteArray& folder, const TMovedNode& node) {
  const QByteArray path = JoinPath(folder, node.Name);
  if (!node.Complete) return;
  struct stat now {};
  if (::fstatat(folderFd, node.Name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(node.Facts.st_mode)) {
    const TFd sub(::openat(folderFd, node.Name.constData(), kFolderFlags));
    if (!sub.Valid() || !SameIdentity(now, node.Facts)) return;
    for (const TMovedNode& child : node.Children) RemoveMoved(sub.Get(), path, child);
    // Whatever was skipped keeps the folder.
    if (::unlinkat(folderFd, node.Name.constData(), AT_REMOVEDIR) != 0 && errno != ENOTEMPTY &&
        errno != EEXIST)
      Problem(TShellProblemKind::spkRemove, path, errno);
    return;
  }
  if (!Unchanged(node.Facts, now)) {
    Problem(TShellProblemKind::spkSourceChanged, path, 0);
    return;
  }
  if (::unlinkat(folderFd, node.Name.constData(), 0) != 0)
    Problem(TShellProblemKind::spkRemove, path, errno);
}

bool TShellRunner::RemoveTree(int folderFd, const QByteArray& folder, const TEntry& entry) {
  const QByteArray path = JoinPath(folder, entry.Name);
  if (S_ISDIR(entry.Facts.st_mode)) {
    const TFd sub(::openat(folderFd, entry.Name.constData(), kFolderFlags));
    std::vector<TEntry> entries;
    if (!sub.Valid() || !ListEntries(sub.Get(), entries)) {
      Problem(TShellProblemKind::spkRemove, path, errno);
      return !Cancelled();
    }
    for (const TEntry& child : entries)
      if (!RemoveTree(sub.Get(), path, child)) return false;
    if (::unlinkat(folderFd, entry.Name.constData(), AT_REMOVEDIR) != 0)
      Problem(TShellProblemKind::spkRemove, path, errno);
    return !Cancelled();
  }
  if (!Report(path)) return false;
  const bool counted = S_ISREG(entry.Facts.st_mode) || S_ISLNK(entry.Facts.st_mode);
  if (::unlinkat(folderFd, entry.Name.constData(), 0) != 0)
    Problem(TShellProblemKind::spkRemove, path, errno);
  else if (counted)
    ++FResult.FilesDone;
  if (!counted) return true;
  return EntryHandled(path, S_ISREG(entry.Facts.st_mode) ? entry.Facts.st_size : 0);
}

}  // namespace marlo::core::shellfile
