/*
 * Keeps a back-and-forward history of folders, albums and calendar folders as a list with a
 * current index. One recursive lock guards the list, so its methods can call each other. Each
 * THistoryItem either points at a live folder and reports that folder's facts, or holds the kind,
 * path and volume facts read from a stream. Add discards the entries ahead of the current one,
 * appends, and trims the oldest entries beyond the maximum length. LoadAndResolve reads the stored
 * facts with ReadFrom, maps each entry back to a folder through the resolver's callbacks, and
 * drops the entries it could not map.
 */
#include "engine/history_list.h"

#include "core/errors.h"
#include "engine/custom_folder.h"
#include "engine/folder.h"
#include "engine/item_stream_io.h"

namespace marlo::engine {

namespace {

// A function-local static: it is initialised on the first call and shared by every later use.
const QString& UnknownFact() {
  static const QString text = QStringLiteral("Unknown");
  return text;
}

// The smallest entry on file: its kind byte and an empty path.
constexpr int64_t kMinEntrySize = 1 + 4;

}  // namespace

// --- THistoryItem ---

uint8_t THistoryItem::KindOfFolder(const TCustomFolder* folder) {
  // A disk folder is recognised by its type before FolderKind is consulted; album and calendar
  // folders are recognised by their kind numbers.
  if (folder == nullptr) return hkNone;
  if (dynamic_cast<const TFolder*>(folder) != nullptr) return hkDiskFolder;
  const int kind = folder->FolderKind();
  if (kind == fkAlbum || kind == fkAlbumType1or3) return hkAlbum;
  if (kind >= fkCalendarDay && kind <= fkCalendarRoot) return hkCalendarFolder;
  return hkNone;
}

// A live folder's kind wins. The stored kind answers only when the folder is unset or has no known
// kind.
uint8_t THistoryItem::Kind() const {
  const uint8_t kind = KindOfFolder(FFolder);
  return kind != hkNone ? kind : FKind;
}

int32_t THistoryItem::DriveType() const {
  if (auto* folder = dynamic_cast<const TFolder*>(FFolder)) return folder->DriveType();
  return FDriveType;
}

int32_t THistoryItem::VolumeSerial() const {
  if (auto* folder = dynamic_cast<const TFolder*>(FFolder)) return folder->VolumeSerial();
  return FVolumeSerial;
}

QString THistoryItem::VolumeName() const {
  if (auto* folder = dynamic_cast<const TFolder*>(FFolder)) return folder->VolumeName();
  return FVolumeName;
}

QString THistoryItem::RootPath() const {
  if (auto* folder = dynamic_cast<const TFolder*>(FFolder)) return folder->RootPath();
  // Without a live disk folder, the root is derived from the drive part of the stored path.
  return core::ExtractFileDrive(FPath);
}

QString THistoryItem::Path() const {
  return FFolder != nullptr ? FFolder->GetPath() : FPath;
}

core::TDriveInfoRec THistoryItem::VolumeRecord() const {
  core::TDriveInfoRec record;
  record.DriveType = DriveType();
  record.VolumeSerial = VolumeSerial();
  record.VolumeName = VolumeName();
  record.RootPath = RootPath();
  return record;
}

void THistoryItem::SetFolder(TCustomFolder* folder) {
  FFolder = folder;
  // Clearing the folder also replaces the stored facts, so an entry without a folder keeps nothing
  // of its old target.
  if (folder == nullptr) SetStoredFacts(hkNone, UnknownFact());
}

void THistoryItem::SetStoredFacts(uint8_t kind, const QString& path, int32_t driveType,
                                  int32_t volumeSerial, const QString& volumeName) {
  FKind = kind;
  FPath = path;
  FDriveType = driveType;
  FVolumeSerial = volumeSerial;
  // Only a null name becomes "Unknown"; an empty but non-null name is kept as read.
  FVolumeName = volumeName.isNull() ? UnknownFact() : volumeName;
}

// --- THistoryList ---

THistoryList::~THistoryList() = default;

int THistoryList::Count() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FItems.size());
}

