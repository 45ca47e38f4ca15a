#include "engine/photo_marks.h"

#include <algorithm>
#include <bit>

namespace marlo::engine {

size_t TPhotoMarks::SlotOf(const TCatalogItem* photo) const {
  const size_t mask = FSlots.size() - 1;
  const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(photo) >> 4) * 0x9E3779B97F4A7C15ull;
  size_t i = size_t(mixed >> 32) & mask;
  while (FSlots[i].Photo != nullptr && FSlots[i].Photo != photo) i = (i + 1) & mask;
  return i;
}

void TPhotoMarks::Grow() {
  Rehash(FSlots.empty() ? 64 : FSlots.size() * 2);
}

void TPhotoMarks::Reserve(size_t count) {
  const size_t wanted = std::bit_ceil(std::max<size_t>(64, 2 * count));
  if (wanted > FSlots.size()) Rehash(wanted);
}

void TPhotoMarks::Rehash(size_t slots) {
  std::vector<TSlot> old;
  old.swap(FSlots);
  FSlots.assign(slots, TSlot());
  for (const TSlot& slot : old)
    if (slot.Photo != nullptr) FSlots[SlotOf(slot.Photo)] = slot;
}

uint8_t TPhotoMarks::Set(const TCatalogItem* photo, uint8_t bits) {
  if (photo == nullptr) return 0;
  // At most half full, so that a look-up meets an empty slot soon.
  if (2 * (FUsed + 1) > FSlots.size()) Grow();
  TSlot& slot = FSlots[SlotOf(photo)];
  if (slot.Photo == nullptr) {
    slot.Photo = photo;
    ++FUsed;
  }
  const uint8_t before = slot.Bits;
  slot.Bits = uint8_t(before | bits);
  return before;
}

uint8_t TPhotoMarks::Clear(const TCatalogItem* photo, uint8_t bits) {
  if (photo == nullptr || FSlots.empty()) return 0;
  TSlot& slot = FSlots[SlotOf(photo)];
  if (slot.Photo == nullptr) return 0;
  const uint8_t before = slot.Bits;
  slot.Bits = uint8_t(before & ~bits);
  return before;
}

uint8_t TPhotoMarks::Get(const TCatalogItem* photo) const {
  if (photo == nullptr || FSlots.empty()) return 0;
  return FSlots[SlotOf(photo)].Bits;
}

}  // namespace marlo::engine
