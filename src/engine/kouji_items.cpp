/*
 * Implements the project list, which owns its records through unique_ptr and guards the vector and
 * the current-record pointer with one lock. FindKoujiItem looks up a live record by name and paths
 * and can append a new one with a fresh ID. Deleted records stay in the vector and are skipped by
 * the lookups and ListupItems, but FindByID still sees them. SaveToStream writes a signature,
 * version, count and current index, then each record. ReadListStream reads that layout back and
 * appends to the records already held. Adopt moves another list's records in, and
 * ConvertMarloKoujiData seeds an empty list from the configured servers.
 */
#include "engine/kouji_items.h"

#include <QCryptographicHash>
#include <QStringList>

#include "core/ansi.h"
#include "core/config_item.h"
#include "core/file_functions.h"
#include "engine/item_stream_io.h"
#include "engine/kouji_guard.h"

namespace marlo::engine {

namespace {

const QString kClassName = QStringLiteral("TKoujiItems");

template <class F>
auto Guarded(const QString& operation, F&& body) {
  return KoujiGuarded<EKoujiItemsError>(kClassName, operation, std::forward<F>(body));
}

// Hashes the narrow-encoded seed and returns the digest as 32 lower-case hexadecimal digits.
QString Md5Hex(const QString& seed) {
  return QString::fromLatin1(
      QCryptographicHash::hash(core::StringToAnsi(seed), QCryptographicHash::Md5).toHex());
}

}  // namespace

TKoujiItems::TKoujiItems() = default;

TKoujiItems::~TKoujiItems() {
  std::lock_guard guard(FLock);
  FCurrent = nullptr;
  FItems.clear();
}

TKoujiItem* TKoujiItems::Current() const {
  std::lock_guard guard(FLock);
  return FCurrent;
}

void TKoujiItems::SetCurrent(TKoujiItem* item) {
  std::lock_guard guard(FLock);
  FCurrent = item;
}

TKoujiItem* TKoujiItems::FindKoujiItem(const QString& name, const QString& sourcePath, bool create,
                                       const QString& serverPath) {
  return Guarded(QStringLiteral("FindKoujiItem"), [&]() -> TKoujiItem* {
    std::lock_guard guard(FLock);
    for (const auto& item : FItems)
      if (!item->Deleted() && item->Matches(name, sourcePath, serverPath)) return item.get();
    if (!create) return nullptr;
    FItems.push_back(std::unique_ptr<TKoujiItem>(
        new TKoujiItem(name, CreateNewID(name), serverPath, sourcePath)));
    return FItems.back().get();
  });
}

bool TKoujiItems::IsExistsKoujiName(const QString& name) const {
  return Guarded(QStringLiteral("IsExistsKoujiName"), [&] {
    std::lock_guard guard(FLock);
    for (const auto& item : FItems)
      // A destination key counts too: a project whose tree had to take another name ("X(1)")
      // must not see a new project "X(1)" find that tree as its own.
      if (!item->Deleted() && (core::SameNameText(item->KoujiName(), name) ||
                               core::SameNameText(item->ServerPath(), name)))
        return true;
    return false;
  });
}

void TKoujiItems::ListupItems(std::vector<TKoujiItem*>* list) const {
  Guarded(QStringLiteral("ListupItems"), [&] {
    if (list == nullptr) throw EKoujiItemsError(QStringLiteral("RetList is nil"));
    std::lock_guard guard(FLock);
    for (const auto& item : FItems)
      if (!item->Deleted()) list->push_back(item.get());
  });
}

TKoujiItem* TKoujiItems::FindByID(const QString& id) const {
  std::lock_guard guard(FLock);
  for (const auto& item : FItems)
    if (item->ID() == id) return item.get();
  return nullptr;
}

QString TKoujiItems::CreateNewID(const QString& name) const {
  return CreateNewID(name, QDateTime::currentDateTime());
}

QString TKoujiItems::CreateNewID(const QString& name, const QDateTime& now) const {
  const QString seed = name + now.toString(QStringLiteral("yyyyMMdd-hhmmss.zzz"));
  std::lock_guard guard(FLock);
  // When the hash is taken, the seeds "<seed>-1", "<seed>-2" and so on are tried in turn until
  // FindByID finds no record, deleted records included.
  QString id = Md5Hex(seed);
  // Two projects of the same name made within one millisecond would otherwise share the ID.
  for (int n = 1; FindByID(id) != nullptr; ++n)
    id = Md5Hex(QStringLiteral("%1-%2").arg(seed).arg(n));
  return id;
}

bool TKoujiItems::HasItems() const {
  std::lock_guard guard(FLock);
  return !FItems.empty();
}

int TKoujiItems::Count() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FItems.size());
}

