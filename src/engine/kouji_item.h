#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/stream.h"

namespace marlo::engine {

class TKoujiItems;

// One project: a display name, the source folder whose photos are sorted and the key of its
// destination-root album. Created and owned by TKoujiItems only; a record is never freed while
// its list lives, so pointers to it stay valid (a deleted record keeps its object until the next
// load).
//
// Threads: the UI thread changes records; the file updater reads SourcePath from its own thread.
// The record's lock guards every setter and loading; the string getters take it too, so a reader
// never sees a string half replaced.
class TKoujiItem {
 public:
  static constexpr uint16_t kRecordVersion = 0xA001;

  ~TKoujiItem() = default;
  TKoujiItem(const TKoujiItem&) = delete;
  TKoujiItem& operator=(const TKoujiItem&) = delete;

  QString KoujiName() const;
  void SetKoujiName(const QString& value);
  // The source folder without a trailing "/"; empty when not set.
  QString SourcePath() const;
  void SetSourcePath(const QString& value);
  // The name under which the destination-root album is held (an album key, so a trailing "\"
  // is what gets stripped).
  QString ServerPath() const;
  void SetServerPath(const QString& value);
  // 32 lower-case hexadecimal digits; never changes once given.
  QString ID() const;
  void SetID(const QString& value);
  bool Deleted() const { return FDeleted.load(); }
  void SetDeleted(bool value);

  // Name, source folder and destination key all equal, ignoring the case of ASCII letters; one
  // trailing delimiter of the given paths does not count. The name is compared first.
  bool Matches(const QString& name, const QString& sourcePath, const QString& serverPath) const;

  // One record: u16 version 0xA001, ID, name, source, destination key (each an i32 byte length
  // and the narrow-encoded bytes), one byte deleted flag. Raise EKoujiItemError.
  void SaveToStream(core::TStream* stream) const;
  void LoadFromStream(core::TStream* stream);

  // The delimiters that the two path setters strip.
  static QString StripSourceDelimiter(const QString& path);
  static QString StripServerDelimiter(const QString& path);
  // Equal ignoring the case of ASCII letters only (other letters compare exactly): the name
  // identity rule that album names follow too (core::SameNameText).
  static bool SameTextAscii(const QString& a, const QString& b);

 private:
  friend class TKoujiItems;
  TKoujiItem() = default;
  TKoujiItem(const QString& name, const QString& id, const QString& serverPath,
             const QString& sourcePath);

  mutable std::recursive_mutex FLock;
  QString FKoujiName;
  QString FSourcePath;
  QString FServerPath;
  QString FID;
  std::atomic<bool> FDeleted{false};
};

}  // namespace marlo::engine
