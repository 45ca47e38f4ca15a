// The Windows side of file_system.h: handles from CreateFileW, facts from the handle's file
// information, and the calls "relative to an open folder" made through the folder's path, which
// the handle keeps (Win32 has no *at calls). Paths are the UTF-8 bytes of the wide names. The
// entries of a folder and the path calls are in file_system_entries_win.cpp.
//
// What Windows does differently, and how it is met here:
// - Permissions: only the read-only attribute exists. A file reads as 0444 with it and 0666
//   without; folders read as 0777. SetPermissions sets or clears the attribute from the owner's
//   write bit. Owner and Group are 0.
// - A folder cannot be flushed through a handle without write access, and NTFS journals its
//   entries anyway: flushing a folder does nothing and succeeds.
// - CopySome has no handle-to-handle copy to offer and fails with ENOSYS (the callers copy).
// - ofNonBlocking has nothing to do: files and folders never wait on open.
// - Win32 error codes become the errno codes the callers compare (see ErrnoOf).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/file_system.h"
#include "platform/file_system_win.h"

namespace marlo::platform {

namespace winfs {

// A Win32 error as the errno code the callers compare.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NOT_READY:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_PRIVILEGE_NOT_HELD:
      return EPERM;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOSYS;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    case ERROR_NOT_A_REPARSE_POINT:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

// Leaves the last Win32 error in errno; returns false for the callers' convenience.
bool Failed() {
  errno = ErrnoOf(GetLastError());
  return false;
}

bool FailWith(int error) {
  errno = error;
  return false;
}

// The same for the calls that return a count.
int64_t CountFailed(int error) {
  errno = error;
  return -1;
}

std::wstring Wide(const QByteArray& bytes) {
  return QString::fromUtf8(bytes).toStdWString();
}

QByteArray Narrow(const wchar_t* text, size_t size) {
  return QString::fromWCharArray(text, qsizetype(size)).toUtf8();
}

// The absolute form of a path, "\" separated, "." and ".." resolved.
std::wstring Absolute(const std::wstring& path) {
  std::wstring result(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = GetFullPathNameW(path.c_str(), DWORD(result.size()), result.data(), nullptr);
    if (n == 0) return path;
    if (n < result.size()) {
      result.resize(n);
      return result;
    }
    result.resize(n + 1);
  }
  return path;
}

// The form a path is handed to the system in: beyond the classic limit with the "\\?\" prefix
// (which takes the path as it is, so it must be absolute and clean).
std::wstring SystemForm(const std::wstring& absolute) {
  if (absolute.size() < MAX_PATH - 12 || absolute.rfind(L"\\\\?\\", 0) == 0) return absolute;
  if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

std::wstring Join(const std::wstring& folder, const QByteArray& name) {
  std::wstring joined = folder;
  if (!joined.empty() && joined.back() != L'\\') joined += L'\\';
  std::wstring tail = Wide(name);
  std::replace(tail.begin(), tail.end(), L'/', L'\\');
  return Absolute(joined + tail);
}

// The absolute path of name inside the folder handle, or empty (errno EBADF).
std::wstring PathAt(const TFileHandle& folder, const QByteArray& name) {
  const TNativeFile* native = Native(folder);
  if (native == nullptr) {
    errno = EBADF;
    return {};
  }
  if (name.isEmpty()) {
    errno = ENOENT;
    return {};
  }
  return Join(native->Path, name);
}

bool IsNameSurrogate(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// The reparse tag of an open entry; 0 when it is none.
DWORD ReparseTagOf(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return 0;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
}

// 100-nanosecond steps between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochShift = 116444736000000000LL;

TFileTime TimeOf(const FILETIME& time) {
  const int64_t ticks =
      int64_t((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) - kEpochShift;
  int64_t seconds = ticks / 10000000;
  int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return TFileTime{seconds, rest * 100};
}

FILETIME FileTimeOf(const TFileTime& time) {
  const uint64_t ticks = uint64_t(time.Seconds * 10000000 + time.Nanoseconds / 100 + kEpochShift);
  FILETIME result;
  result.dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
  result.dwHighDateTime = DWORD(ticks >> 32);
  return result;
}

struct TOpenRequest {
  DWORD Access = 0;
  DWORD Disposition = OPEN_EXISTING;
  DWORD Flags = FILE_FLAG_BACKUP_SEMANTICS;  // folders open too
  DWORD Attributes = FILE_ATTRIBUTE_NORMAL;
};

TOpenRequest RequestOf(TOpenFlags flags, uint32_t permissions) {
  TOpenRequest request;
  request.Access = FILE_READ_ATTRIBUTES;
  if (!(flags & ofPathOnly)) {
    switch (flags & 0x3) {
      case ofWrite:
        request.Access |= GENERIC_WRITE;
        break;
      case ofReadWrite:
        request.Access |= GENERIC_READ | GENERIC_WRITE;
        break;
      default:
        request.Access |= GENERIC_READ;
        break;
    }
  }
  const bool create = flags & ofCreate, truncate = flags & ofTruncate;
  if (create && (flags & ofExclusive))
    request.Disposition = CREATE_NEW;
  else if (create && truncate)
    request.Disposition = CREATE_ALWAYS;
  else if (create)
    request.Disposition = OPEN_ALWAYS;
  else if (truncate)
    request.Disposition = TRUNCATE_EXISTING;
  if (flags & ofNoFollow) request.Flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  if (create && (permissions & 0222) == 0) request.Attributes = FILE_ATTRIBUTE_READONLY;
  return request;
}

HANDLE CreateWith(const std::wstring& absolute, const TOpenRequest& request) {
  // Shared for everything, as POSIX descriptors are: others may read, write, rename and delete.
  return CreateFileW(SystemForm(absolute).c_str(), request.Access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     request.Disposition, request.Flags | request.Attributes, nullptr);
}

const TNativeFile* Native(const TFileHandle& handle) {
  return TFileHandleAccess::Get(handle);
}

HANDLE Raw(const TFileHandle& handle) {
  const TNativeFile* native = Native(handle);
  return native ? native->Handle : INVALID_HANDLE_VALUE;
}

// Opens an absolute path with the semantics of the POSIX open flags.
TFileHandle OpenAbsolute(const std::wstring& absolute, TOpenFlags flags, uint32_t permissions) {
  const TOpenRequest request = RequestOf(flags, permissions);
  HANDLE handle = CreateWith(absolute, request);
  const bool existed = request.Disposition == OPEN_EXISTING ||
                       request.Disposition == TRUNCATE_EXISTING ||
                       GetLastError() == ERROR_ALREADY_EXISTS;
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Asking a folder for write access: EISDIR, as open(2) says.
    if (error == ERROR_ACCESS_DENIED && (flags & 0x3) != ofRead && !(flags & ofPathOnly)) {
      const DWORD attributes = GetFileAttributesW(SystemForm(absolute).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        errno = EISDIR;
      else
        errno = EACCES;
    } else {
      errno = ErrnoOf(error);
    }
    return {};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    const int error = ErrnoOf(GetLastError());
    CloseHandle(handle);
    errno = error;
    return {};
  }
  const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  int refused = 0;
  if ((flags & ofNoFollow) && !(flags & ofPathOnly) && IsNameSurrogate(ReparseTagOf(handle)))
    refused = ELOOP;
  else if ((flags & ofFolder) && !folder)
    refused = ENOTDIR;
  else if (folder && (flags & 0x3) != ofRead && !(flags & ofPathOnly))
    refused = EISDIR;
  // The system refuses to write a read-only file that was there before, but not every
  // implementation of it does so for an administrator: refused here for all alike.
  else if (!folder && existed && (flags & 0x3) != ofRead && !(flags & ofPathOnly) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    refused = EACCES;
  if (refused != 0) {
    CloseHandle(handle);
    errno = refused;
    return {};
  }
  return TFileHandleAccess::Adopt(new TNativeFile{handle, absolute, folder});
}

// Opens an entry for its facts or attributes: the entry itself with followLinks false.
HANDLE OpenForAttributes(const std::wstring& absolute, bool followLinks, DWORD access) {
  TOpenRequest request;
  request.Access = access;
  if (!followLinks) request.Flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  return CreateWith(absolute, request);
}

bool FillFacts(HANDLE handle, TFileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return Failed();
  const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  facts.Device = info.dwVolumeSerialNumber;
  facts.Inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (IsNameSurrogate(ReparseTagOf(handle)))
    facts.Type = TEntryType::etLink;
  else
    facts.Type = folder ? TEntryType::etFolder : TEntryType::etFile;
  if (folder)
    facts.Permissions = 0777;
  else
    facts.Permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  facts.Owner = 0;
  facts.Group = 0;
  facts.Size = folder ? 0 : int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  facts.AccessTime = TimeOf(info.ftLastAccessTime);
  facts.WriteTime = TimeOf(info.ftLastWriteTime);
  return true;
}

bool FactsOfAbsolute(const std::wstring& absolute, TFileFacts& facts, bool followLinks) {
  HANDLE handle = OpenForAttributes(absolute, followLinks, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  const bool ok = FillFacts(handle, facts);
  const int error = errno;
  CloseHandle(handle);
  errno = error;
  return ok;
}

// Runs a change of attributes or times on the handle; a handle opened without the right to
// change them gets a second one of its own for the same entry.
template <typename F>
bool ChangeAttributes(const TFileHandle& file, F&& change) {
  const TNativeFile* native = Native(file);
  if (native == nullptr) return FailWith(EBADF);
  if (change(native->Handle)) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED) return Failed();
  HANDLE own = OpenForAttributes(native->Path, true, FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES);
  if (own == INVALID_HANDLE_VALUE) return Failed();
  const bool ok = change(own) || Failed();
  const int error = errno;
  CloseHandle(own);
  errno = error;
  return ok;
}

bool SetTimesOn(HANDLE handle, const FILETIME* access, const FILETIME* write) {
  return SetFileTime(handle, nullptr, access, write) != 0;
}

}  // namespace winfs

using namespace winfs;

TFileHandle::~TFileHandle() {
  if (TNativeFile* native = TFileHandleAccess::Get(*this)) {
    CloseHandle(native->Handle);
    delete native;
  }
}

TFileHandle::TFileHandle(TFileHandle&& other) noexcept
    : FNative(std::exchange(other.FNative, kInvalid)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (TNativeFile* native = TFileHandleAccess::Get(*this)) {
      CloseHandle(native->Handle);
      delete native;
    }
    FNative = std::exchange(other.FNative, kInvalid);
  }
  return *this;
}

bool TFileHandle::Close() {
  TNativeFile* native = TFileHandleAccess::Release(*this);
  if (native == nullptr) return FailWith(EBADF);
  const bool closed = CloseHandle(native->Handle) || Failed();
  delete native;
  return closed;
}

TFileHandle OpenPath(const QByteArray& path, TOpenFlags flags, uint32_t permissions) {
  if (path.isEmpty()) {
    errno = ENOENT;
    return {};
  }
  const std::wstring wide = Wide(path);
  if (wide.size() >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return {};
  }
  return OpenAbsolute(Absolute(wide), flags, permissions);
}

TFileHandle OpenLongPath(const QByteArray& path, TOpenFlags flags, uint32_t permissions) {
  if (path.isEmpty()) {
    errno = ENOENT;
    return {};
  }
  return OpenAbsolute(Absolute(Wide(path)), flags, permissions);
}

TFileHandle OpenAt(const TFileHandle& folder, const QByteArray& name, TOpenFlags flags,
                   uint32_t permissions) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return {};
  return OpenAbsolute(path, flags, permissions);
}

void SetBlocking(const TFileHandle&) {}

bool FactsOf(const TFileHandle& file, TFileFacts& facts) {
  const HANDLE handle = Raw(file);
  if (handle == INVALID_HANDLE_VALUE) return FailWith(EBADF);
  return FillFacts(handle, facts);
}

bool FactsAt(const TFileHandle& folder, const QByteArray& name, TFileFacts& facts,
             bool followLinks) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return false;
  return FactsOfAbsolute(path, facts, followLinks);
}

bool FactsOfPath(const QByteArray& path, TFileFacts& facts, bool followLinks) {
  if (path.isEmpty()) return FailWith(ENOENT);
  const std::wstring wide = Wide(path);
  if (wide.size() >= MAX_PATH) return FailWith(ENAMETOOLONG);
  return FactsOfAbsolute(Absolute(wide), facts, followLinks);
}

int64_t ReadSome(const TFileHandle& file, void* buffer, int64_t count) {
  const HANDLE handle = Raw(file);
  if (handle == INVALID_HANDLE_VALUE) return CountFailed(EBADF);
  DWORD done = 0;
  const DWORD asked = DWORD(std::min<int64_t>(count, 1 << 30));
  if (ReadFile(handle, buffer, asked, &done, nullptr)) return done;
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
  errno = ErrnoOf(error);
  return -1;
}

int64_t WriteSome(const TFileHandle& file, const void* data, int64_t count) {
  const HANDLE handle = Raw(file);
  if (handle == INVALID_HANDLE_VALUE) return CountFailed(EBADF);
  DWORD done = 0;
  const DWORD asked = DWORD(std::min<int64_t>(count, 1 << 30));
  if (WriteFile(handle, data, asked, &done, nullptr)) return done;
  errno = ErrnoOf(GetLastError());
  return -1;
}

int64_t WriteSomeAt(const TFileHandle& file, const void* data, int64_t count, int64_t offset) {
  const HANDLE handle = Raw(file);
  if (handle == INVALID_HANDLE_VALUE) return CountFailed(EBADF);
  // A write at an offset moves a synchronous handle's position; pwrite(2) leaves it.
  LARGE_INTEGER zero{}, position{};
  if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT))
    return CountFailed(ErrnoOf(GetLastError()));
  OVERLAPPED at{};
  at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  DWORD done = 0;
  const DWORD asked = DWORD(std::min<int64_t>(count, 1 << 30));
  const bool ok = WriteFile(handle, data, asked, &done, &at);
  const DWORD error = GetLastError();
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  if (ok) return done;
  errno = ErrnoOf(error);
  return -1;
}