int THistoryList::CurrentIndex() const {
  std::lock_guard guard(FLock);
  return FCurrentIndex;
}

int THistoryList::MaxLength() const {
  std::lock_guard guard(FLock);
  return FMaxLength;
}

void THistoryList::SetMaxLength(int maxLength) {
  std::lock_guard guard(FLock);
  FMaxLength = maxLength;
}

THistoryItem* THistoryList::ItemAt(int index) const {
  std::lock_guard guard(FLock);
  if (index < 0 || size_t(index) >= FItems.size()) return nullptr;
  return FItems[size_t(index)].get();
}

TCustomFolder* THistoryList::FolderAt(int index) const {
  std::lock_guard guard(FLock);
  const THistoryItem* item = ItemAt(index);
  return item != nullptr ? item->Folder() : nullptr;
}

TCustomFolder* THistoryList::CurrentFolder() const {
  std::lock_guard guard(FLock);
  return FolderAt(FCurrentIndex);
}

std::vector<TCustomFolder*> THistoryList::Folders() const {
  std::lock_guard guard(FLock);
  std::vector<TCustomFolder*> folders;
  for (const auto& item : FItems) folders.push_back(item->Folder());
  return folders;
}

void THistoryList::DeleteAt(int index) {
  std::lock_guard guard(FLock);
  if (index < 0 || size_t(index) >= FItems.size()) return;
  FItems.erase(FItems.begin() + index);
  // Keeps the index near its entry. With current 2, deleting 0 or 2 makes it 1, and deleting 3
  // leaves it 2. Deleting the only entry leaves -1.
  if (FCurrentIndex >= index) --FCurrentIndex;
}

// Each DeleteAt walks the current index down, so it ends at -1 when it started on a valid entry.
void THistoryList::Clear() {
  std::lock_guard guard(FLock);
  while (!FItems.empty()) DeleteAt(0);
}

void THistoryList::Add(TCustomFolder* folder) {
  std::lock_guard guard(FLock);
  if (folder == nullptr || folder == CurrentFolder()) return;
  // Drops the forward entries: with A B C D and current B, adding E leaves A B E, with E current.
  for (int i = Count() - 1; i > FCurrentIndex; --i) DeleteAt(i);
  FItems.push_back(std::make_unique<THistoryItem>(folder));
  while (FMaxLength > 0 && Count() > FMaxLength) DeleteAt(0);
  // Set after trimming, because each DeleteAt(0) in the trim moved the index. A maximum of zero or
  // less means no limit.
  FCurrentIndex = Count() - 1;
}

void THistoryList::Visit(TCustomFolder* folder) {
  std::lock_guard guard(FLock);
  if (folder == nullptr || folder == CurrentFolder()) return;
  // After this the folder appears only once, as the newest entry.
  RemoveFolder(folder);
  Add(folder);
}

void THistoryList::RemoveFolder(TCustomFolder* folder) {
  std::lock_guard guard(FLock);
  // Walks backwards, so a deletion does not shift the entries still to be checked.
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[size_t(i)]->Folder() == folder) DeleteAt(i);
  // Removal can bring equal entries together, as in A X A with X removed; those collapse to one.
  RemoveConsecutiveDuplicates();
}

void THistoryList::RemoveUnresolved() {
  RemoveFolder(nullptr);
}

void THistoryList::ReplaceFolder(TCustomFolder* oldFolder, TCustomFolder* newFolder) {
  std::lock_guard guard(FLock);
  for (const auto& item : FItems)
    if (item->Folder() == oldFolder) item->SetFolder(newFolder);
  RemoveConsecutiveDuplicates();
}

