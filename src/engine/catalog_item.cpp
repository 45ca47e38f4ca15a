/*
 * Keeps one photo's catalog entry: a fixed-size byte record held in its file layout, plus side
 * fields for the owner folder, file name, shared and rare texts, cache ring slots, album
 * registrations and an Exif cache. Each accessor takes a recursive lock chosen from a static pool
 * by the record's address, so locked helpers can call one another and two records can be locked
 * together. A change of the shooting date or of the in-calendar byte posts a calendar change
 * through QueueCalendarDateChange while that lock is held. The destructor forgets the item in the
 * calendar without holding the lock. A rename or a move takes the item out of its owner's sorted
 * list and puts it back in, always taking the item's lock before the folder's.
 */
#include "engine/catalog_item.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/file_functions.h"
#include "engine/calendar_master.h"
#include "engine/custom_folder.h"
#include "engine/folder.h"
#include "engine/text_format.h"

namespace marlo::engine {

// Get and Put work on the record's bytes in place, so the typed values are only right on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "the item record is kept in memory in its little-endian file layout");

namespace {

// Offsets within the 158-byte item record.
constexpr int ofsItemID = 0, ofsReserved4 = 4, ofsFileKind = 8, ofsPixelFormat = 9, ofsWidth = 10,
              ofsHeight = 14, ofsFileSize = 18, ofsFileDate = 22, ofsCorrection = 30,
              ofsThumbState = 58, ofsThumbIndex = 63, ofsThumbFlags = 83, ofsPackPos = 88,
              ofsExifState = 90, ofsReservedFlag = 91, ofsPrintCount = 92, ofsFlags = 93,
              ofsOrientation = 94, ofsReserved96 = 96, ofsReserved100 = 100, ofsShootingDate = 104,
              ofsStar = 112, ofsXRes = 113, ofsYRes = 117, ofsFocal = 121, ofsExposure = 125,
              ofsFNumber = 129, ofsBias = 133, ofsMarkerPending = 137, ofsNew = 138,
              ofsCopied = 139, ofsRegFlag = 140, ofsMarkers = 141, ofsInCalendar = 157;

// Flag bits of record offset 93.
constexpr int fbRetake = 0, fbNotMedia = 1, fbChanged = 2, fbReadOnly = 3, fbExifStale = 4,
              fbDeleteReserve = 5, fbThumbStale = 6;

// Orientation algebra, indexed by code - 1 (codes outside 1..8 act like 8).
constexpr uint8_t kRotation[8] = {0, 0, 2, 0, 3, 1, 1, 3};
constexpr uint8_t kMirrorA[8] = {0, 0, 0, 1, 1, 0, 1, 0};
constexpr uint8_t kMirrorB[8] = {0, 1, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kRight[8] = {6, 7, 8, 5, 2, 3, 4, 1};
constexpr uint8_t kLeft[8] = {8, 5, 6, 7, 4, 1, 2, 3};
constexpr uint8_t kFlipV[8] = {4, 3, 2, 1, 8, 7, 6, 5};
constexpr uint8_t kFlipH[8] = {2, 1, 4, 3, 6, 5, 8, 7};

// Any code outside 1..8 is treated as 8, which keeps every table lookup within its eight entries.
int OrientIndex(uint16_t code) {
  return (code >= 1 && code <= 8) ? code - 1 : 7;
}

const char* const kPixelFormatNames[] = {"Device", "1bit",  "4bit",  "8bit",  "15bit",
                                         "16bit",  "24bit", "32bit", "Custom"};

// Thumbnail and cache slots exist for sizes 0..4. Reads of any other size return a neutral value,
// and writes to one are ignored.
bool ValidSize(int size) {
  return size >= 0 && size < 5;
}

// An empty path gains a lone slash.
QString WithTrailingSlash(const QString& path) {
  return path.endsWith(u'/') ? path : path + u'/';
}

// The reset image correction: all zero except the byte at offset 9, which is 100.
void ClearCorrection(TCatalogItem::TRecord& record) {
  std::memset(record.data() + ofsCorrection, 0, TCatalogItem::kCorrectionSize);
  record[ofsCorrection + 9] = 100;
}

}  // namespace

// Starts a record that still has to be read: orientation 1, no thumbnails, pack position -1, and
// the changed and Exif-stale flags set.
TCatalogItem::TCatalogItem(const QString& fileName, TFolder* owner)
    : FOwner(owner), FFileName(fileName) {
  Put<int32_t>(ofsItemID, 0);
  Put<int32_t>(ofsReserved4, -1);
  // No lock here: the record is not shared yet, and a folder may build it under its own lock
  // (the lock order is item before folder, so taking the item's lock there would invert it).
  ClearCorrection(FRecord);
  for (int i = 0; i < 5; ++i) Put<int32_t>(ofsThumbIndex + 4 * i, -1);
  Put<int16_t>(ofsPackPos, -1);
  FRecord[ofsFlags] = (1u << fbChanged) | (1u << fbExifStale);
  Put<uint16_t>(ofsOrientation, 1);
  Put<int32_t>(ofsReserved96, -1);
  Put<int32_t>(ofsReserved100, -1);
}

// ForgetCalendarItem may wait for the watcher, and it must not run under the item's lock, so the
// destructor takes no lock.
TCatalogItem::~TCatalogItem() {
  try {
    ForgetCalendarItem(this);
    FExifCache.reset();
  } catch (...) {
    // a cache or calendar that fails while freeing must not stop the folder from freeing items
  }
}

// The lock belongs to the address, not to the record, so unrelated records may share one lock. The
// pool is recursive so that nested accessors work.
std::recursive_mutex& TCatalogItem::ItemLock() const {
  // Spread by address: records are allocated apart, so neighbours land on different locks.
  static std::recursive_mutex locks[kLockCount];
  const auto address = reinterpret_cast<uintptr_t>(this);
  // Dropping the low four bits discards alignment bits that every record would share. The multiply
  // then spreads the rest into the high bits.
  const uint64_t mixed = uint64_t(address >> 4) * 0x9E3779B97F4A7C15ull;
  // The top countr_zero(kLockCount) bits of the product become the index. With 64 locks the shift
  // is 58, which gives an index in 0..63.
  return locks[mixed >> (64 - std::countr_zero(kLockCount))];
}

#define MARLO_LOCKED std::lock_guard<std::recursive_mutex> guard(ItemLock())

TFolder* TCatalogItem::Owner() const {
  MARLO_LOCKED;
  return FOwner;
}
void TCatalogItem::SetOwner(TFolder* folder) {
  MARLO_LOCKED;
  FOwner = folder;
}
TCustomFolder* TCatalogItem::CalendarDay() const {
  MARLO_LOCKED;
  return FCalendarDay;
}
void TCatalogItem::SetCalendarDay(TCustomFolder* day) {
  MARLO_LOCKED;
  FCalendarDay = day;
}

QString TCatalogItem::FileName() const {
  MARLO_LOCKED;
  return FFileName;
}

// An unchanged name is never removed from the owner's list or reinserted.
void TCatalogItem::SetFileName(const QString& name) {
  MARLO_LOCKED;
  if (name == FFileName) return;
  // Out of the owner's sorted list while the name changes, then back in at its new place.
  TFolder* owner = FOwner;
  // The item goes back in only if it was actually taken out. An item missing from the sorted list
  // just gets its new name.
  const bool listed = owner != nullptr && owner->RemoveItem(this);
  FFileName = name;
  if (listed) owner->InsertItemSorted(this);
}

// ShareText runs before the lock is taken, so the item's lock only covers storing the pointer.
#define MARLO_SHARED_TEXT_PROPERTY(Name, Field)    \
  QString TCatalogItem::Name() const {             \
    MARLO_LOCKED;                                  \
    return SharedTextValue(Field);                 \
  }                                                \
  void TCatalogItem::Set##Name(const QString& v) { \
    const TSharedText* shared = ShareText(v);      \
    MARLO_LOCKED;                                  \
    Field = shared;                                \
  }
MARLO_SHARED_TEXT_PROPERTY(Photographer, FPhotographer)
MARLO_SHARED_TEXT_PROPERTY(ModelName, FModelName)
MARLO_SHARED_TEXT_PROPERTY(ISOText, FISOText)
MARLO_SHARED_TEXT_PROPERTY(SourceID, FSourceID)
#undef MARLO_SHARED_TEXT_PROPERTY

QString TCatalogItem::RareText(QString TRareTexts::*field) const {
  MARLO_LOCKED;
  // No rare block means every rare text is empty.
  return FRare ? (*FRare).*field : QString();
}

// The rare block is created only for a non-empty value and freed again once both texts are empty.
// Clearing a comment on a record without the block allocates nothing.
void TCatalogItem::SetRareText(QString TRareTexts::*field, const QString& value) {
  MARLO_LOCKED;
  if (!FRare) {
    if (value.isEmpty()) return;
    FRare = std::make_unique<TRareTexts>();
  }
  if ((*FRare).*field != value) (*FRare).*field = value;
  if (FRare->CopiedName.isEmpty() && FRare->Comment.isEmpty()) FRare.reset();
}

QString TCatalogItem::CopiedName() const {
  return RareText(&TRareTexts::CopiedName);
}
void TCatalogItem::SetCopiedName(const QString& value) {
  SetRareText(&TRareTexts::CopiedName, value);
}
QString TCatalogItem::Comment() const {
  return RareText(&TRareTexts::Comment);
}
void TCatalogItem::SetComment(const QString& value) {
  SetRareText(&TRareTexts::Comment, value);
}

#define MARLO_RECORD_PROPERTY(Name, Type, Offset) \
  Type TCatalogItem::Name() const {               \
    MARLO_LOCKED;                                 \
    return Get<Type>(Offset);                     \
  }                                               \
  void TCatalogItem::Set##Name(Type v) {          \
    MARLO_LOCKED;                                 \
    Put<Type>(Offset, v);                         \
  }
