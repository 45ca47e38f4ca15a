#pragma once

// Internal to the Windows side of file_system.h (file_system_win.cpp and
// file_system_entries_win.cpp): what a handle holds and the helpers both halves use. The system's
// types appear as what they are (HANDLE is void*, DWORD unsigned long), so this header needs no
// system header.

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace marlo::platform {

namespace winfs {

// What a TFileHandle points at on this system.
struct TNativeFile {
  void* Handle = nullptr;  // never INVALID_HANDLE_VALUE: such a handle is not made
  std::wstring Path;       // absolute, "\\" separated; the base of the relative calls
  bool Folder = false;
};

// A Win32 error as the errno code the callers compare.
int ErrnoOf(unsigned long error);
// Leaves the last Win32 error in errno; returns false for the callers' convenience.
bool Failed();
bool FailWith(int error);

std::wstring Wide(const QByteArray& bytes);
QByteArray Narrow(const wchar_t* text, size_t size);
// The absolute form of a path, "\\" separated, "." and ".." resolved.
std::wstring Absolute(const std::wstring& path);
// The form a path is handed to the system in: beyond the classic limit with the "\\?\" prefix.
std::wstring SystemForm(const std::wstring& absolute);

const TNativeFile* Native(const TFileHandle& handle);
// The absolute path of name inside the folder handle, or empty (errno EBADF or ENOENT).
std::wstring PathAt(const TFileHandle& folder, const QByteArray& name);
// Opens an absolute path with the semantics of the POSIX open flags.
TFileHandle OpenAbsolute(const std::wstring& absolute, TOpenFlags flags, uint32_t permissions);
// Opens an entry for its facts or attributes (the entry itself with followLinks false); the
// system's invalid handle value on failure.
void* OpenForAttributes(const std::wstring& absolute, bool followLinks, unsigned long access);
// Whether a reparse tag makes the entry a link (a symbolic link or a junction).
bool IsNameSurrogate(unsigned long tag);

}  // namespace winfs

struct TFileHandleAccess {
  static winfs::TNativeFile* Get(const TFileHandle& handle) {
    return handle.FNative == TFileHandle::kInvalid
               ? nullptr
               : reinterpret_cast<winfs::TNativeFile*>(handle.FNative);
  }
  static TFileHandle Adopt(winfs::TNativeFile* native) {
    TFileHandle handle;
    handle.FNative = reinterpret_cast<intptr_t>(native);
    return handle;
  }
  static winfs::TNativeFile* Release(TFileHandle& handle) {
    winfs::TNativeFile* native = Get(handle);
    handle.FNative = TFileHandle::kInvalid;
    return native;
  }
};

}  // namespace marlo::platform
