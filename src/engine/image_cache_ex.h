#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/stream.h"
#include "imaging/bitmap24.h"
#include "platform/exception.h"

namespace marlo::engine {

class TCatalogItem;

// The cache folder cannot be made or a cache file cannot be opened.
MARLO_DECLARE_EXCEPTION(EImageCacheError, ENorkaException);

// Thumbnail sizes: index 0..4 selects the square box and the cache file.
inline constexpr int kThumbnailSizeCount = 5;
int32_t ThumbnailBox(int sizeIndex);  // 80, 96, 128, 160, 192; 0 for other indexes
QString ThumbnailCacheFileName(int sizeIndex);

// Entry state of a photo's thumbnail of one size: none, a JPEG record at the position. Any other
// value is a bitmap file stored directly at the position by older versions (read, never written).
inline constexpr uint8_t tesNone = 0;
inline constexpr uint8_t tesJpegRecord = 2;

// A rectangle in cell coordinates, right and bottom exclusive.
struct TThumbRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TThumbRect&) const = default;
};

// What drawing a thumbnail into a cell amounts to, ready for the screen: the bitmap (corrected,
// turned and already scaled), where it goes, and the sunken one-pixel edge around it.
struct TThumbnailDrawing {
  imaging::TBitmap24 Bitmap;
  TThumbRect ImageRect;    // the bitmap's place; may reach beyond the cell when drawn unscaled
  TThumbRect EdgeRect;     // ImageRect grown by one pixel on every side
  int32_t SizeIndex = -1;  // the size that was found
  bool Scaled = false;     // another size was found and stretched to fit the cell
};

// Where a thumbnail may come from. The UI thread asks for taRingOnly: it never reads a cache file
// or decodes; a photo not in the memory ring is then reported as missing, and the catalog worker
// brings it into the ring (TMakeCatalogThread::SetPriorityPhotos).
enum class TThumbnailAccess { taRingOnly = 0, taFiles = 1 };

// The one thumbnail cache of the program: five append-only cache files (one per size) of JPEG
// records "length, data", and a ring of 16 memory blocks holding decoded thumbnails for redraw.
// A photo record keeps, per size, the entry state, the record position, the made flag and its
// place in the ring (cache slots A = ring block number, B = offset in the block).
//
// Damage tolerance: any record that is cut, holds junk, claims a length beyond the file or is
// not a JPEG of the right size reads as "no thumbnail" and clears the photo's position, so the
// catalog worker makes it again. Nothing read from a cache file can make it allocate more than
// kMaxRecordBytes or decode a bitmap larger than the size's box.
//
// Threads: every operation may be called from any thread. File reads take the read lock,
// appends the write lock, the ring its own lock; photo fields are changed through the photo's
// own lock, which is taken last and never held while a cache lock is taken. Owned by the engine
// and shared with the running catalog workers (std::shared_ptr), so that it outlives them.
class TImageCacheEX {
 public:
  static constexpr int kRingBlockCount = 16;
  static constexpr int32_t kRingBlockSize = 0x8C800;  // 575,488 bytes
  static constexpr int32_t kRingFillLimit = 0x80000;  // a block takes no more after this offset
  static constexpr int32_t kMaxRecordBytes = 4 * 1024 * 1024;

  // Makes the folder (with its parents) when needed and opens the five cache files, creating the
  // missing ones empty and remembering which were created. Allocates the ring. Installs the
  // reader of the folders' information packs. Raises EImageCacheError when the folder cannot be
  // made or a file cannot be created or opened. Engine (UI thread).
  explicit TImageCacheEX(const QString& folder);
  ~TImageCacheEX();
  TImageCacheEX(const TImageCacheEX&) = delete;
  TImageCacheEX& operator=(const TImageCacheEX&) = delete;

  const QString& Folder() const { return FFolder; }
  // True when the cache file of the size did not exist and was created by this instance.
  bool IsNewFile(int sizeIndex) const;
  bool AnyNewFile() const;
  // Current length of the size's cache file (clamped to the 32-bit positions photos can hold).
  int32_t CacheFileSize(int sizeIndex);

  // Start-up repair, after the photo records were loaded: for each size whose cache file was
  // created anew, every photo's entry of that size is reset (position -1, state 0, made flag 0),
  // since the positions it holds point into a file that is gone. Null entries are skipped.
  void RepairCacheReferences(const std::vector<TCatalogItem*>& photos) const;
  // True when the photo's record position of the size lies inside the cache file (its length
  // field fits). Says nothing about the record itself.
  bool HasRecordPosition(TCatalogItem* photo, int sizeIndex);