void TKoujiItems::SelectFirstIfNone() {
  std::lock_guard guard(FLock);
  if (FCurrent == nullptr && !FItems.empty()) FCurrent = FItems.front().get();
}

void TKoujiItems::SaveToStream(core::TStream* stream) const {
  Guarded(QStringLiteral("SaveToStream"), [&] {
    if (stream == nullptr) throw EKoujiItemsError(QStringLiteral("Stream is nil"));
    std::lock_guard guard(FLock);
    // The current record is stored as its index, or -1 when there is none, so loading selects no
    // record from the index.
    int32_t currentIndex = -1;
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == FCurrent) currentIndex = static_cast<int32_t>(i);
    WriteValue<uint32_t>(*stream, kSignature);
    WriteValue<uint16_t>(*stream, kListVersion);
    WriteValue<int32_t>(*stream, static_cast<int32_t>(FItems.size()));
    WriteValue<int32_t>(*stream, currentIndex);
    for (const auto& item : FItems) item->SaveToStream(stream);
  });
}

void TKoujiItems::LoadFromStream(core::TStream* stream) {
  ReadListStream(stream, true);
}

void TKoujiItems::ReadListStream(core::TStream* stream, bool selectFirstIfNone) {
  Guarded(QStringLiteral("LoadFromStream"), [&] {
    if (stream == nullptr) throw EKoujiItemsError(QStringLiteral("Stream is nil"));
    // Signature and version are checked before any record is added, so a foreign stream leaves the
    // list unchanged.
    const uint32_t signature = ReadValue<uint32_t>(*stream);
    if (signature != kSignature)
      throw EKoujiItemsError(QStringLiteral("Unknown Data( Sig = %1 )").arg(signature, 0, 16));
    const uint16_t version = ReadValue<uint16_t>(*stream);
    if (version != kListVersion)
      throw EKoujiItemsError(QStringLiteral("Unknown Version( %1 )").arg(version));
    std::lock_guard guard(FLock);
    const int32_t count = ReadValue<int32_t>(*stream);
    const int32_t currentIndex = ReadValue<int32_t>(*stream);
    // Records are made one at a time as their bytes arrive: a damaged count ends at the end of
    // the data, never in a huge allocation.
    for (int32_t i = 0; i < count; ++i) {
      std::unique_ptr<TKoujiItem> item(new TKoujiItem());
      // A record that fails to load ends the whole read, and the records added before it stay in
      // the list.
      item->LoadFromStream(stream);
      if (item->Deleted()) continue;  // a deleted project ends here; i still counts it
      FItems.push_back(std::move(item));
      // currentIndex is matched against the stream position, deleted records included, so it still
      // finds the record that was current when saved; if that record was deleted, the index
      // selects none.
      if (i == currentIndex) FCurrent = FItems.back().get();
    }
    if (selectFirstIfNone && FCurrent == nullptr && !FItems.empty())
      FCurrent = FItems.front().get();
  });
}

void TKoujiItems::Adopt(TKoujiItems& other, bool selectFirstIfNone) {
  // scoped_lock takes both locks without deadlock even when two lists adopt each other at once.
  // The other list's current record replaces this list's current one whenever it has one.
  std::scoped_lock guard(FLock, other.FLock);
  for (auto& item : other.FItems) FItems.push_back(std::move(item));
  if (other.FCurrent != nullptr) FCurrent = other.FCurrent;
  if (selectFirstIfNone && FCurrent == nullptr && !FItems.empty()) FCurrent = FItems.front().get();
  other.FItems.clear();
  other.FCurrent = nullptr;
}

void ConvertMarloKoujiData(TKoujiItems& items, const core::TNorkaConfigItem& config) {
  // This runs only on an empty list. Each non-empty server name becomes a project with that name
  // as both name and destination key and no source folder. A repeated server name finds the record
  // already made instead of adding another.
  if (items.HasItems()) return;
  QStringList servers;
  config.GetServers(servers);
  for (const QString& server : servers)
    if (!server.isEmpty()) items.FindKoujiItem(server, QString(), true, server);
  items.SelectFirstIfNone();
}

}  // namespace marlo::engine