void THistoryList::RemoveConsecutiveDuplicates() {
  std::lock_guard guard(FLock);
  for (int i = Count() - 1; i >= 0; --i) {
    // Past the last entry FolderAt returns null, so a final entry whose folder is null is deleted
    // as well.
    TCustomFolder* next = FolderAt(i + 1);  // none after the last entry
    // Walking down, each deletion pulls the following entry into index i, and the next step
    // compares against it, so A A A shrinks to a single A.
    if (FItems[size_t(i)]->Folder() == next) DeleteAt(i);
  }
}

void THistoryList::WriteTo(core::TStream& stream) const {
  std::lock_guard guard(FLock);
  WriteValue<uint32_t>(stream, kStreamMarker);
  WriteValue<int32_t>(stream, static_cast<int32_t>(FItems.size()));
  for (const auto& item : FItems) {
    const uint8_t kind = item->Kind();
    WriteValue<uint8_t>(stream, kind);
    WriteStreamString(stream, item->Path());
    // Volume facts are written only for disk folders. ReadFrom reads them back under the same kind
    // test, so the two must stay in step.
    if (kind == hkDiskFolder) {
      WriteValue<int32_t>(stream, item->DriveType());
      WriteValue<int32_t>(stream, item->VolumeSerial());
      WriteStreamString(stream, item->VolumeName());
    }
  }
}

bool THistoryList::ReadFrom(core::TStream& stream) {
  std::lock_guard guard(FLock);
  // Cleared first, so every false answer leaves an empty history.
  Clear();
  try {
    // Four bytes or fewer cannot hold the marker and the count.
    if (stream.Size() - stream.Position() <= 4) return false;
    if (ReadValue<uint32_t>(stream) != kStreamMarker) return false;
    // Each entry needs at least kMinEntrySize (5) bytes, so with 50 bytes left any count above 10
    // is rejected before any entry is read.
    const int32_t count = ReadValue<int32_t>(stream);
    // Every entry takes at least a few bytes: a count beyond what remains is damage.
    if (count < 0 || count > (stream.Size() - stream.Position()) / kMinEntrySize)
      throw core::EReadError(QStringLiteral("Invalid history entry count %1").arg(count));
    for (int32_t i = 0; i < count; ++i) {
      auto item = std::make_unique<THistoryItem>();
      const uint8_t kind = ReadValue<uint8_t>(stream);
      const QString path = ReadStreamString(stream);
      if (kind == hkDiskFolder) {
        const int32_t driveType = ReadValue<int32_t>(stream);
        const int32_t serial = ReadValue<int32_t>(stream);
        const QString volumeName = ReadStreamString(stream);
        // Entries carry facts only; their folders stay unset until LoadAndResolve.
        item->SetStoredFacts(kind, path, driveType, serial, volumeName);
      } else {
        item->SetStoredFacts(kind, path);
      }
      FItems.push_back(std::move(item));
    }
  } catch (const ENorkaException&) {
    Clear();
    return false;
  }
  FCurrentIndex = Count() - 1;
  return true;
}

void THistoryList::LoadAndResolve(core::TStream& stream, const THistoryResolver& resolver) {
  std::lock_guard guard(FLock);
  try {
    if (!ReadFrom(stream)) return;
    for (const auto& item : FItems) {
      TCustomFolder* folder = nullptr;
      // A missing resolver callback leaves the folder null, and the entry is then dropped with the
      // other unresolved ones.
      switch (item->Kind()) {
        case hkDiskFolder:
          if (resolver.DiskFolder) folder = resolver.DiskFolder(item->VolumeRecord(), item->Path());
          break;
        case hkAlbum:
          if (resolver.Album) folder = resolver.Album(item->Path());
          break;
        case hkCalendarFolder:
          if (resolver.Calendar) folder = resolver.Calendar(item->Path());
          break;
        default:
          break;
      }
      item->SetFolder(folder);
    }
    // Deletes every entry whose folder came back null.
    RemoveUnresolved();
    // The deletions moved the index through DeleteAt, so the newest entry is made current again.
    FCurrentIndex = Count() - 1;
  } catch (...) {
    // A history is a convenience: whatever went wrong, the program starts without it.
    Clear();
  }
}

}  // namespace marlo::engine
