// The Windows side of file_system.h, second half: the entries of a folder (made, removed,
// renamed, linked, listed) and the path calls, on the helpers of file_system_win.cpp.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>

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

using namespace winfs;

namespace {

// A path as the user wrote it, with "/" between its folders.
QByteArray PortablePath(std::wstring path) {
  // Strips the system's long-path prefixes and turns backslashes into slashes. For example,
  // "\\?\UNC\host\share\a" loses its first 8 characters and gets "\\" back, giving
  // "//host/share/a", while "\\?\C:\x" loses 4 and becomes "C:/x".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
    path = L"\\\\" + path.substr(8);
  else if (path.rfind(L"\\\\?\\", 0) == 0)
    path = path.substr(4);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return Narrow(path.data(), path.size());
}

// Removes a file, or a link (a link to a folder is a folder entry on this system). A read-only
// file goes too, as unlink(2) removes it.
bool RemoveFileEntry(const std::wstring& absolute) {
  const std::wstring path = SystemForm(absolute);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  // A folder entry is removed here only when it is a reparse point, that is a link or junction to
  // a folder; a real folder gives EISDIR, as unlink(2) does.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FailWith(EISDIR);
    return RemoveDirectoryW(path.c_str()) || Failed();
  }
  if (DeleteFileW(path.c_str())) return true;
  // Only an access-denied failure on a file with the read-only attribute is retried. Every other
  // failure is reported as it came.
  if (GetLastError() != ERROR_ACCESS_DENIED || !(attributes & FILE_ATTRIBUTE_READONLY))
    return Failed();
  SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (DeleteFileW(path.c_str())) return true;
  // The error is taken before the attributes are put back, because SetFileAttributesW would
  // replace the last error. Putting them back leaves a file that could not be deleted still
  // read-only.
  const int error = ErrnoOf(GetLastError());
  SetFileAttributesW(path.c_str(), attributes);
  return FailWith(error);
}

bool RemoveFolderEntry(const std::wstring& absolute) {
  const std::wstring path = SystemForm(absolute);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  // A non-folder gives ENOTDIR before any removal is tried.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FailWith(ENOTDIR);
  return RemoveDirectoryW(path.c_str()) || Failed();
}