// Each property reads or writes its typed value at a fixed record offset under the item's lock.
MARLO_RECORD_PROPERTY(ItemID, int32_t, ofsItemID)
MARLO_RECORD_PROPERTY(FileKind, uint8_t, ofsFileKind)
MARLO_RECORD_PROPERTY(PixelFormat, uint8_t, ofsPixelFormat)
MARLO_RECORD_PROPERTY(Width, int32_t, ofsWidth)
MARLO_RECORD_PROPERTY(Height, int32_t, ofsHeight)
MARLO_RECORD_PROPERTY(FileDate, double, ofsFileDate)
MARLO_RECORD_PROPERTY(PackPosition, int16_t, ofsPackPos)
MARLO_RECORD_PROPERTY(ExifState, uint8_t, ofsExifState)
MARLO_RECORD_PROPERTY(ReservedFlag, uint8_t, ofsReservedFlag)
MARLO_RECORD_PROPERTY(Reserved96, int32_t, ofsReserved96)
MARLO_RECORD_PROPERTY(Reserved100, int32_t, ofsReserved100)
MARLO_RECORD_PROPERTY(XResolution, float, ofsXRes)
MARLO_RECORD_PROPERTY(YResolution, float, ofsYRes)
MARLO_RECORD_PROPERTY(FocalLength, float, ofsFocal)
MARLO_RECORD_PROPERTY(ExposureTime, float, ofsExposure)
MARLO_RECORD_PROPERTY(FNumber, float, ofsFNumber)
MARLO_RECORD_PROPERTY(ExposureBias, float, ofsBias)
#undef MARLO_RECORD_PROPERTY

