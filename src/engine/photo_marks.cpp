/*
 * Keeps one byte of mark bits per photo in an open-addressed table with linear probing, keyed by
 * the photo's address. FPhotos and FBits use the same slot indices. The table size is a power of
 * two and at least twice the photo count, so probing always reaches an empty slot.
 */
#include "engine/photo_marks.h"

#include <algorithm>
#include <bit>

namespace marlo::engine {

size_t TPhotoMarks::SlotOf(const TCatalogItem* photo) const {
  const size_t mask = FPhotos.size() - 1;
  // The shifted address is multiplied to spread its bits, and the upper half of the product,
  // masked to the table size, picks the first slot.
  const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(photo) >> 4) * 0x9E3779B97F4A7C15ull;
  size_t i = size_t(mixed >> 32) & mask;
  while (FPhotos[i] != nullptr && FPhotos[i] != photo) i = (i + 1) & mask;
  return i;
}

void TPhotoMarks::Grow() {
  Rehash(FPhotos.empty() ? 64 : FPhotos.size() * 2);
}

void TPhotoMarks::Reserve(size_t count) {
  // For example, 100 photos ask for 200 slots, rounded up to 256; 64 is the minimum.
  const size_t wanted = std::bit_ceil(std::max<size_t>(64, 2 * count));
  if (wanted > FPhotos.size()) Rehash(wanted);
}

void TPhotoMarks::Rehash(size_t slots) {
  std::vector<const TCatalogItem*> photos(slots, nullptr);
  std::vector<uint8_t> bits(slots, 0);
  photos.swap(FPhotos);
  bits.swap(FBits);
  for (size_t i = 0; i < photos.size(); ++i) {
    if (photos[i] == nullptr) continue;
    // SlotOf probes the new table here, because the swap above has already replaced FPhotos.
    const size_t slot = SlotOf(photos[i]);
    FPhotos[slot] = photos[i];
    FBits[slot] = bits[i];
  }
}

uint8_t TPhotoMarks::Set(const TCatalogItem* photo, uint8_t bits) {
  if (photo == nullptr) return 0;
  // At most half full, so that a look-up meets an empty slot soon.
  if (2 * (FUsed + 1) > FPhotos.size()) Grow();
  const size_t slot = SlotOf(photo);
  if (FPhotos[slot] == nullptr) {
    FPhotos[slot] = photo;
    ++FUsed;
  }
  const uint8_t before = FBits[slot];
  FBits[slot] = uint8_t(before | bits);
  return before;
}

uint8_t TPhotoMarks::Clear(const TCatalogItem* photo, uint8_t bits) {
  if (photo == nullptr || FPhotos.empty()) return 0;
  const size_t slot = SlotOf(photo);
  if (FPhotos[slot] == nullptr) return 0;
  const uint8_t before = FBits[slot];
  FBits[slot] = uint8_t(before & ~bits);
  return before;
}

uint8_t TPhotoMarks::Get(const TCatalogItem* photo) const {
  if (photo == nullptr || FPhotos.empty()) return 0;
  return FBits[SlotOf(photo)];
}

}  // namespace marlo::engine
