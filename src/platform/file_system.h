#pragma once

// Files and folders as the operating system hands them out: an owned handle, the facts of an
// entry with nanosecond times, the calls relative to an open folder that the folder operations
// use (so that long paths and odd names need no path strings on the way), and the few path calls
// of the checked saves. Paths are the exact bytes of a name (core/ansi.h makes them).
//
// Errors: a call that fails returns false (an invalid handle, or -1 where it returns a count) and
// leaves the reason in errno as a POSIX error code (ENOENT, EEXIST, EXDEV, ENOTEMPTY, ...), which
// the callers compare and show.
//
// The POSIX side is file_system_posix.cpp. A Windows build provides the same functions in
// file_system_win.cpp: handles from CreateFileW (FILE_FLAG_BACKUP_SEMANTICS for folders,
// FILE_FLAG_OPEN_REPARSE_POINT for "no follow"), relative opens through the folder handle's path
// or NtCreateFile's root handle, facts from GetFileInformationByHandleEx (volume serial and file
// id for the identity, FILETIME converted to seconds and nanoseconds since 1970), links as
// reparse points, FlushFileBuffers for the flushes, MoveFileExW with and without
// MOVEFILE_REPLACE_EXISTING for the renames, and Win32 errors mapped to the errno codes above.

#include <QByteArray>
#include <QIODevice>
#include <cstdint>

class QFile;
class QFileDevice;

namespace marlo::platform {

// What an entry is. etUnknown only comes from a listing whose file system does not tell.
enum class TEntryType : uint8_t {
  etFile = 0,
  etFolder = 1,
  etLink = 2,
  etOther = 3,
  etUnknown = 4
};

// A point in time as seconds and nanoseconds since 1970-01-01 UTC (nanoseconds 0 to 999999999).
struct TFileTime {
  int64_t Seconds = 0;
  int64_t Nanoseconds = 0;
  int64_t Msecs() const { return Seconds * 1000 + Nanoseconds / 1000000; }
  bool operator==(const TFileTime&) const = default;
};

// The facts of one entry, taken in one call.
struct TFileFacts {
  uint64_t Device = 0;  // the entry's identity is Device and Inode together
  uint64_t Inode = 0;
  TEntryType Type = TEntryType::etOther;
  uint32_t Permissions = 0;  // the permission bits, 07777
  uint32_t Owner = 0;
  uint32_t Group = 0;
  int64_t Size = 0;
  TFileTime AccessTime;
  TFileTime WriteTime;

  bool IsFile() const { return Type == TEntryType::etFile; }
  bool IsFolder() const { return Type == TEntryType::etFolder; }
  bool IsLink() const { return Type == TEntryType::etLink; }
  bool OwnerWritable() const { return (Permissions & 0200) != 0; }
};

// Permission bits for new files and folders (before the process's creation mask).
inline constexpr uint32_t kOwnerWrite = 0200;

// How a file is opened. The handle is never inherited by started programs.
enum TOpenFlag : uint32_t {
  ofRead = 0x0,
  ofWrite = 0x1,
  ofReadWrite = 0x2,
  ofCreate = 0x4,
  ofExclusive = 0x8,  // with ofCreate: fails with EEXIST when the name is taken
  ofTruncate = 0x10,
  ofFolder = 0x20,       // only a folder opens (ENOTDIR otherwise)
  ofNoFollow = 0x40,     // a link as the last step is not followed (fails with ELOOP)
  ofNonBlocking = 0x80,  // the open never waits (for the other end of a FIFO, a device)
  ofPathOnly = 0x100,    // names the entry for facts and relative opens; no reading or writing
};
using TOpenFlags = uint32_t;

// An open file or folder; closed when destroyed. Move only. Any thread, one at a time.
class TFileHandle {
 public:
  TFileHandle() = default;
  ~TFileHandle();
  TFileHandle(TFileHandle&& other) noexcept;
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  bool Valid() const { return FNative != kInvalid; }
  // Closes now and tells whether the close went through (a delayed write error shows here).
  bool Close();