#define MARLO_BYTE_BOOL_PROPERTY(Name, Offset) \
  bool TCatalogItem::Name() const {            \
    MARLO_LOCKED;                              \
    return FRecord[Offset] != 0;               \
  }                                            \
  void TCatalogItem::Set##Name(bool v) {       \
    MARLO_LOCKED;                              \
    FRecord[Offset] = v ? 1 : 0;               \
  }
MARLO_BYTE_BOOL_PROPERTY(MarkerPending, ofsMarkerPending)
MARLO_BYTE_BOOL_PROPERTY(IsNew, ofsNew)
MARLO_BYTE_BOOL_PROPERTY(IsCopied, ofsCopied)
MARLO_BYTE_BOOL_PROPERTY(RegistrationFlag, ofsRegFlag)
#undef MARLO_BYTE_BOOL_PROPERTY

#define MARLO_FLAG_PROPERTY(Name, Bit)   \
  bool TCatalogItem::Name() const {      \
    return FlagBit(Bit);                 \
  }                                      \
  void TCatalogItem::Set##Name(bool v) { \
    SetFlagBit(Bit, v);                  \
  }
MARLO_FLAG_PROPERTY(RetakeRequest, fbRetake)
MARLO_FLAG_PROPERTY(NotMedia, fbNotMedia)
MARLO_FLAG_PROPERTY(FileChanged, fbChanged)
MARLO_FLAG_PROPERTY(ReadOnly, fbReadOnly)
MARLO_FLAG_PROPERTY(DeleteReserve, fbDeleteReserve)
MARLO_FLAG_PROPERTY(ThumbnailStale, fbThumbStale)
#undef MARLO_FLAG_PROPERTY

bool TCatalogItem::FlagBit(int bit) const {
  MARLO_LOCKED;
  return (FRecord[ofsFlags] >> bit) & 1u;
}

void TCatalogItem::SetFlagBit(int bit, bool value) {
  MARLO_LOCKED;
  if (value)
    FRecord[ofsFlags] |= uint8_t(1u << bit);
  else
    FRecord[ofsFlags] &= uint8_t(~(1u << bit));
}

uint8_t TCatalogItem::Flags() const {
  MARLO_LOCKED;
  return FRecord[ofsFlags];
}

// ExifStale is read like the other flag bits, but setting it to true also invalidates the cached
// Exif data.
bool TCatalogItem::ExifStale() const {
  return FlagBit(fbExifStale);
}

void TCatalogItem::SetExifStale(bool value) {
  MARLO_LOCKED;
  if (value)
    MarkExifStaleLocked();
  else
    SetFlagBit(fbExifStale, false);
}

// Caller holds the item's lock. Reserved100 goes back to -1, and the Exif cache drops what it
// held.
void TCatalogItem::MarkExifStaleLocked() {
  SetFlagBit(fbExifStale, true);
  Put<int32_t>(ofsReserved100, -1);
  if (FExifCache) FExifCache->Forget();
}