  // Appends a record with the JPEG data at the end of the size's cache file and stores its
  // position (-1 when writing failed) and entry state 2 in the photo.
  void AppendThumbnail(TCatalogItem* photo, int sizeIndex, const core::TMemoryStream& jpegStream);
  // Copies the JPEG data of the photo's record into the stream. False when there is no record,
  // it does not fit the file, is too long or does not begin with FF D8 FF E0; the photo's
  // position is then cleared.
  bool ReadThumbnailData(TCatalogItem* photo, int sizeIndex, core::TStream& stream);

  // The decoded thumbnail of one size: from the ring, else (taFiles) decoded from the cache file
  // and put into the ring. A record that cannot be read or decoded clears the position.
  bool LoadThumbnail(TCatalogItem* photo, int sizeIndex, imaging::TBitmap24& bitmap,
                     TThumbnailAccess access = TThumbnailAccess::taFiles);
  // Like LoadThumbnail for JPEG records, decoding at full size with the fast decoder and, only
  // when that fails, at half scale with the standard decoder; bypasses the ring (taRingOnly
  // answers from the ring).
  bool LoadThumbnailHalf(TCatalogItem* photo, int sizeIndex, imaging::TBitmap24& bitmap,
                         TThumbnailAccess access = TThumbnailAccess::taFiles);
  // Tries the size asked for, then each smaller size down to 0, then each larger one up to 4;
  // sizeIndex becomes the size found. The photo's correction record and orientation are applied.
  bool GetThumbnail(TCatalogItem* photo, imaging::TBitmap24& bitmap, bool half, int& sizeIndex,
                    TThumbnailAccess access = TThumbnailAccess::taFiles);
  // Lays the photo's thumbnail out in the cell: the size asked for is centred unscaled, another
  // size is scaled to fit (aspect kept, area-averaged) and centred. The caller paints the
  // drawing's bitmap and edge. False (drawing untouched) when there is no thumbnail.
  bool DrawThumbnail(const TThumbRect& rect, bool half, int sizeIndex, TCatalogItem* photo,
                     TThumbnailDrawing& drawing,
                     TThumbnailAccess access = TThumbnailAccess::taRingOnly);

  // The memory ring. Store copies the bitmap in (nothing when the photo's reference of that size
  // is still valid, or the bitmap is larger than a block) and sets the photo's reference. Load
  // copies it out; a reference that is no longer valid is cleared.
  void StoreInRing(TCatalogItem* photo, int sizeIndex, const imaging::TBitmap24& bitmap);
  bool LoadFromRing(TCatalogItem* photo, int sizeIndex, imaging::TBitmap24& bitmap);
  bool IsInRing(TCatalogItem* photo, int sizeIndex);
  // The ring's validity rule: with block counter c and current offset o, the reference (block b,
  // offset x) is valid when c - 15 <= b < c, or b = c and 0 <= x < o.
  static bool RingReferenceValid(int32_t counter, int32_t currentOffset, int32_t block,
                                 int32_t offset);
  int32_t RingBlockCounter() const;

 private:
  struct TRingEntryHeader;

  bool ValidSize(int sizeIndex) const { return sizeIndex >= 0 && sizeIndex < kThumbnailSizeCount; }
  // Clears the photo's position of the size when it still is the one that failed.
  void ClearPosition(TCatalogItem* photo, int sizeIndex, int32_t failedPosition) const;
  bool ReadBitmapRecord(int sizeIndex, int32_t position, imaging::TBitmap24& bitmap);
  bool DecodeRecord(core::TMemoryStream& data, int sizeIndex, bool half,
                    imaging::TBitmap24& bitmap) const;
  bool RingEntryUsable(TCatalogItem* photo, int sizeIndex, int32_t block, int32_t offset,
                       TRingEntryHeader& header, const uint8_t** rows) const;
  void AdvanceRingBlock();

  QString FFolder;
  std::array<std::unique_ptr<core::TFileStream>, kThumbnailSizeCount> FReadStreams;
  std::array<std::unique_ptr<core::TFileStream>, kThumbnailSizeCount> FWriteStreams;
  std::array<bool, kThumbnailSizeCount> FNewFiles{};
  std::unique_ptr<uint8_t[]> FRing;  // kRingBlockCount blocks of kRingBlockSize bytes
  int32_t FOldestValidBlock = 0;
  int32_t FBlockCounter = 0;
  int32_t FCurrentOffset = 0;
  int32_t FCurrentBlock = 0;
  uint32_t FSerial;  // tells this instance's ring entries from those of an earlier one
  std::mutex FReadLock;
  std::mutex FWriteLock;
  mutable std::mutex FRingLock;
};

}  // namespace marlo::engine
