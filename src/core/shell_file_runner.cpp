// The tree walks of the folder operations. Every step works relative to an open folder and
// never follows a link: a link is copied as a link, a folder is opened with O_NOFOLLOW, so a
// link loop is just another entry. Special files are reported, never opened.
#include "core/shell_file_runner.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace marlo::core::shellfile {

namespace {

constexpr int64_t kChunk = 1024 * 1024;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The source has not changed since it was copied: same file, size and time.
bool Unchanged(const struct stat& then, const struct stat& now) {
  return SameIdentity(then, now) && then.st_size == now.st_size &&
         then.st_mtim.tv_sec == now.st_mtim.tv_sec && then.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
         (then.st_mode & S_IFMT) == (now.st_mode & S_IFMT);
}

bool WriteAll(int fd, const char* data, int64_t count, int& error) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, data + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += n;
  }
  return true;
}

// Reads up to count bytes, fewer only at the end of the file; -1 with errno on failure.
int64_t ReadFull(int fd, char* data, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, data + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

QByteArray TShellRunner::NewTemporaryName() {
  return ".marlo-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++FTempCounter) +
         ".tmp";
}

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

bool TShellRunner::CopyData(int in, int out, const QByteArray& target, int64_t& copied,
                            int& error) {
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  copied = 0;
  for (;;) {
    const int64_t n = ReadFull(in, buffer.data(), kChunk);
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) return true;
    if (FHooks.WriteFault) {
      error = FHooks.WriteFault(PathText(target), copied, n);
      if (error != 0) return false;
    }
    if (!WriteAll(out, buffer.data(), n, error)) return false;
    copied += n;
    FProgress.BytesDone += n;
    if (n == kChunk && !Report(target)) {
      error = ECANCELED;
      return false;
    }
  }
}

bool TShellRunner::SameContent(int in, int out, int& error) {
  std::vector<char> a(static_cast<size_t>(kChunk)), b(static_cast<size_t>(kChunk));
  if (::lseek(in, 0, SEEK_SET) != 0 || ::lseek(out, 0, SEEK_SET) != 0) {
    error = errno;
    return false;
  }
  for (;;) {
    const int64_t na = ReadFull(in, a.data(), kChunk);
    const int64_t nb = ReadFull(out, b.data(), kChunk);
    if (na < 0 || nb < 0) {
      error = errno;
      return false;
    }
    if (na != nb || std::memcmp(a.data(), b.data(), size_t(na)) != 0) return false;
    if (na == 0) return true;
  }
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

  const QByteArray temporary = NewTemporaryName();
  const QByteArray temporaryPath = JoinPath(dstFolder, temporary);
  TFd out(::openat(dstFd, temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out.Valid()) return fail(TShellProblemKind::spkWrite, target, errno);
  auto discard = [&] {
    out = TFd();
    ::unlinkat(dstFd, temporary.constData(), 0);
  };

  int error = 0;
  int64_t copied = 0;
  if (!CopyData(in.Get(), out.Get(), target, copied, error)) {
    discard();
    if (error == ECANCELED) return false;
    return fail(TShellProblemKind::spkWrite, target, error);
  }
  // A replaced photo and a moved one must be on the disk before the old bytes go.
  const bool replace = check == TTargetCheck::tcReplace;
  if ((forMove || replace) && ::fsync(out.Get()) != 0) {
    error = errno;
    discard();
    return fail(TShellProblemKind::spkWrite, target, error);
  }
  struct stat outFacts {};
  if (copied != size) {
    discard();
    return fail(TShellProblemKind::spkSourceChanged, source, 0);
  }
  if (FHooks.BeforeVerify) FHooks.BeforeVerify(PathText(temporaryPath));
  if (::fstat(out.Get(), &outFacts) != 0 || outFacts.st_size != size ||
      (forMove && size <= TShellFileOperation::kVerifyLimit &&
       !SameContent(in.Get(), out.Get(), error))) {
    discard();
    return fail(TShellProblemKind::spkVerify, target, error);
  }
  const struct timespec times[2] = {entry.Facts.st_atim, entry.Facts.st_mtim};
  if (::fchmod(out.Get(), entry.Facts.st_mode & 07777) != 0 || ::futimens(out.Get(), times) != 0 ||
      ::close(out.Release()) != 0) {
    error = errno;
    discard();
    return fail(TShellProblemKind::spkWrite, target, error);
  }
  const int renamed = replace ? ::renameat(dstFd, temporary.constData(), dstFd, dstName.constData())
                              : RenameNoReplaceAt(dstFd, temporary, dstFd, dstName);
  if (renamed != 0) {
    error = errno;
    discard();
    return fail(TShellProblemKind::spkWrite, target, error);
  }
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