// The record holds the size in 32 unsigned bits. SetFileSize keeps only the low 32 bits of its
// value.
int64_t TCatalogItem::FileSize() const {
  MARLO_LOCKED;
  return Get<uint32_t>(ofsFileSize);
}

void TCatalogItem::SetFileSize(int64_t value) {
  MARLO_LOCKED;
  Put<uint32_t>(ofsFileSize, static_cast<uint32_t>(value));
}

std::array<uint8_t, TCatalogItem::kCorrectionSize> TCatalogItem::Correction() const {
  MARLO_LOCKED;
  std::array<uint8_t, kCorrectionSize> out{};
  std::memcpy(out.data(), FRecord.data() + ofsCorrection, kCorrectionSize);
  return out;
}

void TCatalogItem::SetCorrection(const std::array<uint8_t, kCorrectionSize>& value) {
  MARLO_LOCKED;
  std::memcpy(FRecord.data() + ofsCorrection, value.data(), kCorrectionSize);
}

void TCatalogItem::ResetCorrection() {
  MARLO_LOCKED;
  ClearCorrection(FRecord);
}

uint8_t TCatalogItem::ThumbnailState(int size) const {
  MARLO_LOCKED;
  return ValidSize(size) ? FRecord[ofsThumbState + size] : 0;
}
void TCatalogItem::SetThumbnailState(int size, uint8_t state) {
  MARLO_LOCKED;
  if (ValidSize(size)) FRecord[ofsThumbState + size] = state;
}
int32_t TCatalogItem::ThumbnailIndex(int size) const {
  MARLO_LOCKED;
  return ValidSize(size) ? Get<int32_t>(ofsThumbIndex + 4 * size) : -1;
}
void TCatalogItem::SetThumbnailIndex(int size, int32_t index) {
  MARLO_LOCKED;
  if (ValidSize(size)) Put<int32_t>(ofsThumbIndex + 4 * size, index);
}
uint8_t TCatalogItem::ThumbnailFlags(int size) const {
  MARLO_LOCKED;
  return ValidSize(size) ? FRecord[ofsThumbFlags + size] : 0;
}
void TCatalogItem::SetThumbnailFlags(int size, uint8_t flags) {
  MARLO_LOCKED;
  if (ValidSize(size)) FRecord[ofsThumbFlags + size] = flags;
}

double TCatalogItem::ShootingDate() const {
  MARLO_LOCKED;
  return Get<double>(ofsShootingDate);
}

// Only a record that is in the calendar posts a change, and it passes the old date so the watcher
// can clear the day it was filed under.
void TCatalogItem::SetShootingDate(double value) {
  MARLO_LOCKED;
  const double old = Get<double>(ofsShootingDate);
  if (value == old) return;
  Put<double>(ofsShootingDate, value);
  if (FRecord[ofsInCalendar] != 0) QueueCalendarDateChange(this, old);
}

int32_t TCatalogItem::MarkerValue(int index) const {
  MARLO_LOCKED;
  return (index >= 0 && index < 4) ? Get<int32_t>(ofsMarkers + 4 * index) : 0;
}
void TCatalogItem::SetMarkerValue(int index, int32_t value) {
  MARLO_LOCKED;
  if (index >= 0 && index < 4) Put<int32_t>(ofsMarkers + 4 * index, value);
}

uint8_t TCatalogItem::StarLevel() const {
  MARLO_LOCKED;
  return FRecord[ofsStar];
}
// Only levels 0..3 are stored; any other value leaves the level as it was.
void TCatalogItem::SetStarLevel(uint8_t level) {
  MARLO_LOCKED;
  if (level < 4 && level != FRecord[ofsStar]) FRecord[ofsStar] = level;
}
uint8_t TCatalogItem::PrintCount() const {
  MARLO_LOCKED;
  return FRecord[ofsPrintCount];
}
// The count stops at 8. DecPrintCount does nothing at 0 or above 8.
void TCatalogItem::IncPrintCount() {
  MARLO_LOCKED;
  if (FRecord[ofsPrintCount] < 8) ++FRecord[ofsPrintCount];
}
void TCatalogItem::DecPrintCount() {
  MARLO_LOCKED;
  if (FRecord[ofsPrintCount] >= 1 && FRecord[ofsPrintCount] <= 8) --FRecord[ofsPrintCount];
}
void TCatalogItem::ClearPrintCount() {
  MARLO_LOCKED;
  FRecord[ofsPrintCount] = 0;
}

