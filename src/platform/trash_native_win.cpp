// The recycle bin for paths given by their exact bytes (UTF-8 of the wide name), through the
// shell's file operation with undo allowed and every dialog of its own turned off.
//
// The shell deletes for good, without asking, what it cannot recycle (network shares, most
// removable drives, files too large for the bin). That would take away the caller's own question
// ("delete permanently?"), so only entries on a fixed drive are handed to it; anything else fails
// with ENOTSUP and stays where it is. The bin does not say where it put the entry: pathInTrash
// comes back empty.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <QString>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/trash.h"

namespace marlo::platform {

namespace {

std::wstring AbsoluteOf(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD n = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
  }
  if (n == 0 || n >= buffer.size()) return {};
  return std::wstring(buffer.data(), n);
}

bool OnFixedDrive(const std::wstring& absolute) {
  wchar_t root[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(absolute.c_str(), root, MAX_PATH)) return false;
  return GetDriveTypeW(root) == DRIVE_FIXED;
}

}  // namespace

bool MoveToTrashNative(const QByteArray& path, QByteArray* pathInTrash) {
  if (pathInTrash != nullptr) pathInTrash->clear();
  std::wstring wide = QString::fromUtf8(path).toStdWString();
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  while (wide.size() > 1 && wide.back() == L'\\') wide.pop_back();
  if (wide.empty()) {
    errno = ENOENT;
    return false;
  }
  // "C:" alone is the current folder of drive C, and "." or ".." a folder above the entry named:
  // none of them is what a caller means to recycle.
  const std::wstring name = wide.substr(wide.find_last_of(L"\\:") + 1);
  // A NUL would end the shell's list early and name a folder above the entry.
  if (name.empty() || name == L"." || name == L".." || wide.find(L'\0') != std::wstring::npos) {
    errno = EINVAL;
    return false;
  }
  std::wstring absolute = AbsoluteOf(wide);
  // The shell takes no "\\?\" paths: a longer one cannot go to the bin.
  if (absolute.empty() || absolute.size() >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return false;
  }
  // A drive's root (and nothing with a name of "." or "..") is no entry to recycle.
  const size_t slash = absolute.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 >= absolute.size()) {
    errno = EINVAL;
    return false;
  }
  if (GetFileAttributesW(absolute.c_str()) == INVALID_FILE_ATTRIBUTES) {
    errno = ENOENT;
    return false;
  }
  if (!OnFixedDrive(absolute)) {
    errno = ENOTSUP;
    return false;
  }
  // The list of paths ends with an empty one: two NULs at the end.
  absolute.push_back(L'\0');
  absolute.push_back(L'\0');
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = absolute.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  const int result = SHFileOperationW(&operation);
  absolute.resize(absolute.size() - 2);
  if (result != 0 || operation.fAnyOperationsAborted) {
    errno = result == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
  }
  // Some shells report success for what they left in place.
  if (GetFileAttributesW(absolute.c_str()) != INVALID_FILE_ATTRIBUTES) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace marlo::platform