bool FolderIsEmpty(const std::wstring& absolute) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(SystemForm(absolute + L"\\*").c_str(), &data);
  // A search that cannot start counts as empty, so the RemoveDirectoryW that follows in
  // RenameReplacing is the call that reports the real failure.
  if (find == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    if (std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0) {
      empty = false;
      break;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return empty;
}

// rename(2) on MoveFileExW: replaces a file, and a folder only when it is empty.
bool RenameReplacing(const std::wstring& from, const std::wstring& to) {
  const std::wstring source = SystemForm(from), target = SystemForm(to);
  const DWORD fromAttributes = GetFileAttributesW(source.c_str());
  if (fromAttributes == INVALID_FILE_ATTRIBUTES) return Failed();
  const DWORD toAttributes = GetFileAttributesW(target.c_str());
  // The type checks are skipped when source and target are the same path, compared without case.
  // For example, renaming "a.txt" to "A.TXT" finds the target because it is the source itself, and
  // nothing must be removed first.
  if (toAttributes != INVALID_FILE_ATTRIBUTES && _wcsicmp(source.c_str(), target.c_str()) != 0) {
    const bool fromFolder = fromAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // Only a real folder counts as a folder target. A link or junction to a folder is replaced
    // like a file.
    const bool toFolder =
        (toAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(toAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (fromFolder && !toFolder) return FailWith(ENOTDIR);
    if (!fromFolder && toFolder) return FailWith(EISDIR);
    if (toFolder) {
      // MoveFileExW never replaces a folder: an empty one is removed first, as rename does.
      if (!FolderIsEmpty(to)) return FailWith(ENOTEMPTY);
      if (!RemoveDirectoryW(target.c_str())) return Failed();
    }
  }
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // A read-only file refuses to be replaced; rename(2) replaces it all the same.
  if (GetLastError() != ERROR_ACCESS_DENIED || toAttributes == INVALID_FILE_ATTRIBUTES ||
      !(toAttributes & FILE_ATTRIBUTE_READONLY) || (toAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return Failed();
  SetFileAttributesW(target.c_str(), toAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // The error is taken before the read-only attribute is restored, so the restore cannot overwrite
  // it. The target keeps its attribute when the second move also fails.
  const int error = ErrnoOf(GetLastError());
  SetFileAttributesW(target.c_str(), toAttributes);
  return FailWith(error);
}

bool RenameKeeping(const std::wstring& from, const std::wstring& to) {
  // Flags 0 means MoveFileExW fails rather than replace an existing target.
  if (MoveFileExW(SystemForm(from).c_str(), SystemForm(to).c_str(), 0)) return true;
  // A folder's name taken by a folder may come back as "access denied".
  if (GetLastError() == ERROR_ACCESS_DENIED &&
      GetFileAttributesW(SystemForm(to).c_str()) != INVALID_FILE_ATTRIBUTES)
    return FailWith(EEXIST);
  return Failed();
}

// The reparse data of a symbolic link or junction, as the system keeps it.
struct TReparseData {
  // Mirrors the fixed head of the system's reparse data buffer field by field, because memcpy
  // fills it straight from the returned bytes. The name offsets count from the start of the path
  // buffer that follows the head.
  ULONG ReparseTag;
  USHORT ReparseDataLength;
  USHORT Reserved;
  USHORT SubstituteNameOffset;
  USHORT SubstituteNameLength;
  USHORT PrintNameOffset;
  USHORT PrintNameLength;
};

bool ReadLinkTarget(const std::wstring& absolute, std::wstring& target) {
  HANDLE handle = OpenForAttributes(absolute, false, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  // The buffer is sized to the system's largest reparse data, so one DeviceIoControl call returns
  // all of it.
  std::string buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
  DWORD returned = 0;
  const bool ok = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                  DWORD(buffer.size()), &returned, nullptr);
  // The error is read before CloseHandle can change it. An entry that is no reparse point maps to
  // EINVAL, as readlink(2) gives for a non-link.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!ok) return FailWith(error == ERROR_NOT_A_REPARSE_POINT ? EINVAL : ErrnoOf(error));
  TReparseData head;
  if (returned < sizeof head) return FailWith(EINVAL);
  std::memcpy(&head, buffer.data(), sizeof head);
  size_t pathStart = 0;
  if (head.ReparseTag == IO_REPARSE_TAG_SYMLINK)
    pathStart = sizeof head + sizeof(ULONG);  // the link's flags come first
  else if (head.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)
    pathStart = sizeof head;
  else
    return FailWith(EINVAL);
  // The print name is the target as written; the substitute name is the system's form of it.
  USHORT offset = head.PrintNameOffset, length = head.PrintNameLength;
  bool substitute = false;
  if (length == 0) {
    offset = head.SubstituteNameOffset;
    length = head.SubstituteNameLength;
    substitute = true;
  }
  // Offset and length come from the file system, so they are checked against the bytes actually
  // returned before copying.
  if (pathStart + offset + length > returned) return FailWith(EINVAL);
  // Length is in bytes. With a 2-byte wchar_t, a length of 14 gives 7 characters.
  target.assign(length / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), buffer.data() + pathStart + offset, length);
  if (substitute && target.rfind(L"\\??\\", 0) == 0) target = target.substr(4);
  return true;
}

}  // namespace

// The permission bits are ignored. An empty path from PathAt is taken as a failure, and errno is
// not set here.
bool MakeFolderAt(const TFileHandle& folder, const QByteArray& name, uint32_t) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return false;
  return CreateDirectoryW(SystemForm(path).c_str(), nullptr) || Failed();
}

bool RemoveAt(const TFileHandle& folder, const QByteArray& name, bool isFolder) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return false;
  return isFolder ? RemoveFolderEntry(path) : RemoveFileEntry(path);
}

bool RenameAt(const TFileHandle& fromFolder, const QByteArray& from, const TFileHandle& toFolder,
              const QByteArray& to) {
  const std::wstring source = PathAt(fromFolder, from);
  if (source.empty()) return false;
  const std::wstring target = PathAt(toFolder, to);
  if (target.empty()) return false;
  return RenameReplacing(source, target);
}

bool RenameNoReplaceAt(const TFileHandle& fromFolder, const QByteArray& from,
                       const TFileHandle& toFolder, const QByteArray& to) {
  const std::wstring source = PathAt(fromFolder, from);
  if (source.empty()) return false;
  const std::wstring target = PathAt(toFolder, to);
  if (target.empty()) return false;
  return RenameKeeping(source, target);
}

// The size hint is not needed, since ReadLinkTarget reads the whole reparse buffer at once.
bool ReadLinkAt(const TFileHandle& folder, const QByteArray& name, int64_t, QByteArray& target) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return false;
  std::wstring wide;
  if (!ReadLinkTarget(path, wide)) return false;
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  target = Narrow(wide.data(), wide.size());
  return true;
}

bool MakeLinkAt(const QByteArray& target, const TFileHandle& folder, const QByteArray& name) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return false;
  std::wstring to = Wide(target);
  std::replace(to.begin(), to.end(), L'/', L'\\');
  // The system wants to know whether the link names a folder; a relative target counts from
  // the link's own folder.
  const bool relative = to.size() < 2 || (to[1] != L':' && to[0] != L'\\');
  const std::wstring resolved =
      relative ? Absolute(path.substr(0, path.find_last_of(L'\\') + 1) + to) : to;
  const DWORD attributes = GetFileAttributesW(SystemForm(resolved).c_str());
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  // An existing name gives EEXIST before any link is tried, as symlink(2) does.
  if (GetFileAttributesW(SystemForm(path).c_str()) != INVALID_FILE_ATTRIBUTES)
    return FailWith(EEXIST);
  if (!CreateSymbolicLinkW(SystemForm(path).c_str(), to.c_str(), flags)) return Failed();
  // Some Win32 implementations report success and make nothing: ENOSYS then.
  const DWORD made = GetFileAttributesW(SystemForm(path).c_str());
  if (made == INVALID_FILE_ATTRIBUTES || !(made & FILE_ATTRIBUTE_REPARSE_POINT))
    return FailWith(ENOSYS);
  return true;
}