uint16_t TCatalogItem::Orientation() const {
  MARLO_LOCKED;
  return Get<uint16_t>(ofsOrientation);
}
void TCatalogItem::SetOrientation(uint16_t code) {
  MARLO_LOCKED;
  Put<uint16_t>(ofsOrientation, code);
}
// Each rotation or flip maps the current code through its table. For example, code 1 has index 0,
// and kRight[0] turns it into 6.
void TCatalogItem::RotateRight() {
  MARLO_LOCKED;
  Put<uint16_t>(ofsOrientation, kRight[OrientIndex(Get<uint16_t>(ofsOrientation))]);
}
void TCatalogItem::RotateLeft() {
  MARLO_LOCKED;
  Put<uint16_t>(ofsOrientation, kLeft[OrientIndex(Get<uint16_t>(ofsOrientation))]);
}
void TCatalogItem::FlipVertical() {
  MARLO_LOCKED;
  Put<uint16_t>(ofsOrientation, kFlipV[OrientIndex(Get<uint16_t>(ofsOrientation))]);
}
void TCatalogItem::FlipHorizontal() {
  MARLO_LOCKED;
  Put<uint16_t>(ofsOrientation, kFlipH[OrientIndex(Get<uint16_t>(ofsOrientation))]);
}
// These getters take the lock through Orientation, so each reads one consistent code.
int TCatalogItem::GetRotation() const {
  return kRotation[OrientIndex(Orientation())];
}
bool TCatalogItem::GetMirrorA() const {
  return kMirrorA[OrientIndex(Orientation())] != 0;
}
bool TCatalogItem::GetMirrorB() const {
  return kMirrorB[OrientIndex(Orientation())] != 0;
}

// The rotation is first brought into 0..3, negatives included: -1 gives ((-1 % 4) + 4) % 4 = 3, so
// kNone[3] = 8, and 5 gives 1.
uint16_t TCatalogItem::BuildOrientation(int rotation, bool mirrorA, bool mirrorB) {
  static constexpr uint8_t kBoth[4] = {3, 8, 1, 6}, kOnlyA[4] = {4, 7, 2, 5},
                           kOnlyB[4] = {2, 5, 4, 7}, kNone[4] = {1, 6, 3, 8};
  const int r = ((rotation % 4) + 4) % 4;
  if (mirrorA && mirrorB) return kBoth[r];
  if (mirrorA) return kOnlyA[r];
  if (mirrorB) return kOnlyB[r];
  return kNone[r];
}

// The whole read-modify-write runs under one hold of the recursive lock, so another thread cannot
// change the orientation between the read and the write.
void TCatalogItem::SetRotation(int rotation) {
  MARLO_LOCKED;
  SetOrientation(BuildOrientation(rotation, GetMirrorA(), GetMirrorB()));
}
void TCatalogItem::SetMirrorA(bool value) {
  MARLO_LOCKED;
  SetOrientation(BuildOrientation(GetRotation(), value, GetMirrorB()));
}
void TCatalogItem::SetMirrorB(bool value) {
  MARLO_LOCKED;
  SetOrientation(BuildOrientation(GetRotation(), GetMirrorA(), value));
}

uint8_t TCatalogItem::Presence() const {
  MARLO_LOCKED;
  return FPresence;
}

// Deleted is final: once it is set, every later presence value is ignored. Entering it takes the
// photo out of the calendar.
void TCatalogItem::SetPresence(uint8_t value) {
  MARLO_LOCKED;
  if (value == FPresence || FPresence == psDeleted) return;
  FPresence = value;
  if (value == psDeleted) SetInCalendar(false);
}

void TCatalogItem::SetMissing(bool missing) {
  SetPresence(missing ? psMissing : psPresent);
}

// The owner lets go of the item only after it is marked deleted. The lock order is item, then
// folder.
void TCatalogItem::MarkDeleted() {
  MARLO_LOCKED;
  SetPresence(psDeleted);
  if (FOwner != nullptr) FOwner->TakeOutItem(this);
}

bool TCatalogItem::InCalendar() const {
  MARLO_LOCKED;
  return FRecord[ofsInCalendar] != 0;
}

// Becoming filed passes 0 because there was no earlier day. Leaving passes the current shooting
// date, which is the day the watcher must clear.
void TCatalogItem::SetInCalendar(bool value) {
  MARLO_LOCKED;
  if ((FRecord[ofsInCalendar] != 0) == value) return;
  FRecord[ofsInCalendar] = value ? 1 : 0;
  QueueCalendarDateChange(this, value ? 0.0 : Get<double>(ofsShootingDate));
}

// A record that was never filed has no day to leave, so only the byte is cleared and nothing is
// queued.
void TCatalogItem::ClearLoadedInCalendar() {
  MARLO_LOCKED;
  if (FCalendarDay != nullptr) {
    SetInCalendar(false);  // filed after all: it leaves its day the usual way
    return;
  }
  FRecord[ofsInCalendar] = 0;
}

// Sets the byte without queueing and returns true, so the caller can queue all the marked records
// in one go. Hidden records, records already filed, records with an unknown Exif state and records
// with a zero date are skipped.
bool TCatalogItem::MarkInCalendarIfKnown() {
  MARLO_LOCKED;
  if (IsHidden() || FRecord[ofsInCalendar] != 0) return false;
  if (FRecord[ofsExifState] == 0 || Get<double>(ofsShootingDate) == 0) return false;
  FRecord[ofsInCalendar] = 1;
  return true;
}

