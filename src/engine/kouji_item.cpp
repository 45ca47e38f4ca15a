/*
 * Implements the project record, whose accessors each take the record's lock. The path setters
 * drop one trailing delimiter, "/" for the source folder and "\" for the destination key. Matches
 * strips its arguments the same way, so stored and queried paths compare alike. SaveToStream and
 * LoadFromStream write and read the fields in one fixed order under the lock, and Guarded rewraps
 * anything raised as EKoujiItemError.
 */
#include "engine/kouji_item.h"

#include "core/file_functions.h"
#include "engine/item_stream_io.h"
#include "engine/kouji_guard.h"

namespace marlo::engine {

namespace {

const QString kClassName = QStringLiteral("TKoujiItem");

// Removes exactly one delimiter: "a//" becomes "a/", and an empty path stays empty.
QString StripOne(const QString& path, QChar delimiter) {
  return path.endsWith(delimiter) ? path.left(path.size() - 1) : path;
}

template <class F>
auto Guarded(const QString& operation, F&& body) {
  return KoujiGuarded<EKoujiItemError>(kClassName, operation, std::forward<F>(body));
}

}  // namespace

// Going through the setters gives new records the same delimiter stripping as later changes;
// serverPath comes before sourcePath here, unlike in Matches.
TKoujiItem::TKoujiItem(const QString& name, const QString& id, const QString& serverPath,
                       const QString& sourcePath) {
  SetKoujiName(name);
  SetID(id);
  SetServerPath(serverPath);
  SetSourcePath(sourcePath);
}

QString TKoujiItem::KoujiName() const {
  std::lock_guard guard(FLock);
  return FKoujiName;
}

void TKoujiItem::SetKoujiName(const QString& value) {
  std::lock_guard guard(FLock);
  FKoujiName = value;
}

QString TKoujiItem::SourcePath() const {
  std::lock_guard guard(FLock);
  return FSourcePath;
}

void TKoujiItem::SetSourcePath(const QString& value) {
  std::lock_guard guard(FLock);
  FSourcePath = StripSourceDelimiter(value);
}

QString TKoujiItem::ServerPath() const {
  std::lock_guard guard(FLock);
  return FServerPath;
}

void TKoujiItem::SetServerPath(const QString& value) {
  std::lock_guard guard(FLock);
  FServerPath = StripServerDelimiter(value);
}

QString TKoujiItem::ID() const {
  std::lock_guard guard(FLock);
  return FID;
}

void TKoujiItem::SetID(const QString& value) {
  std::lock_guard guard(FLock);
  FID = value;
}

void TKoujiItem::SetDeleted(bool value) {
  std::lock_guard guard(FLock);
  FDeleted = value;
}

QString TKoujiItem::StripSourceDelimiter(const QString& path) {
  return StripOne(path, QLatin1Char('/'));
}

QString TKoujiItem::StripServerDelimiter(const QString& path) {
  return StripOne(path, QLatin1Char('\\'));
}

bool TKoujiItem::SameTextAscii(const QString& a, const QString& b) {
  return core::SameNameText(a, b);
}

bool TKoujiItem::Matches(const QString& name, const QString& sourcePath,
                         const QString& serverPath) const {
  std::lock_guard guard(FLock);
  // The stored paths were already stripped by their setters, so only the arguments are stripped
  // here; the chain stops at the first field that differs.
  return SameTextAscii(FKoujiName, name) &&
         SameTextAscii(FSourcePath, StripSourceDelimiter(sourcePath)) &&
         SameTextAscii(FServerPath, StripServerDelimiter(serverPath));
}

void TKoujiItem::SaveToStream(core::TStream* stream) const {
  // The nil check runs inside Guarded, so even that error leaves with the class and operation
  // named.
  Guarded(QStringLiteral("SaveToStream"), [&] {
    if (stream == nullptr) throw EKoujiItemError(QStringLiteral("Stream is nil"));
    std::lock_guard guard(FLock);
    WriteValue<uint16_t>(*stream, kRecordVersion);
    WriteStreamString(*stream, FID);
    WriteStreamString(*stream, FKoujiName);
    WriteStreamString(*stream, FSourcePath);
    WriteStreamString(*stream, FServerPath);
    WriteValue<uint8_t>(*stream, FDeleted ? 1 : 0);
  });
}

void TKoujiItem::LoadFromStream(core::TStream* stream) {
  Guarded(QStringLiteral("LoadFromStream"), [&] {
    if (stream == nullptr) throw EKoujiItemError(QStringLiteral("Stream is nil"));
    std::lock_guard guard(FLock);
    const uint16_t version = ReadValue<uint16_t>(*stream);
    // The version is checked before any field is assigned, so an unknown version leaves the record
    // unchanged.
    if (version != kRecordVersion)
      throw EKoujiItemError(QStringLiteral("Unknown Version( %1 )").arg(version));
    // Fields are assigned as they are read, so a read error part way through leaves the earlier
    // fields of this record already replaced.
    FID = ReadStreamString(*stream);
    FKoujiName = ReadStreamString(*stream);
    FSourcePath = ReadStreamString(*stream);
    FServerPath = ReadStreamString(*stream);
    // Any value other than 0 reads as deleted, so a damaged flag never revives a record.
    FDeleted = ReadValue<uint8_t>(*stream) != 0;
  });
}

}  // namespace marlo::engine