int64_t CopySome(const TFileHandle&, const TFileHandle&, int64_t) {
  errno = ENOSYS;
  return -1;
}

int64_t SeekTo(const TFileHandle& file, int64_t offset, TSeekFrom from) {
  const HANDLE handle = Raw(file);
  if (handle == INVALID_HANDLE_VALUE) return CountFailed(EBADF);
  const DWORD method = from == TSeekFrom::sfStart
                           ? FILE_BEGIN
                           : (from == TSeekFrom::sfCurrent ? FILE_CURRENT : FILE_END);
  LARGE_INTEGER distance{}, position{};
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handle, distance, &position, method))
    return CountFailed(ErrnoOf(GetLastError()));
  return position.QuadPart;
}

bool Resize(const TFileHandle& file, int64_t size) {
  const HANDLE handle = Raw(file);
  if (handle == INVALID_HANDLE_VALUE) return FailWith(EBADF);
  if (size < 0) return FailWith(EINVAL);
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(handle, FileEndOfFileInfo, &info, sizeof info) || Failed();
}

bool FlushToDisk(const TFileHandle& file) {
  const TNativeFile* native = Native(file);
  if (native == nullptr) return FailWith(EBADF);
  if (native->Folder) return true;  // see the top of this file
  return FlushFileBuffers(native->Handle) || Failed();
}