int32_t TCatalogItem::ListingOrder() const {
  MARLO_LOCKED;
  return FListingOrder;
}
void TCatalogItem::SetListingOrder(int32_t value) {
  MARLO_LOCKED;
  FListingOrder = value;
}
int16_t TCatalogItem::TrayOrder() const {
  MARLO_LOCKED;
  return FTrayOrder;
}
void TCatalogItem::SetTrayOrder(int16_t value) {
  MARLO_LOCKED;
  FTrayOrder = value;
}
int32_t TCatalogItem::CacheSlotA(int size) const {
  MARLO_LOCKED;
  return ValidSize(size) && FRingSlots ? FRingSlots->A[size] : -1;
}
void TCatalogItem::SetCacheSlotA(int size, int32_t value) {
  SetRingSlot(&TRingSlots::A, size, value);
}
int32_t TCatalogItem::CacheSlotB(int size) const {
  MARLO_LOCKED;
  return ValidSize(size) && FRingSlots ? FRingSlots->B[size] : -1;
}
void TCatalogItem::SetCacheSlotB(int size, int32_t value) {
  SetRingSlot(&TRingSlots::B, size, value);
}
// A slot is never allocated just to store -1, the value an absent slot already reads as. Once
// allocated, all ten slots start at -1.
void TCatalogItem::SetRingSlot(std::array<int32_t, 5> TRingSlots::*slots, int size, int32_t value) {
  MARLO_LOCKED;
  if (!ValidSize(size) || (!FRingSlots && value == -1)) return;
  if (!FRingSlots) FRingSlots.reset(new TRingSlots{{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}});
  ((*FRingSlots).*slots)[static_cast<size_t>(size)] = value;
}
TItemExifCache* TCatalogItem::ExifCache() const {
  MARLO_LOCKED;
  return FExifCache.get();
}
void TCatalogItem::SetExifCache(std::unique_ptr<TItemExifCache> cache) {
  MARLO_LOCKED;
  FExifCache = std::move(cache);
}

const TCatalogItem::TRegistrations TCatalogItem::kNoRegistrations{};

// The block counts as empty only when all of its name, path and album pointers are null.
bool TCatalogItem::TRegistrations::Empty() const {
  const auto none = [](const auto& a) {
    return std::all_of(a.begin(), a.end(), [](const void* p) { return p == nullptr; });
  };
  return none(Name) && none(Path) && none(Album);
}

TCatalogItem::TRegistrations& TCatalogItem::WritableRegistrations() {
  if (!FReg) FReg = std::make_unique<TRegistrations>();
  return *FReg;
}

// An empty copy frees the block instead of storing it.
void TCatalogItem::StoreRegistrations(const TRegistrations& reg) {
  if (reg.Empty())
    FReg.reset();
  else
    WritableRegistrations() = reg;
}

// Album types 7, 8 and 9 map to slots 0, 1 and 2; every other type has no slot.
int TCatalogItem::SlotOf(int albumType) {
  return (albumType >= 7 && albumType <= 9) ? albumType - 7 : -1;
}

QString TCatalogItem::RegistrationName(int albumType) const {
  MARLO_LOCKED;
  const int s = SlotOf(albumType);
  return s < 0 ? QString() : SharedTextValue(Registrations().Name[s]);
}
// Storing null when no block exists is a no-op, so clearing never allocates. A block left empty by
// it stays allocated.
void TCatalogItem::SetRegistrationName(int albumType, const QString& value) {
  const int s = SlotOf(albumType);
  if (s < 0) return;
  const TSharedText* shared = ShareText(value);
  MARLO_LOCKED;
  if (shared != nullptr || FReg) WritableRegistrations().Name[s] = shared;
}
QString TCatalogItem::RegistrationPath(int albumType) const {
  MARLO_LOCKED;
  const int s = SlotOf(albumType);
  return s < 0 ? QString() : SharedTextValue(Registrations().Path[s]);
}
void TCatalogItem::SetRegistrationPath(int albumType, const QString& value) {
  const int s = SlotOf(albumType);
  if (s < 0) return;
  const TSharedText* shared = ShareText(value);
  MARLO_LOCKED;
  if (shared != nullptr || FReg) WritableRegistrations().Path[s] = shared;
}
TCustomFolder* TCatalogItem::RegistrationAlbum(int albumType) const {
  MARLO_LOCKED;
  const int s = SlotOf(albumType);
  return s < 0 ? nullptr : Registrations().Album[s];
}
void TCatalogItem::SetRegistrationAlbum(int albumType, TCustomFolder* album) {
  MARLO_LOCKED;
  if (const int s = SlotOf(albumType); s >= 0 && (album != nullptr || FReg))
    WritableRegistrations().Album[s] = album;
}

