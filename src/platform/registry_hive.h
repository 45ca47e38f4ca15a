#pragma once

// Internal to the registry: one hive's keys and values in memory, mirrored to its text file.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/registry.h"

namespace marlo::platform {

struct TRegValue {
  QString Name;
  TRegDataType Type = TRegDataType::rdString;
  QByteArray Data;  // strings: UTF-16LE without terminator; integers: 4 bytes little-endian
};

// Text <-> the bytes a string value holds (UTF-16LE; a trailing terminator is dropped on reading).
QByteArray RegUtf16Bytes(const QString& text);
QString RegFromUtf16Bytes(const QByteArray& data);

// The values of one key, in the order they were created. Names are found through an index that
// ignores case, and a deleted value leaves a gap that is squeezed out once gaps outnumber the
// values, so finding, setting, deleting and listing cost the same per value however many values
// the key holds (a list subkey may hold a hundred thousand).
class TRegKey {
 public:
  QString Path;  // as first written

  TRegValue* Find(const QString& name);
  // Replaces the value of that name in its place, or appends a new one.
  void Put(const QString& name, TRegDataType type, const QByteArray& data);
  bool Remove(const QString& name);
  QStringList Names() const;
  template <typename F>
  void ForEach(F&& visit) const {
    for (const auto& v : FValues)
      if (v) visit(*v);
  }

 private:
  void Squeeze();

  std::vector<std::optional<TRegValue>> FValues;
  QHash<QString, qsizetype> FIndex;  // case-folded name -> slot in FValues
  qsizetype FGaps = 0;
};

// The hive file's entry on disk, seen without following a link: registry_hive_posix.cpp and
// registry_hive_win.cpp. Exists is false when there is none; Regular only for a plain file.
struct THiveEntryFacts {
  bool Exists = false;
  bool Regular = false;
  QDateTime Stamp;
  qint64 Size = -1;
};
THiveEntryFacts HiveEntryFacts(const QString& fileName);
// A hive of this program stays far below this; a larger file is not read into memory.
inline constexpr qint64 kMaxHiveBytes = 64 * 1024 * 1024;
// The bytes of a regular hive file, read without following a link and without waiting on a
// FIFO or device put in its place meanwhile. False for anything that is not a regular file, a
// file above kMaxHiveBytes or a read error.
bool ReadHiveBytes(const QString& fileName, QByteArray& bytes);
// Renames the entry itself (a link stays a link) to a name the caller found free.
bool MoveHiveEntry(const QString& from, const QString& to);

// One hive: all its keys, kept in memory for the process and written whole to its file.
//
// A file that cannot be read as a sound hive (empty, cut inside a line, not text in UTF-8 or
// UTF-16LE with byte order mark, a line that is no entry, a key of another hive, too large) is
// still read as far as it goes, but it is copied beside itself as "<file>.damaged-<time>" before
// the first write over it; when that copy cannot be made, nothing is written. A symbolic link,
// FIFO, device or folder in the hive's place is never followed, opened for writing or waited on:
// it counts as a damaged hive, and the entry itself is moved aside before the first save.
class THive {
 public:
  THive(QString fileName, TRootKey root);

  std::recursive_mutex Lock;  // guards everything below; callers hold it

  // Re-reads the file when another writer changed it since the last read or write.
  void Refresh();
  // Replaces the file atomically (raises ERegistryException when it cannot).
  void Save();
  bool Damaged() const { return FDamaged; }

  TRegKey* Find(const QString& path);
  // Creates the key and every missing parent, as the system does.
  TRegKey* Create(const QString& path);
  bool DeleteTree(const QString& path);
  // Names of the direct subkeys, ordered ignoring case.
  QStringList Children(const QString& path);

 private:
  // Fills the keys from the file's bytes; false when the file is not a sound hive.
  bool Parse(const QByteArray& bytes);
  bool ParseValueLine(const QString& line, TRegKey& key);
  void KeepDamagedFile();

  QString FFileName;
  TRootKey FRoot;
  bool FLoaded = false;
  bool FDamaged = false;
  QDateTime FStamp;
  qint64 FSize = -1;
  bool FRegular = false;
  std::map<QString, TRegKey> FKeys;  // by case-folded path
};

}  // namespace marlo::platform