bool SetPermissions(const TFileHandle& file, uint32_t permissions) {
  const TNativeFile* native = Native(file);
  if (native == nullptr) return FailWith(EBADF);
  if (native->Folder) return true;  // the read-only attribute means nothing for a folder
  return ChangeAttributes(file, [permissions](HANDLE handle) {
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return false;
    DWORD attributes = info.FileAttributes;
    if (permissions & 0200)
      attributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
    else
      attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == info.FileAttributes) return true;
    info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    // Zero times leave the times as they are.
    info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = 0;
    info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
    return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
  });
}

bool SetTimes(const TFileHandle& file, const TFileTime& access, const TFileTime& write) {
  const FILETIME accessTime = FileTimeOf(access), writeTime = FileTimeOf(write);
  return ChangeAttributes(
      file, [&](HANDLE handle) { return SetTimesOn(handle, &accessTime, &writeTime); });
}

bool SetLinkTimesAt(const TFileHandle& folder, const QByteArray& name, const TFileTime& access,
                    const TFileTime& write) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return false;
  HANDLE handle = OpenForAttributes(path, false, FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  const FILETIME accessTime = FileTimeOf(access), writeTime = FileTimeOf(write);
  const bool ok = SetTimesOn(handle, &accessTime, &writeTime) || Failed();
  const int error = errno;
  CloseHandle(handle);
  errno = error;
  return ok;
}