// FReg exists past the early return, because a non-null album was just written through
// WritableRegistrations.
void TCatalogItem::SetRegistration(int albumType, TCustomFolder* album, TCustomFolder* root) {
  MARLO_LOCKED;
  const int s = SlotOf(albumType);
  if (s < 0) return;
  if (album != nullptr || FReg) WritableRegistrations().Album[s] = album;
  if (album == nullptr || root == nullptr) return;
  QStringList names;
  // Walks from the album up through its parents, prepending each display name. For root R
  // containing A, which contains album B, the names become R, A, B and the path "R\A\B". If the
  // root is never reached, only the album is stored.
  for (TCustomFolder* f = album; f != nullptr; f = f->GetParent()) {
    names.prepend(f->GetDisplayName());
    if (f == root) {
      FReg->Name[s] = ShareText(root->GetDisplayName());
      FReg->Path[s] = ShareText(names.join(u'\\'));
      return;
    }
  }
}

void TCatalogItem::ClearRegistration(int albumType) {
  MARLO_LOCKED;
  // Only types 7..9 have a slot; the copy state is reset for every type (deleting an album of
  // any type clears it from its photos).
  if (const int s = SlotOf(albumType); s >= 0 && FReg) {
    FReg->Album[s] = nullptr;
    FReg->Name[s] = nullptr;
    FReg->Path[s] = nullptr;
    if (FReg->Empty()) FReg.reset();
  }
  SetFlagBit(fbRetake, false);
  FRecord[ofsCopied] = 0;
  // Only the first three marker values are zeroed; the fourth is kept.
  for (int i = 0; i < 3; ++i) Put<int32_t>(ofsMarkers + 4 * i, 0);
  SetRareText(&TRareTexts::CopiedName, QString());
  FRecord[ofsRegFlag] = 0;
}

void TCatalogItem::ClearAllRegistrations() {
  MARLO_LOCKED;
  ClearRegistrationsLocked();
}

// Caller holds the item's lock. Only the album pointers are dropped, so stored names and paths
// keep the block alive.
void TCatalogItem::ClearRegistrationsLocked() {
  if (FReg) {
    FReg->Album.fill(nullptr);
    if (FReg->Empty()) FReg.reset();
  }
  SetFlagBit(fbRetake, false);
  SetRareText(&TRareTexts::CopiedName, QString());
  FRecord[ofsCopied] = 0;
  FRecord[ofsRegFlag] = 0;
  for (int i = 0; i < 3; ++i) Put<int32_t>(ofsMarkers + 4 * i, 0);
}

QString TCatalogItem::FolderPath() const {
  TFolder* owner = Owner();
  return owner == nullptr ? QString() : WithTrailingSlash(owner->Path());
}

// FolderPath asks the owner for its path while the item's lock is held. This matches the
// item-before-folder lock order.
QString TCatalogItem::FullPath() const {
  MARLO_LOCKED;
  return FolderPath() + FFileName;
}

QString TCatalogItem::Extension() const {
  const QString name = FileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot);
}

bool TCatalogItem::IsHidden() const {
  MARLO_LOCKED;
  return FOwner == nullptr || FOwner->Missing() || FPresence == psMissing || FPresence == psDeleted;
}

// IsHidden is true for a null owner, so FOwner is only dereferenced when it is set.
bool TCatalogItem::IsUnavailable() const {
  MARLO_LOCKED;
  return IsHidden() || FOwner->GetDisplayState() != 1;
}

bool TCatalogItem::IsDeleted() const {
  return Presence() == psDeleted;
}
bool TCatalogItem::IsJpeg() const {
  return FileKind() == 1;
}
bool TCatalogItem::IsJpegOrThm() const {
  const uint8_t k = FileKind();
  return k == 1 || k == 4;
}

// Kinds 0..7 pick a column; any other kind gives an empty text.
QString TCatalogItem::DisplayText(int kind) const {
  switch (kind) {
    case 0:
      return FileName();
    case 1:
      return Extension();
    case 2:
      return FormatText(QStringLiteral("%s x %s"),
                        {FormatThousands(Width()), FormatThousands(Height())});
    case 3: {
      const uint8_t f = PixelFormat();
      // The pixel format names cover 0..8; higher values show nothing.
      return f < 9 ? QString::fromLatin1(kPixelFormatNames[f]) : QString();
    }
    case 4:
      return FormatThousands(FileSize());
    case 5:
      return FormatFileDate(FileDate());
    case 6:
      return Comment();
    case 7:
      return FolderPath();
    default:
      return {};
  }
}

QString TCatalogItem::DisplayTextLabelled(int kind, bool withLabel, const QString& format,
                                          const QString& label) const {
  QString text = DisplayText(kind);
  // A CRLF pair is replaced first so it turns into one space, not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(u'\r', u' ');
  text.replace(u'\n', u' ');
  text = text.trimmed();
  return withLabel ? FormatText(format, {label, text}) : text;
}

