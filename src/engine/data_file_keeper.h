#pragma once

#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/file_system.h"

namespace marlo::engine {

// Identity of one version of a file on disk: device, inode, size and modification time. Two
// stamps are equal only for the very same version.
struct TFileStamp {
  bool Valid = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  bool operator==(const TFileStamp&) const = default;
};
// An invalid stamp when the file is not there.
TFileStamp StampOf(const QString& path);

// Decides what becomes of the previous version of a data file when a new one replaces it, so
// that no version the program may still need is lost:
// - the version this session loaded or wrote itself is good: it becomes "<file>.bak";
// - a version that failed to load, or that the load passed over, was kept beside the data files
//   when the load found it ("<file>.damaged-yyyyMMddhhmmss", "<file>.unpaired-…"); the ".bak",
//   the last good version, is left alone;
// - a version this session has not looked at becomes the ".bak" when it starts with the data
//   file marker, and is kept beside as damaged otherwise.
// Process-wide; used from the UI thread inside the engine lifecycle (its own lock makes it safe
// anywhere).
class TDataFileKeeper {
 public:
  static TDataFileKeeper& Instance();

  // Forgets everything this session learned (the engine starts afresh).
  void Reset();
  // The present version of fileName is good (loaded completely, or just written).
  void NoteGood(const QString& fileName);
  // Keeps the present version of path beside it under "<path>.<reason>-yyyyMMddhhmmss" (a hard
  // link, or a copy where links are not possible), once per version. When path is the data file
  // itself, the next save replaces that version without making it the ".bak". Returns the name
  // it is kept under (also when kept earlier), empty when it could not be kept.
  QString SetAside(const QString& fileName, const QString& path, const QString& reason);
  // Called right before the new version is renamed over fileName; makes the ".bak" as above. A
  // version that must be kept and cannot be raises core::EWriteError: the save must not go on.
  void PrepareReplace(const QString& fileName);

  static QString BakName(const QString& fileName) { return fileName + QStringLiteral(".bak"); }

  // Something that is not a regular file (a folder, a FIFO, a broken link) stands at path: it
  // is moved aside to "<path>.damaged-yyyyMMddhhmmss", so that the data file can be written
  // there again. Returns the new name, empty when path holds a regular file, nothing, or could
  // not be moved.
  static QString MoveAsideNonFile(const QString& path);

 private:
  struct TEntry {
    QString FileName;
    TFileStamp Good;
    std::vector<TFileStamp> SetAside;
  };
  struct TKept {
    QString Path;
    TFileStamp Stamp;
    QString KeptAs;
  };
  TEntry& EntryOf(const QString& fileName);
  void MakeBak(const QString& fileName);

  std::recursive_mutex FLock;
  std::vector<TEntry> FEntries;
  std::vector<TKept> FKept;
};

// Keeps a second name for path: a hard link to target, or a copy synced to disk where the file
// system has no links. The target must not exist. False when neither worked.
bool LinkOrCopyFile(const QString& path, const QString& target);
// Renames within one folder, replacing target. False on failure.
bool RenameFile(const QString& path, const QString& target);
// Flushes the open file or folder to the disk, told to the data file call observer first as call
// (data_file_writer.h). False with errno on failure.
bool SyncHandle(const platform::TFileHandle& file, const QString& call);
// Syncs the folder that holds path, so that renames in it survive a power cut.
void SyncFolderOf(const QString& path);

}  // namespace marlo::engine
