// The POSIX side of file_system.h: descriptors, the *at calls relative to an open folder, and
// struct stat turned into the facts the other layers see.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileDevice>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace marlo::platform {

// Gives this file's helpers access to the handle's FNative field. Fd reads it and leaves ownership
// unchanged. Adopt wraps a raw descriptor so the handle's destructor closes it. Release detaches
// it so another owner closes it instead.
struct TFileHandleAccess {
  static int Fd(const TFileHandle& handle) { return int(handle.FNative); }
  static TFileHandle Adopt(int fd) {
    TFileHandle handle;
    // A negative fd from a failed call leaves the handle default-constructed, and errno keeps the
    // failed call's code for the caller.
    if (fd >= 0) handle.FNative = fd;
    return handle;
  }
  // Used where closedir or QFile will close the descriptor: marking the handle invalid keeps its
  // destructor from closing the same number a second time.
  static int Release(TFileHandle& handle) {
    const int fd = int(handle.FNative);
    handle.FNative = TFileHandle::kInvalid;
    return fd;
  }
};

namespace {

int Fd(const TFileHandle& handle) {
  return TFileHandleAccess::Fd(handle);
}

TFileHandle Adopt(int fd) {
  return TFileHandleAccess::Adopt(fd);
}

// Bits 0x3 pick the access mode. Anything other than ofWrite or ofReadWrite, ofRead included,
// opens read-only. O_CLOEXEC is set on every open so descriptors are not inherited by programs
// this process executes.
int OpenFlags(TOpenFlags flags) {
  int result = O_CLOEXEC;
  switch (flags & 0x3) {
    case ofWrite:
      result |= O_WRONLY;
      break;
    case ofReadWrite:
      result |= O_RDWR;
      break;
    default:
      result |= O_RDONLY;
      break;
  }
  if (flags & ofCreate) result |= O_CREAT;
  if (flags & ofExclusive) result |= O_EXCL;
  if (flags & ofTruncate) result |= O_TRUNC;
  if (flags & ofFolder) result |= O_DIRECTORY;
  if (flags & ofNoFollow) result |= O_NOFOLLOW;
  if (flags & ofNonBlocking) result |= O_NONBLOCK;
  // O_PATH opens the entry with no read or write access, so the write bits are cleared; O_RDONLY
  // is zero and needs no clearing. For example, ofReadWrite|ofPathOnly gives O_CLOEXEC|O_PATH.
  if (flags & ofPathOnly) result = (result & ~(O_WRONLY | O_RDWR)) | O_PATH;
  return result;
}

TEntryType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return TEntryType::etFile;
  if (S_ISDIR(mode)) return TEntryType::etFolder;
  if (S_ISLNK(mode)) return TEntryType::etLink;
  return TEntryType::etOther;
}

TFileTime TimeOf(const struct timespec& time) {
  return TFileTime{int64_t(time.tv_sec), int64_t(time.tv_nsec)};
}

struct timespec SpecOf(const TFileTime& time) {
  struct timespec spec {};
  spec.tv_sec = time_t(time.Seconds);
  spec.tv_nsec = long(time.Nanoseconds);
  return spec;
}

// Only the low twelve mode bits (permissions plus setuid, setgid and sticky) go into Permissions,
// while the type bits become Type. For example, mode 0100644 gives Permissions 0644 and Type
// etFile.
void Fill(const struct stat& st, TFileFacts& facts) {
  facts.Device = uint64_t(st.st_dev);
  facts.Inode = uint64_t(st.st_ino);
  facts.Type = TypeOf(st.st_mode);
  facts.Permissions = uint32_t(st.st_mode & 07777);
  facts.Owner = uint32_t(st.st_uid);
  facts.Group = uint32_t(st.st_gid);
  facts.Size = int64_t(st.st_size);
  facts.AccessTime = TimeOf(st.st_atim);
  facts.WriteTime = TimeOf(st.st_mtim);
}

}  // namespace

// The result of close is not reported here; Close() is the way to see it.
TFileHandle::~TFileHandle() {
  if (FNative != kInvalid) ::close(int(FNative));
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept
    : FNative(std::exchange(other.FNative, kInvalid)) {}

// The self-move check matters: without it the handle would close its own descriptor and then keep
// the closed number.
TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (FNative != kInvalid) ::close(int(FNative));
    FNative = std::exchange(other.FNative, kInvalid);
  }
  return *this;
}

// An empty handle fails with EBADF. Otherwise the handle is marked invalid before close runs, so a
// failed close is never repeated by the destructor.
bool TFileHandle::Close() {
  if (FNative == kInvalid) {
    errno = EBADF;
    return false;
  }
  return ::close(int(std::exchange(FNative, kInvalid))) == 0;
}