 private:
  friend struct TFileHandleAccess;
  static constexpr intptr_t kInvalid = -1;
  intptr_t FNative = kInvalid;
};

// Opening. OpenPath is one call (a path over the system's limit fails with ENAMETOOLONG);
// OpenLongPath takes a path of any length, walking one longer than the limit folder by folder.
// An empty path fails with ENOENT.
TFileHandle OpenPath(const QByteArray& path, TOpenFlags flags, uint32_t permissions = 0666);
TFileHandle OpenLongPath(const QByteArray& path, TOpenFlags flags, uint32_t permissions = 0666);
TFileHandle OpenAt(const TFileHandle& folder, const QByteArray& name, TOpenFlags flags,
                   uint32_t permissions = 0666);
// Makes a handle opened with ofNonBlocking wait again on reads and writes.
void SetBlocking(const TFileHandle& file);

// Facts. Links are followed unless followLinks is false (then a link gives its own facts).
bool FactsOf(const TFileHandle& file, TFileFacts& facts);
bool FactsAt(const TFileHandle& folder, const QByteArray& name, TFileFacts& facts,
             bool followLinks);
// One call (a path over the system's limit fails with ENAMETOOLONG).
bool FactsOfPath(const QByteArray& path, TFileFacts& facts, bool followLinks);

// Reading and writing at the current position or at an offset: the count done, or -1. An
// interrupted call is repeated; 0 means the end of the file (reading) or nothing written.
int64_t ReadSome(const TFileHandle& file, void* buffer, int64_t count);
int64_t WriteSome(const TFileHandle& file, const void* data, int64_t count);
int64_t WriteSomeAt(const TFileHandle& file, const void* data, int64_t count, int64_t offset);
// Copies up to count bytes from in to out at their positions inside the system (no trip through
// this process's memory; a shared extent where the file system offers one). The count copied,
// 0 at the end of in, -1 when it cannot (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP ...: copy by hand).
int64_t CopySome(const TFileHandle& in, const TFileHandle& out, int64_t count);
enum class TSeekFrom : uint8_t { sfStart, sfCurrent, sfEnd };
// The new position, or -1.
int64_t SeekTo(const TFileHandle& file, int64_t offset, TSeekFrom from);
bool Resize(const TFileHandle& file, int64_t size);
// Flushes the file's bytes (or a folder's entries) to the disk.
bool FlushToDisk(const TFileHandle& file);
bool SetPermissions(const TFileHandle& file, uint32_t permissions);
bool SetTimes(const TFileHandle& file, const TFileTime& access, const TFileTime& write);

// Entries of an open folder.
bool MakeFolderAt(const TFileHandle& folder, const QByteArray& name, uint32_t permissions);
// Removes a file or link (folder false) or an empty folder (folder true).
bool RemoveAt(const TFileHandle& folder, const QByteArray& name, bool isFolder);
// Renames, replacing an entry of the new name (a folder only when it is empty).
bool RenameAt(const TFileHandle& fromFolder, const QByteArray& from, const TFileHandle& toFolder,
              const QByteArray& to);
// Renames without ever replacing: a taken name fails with EEXIST. Where the file system lacks
// that kind of rename, a hard link stands in for it, and a last checked rename after that.
bool RenameNoReplaceAt(const TFileHandle& fromFolder, const QByteArray& from,
                       const TFileHandle& toFolder, const QByteArray& to);
// The target text of a link; sizeHint is the length its facts gave.
bool ReadLinkAt(const TFileHandle& folder, const QByteArray& name, int64_t sizeHint,
                QByteArray& target);
bool MakeLinkAt(const QByteArray& target, const TFileHandle& folder, const QByteArray& name);
// Sets the times of an entry; a link's own times when it is one.
bool SetLinkTimesAt(const TFileHandle& folder, const QByteArray& name, const TFileTime& access,
                    const TFileTime& write);
// Whether this process may read / write in / enter the entry (links followed).
enum TAccessFlag : uint32_t { acRead = 0x1, acWrite = 0x2, acEnter = 0x4 };
bool MayAccessAt(const TFileHandle& folder, const QByteArray& name, uint32_t access);

// The names in an open folder, "." and ".." left out, in the order the file system keeps them.
class TFolderReader {
 public:
  struct TItem {
    QByteArray Name;
    // From the listing itself, without a look at the entry: etLink or etUnknown when that needs
    // a look of its own.
    TEntryType Type = TEntryType::etUnknown;
  };
  // Reads the folder the handle names (the handle is taken over and used for the listing).
  explicit TFolderReader(TFileHandle&& folder);
  // Reads the folder the handle names through a handle of its own; the caller's stays open.
  explicit TFolderReader(const TFileHandle& folder);
  ~TFolderReader();
  TFolderReader(const TFolderReader&) = delete;
  TFolderReader& operator=(const TFolderReader&) = delete;

  // False (with errno) when the folder could not be opened for reading.
  bool Valid() const { return FDir != nullptr; }
  // The next name; false at the end (Error() 0) or on a failure (Error() its code).
  bool Next(TItem& item);
  int Error() const { return FError; }
  // The folder being read, for FactsAt and OpenAt on the names.
  const TFileHandle& Folder() const { return FFolder; }

 private:
  void Start();
  TFileHandle FFolder;
  void* FDir = nullptr;
  int FError = 0;
};

// Path calls of the checked saves.
bool RenamePath(const QByteArray& from, const QByteArray& to);         // replaces the target
bool LinkPath(const QByteArray& existing, const QByteArray& newName);  // a hard link
bool RemovePath(const QByteArray& path);                               // a file or link
// Flushes a folder's entries (renames, new names) to the disk. An empty path is the current
// folder. False with errno when the folder cannot be opened or flushed.
bool FlushFolder(const QByteArray& folder);
// The path with every link resolved; empty when it cannot be resolved.
QByteArray RealPath(const QByteArray& path);
// Sets the write time of the entry at path (links followed), leaving its access time.
bool SetWriteTime(const QByteArray& path, const TFileTime& write);
// True when this process may not write the file its facts describe, by its permission bits
// (an administrator may write anything).
bool WriteProtectedForUs(const TFileFacts& facts);

// Hands an open handle over to a QFile (mode as for QFile::open, unbuffered added); the QFile
// closes it. On failure the handle is closed and false returned.
bool OpenQFile(QFile& file, TFileHandle&& handle, QIODevice::OpenMode mode);
// Flushes an open QFile's bytes to the disk (after QFile::flush).
bool FlushToDisk(QFileDevice& file);

}  // namespace marlo::platform