// A null folder leaves the item unowned and in no list.
void TCatalogItem::MoveToFolder(TFolder* folder, bool resetPackPosition) {
  MARLO_LOCKED;
  if (folder == FOwner) return;
  // An item that sits in its owner's removed items stays there: moving it would leave it owned
  // by two lists.
  if (FOwner != nullptr && !FOwner->RemoveItem(this)) return;
  FOwner = folder;
  if (resetPackPosition) Put<int16_t>(ofsPackPos, -1);
  if (folder != nullptr) folder->InsertItemSorted(this);
}

// The other record's data replaces this one's, apart from Reserved96 and calendar membership.
// Thumbnails, ring slots, the Exif state and registrations are reset, since they belong to this
// record's own file.
void TCatalogItem::CopyInfoFrom(TCatalogItem& other) {
  if (&other == this) return;
  // Both records' locks may be one and the same lock; it is recursive, so taking it twice is fine.
  std::scoped_lock both(ItemLock(), other.ItemLock());
  FPhotographer = other.FPhotographer;
  FRare = other.FRare ? std::make_unique<TRareTexts>(*other.FRare) : nullptr;
  FListingOrder = other.FListingOrder;
  FModelName = other.FModelName;
  FISOText = other.FISOText;
  const double oldDate = Get<double>(ofsShootingDate);
  const int32_t keep96 = Get<int32_t>(ofsReserved96);
  // Calendar membership belongs to this record: copying the other's byte would leave the
  // calendar out of step with what this record is filed under.
  const uint8_t keepInCalendar = FRecord[ofsInCalendar];
  FRecord = other.FRecord;
  Put<int32_t>(ofsReserved96, keep96);
  FRecord[ofsInCalendar] = keepInCalendar;
  const double newDate = Get<double>(ofsShootingDate);
  // A date change of a filed record is posted after the copy, so the watcher moves it from the old
  // day to the new one.
  if (newDate != oldDate && keepInCalendar != 0) QueueCalendarDateChange(this, oldDate);
  for (int i = 0; i < 5; ++i) {
    FRecord[ofsThumbState + i] = 0;
    Put<int32_t>(ofsThumbIndex + 4 * i, -1);
  }
  FRingSlots.reset();
  SetFlagBit(fbChanged, true);
  MarkExifStaleLocked();
  ClearRegistrationsLocked();
}

// A different write time or size means a different file. Everything learned from the old file is
// reset before the new facts are stored.
void TCatalogItem::UpdateFromEntry(const TDirEntryRec& entry, uint8_t kind, bool isMedia) {
  MARLO_LOCKED;
  const double date = core::QDateTimeToDateTime(entry.WriteTime);
  const uint32_t size = static_cast<uint32_t>(entry.Size);
  if (date != Get<double>(ofsFileDate) || size != Get<uint32_t>(ofsFileSize))
    ResetFileFactsLocked();
  // A record marked deleted stays deleted, because SetPresence ignores any change away from that
  // state.
  SetPresence(psPresent);
  // The folder found this item by its exact name, so the name only changes for an unlisted item.
  if (entry.Name != FFileName && (FOwner == nullptr || !FOwner->ContainsItem(this)))
    FFileName = entry.Name;
  Put<double>(ofsFileDate, date);
  Put<uint32_t>(ofsFileSize, size);
  FRecord[ofsFileKind] = kind;
  SetFlagBit(fbNotMedia, !isMedia);
  SetFlagBit(fbReadOnly, entry.ReadOnly);
}

void TCatalogItem::ResetFileFacts() {
  MARLO_LOCKED;
  ResetFileFactsLocked();
}

// Caller holds the item's lock. ResetCorrection takes it again, which the recursive lock allows.
// The thumbnail-stale flag, marker-pending byte and new byte are set so the file gets read again.
void TCatalogItem::ResetFileFactsLocked() {
  Put<int32_t>(ofsWidth, 0);
  Put<int32_t>(ofsHeight, 0);
  ResetCorrection();
  Put<uint16_t>(ofsOrientation, 1);
  FRecord[ofsExifState] = 0;
  FRecord[ofsReservedFlag] = 0;
  for (int i = 0; i < 5; ++i) {
    FRecord[ofsThumbState + i] = 0;
    Put<int32_t>(ofsThumbIndex + 4 * i, -1);
  }
  FRingSlots.reset();
  SetFlagBit(fbChanged, true);
  MarkExifStaleLocked();
  SetFlagBit(fbThumbStale, true);
  FRecord[ofsMarkerPending] = 1;
  FRecord[ofsNew] = 1;
}

// Returns a copy taken under the lock, so the caller gets one consistent snapshot of all the
// record's fields.
TCatalogItem::TRecord TCatalogItem::Record() const {
  MARLO_LOCKED;
  return FRecord;
}

}  // namespace marlo::engine