TFileHandle OpenPath(const QByteArray& path, TOpenFlags flags, uint32_t permissions) {
  return Adopt(::open(path.constData(), OpenFlags(flags), mode_t(permissions)));
}

// A plain open is tried first. Only a path of at least PATH_MAX bytes, or an ENAMETOOLONG from the
// kernel, leads to the walk below; any other failure returns at once with its errno.
TFileHandle OpenLongPath(const QByteArray& bytes, TOpenFlags flags, uint32_t permissions) {
  if (bytes.isEmpty()) {
    errno = ENOENT;
    return {};
  }
  const int openFlags = OpenFlags(flags);
  if (bytes.size() < PATH_MAX) {
    const int fd = ::open(bytes.constData(), openFlags, mode_t(permissions));
    if (fd >= 0 || errno != ENAMETOOLONG) return Adopt(fd);
  }
  // Too long for one call: walk down the folders, each step a short relative name.
  const QList<QByteArray> parts = bytes.split('/');
  // The walk starts at the root for an absolute path and at the working directory otherwise.
  // O_PATH folder descriptors are enough to serve as openat bases without read access to the
  // folders.
  int dir = ::open(bytes.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {};
  // Trailing slashes leave empty last parts, which are skipped, so "a/b/" opens b. A path of
  // nothing but slashes, such as "///", has no name left and fails with ENOENT.
  qsizetype last = parts.size() - 1;
  while (last >= 0 && parts[last].isEmpty()) --last;
  if (last < 0) {
    ::close(dir);
    errno = ENOENT;
    return {};
  }
  // Every part before the last is a folder to step into. Empty parts from doubled slashes and "."
  // are skipped, and ".." goes to openat as it is. Each step closes the previous folder, saving
  // errno first because close may change it.
  for (qsizetype i = 0; i < last; ++i) {
    if (parts[i].isEmpty() || parts[i] == ".") continue;
    const int next = ::openat(dir, parts[i].constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    ::close(dir);
    if (next < 0) {
      errno = saved;
      return {};
    }
    dir = next;
  }
  // Only the last part gets the caller's flags and permissions, relative to the deepest folder
  // reached.
  const int fd = ::openat(dir, parts[last].constData(), openFlags, mode_t(permissions));
  const int saved = errno;
  ::close(dir);
  errno = saved;
  return Adopt(fd);
}

TFileHandle OpenAt(const TFileHandle& folder, const QByteArray& name, TOpenFlags flags,
                   uint32_t permissions) {
  return Adopt(::openat(Fd(folder), name.constData(), OpenFlags(flags), mode_t(permissions)));
}

// Clears O_NONBLOCK on an already open descriptor, such as one opened with ofNonBlocking, and
// keeps the other status flags.
void SetBlocking(const TFileHandle& file) {
  const int fd = Fd(file);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

bool FactsOf(const TFileHandle& file, TFileFacts& facts) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return false;
  Fill(st, facts);
  return true;
}

// With followLinks false a symbolic link is described itself, with Type etLink, instead of its
// target.
bool FactsAt(const TFileHandle& folder, const QByteArray& name, TFileFacts& facts,
             bool followLinks) {
  struct stat st {};
  if (::fstatat(Fd(folder), name.constData(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  Fill(st, facts);
  return true;
}

bool FactsOfPath(const QByteArray& path, TFileFacts& facts, bool followLinks) {
  struct stat st {};
  if ((followLinks ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0)
    return false;
  Fill(st, facts);
  return true;
}

// One read, repeated only when a signal interrupts it. It returns the byte count, 0 at end of
// file, or -1 with errno set. Short reads come back as they are, for the caller to loop.
int64_t ReadSome(const TFileHandle& file, void* buffer, int64_t count) {
  for (;;) {
    const ssize_t n = ::read(Fd(file), buffer, size_t(count));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// Same contract as ReadSome: a short write is returned for the caller to resume.
int64_t WriteSome(const TFileHandle& file, const void* data, int64_t count) {
  for (;;) {
    const ssize_t n = ::write(Fd(file), data, size_t(count));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// pwrite writes at the given offset and leaves the file position where it was.
int64_t WriteSomeAt(const TFileHandle& file, const void* data, int64_t count, int64_t offset) {
  for (;;) {
    const ssize_t n = ::pwrite(Fd(file), data, size_t(count), off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// With null offsets, copy_file_range uses and advances both descriptors' file positions and copies
// inside the kernel, with no buffer here. It returns 0 once in is at its end.
int64_t CopySome(const TFileHandle& in, const TFileHandle& out, int64_t count) {
  for (;;) {
    const ssize_t n = ::copy_file_range(Fd(in), nullptr, Fd(out), nullptr, size_t(count), 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t SeekTo(const TFileHandle& file, int64_t offset, TSeekFrom from) {
  const int whence =
      from == TSeekFrom::sfStart ? SEEK_SET : (from == TSeekFrom::sfCurrent ? SEEK_CUR : SEEK_END);
  return ::lseek(Fd(file), off_t(offset), whence);
}

bool Resize(const TFileHandle& file, int64_t size) {
  return ::ftruncate(Fd(file), off_t(size)) == 0;
}

bool FlushToDisk(const TFileHandle& file) {
  return ::fsync(Fd(file)) == 0;
}

// Only the permission, setuid, setgid and sticky bits reach fchmod.
bool SetPermissions(const TFileHandle& file, uint32_t permissions) {
  return ::fchmod(Fd(file), mode_t(permissions & 07777)) == 0;
}

bool SetTimes(const TFileHandle& file, const TFileTime& access, const TFileTime& write) {
  const struct timespec times[2] = {SpecOf(access), SpecOf(write)};
  return ::futimens(Fd(file), times) == 0;
}

bool MakeFolderAt(const TFileHandle& folder, const QByteArray& name, uint32_t permissions) {
  return ::mkdirat(Fd(folder), name.constData(), mode_t(permissions)) == 0;
}

bool RemoveAt(const TFileHandle& folder, const QByteArray& name, bool isFolder) {
  return ::unlinkat(Fd(folder), name.constData(), isFolder ? AT_REMOVEDIR : 0) == 0;
}

bool RenameAt(const TFileHandle& fromFolder, const QByteArray& from, const TFileHandle& toFolder,
              const QByteArray& to) {
  return ::renameat(Fd(fromFolder), from.constData(), Fd(toFolder), to.constData()) == 0;
}

// renameat2 with RENAME_NOREPLACE fails with EEXIST on a taken name. EINVAL or ENOSYS mean the
// flag or the call is not supported, which leads to the fallback; any other error is final.
bool RenameNoReplaceAt(const TFileHandle& fromFolder, const QByteArray& from,
                       const TFileHandle& toFolder, const QByteArray& to) {
  const int fromFd = Fd(fromFolder), toFd = Fd(toFolder);
  if (::renameat2(fromFd, from.constData(), toFd, to.constData(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on a taken name, as the rename should.
  if (::linkat(fromFd, from.constData(), toFd, to.constData(), 0) == 0) {
    ::unlinkat(fromFd, from.constData(), 0);
    return true;
  }
  // EEXIST from linkat means the name is taken. Other link failures, such as folders or file
  // systems without hard links, go on to a check-then-rename that fails with EEXIST if anything,
  // even a dangling link, sits at the target.
  if (errno == EEXIST) return false;
  struct stat st {};
  if (::fstatat(toFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(fromFd, from.constData(), toFd, to.constData()) == 0;
}

// The room starts at the hint plus one, at least 65, and grows fourfold up to 65536. For example,
// a hint of 10 gives room 65; a 65-byte result fills it, so the link is read again with 260.
// readlinkat adds no terminating NUL, and the resize sets the length.
bool ReadLinkAt(const TFileHandle& folder, const QByteArray& name, int64_t sizeHint,
                QByteArray& target) {
  // A link's own size is its length; read one byte more to see that nothing was cut off.
  for (int64_t room = std::max<int64_t>(sizeHint, 64) + 1; room <= 65536; room *= 4) {
    target.resize(room);
    const ssize_t n = ::readlinkat(Fd(folder), name.constData(), target.data(), size_t(room));
    if (n < 0) return false;
    if (n < room) {
      target.resize(n);
      break;
    }
  }
  return true;
}

bool MakeLinkAt(const QByteArray& target, const TFileHandle& folder, const QByteArray& name) {
  return ::symlinkat(target.constData(), Fd(folder), name.constData()) == 0;
}

bool SetLinkTimesAt(const TFileHandle& folder, const QByteArray& name, const TFileTime& access,
                    const TFileTime& write) {
  const struct timespec times[2] = {SpecOf(access), SpecOf(write)};
  return ::utimensat(Fd(folder), name.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// acRead, acWrite and acEnter map to R_OK, W_OK and X_OK. With none of them it only asks whether
// the name exists (F_OK). With flags 0 the check uses the real user and group IDs.
bool MayAccessAt(const TFileHandle& folder, const QByteArray& name, uint32_t access) {
  int mode = 0;
  if (access & acRead) mode |= R_OK;
  if (access & acWrite) mode |= W_OK;
  if (access & acEnter) mode |= X_OK;
  return ::faccessat(Fd(folder), name.constData(), mode == 0 ? F_OK : mode, 0) == 0;
}

TFolderReader::TFolderReader(TFileHandle&& folder) : FFolder(std::move(folder)) {
  Start();
}

// Opening "." relative to the folder gives the reader its own descriptor, because fdopendir takes
// over the descriptor it is given. The caller's handle stays open after the reader is gone, and
// the new descriptor is readable even when the caller's was opened with ofPathOnly.
TFolderReader::TFolderReader(const TFileHandle& folder)
    : FFolder(Adopt(::openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
  Start();
}

// When fdopendir fails, the handle is reset, which closes the descriptor, and errno is restored
// afterwards, so the reader has no listing and Next returns false.
void TFolderReader::Start() {
  if (!FFolder.Valid()) return;
  DIR* dir = ::fdopendir(Fd(FFolder));
  if (dir == nullptr) {
    const int error = errno;
    FFolder = TFileHandle();
    errno = error;
    return;
  }
  FDir = dir;
}

TFolderReader::~TFolderReader() {
  // closedir closes the listing's descriptor, which the handle still names.
  if (FDir != nullptr) {
    // The release comes before closedir so the handle's destructor, which runs after this body,
    // does not close the number again.
    TFileHandleAccess::Release(FFolder);
    ::closedir(static_cast<DIR*>(FDir));
  }
}

// readdir returns null both at the end and on an error. Zeroing errno first leaves FError at 0 for
// a normal end and at the error code otherwise. DT_UNKNOWN, for file systems that don't fill
// d_type, becomes etUnknown, kept apart from etOther, which covers known kinds such as devices or
// sockets.
bool TFolderReader::Next(TItem& item) {
  if (FDir == nullptr) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(static_cast<DIR*>(FDir));
    if (entry == nullptr) {
      FError = errno;
      return false;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    item.Name = QByteArray(name);
    switch (entry->d_type) {
      case DT_DIR:
        item.Type = TEntryType::etFolder;
        break;
      case DT_REG:
        item.Type = TEntryType::etFile;
        break;
      case DT_LNK:
        item.Type = TEntryType::etLink;
        break;
      case DT_UNKNOWN:
        item.Type = TEntryType::etUnknown;
        break;
      default:
        item.Type = TEntryType::etOther;
        break;
    }
    return true;
  }
}

bool RenamePath(const QByteArray& from, const QByteArray& to) {
  return ::rename(from.constData(), to.constData()) == 0;
}

bool LinkPath(const QByteArray& existing, const QByteArray& newName) {
  return ::link(existing.constData(), newName.constData()) == 0;
}

bool RemovePath(const QByteArray& path) {
  return ::unlink(path.constData()) == 0;
}

// fsync on the folder pushes its created, renamed or removed entries to disk. An empty path means
// the working directory, and fsync's errno survives the close.
bool FlushFolder(const QByteArray& folder) {
  const int fd =
      ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return flushed;
}

// realpath with a null buffer allocates its result with malloc, hence the free. The result is
// absolute with links, "." and ".." resolved, or empty when any part cannot be resolved.
QByteArray RealPath(const QByteArray& path) {
  char* real = ::realpath(path.constData(), nullptr);
  if (!real) return QByteArray();
  QByteArray resolved(real);
  std::free(real);
  return resolved;
}

// UTIME_OMIT in the first slot keeps the access time, so only the modification time changes; with
// flags 0 a link is followed.
bool SetWriteTime(const QByteArray& path, const TFileTime& write) {
  struct timespec times[2] = {};
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = SpecOf(write);
  return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
}

// Picks the permission class the way the kernel does: the owner bits if the file is ours, else the
// group bits if our effective or a supplementary group matches, else the other bits. With no write
// bit at all even uid 0 is protected; otherwise uid 0 is not. For example, mode 0464 is protected
// for its owner (true) but not for a member of its group (false).
bool WriteProtectedForUs(const TFileFacts& facts) {
  const uint32_t mode = facts.Permissions;
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  const uid_t user = ::geteuid();
  if (user == 0) return false;
  if (facts.Owner == user) return (mode & S_IWUSR) == 0;
  if (facts.Group == ::getegid()) return (mode & S_IWGRP) == 0;
  gid_t groups[256];
  const int count = ::getgroups(256, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] == facts.Group) return (mode & S_IWGRP) == 0;
  return (mode & S_IWOTH) == 0;
}

// On success QFile owns the descriptor through AutoCloseHandle, and the handle is released so it
// won't close it too. Unbuffered keeps QFile from adding a buffer of its own.
bool OpenQFile(QFile& file, TFileHandle&& handle, QIODevice::OpenMode mode) {
  if (!handle.Valid()) return false;
  if (file.open(Fd(handle), mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    TFileHandleAccess::Release(handle);
    return true;
  }
  return false;  // the handle closes itself
}

// fsync only reaches data already handed to the kernel; QFile's own buffer is not flushed here.
bool FlushToDisk(QFileDevice& file) {
  return ::fsync(file.handle()) == 0;
}

}  // namespace marlo::platform