bool MayAccessAt(const TFileHandle& folder, const QByteArray& name, uint32_t access) {
  const std::wstring path = PathAt(folder, name);
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(SystemForm(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failed();
  const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  // The read-only attribute protects a file from every user, as WriteProtectedForUs says.
  if ((access & acWrite) && !isFolder && (attributes & FILE_ATTRIBUTE_READONLY))
    return FailWith(EACCES);
  // Opening with the rights in question asks the system's own access check.
  DWORD rights = FILE_READ_ATTRIBUTES;
  // Each asked access adds the matching right, which differs for folders and files. A failed open
  // then carries the system's own refusal as errno.
  if (access & acRead) rights |= isFolder ? FILE_LIST_DIRECTORY : FILE_READ_DATA;
  if (access & acWrite) rights |= isFolder ? FILE_ADD_FILE : FILE_WRITE_DATA;
  if (access & acEnter) rights |= isFolder ? FILE_TRAVERSE : FILE_EXECUTE;
  HANDLE handle = OpenForAttributes(path, true, rights);
  if (handle == INVALID_HANDLE_VALUE) return Failed();
  CloseHandle(handle);
  return true;
}

namespace {

// A listing in progress: the first entry comes with the search handle and waits for Next.
struct TListing {
  HANDLE Find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW Data{};
  // True while Data still holds the entry FindFirstFileExW returned, which Next hands out before
  // calling FindNextFileW.
  bool Pending = false;
};

}  // namespace

TFolderReader::TFolderReader(TFileHandle&& folder) : FFolder(std::move(folder)) {
  Start();
}

TFolderReader::TFolderReader(const TFileHandle& folder) {
  const TNativeFile* native = Native(folder);
  if (native == nullptr) {
    errno = EBADF;
    return;
  }
  // A second handle is opened on the same path, so this reader's listing and the caller's handle
  // can be closed apart.
  FFolder = OpenAbsolute(native->Path, ofFolder | ofRead, 0);
  Start();
}

void TFolderReader::Start() {
  const TNativeFile* native = Native(FFolder);
  if (native == nullptr) return;
  if (!native->Folder) {
    // A handle that names a file is dropped and FDir stays null, so Valid() is false with errno
    // set to ENOTDIR.
    FFolder = TFileHandle();
    errno = ENOTDIR;
    return;
  }
  auto* listing = new TListing;
  // FindExInfoBasic leaves out the short names, and FIND_FIRST_EX_LARGE_FETCH asks for larger
  // batches per call.
  listing->Find =
      FindFirstFileExW(SystemForm(native->Path + L"\\*").c_str(), FindExInfoBasic, &listing->Data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing->Find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    delete listing;
    if (error != ERROR_FILE_NOT_FOUND) {  // a drive's empty root has not even "." in it
      FFolder = TFileHandle();
      errno = ErrnoOf(error);
      return;
    }
    // An empty listing keeps Find invalid, so the first Next returns false with Error() 0, which
    // is a plain end.
    FDir = new TListing;  // nothing to list
    return;
  }
  listing->Pending = true;
  FDir = listing;
}

TFolderReader::~TFolderReader() {
  if (auto* listing = static_cast<TListing*>(FDir)) {
    if (listing->Find != INVALID_HANDLE_VALUE) FindClose(listing->Find);
    delete listing;
  }
}

bool TFolderReader::Next(TItem& item) {
  auto* listing = static_cast<TListing*>(FDir);
  if (listing == nullptr || listing->Find == INVALID_HANDLE_VALUE) return false;
  for (;;) {
    if (!listing->Pending) {
      if (!FindNextFileW(listing->Find, &listing->Data)) {
        const DWORD error = GetLastError();
        // Running out of names ends with Error() 0. Any other error is mapped to its errno code.
        FError = error == ERROR_NO_MORE_FILES ? 0 : ErrnoOf(error);
        return false;
      }
    }
    listing->Pending = false;
    const WIN32_FIND_DATAW& data = listing->Data;
    // The "." and ".." entries the search returns are skipped, as the class promises.
    if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
    item.Name = Narrow(data.cFileName, std::wcslen(data.cFileName));
    // When the reparse bit is set, dwReserved0 holds the reparse tag. Only name-surrogate tags
    // count as links, so other reparse points are typed by their folder or device bits.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsNameSurrogate(data.dwReserved0))
      item.Type = TEntryType::etLink;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      item.Type = TEntryType::etFolder;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
      item.Type = TEntryType::etOther;
    else
      item.Type = TEntryType::etFile;
    return true;
  }
}

bool RenamePath(const QByteArray& from, const QByteArray& to) {
  // Empty paths fail with ENOENT before any conversion, as the header promises.
  if (from.isEmpty() || to.isEmpty()) return FailWith(ENOENT);
  return RenameReplacing(Absolute(Wide(from)), Absolute(Wide(to)));
}

bool LinkPath(const QByteArray& existing, const QByteArray& newName) {
  if (existing.isEmpty() || newName.isEmpty()) return FailWith(ENOENT);
  // CreateHardLinkW takes the new name first and the existing file second, the reverse of link(2).
  return CreateHardLinkW(SystemForm(Absolute(Wide(newName))).c_str(),
                         SystemForm(Absolute(Wide(existing))).c_str(), nullptr) ||
         Failed();
}

bool RemovePath(const QByteArray& path) {
  if (path.isEmpty()) return FailWith(ENOENT);
  return RemoveFileEntry(Absolute(Wide(path)));
}

bool FlushFolder(const QByteArray& folder) {
  // Opened to report a missing folder or a file as one; the flush itself has nothing to do.
  const TFileHandle handle = OpenLongPath(folder.isEmpty() ? QByteArray(".") : folder, ofFolder);
  return handle.Valid();
}

QByteArray RealPath(const QByteArray& path) {
  if (path.isEmpty()) return {};
  HANDLE handle = OpenForAttributes(Absolute(Wide(path)), true, FILE_READ_ATTRIBUTES);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring result(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, result.data(), DWORD(result.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // When the buffer is too small, the call returns the size it needs including the terminating
  // zero. A 300-character path returns 301 from the first call, the buffer grows to 302, and the
  // second call returns 300.
  if (n >= result.size()) {
    result.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, result.data(), DWORD(result.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  // Zero means failure, and a size still too large means the path grew between the calls. Both
  // give an empty result, as the header documents for an unresolved path.
  if (n == 0 || n >= result.size()) return {};
  result.resize(n);
  // The "\\?\" prefix of the returned path is cut, so "\\?\C:\a\b" becomes "C:/a/b".
  return PortablePath(result);
}

}  // namespace marlo::platform
