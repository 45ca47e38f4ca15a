#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/stream.h"
#include "engine/shared_text.h"

namespace marlo::imaging {
struct TImageFactsRec;
}

namespace marlo::engine {

class TFolder;
class TCustomFolder;

// Exif reader cached by a photo record (filled by the thumbnail and Exif workers). The record
// owns it and tells it to forget its data when the file changed.
class TItemExifCache {
 public:
  virtual ~TItemExifCache() = default;
  virtual void Forget() = 0;
};

// One directory entry as the folder scan hands it to a photo record.
struct TDirEntryRec {
  QString Name;
  QDateTime WriteTime;
  int64_t Size = 0;
  bool ReadOnly = false;
};

// Presence of a photo file: unknown, on disk, not found at the last check, deleted (final).
inline constexpr uint8_t psUnknown = 0, psPresent = 1, psMissing = 2, psDeleted = 3;

// The record of one photo file: file facts, Exif facts, marks, texts, orientation, image
// corrections, thumbnail bookkeeping, calendar membership and one registration slot per album
// type 7, 8 and 9. Owned by exactly one disk folder (its item list or its removed items).
//
// Threads: every accessor takes the item's lock, so workers may read while the UI thread changes
// marks. The lock is one of a fixed set of recursive locks that records share by their address
// (a lock per record would cost its size for every photo); a record's lock is taken like a lock
// of its own, and no code holds one record's lock while it waits for another's. Operations that
// also touch the owner folder (rename, move, delete) take the item's lock first and the folder's
// lock after it. FileName changes only while the item is out of its owner's sorted list, which
// lets the folder compare names under its own lock.
//
// Texts that many photos hold alike are shared (see TSharedText); the comment and the copied
// name, which few photos have, live in a small block of their own that exists only when set.
class TCatalogItem {
 public:
  static constexpr int kRecordSize = 158;
  static constexpr int kCorrectionSize = 28;
  static constexpr int32_t kStreamVersion = 51;
  using TRecord = std::array<uint8_t, kRecordSize>;

  explicit TCatalogItem(const QString& fileName = QString(), TFolder* owner = nullptr);
  ~TCatalogItem();
  TCatalogItem(const TCatalogItem&) = delete;
  TCatalogItem& operator=(const TCatalogItem&) = delete;

  void Lock() const { ItemLock().lock(); }
  void Unlock() const { ItemLock().unlock(); }
  // For holders of a lock that comes after the item's (a calendar day): never waits.
  bool TryLock() const { return ItemLock().try_lock(); }
  // The lock this record is guarded by (shared with other records; see above).
  std::recursive_mutex& ItemLock() const;
  // The number of record locks in the program.
  static constexpr size_t kLockCount = 4096;

  // Ownership and links.
  TFolder* Owner() const;
  void SetOwner(TFolder* folder);  // plain assignment; lists are the folder's business
  TCustomFolder* CalendarDay() const;
  void SetCalendarDay(TCustomFolder* day);

  // Texts.
  QString FileName() const;
  void SetFileName(const QString& name);
  QString Photographer() const;
  void SetPhotographer(const QString& value);
  QString CopiedName() const;
  void SetCopiedName(const QString& value);
  QString Comment() const;
  void SetComment(const QString& value);
  QString ModelName() const;
  void SetModelName(const QString& value);
  QString ISOText() const;
  void SetISOText(const QString& value);
  QString SourceID() const;
  void SetSourceID(const QString& value);

