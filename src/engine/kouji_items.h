#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/stream.h"
#include "engine/kouji_item.h"

namespace marlo::core {
class TNorkaConfigItem;
}

namespace marlo::engine {

// The project list: every project record in insertion order (deleted ones included until the
// next load) and the current project that the main window shows. One instance per process,
// created and freed by the engine; it owns its records.
//
// Threads: used from the UI thread; the file updater reads the current project's SourcePath.
// The list's lock guards the list, Current, look-ups and streaming; no operation calls out to
// other components while holding it. Failures leave as EKoujiItemsError.
class TKoujiItems {
 public:
  static constexpr uint32_t kSignature = 0xC08BA001;
  static constexpr uint16_t kListVersion = 1;
  // No real project list comes near this; a larger file is not ours.
  static constexpr int64_t kMaxFileSize = 16 * 1024 * 1024;

  TKoujiItems();
  ~TKoujiItems();
  TKoujiItems(const TKoujiItems&) = delete;
  TKoujiItems& operator=(const TKoujiItems&) = delete;

  TKoujiItem* Current() const;
  // The caller passes a record of this list, or none.
  void SetCurrent(TKoujiItem* item);

  // The first live record that Matches; with create, a new record (fresh ID) is appended when
  // none does. Never changes Current. Raises EKoujiItemsError.
  TKoujiItem* FindKoujiItem(const QString& name, const QString& sourcePath, bool create,
                            const QString& serverPath);
  // A live record has this name or this destination key (the name identity rule: ignoring the
  // case of ASCII letters only).
  bool IsExistsKoujiName(const QString& name) const;
  // Appends the live records in list order; the caller does not own them. "RetList is nil"
  // without a list.
  void ListupItems(std::vector<TKoujiItem*>* list) const;
  // Exact comparison; deleted records count.
  TKoujiItem* FindByID(const QString& id) const;
  // MD5 (lower-case hex) of name + "yyyyMMdd-hhmmss.zzz" of now; when that ID is taken, of
  // "<seed>-1", "<seed>-2", ... until it is free.
  QString CreateNewID(const QString& name) const;
  QString CreateNewID(const QString& name, const QDateTime& now) const;
  // At least one record, deleted ones included.
  bool HasItems() const;
  int Count() const;
  void SelectFirstIfNone();

  // The list stream: signature, version, count, current index, records. Loading appends; deleted
  // records are dropped and the saved current index is honoured.
  void SaveToStream(core::TStream* stream) const;
  void LoadFromStream(core::TStream* stream);

  // Replaces the file atomically (temporary file in the same folder, flushed, renamed over).
  // The previous version is first kept as "<file>.bak" when it is a good list; a previous file
  // that does not load is kept beside instead ("<file>.damaged-yyyyMMddhhmmss"), and the last
  // good ".bak" stays.
  void SaveToFile(const QString& fileName) const;
  // Does nothing when the file does not exist. A file that does not load is kept beside; when
  // "<file>.bak" loads, its records are used instead and the load succeeds (one line in the
  // process log says so). Otherwise the records read before the damage stay and the failure is
  // raised.
  void LoadFromFile(const QString& fileName);

 private:
  // LoadFromStream, with the final "first record when none is current" step optional: a list
  // loaded aside to be adopted leaves that step to the list that adopts it.
  void ReadListStream(core::TStream* stream, bool selectFirstIfNone);
  // Moves the records of a list loaded aside to the end of this one, as if this one had loaded
  // them: a current record chosen by the saved index becomes ours.
  void Adopt(TKoujiItems& other, bool selectFirstIfNone);
  // Loads a file into a list aside; false for a missing, unreadable or damaged file.
  static bool TryLoadAside(const QString& fileName, TKoujiItems& into);
  // Makes room for the new version of fileName: the good old version goes to ".bak", a bad one
  // is kept beside (unless it is the one LoadFromFile has kept already).
  void PreserveBeforeSave(const QString& fileName) const;

  mutable std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TKoujiItem>> FItems;
  TKoujiItem* FCurrent = nullptr;
  // The damaged file LoadFromFile kept beside, and its size and time, so that the next save does
  // not keep the same file a second time.
  mutable QString FDamagedFileName;
  mutable QString FDamagedStamp;
};

// The legacy conversion: when the list is empty, every non-empty entry of the configuration's
// "Servers" list becomes a project named after it, with that destination key and no source
// folder; then the first project becomes current when none is. UI thread, at engine start.
void ConvertMarloKoujiData(TKoujiItems& items, const core::TNorkaConfigItem& config);

}  // namespace marlo::engine
