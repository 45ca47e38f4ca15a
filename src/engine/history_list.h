#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/file_functions.h"
#include "core/stream.h"

namespace marlo::engine {

class TCustomFolder;

// Kinds of history entries, as stored in the history file.
inline constexpr uint8_t hkNone = 0, hkDiskFolder = 1, hkAlbum = 2, hkCalendarFolder = 3;

// One entry of a history list: a folder, album or calendar folder, plus the facts read from the
// history file that locate it again (used while the entry has no folder). Does not own the
// folder. Plain data for one thread (its list's lock guards it).
class THistoryItem {
 public:
  THistoryItem() = default;
  explicit THistoryItem(TCustomFolder* folder) : FFolder(folder) {}

  // The kind, drive type, serial, volume name and path prefer the folder's own facts; without
  // a folder they are the stored ones.
  uint8_t Kind() const;
  int32_t DriveType() const;
  int32_t VolumeSerial() const;
  QString VolumeName() const;
  // The folder's root path; without a folder the mount point of the stored path.
  QString RootPath() const;
  QString Path() const;
  // The volume record (drive type, serial, name, root path) of a disk folder entry.
  core::TDriveInfoRec VolumeRecord() const;

  TCustomFolder* Folder() const { return FFolder; }
  // Setting none also resets the stored facts to kind 0, -1, -1, "Unknown", "Unknown".
  void SetFolder(TCustomFolder* folder);
  // The stored facts, as read from a history file.
  void SetStoredFacts(uint8_t kind, const QString& path, int32_t driveType = -1,
                      int32_t volumeSerial = -1, const QString& volumeName = QString());

  // The entry kind of a folder: 1 for a disk folder or volume root, 2 for an album, 3 for a
  // calendar folder, 0 for anything else.
  static uint8_t KindOfFolder(const TCustomFolder* folder);

 private:
  uint8_t FKind = hkNone;
  int32_t FDriveType = -1;
  int32_t FVolumeSerial = -1;
  QString FVolumeName = QStringLiteral("Unknown");
  QString FPath = QStringLiteral("Unknown");
  TCustomFolder* FFolder = nullptr;
};

// How the entries of a loaded history find their folders again. The engine binds the disk
// folder look-up to the folder tree list's find-or-create, the album look-up to the album
// list's look-up by path and the calendar look-up to the calendar root's look-up by path.
// A missing function resolves nothing.
struct THistoryResolver {
  std::function<TCustomFolder*(const core::TDriveInfoRec& volume, const QString& path)> DiskFolder;
  std::function<TCustomFolder*(const QString& path)> Album;
  std::function<TCustomFolder*(const QString& path)> Calendar;
};

// The folders the catalog grid has shown, most recent last, each at most once in a row; the
// current index is the last entry after every change. Owns its entries, not their folders.
// Saved to and loaded from the history file. Every operation takes the list's lock; the list
// is used from the UI thread.
class THistoryList {
 public:
  static constexpr uint32_t kStreamMarker = 0x00001001;

  THistoryList() = default;
  ~THistoryList();
  THistoryList(const THistoryList&) = delete;
  THistoryList& operator=(const THistoryList&) = delete;

  int Count() const;
  int CurrentIndex() const;
  // 0 means no limit (nothing in the program sets another).
  int MaxLength() const;
  void SetMaxLength(int maxLength);
  // The entry at an index, or null outside 0..Count-1. Valid until the entry is deleted.
  THistoryItem* ItemAt(int index) const;
  TCustomFolder* FolderAt(int index) const;
  TCustomFolder* CurrentFolder() const;
  std::vector<TCustomFolder*> Folders() const;

  void DeleteAt(int index);
  void Clear();
  // Appends the folder as the new current entry (nothing for none or the current folder).
  void Add(TCustomFolder* folder);
  // The catalog grid shows a folder: it moves to the end of the history.
  void Visit(TCustomFolder* folder);
  void RemoveFolder(TCustomFolder* folder);
  void RemoveUnresolved();
  void ReplaceFolder(TCustomFolder* oldFolder, TCustomFolder* newFolder);
  // Of each run of consecutive entries for the same folder only the last stays; trailing entries
  // without folder go.
  void RemoveConsecutiveDuplicates();

  // The history list stream: marker, entry count, entries.
  void WriteTo(core::TStream& stream) const;
  // Replaces the entries with those of the stream (without folders). Reads nothing unless more
  // than 4 bytes remain. A wrong marker or damaged data leaves the list empty and answers false;
  // never raises for bad data.
  bool ReadFrom(core::TStream& stream);
  // ReadFrom, then finds every entry's folder through the resolver, removes the entries that
  // found none and the repeated ones. Any failure (reading or resolving) leaves the list empty.
  void LoadAndResolve(core::TStream& stream, const THistoryResolver& resolver);

 private:
  mutable std::recursive_mutex FLock;
  std::vector<std::unique_ptr<THistoryItem>> FItems;
  int FMaxLength = 0;
  int FCurrentIndex = -1;
};

}  // namespace marlo::engine