  // Plain record fields.
  int32_t ItemID() const;
  void SetItemID(int32_t id);
  uint8_t FileKind() const;
  void SetFileKind(uint8_t kind);
  uint8_t PixelFormat() const;
  void SetPixelFormat(uint8_t format);
  int32_t Width() const;
  void SetWidth(int32_t value);
  int32_t Height() const;
  void SetHeight(int32_t value);
  int64_t FileSize() const;  // the stored 32 bits, unsigned
  void SetFileSize(int64_t value);
  double FileDate() const;
  void SetFileDate(double value);
  std::array<uint8_t, kCorrectionSize> Correction() const;
  void SetCorrection(const std::array<uint8_t, kCorrectionSize>& value);
  void ResetCorrection();
  uint8_t ThumbnailState(int size) const;
  void SetThumbnailState(int size, uint8_t state);
  int32_t ThumbnailIndex(int size) const;
  void SetThumbnailIndex(int size, int32_t index);
  uint8_t ThumbnailFlags(int size) const;
  void SetThumbnailFlags(int size, uint8_t flags);
  int16_t PackPosition() const;
  void SetPackPosition(int16_t value);
  uint8_t ExifState() const;
  void SetExifState(uint8_t value);
  uint8_t ReservedFlag() const;
  void SetReservedFlag(uint8_t value);
  int32_t Reserved96() const;
  void SetReserved96(int32_t value);
  int32_t Reserved100() const;
  void SetReserved100(int32_t value);
  double ShootingDate() const;
  void SetShootingDate(double value);
  float XResolution() const;
  void SetXResolution(float v);
  float YResolution() const;
  void SetYResolution(float v);
  float FocalLength() const;
  void SetFocalLength(float v);
  float ExposureTime() const;
  void SetExposureTime(float v);
  float FNumber() const;
  void SetFNumber(float v);
  float ExposureBias() const;
  void SetExposureBias(float v);
  int32_t MarkerValue(int index) const;  // 0..3
  void SetMarkerValue(int index, int32_t value);
  bool MarkerPending() const;
  void SetMarkerPending(bool value);
  bool IsNew() const;
  void SetIsNew(bool value);
  bool IsCopied() const;
  void SetIsCopied(bool value);
  bool RegistrationFlag() const;
  void SetRegistrationFlag(bool value);

