#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/file_system.h"

namespace marlo::core {

// Disk access by the exact bytes of a path. Paths are QStrings made by AnsiToString (core/ansi.h)
// and go back to the same bytes through StringToAnsi, so names that are not valid UTF-8 are
// listed and opened like any other. Qt's own file classes would replace such bytes; code that
// lists folders or opens photos goes through here instead. Stateless; any thread.

enum class TEntryKind : uint8_t { ekFile = 0, ekFolder = 1, ekOther = 2 };

// One folder entry with the facts of a single stat, taken when the entry was listed.
struct TFolderEntry {
  QString Name;
  TEntryKind Kind = TEntryKind::ekOther;  // a link's is the kind of what it points to
  bool Link = false;                      // the entry itself is a symbolic link
  int64_t Size = 0;
  QDateTime WriteTime;  // local time, millisecond precision
  bool OwnerWritable = false;
};

// Lists the folder ("." and ".." left out). Regular files and folders are reported as such,
// links as what they point to; FIFOs, devices and sockets are ekOther. An entry whose facts
// cannot be read (removed since it was listed, a dangling or looping link) is left out, as if it
// had not been there. False, with nothing listed, when the folder cannot be opened.
bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries);
// As ListFolder, but only the entries the filter wants are looked at and listed. The filter sees
// the name and, where the folder's file system tells it without a stat, whether the entry is a
// folder (tri-state: 1 folder, 0 something else, -1 unknown or a link); entries it turns down
// cost no stat. Scans use it to skip what they would throw away anyway.
using TFolderEntryFilter = bool (*)(void* context, const char* name, int isFolder);
bool ListFolder(const QString& folder, std::vector<TFolderEntry>& entries,
                TFolderEntryFilter filter, void* context);

// True for an existing folder / regular file (links followed).
bool IsFolder(const QString& path);
bool IsRegularFile(const QString& path);

// Opens a regular file (links followed), for paths of any length. The open never blocks: a FIFO,
// device or socket is refused (errno ENXIO) and a folder too (EISDIR) instead of being waited
// on. Returns the handle, or an invalid one with errno set.
platform::TFileHandle OpenRegularFile(const QString& path, platform::TOpenFlags flags,
                                      uint32_t permissions = 0666);

}  // namespace marlo::core