bool SetWriteTime(const QByteArray& path, const TFileTime& write) {
  if (path.isEmpty()) return FailWith(ENOENT);
  HANDLE handle = OpenForAttributes(Absolute(Wide(path)), true, FILE_WRITE_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  const FILETIME writeTime = FileTimeOf(write);
  const bool ok = SetTimesOn(handle, nullptr, &writeTime) || Failed();
  const int error = errno;
  CloseHandle(handle);
  errno = error;
  return ok;
}

bool WriteProtectedForUs(const TFileFacts& facts) {
  // Only the read-only attribute protects a file here, and it holds for every user.
  return (facts.Permissions & 0222) == 0;
}

bool OpenQFile(QFile& file, TFileHandle&& handle, QIODevice::OpenMode mode) {
  if (!handle.Valid()) return false;
  // A C runtime descriptor in binary mode over the handle; closing it closes the handle.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(Raw(handle)), 0);
  if (fd < 0) return false;  // the handle closes itself
  TNativeFile* native = TFileHandleAccess::Release(handle);
  delete native;  // the descriptor owns the system handle now
  if (file.open(fd, mode | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) return true;
  const int error = errno;
  _close(fd);
  errno = error;
  return false;
}

bool FlushToDisk(QFileDevice& file) {
  const intptr_t handle = _get_osfhandle(file.handle());
  if (handle == -1) return FailWith(EBADF);
  return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) || Failed();
}

}  // namespace marlo::platform
