// The memory ring of decoded thumbnails: 16 blocks used one after another, each filled with
// entries "header, rows" until it passes the fill limit. A photo refers to its entry by the
// running block number and the offset in the block; the rule in RingReferenceValid tells whether
// the block still holds what was written there.
#include <cstring>

#include "engine/catalog_item.h"
#include "engine/image_cache_ex.h"
#include "engine/image_cache_support.h"

namespace marlo::engine {

namespace {

constexpr uint32_t kRingMagic = 0x4752544D;  // "MTRG"

}  // namespace

// The header in front of every ring entry. Besides the size it names the photo, the size index
// and the cache instance, so that a reference that outlived its entry can never show another
// photo's picture.
struct TImageCacheEX::TRingEntryHeader {
  uint32_t Magic;
  uint32_t Serial;
  uint64_t Photo;
  int32_t SizeIndex;
  int32_t Width;
  int32_t Height;
  int32_t Bytes;  // header and rows
};

bool TImageCacheEX::RingReferenceValid(int32_t counter, int32_t currentOffset, int32_t block,
                                       int32_t offset) {
  if (block < 0 || offset < 0) return false;
  const int64_t c = counter;
  const int64_t b = block;
  if (b >= c - (kRingBlockCount - 1) && b < c) return true;
  return b == c && offset < currentOffset;
}

int32_t TImageCacheEX::RingBlockCounter() const {
  std::lock_guard lock(FRingLock);
  return FBlockCounter;
}

void TImageCacheEX::AdvanceRingBlock() {
  ++FBlockCounter;
  FCurrentBlock = FBlockCounter % kRingBlockCount;
  FCurrentOffset = 0;
  if (FBlockCounter >= kRingBlockCount) FOldestValidBlock = FBlockCounter - (kRingBlockCount - 1);
}

// Called under the ring lock. Copies the entry's header out and points rows at its pixels.
bool TImageCacheEX::RingEntryUsable(TCatalogItem* photo, int sizeIndex, int32_t block,
                                    int32_t offset, TRingEntryHeader& header,
                                    const uint8_t** rows) const {
  if (block < FOldestValidBlock ||
      !RingReferenceValid(FBlockCounter, FCurrentOffset, block, offset) ||
      int64_t(offset) + int64_t(sizeof(TRingEntryHeader)) > kRingBlockSize)
    return false;
  const uint8_t* at = FRing.get() + int64_t(block % kRingBlockCount) * kRingBlockSize + offset;
  std::memcpy(&header, at, sizeof header);
  if (header.Magic != kRingMagic || header.Serial != FSerial ||
      header.Photo != reinterpret_cast<uintptr_t>(photo) || header.SizeIndex != sizeIndex ||
      header.Width < 1 || header.Height < 1 ||
      int64_t(header.Width) * header.Height * 3 + int64_t(sizeof(TRingEntryHeader)) !=
          header.Bytes ||
      int64_t(offset) + header.Bytes > kRingBlockSize)
    return false;
  if (rows != nullptr) *rows = at + sizeof(TRingEntryHeader);
  return true;
}

void TImageCacheEX::StoreInRing(TCatalogItem* photo, int sizeIndex,
                                const imaging::TBitmap24& bitmap) {
  if (photo == nullptr || !ValidSize(sizeIndex) || bitmap.Empty()) return;
  const int64_t rowBytes = int64_t(bitmap.Width()) * 3;
  const int64_t bytes = rowBytes * bitmap.Height() + int64_t(sizeof(TRingEntryHeader));
  if (bytes > kRingBlockSize) return;
  // Entries start on 8-byte boundaries so that headers are read aligned.
  const int64_t stride = (bytes + 7) & ~int64_t(7);
  std::lock_guard lock(FRingLock);
  TRingEntryHeader existing;
  if (RingEntryUsable(photo, sizeIndex, photo->CacheSlotA(sizeIndex), photo->CacheSlotB(sizeIndex),
                      existing, nullptr))
    return;
  // The fill limit leaves room for one more entry of the usual size; a larger one that would
  // overrun the block starts a new block instead.
  if (FCurrentOffset + stride > kRingBlockSize) AdvanceRingBlock();
  const int32_t block = FBlockCounter;
  const int32_t offset = FCurrentOffset;
  uint8_t* at = FRing.get() + int64_t(FCurrentBlock) * kRingBlockSize + offset;
  TRingEntryHeader header{
      kRingMagic,     FSerial,         reinterpret_cast<uintptr_t>(photo), sizeIndex,
      bitmap.Width(), bitmap.Height(), static_cast<int32_t>(bytes)};
  std::memcpy(at, &header, sizeof header);
  uint8_t* rows = at + sizeof header;
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    std::memcpy(rows + rowBytes * y, bitmap.ScanLine(y), static_cast<size_t>(rowBytes));
  const int64_t next = offset + stride;
  if (next < kRingFillLimit)
    FCurrentOffset = static_cast<int32_t>(next);
  else
    AdvanceRingBlock();
  TPhotoLock photoLock(photo);
  photo->SetCacheSlotA(sizeIndex, block);
  photo->SetCacheSlotB(sizeIndex, offset);
}

bool TImageCacheEX::LoadFromRing(TCatalogItem* photo, int sizeIndex, imaging::TBitmap24& bitmap) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return false;
  std::lock_guard lock(FRingLock);
  const int32_t block = photo->CacheSlotA(sizeIndex);
  const int32_t offset = photo->CacheSlotB(sizeIndex);
  if (block < 0 && offset < 0) return false;
  TRingEntryHeader header;
  const uint8_t* rows = nullptr;
  if (!RingEntryUsable(photo, sizeIndex, block, offset, header, &rows)) {
    TPhotoLock photoLock(photo);
    if (photo->CacheSlotA(sizeIndex) == block && photo->CacheSlotB(sizeIndex) == offset) {
      photo->SetCacheSlotA(sizeIndex, -1);
      photo->SetCacheSlotB(sizeIndex, -1);
    }
    return false;
  }
  try {
    bitmap.SetSize(header.Width, header.Height);
  } catch (const std::exception&) {
    return false;
  }
  const int64_t rowBytes = int64_t(header.Width) * 3;
  for (int32_t y = 0; y < header.Height; ++y)
    std::memcpy(bitmap.ScanLine(y), rows + rowBytes * y, static_cast<size_t>(rowBytes));
  return true;
}

bool TImageCacheEX::IsInRing(TCatalogItem* photo, int sizeIndex) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return false;
  std::lock_guard lock(FRingLock);
  TRingEntryHeader header;
  return RingEntryUsable(photo, sizeIndex, photo->CacheSlotA(sizeIndex),
                         photo->CacheSlotB(sizeIndex), header, nullptr);
}

}  // namespace marlo::engine