  // Flag set (record offset 93).
  uint8_t Flags() const;
  bool RetakeRequest() const;
  void SetRetakeRequest(bool value);
  bool NotMedia() const;
  void SetNotMedia(bool value);
  bool FileChanged() const;
  void SetFileChanged(bool value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  bool ExifStale() const;
  void SetExifStale(bool value);  // true also sets record offset 100 to -1 and clears the cache
  bool DeleteReserve() const;
  void SetDeleteReserve(bool value);
  bool ThumbnailStale() const;
  void SetThumbnailStale(bool value);

  // Marks.
  uint8_t StarLevel() const;
  void SetStarLevel(uint8_t level);  // accepted below 4 only
  uint8_t PrintCount() const;
  void IncPrintCount();
  void DecPrintCount();
  void ClearPrintCount();

  // Orientation (Exif orientation code 1..8).
  uint16_t Orientation() const;
  void SetOrientation(uint16_t code);
  void RotateRight();
  void RotateLeft();
  void FlipVertical();
  void FlipHorizontal();
  int GetRotation() const;
  bool GetMirrorA() const;
  bool GetMirrorB() const;
  void SetRotation(int rotation);
  void SetMirrorA(bool value);
  void SetMirrorB(bool value);
  static uint16_t BuildOrientation(int rotation, bool mirrorA, bool mirrorB);

  // Presence and calendar.
  uint8_t Presence() const;
  void SetPresence(uint8_t value);
  void SetMissing(bool missing);
  void MarkDeleted();
  bool InCalendar() const;
  void SetInCalendar(bool value);
  // For a record just read from a data file: clears the flag it was saved with. Such a record
  // was never filed in this calendar, so nothing is queued for it (one queued change per photo
  // at every load otherwise).
  void ClearLoadedInCalendar();
  // Sets the in-calendar flag of a shown photo whose Exif state is known and whose shooting date
  // is set, when it is not in the calendar yet; returns whether it did. The caller queues its
  // filing (FileKnownItemsInCalendar does both).
  bool MarkInCalendarIfKnown();

  // Other fields.
  int32_t ListingOrder() const;
  void SetListingOrder(int32_t value);
  int16_t TrayOrder() const;
  void SetTrayOrder(int16_t value);
  int32_t CacheSlotA(int size) const;
  void SetCacheSlotA(int size, int32_t value);
  int32_t CacheSlotB(int size) const;
  void SetCacheSlotB(int size, int32_t value);
  TItemExifCache* ExifCache() const;
  void SetExifCache(std::unique_ptr<TItemExifCache> cache);

  // Registrations per album type 7, 8, 9; other types do nothing or yield none.
  QString RegistrationName(int albumType) const;
  void SetRegistrationName(int albumType, const QString& value);
  QString RegistrationPath(int albumType) const;
  void SetRegistrationPath(int albumType, const QString& value);
  TCustomFolder* RegistrationAlbum(int albumType) const;
  void SetRegistrationAlbum(int albumType, TCustomFolder* album);
  // Registers in album under root album root (texts set only when root is album or above it).
  void SetRegistration(int albumType, TCustomFolder* album, TCustomFolder* root);
  // Empties the slot of types 7..9; for every type also resets retake request, copied flag,
  // marker values 0..2, CopiedName and the registration flag.
  void ClearRegistration(int albumType);
  void ClearAllRegistrations();

  // Derived facts.
  QString FullPath() const;
  QString FolderPath() const;
  QString Extension() const;
  int64_t Pixels();
  bool IsHidden() const;
  bool IsUnavailable() const;
  bool IsDeleted() const;
  bool IsJpeg() const;
  bool IsJpegOrThm() const;
  QString DisplayText(int kind) const;
  // Text with line breaks flattened and trimmed; with a label, format(label, text) is returned.
  QString DisplayTextLabelled(int kind, bool withLabel, const QString& format,
                              const QString& label) const;

  void MoveToFolder(TFolder* folder, bool resetPackPosition);
  void CopyInfoFrom(TCatalogItem& other);
  void UpdateFromEntry(const TDirEntryRec& entry, uint8_t kind, bool isMedia);
  void ResetFileFacts();
  void ReadImageFactsIfUnknown();
  void ApplyImageFacts(const imaging::TImageFactsRec& facts, bool fileDateFallback);

  // Persistence (version 51; reads 49..51 and the older layouts). ReadFrom raises the stream
  // error classes on damaged or truncated data and leaves the item partly filled.
  void WriteTo(core::TStream& stream) const;
  void ReadFrom(core::TStream& stream);
  // ReadFrom for a record of the layouts 49..51 that lies in full in data[0..count): returns the
  // bytes it took. Returns 0 and leaves the item as it was when the record is of an older layout
  // or runs past count (ReadFrom on the stream reads it then); raises like ReadFrom on bytes
  // that no save writes.
  int64_t ReadFromBytes(const char* data, int64_t count);
  TRecord Record() const;

 private:
  // Unaligned little-endian access to the item record; used by several source files.
  template <class T>
  T Get(int offset) const {
    T value;
    std::memcpy(&value, FRecord.data() + offset, sizeof(T));
    return value;
  }
  template <class T>
  void Put(int offset, T value) {
    std::memcpy(FRecord.data() + offset, &value, sizeof(T));
  }
  void SetFlagBit(int bit, bool value);
  bool FlagBit(int bit) const;
  void ResetFileFactsLocked();
  void MarkExifStaleLocked();
  void ClearRegistrationsLocked();
  void ReadLegacy(core::TStream& stream, int32_t version);
  static int SlotOf(int albumType);

  // The texts few photos have.
  struct TRareTexts {
    QString CopiedName, Comment;
  };
  // Where the photo sits in the memory ring of each thumbnail size: only photos drawn in this
  // session have one.
  struct TRingSlots {
    std::array<int32_t, 5> A, B;
  };
  // Sets one place, making the block for a place other than -1 (none).
  void SetRingSlot(std::array<int32_t, 5> TRingSlots::*slots, int size, int32_t value);
  // The registrations of album types 7..9: the texts are stored, the albums linked at load.
  struct TRegistrations {
    std::array<const TSharedText*, 3> Name{}, Path{};
    std::array<TCustomFolder*, 3> Album{};
    bool Empty() const;
  };
  static const TRegistrations kNoRegistrations;
  const TRegistrations& Registrations() const { return FReg ? *FReg : kNoRegistrations; }
  TRegistrations& WritableRegistrations();
  // Keeps reg, or nothing when it holds nothing.
  void StoreRegistrations(const TRegistrations& reg);
  QString RareText(QString TRareTexts::*field) const;
  void SetRareText(QString TRareTexts::*field, const QString& value);

  // Packed: the stored record first, then the small fields, then the pointers. What few photos
  // have (rare texts, ring places, registrations) lives in blocks of its own, made when set.
  TRecord FRecord{};
  int16_t FTrayOrder = -1;
  uint8_t FPresence = psUnknown;
  int32_t FListingOrder = 0;
  TFolder* FOwner = nullptr;
  TCustomFolder* FCalendarDay = nullptr;
  std::unique_ptr<TItemExifCache> FExifCache;
  std::unique_ptr<TRareTexts> FRare;
  std::unique_ptr<TRingSlots> FRingSlots;
  std::unique_ptr<TRegistrations> FReg;
  QString FFileName;
  const TSharedText *FPhotographer = nullptr, *FModelName = nullptr, *FISOText = nullptr,
                    *FSourceID = nullptr;

  friend class TFolder;  // reads FFileName under its own lock for the sorted list
};

}  // namespace marlo::engine
