#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace marlo::ui {

// Where each shown photo stands in the grid's list: photo → index, for lists of a million photos.
// One flat table of keys and one of indexes with open addressing, so that filling it for the
// whole list costs no allocation per photo, and growing it while a listing arrives costs about as
// much as the photos it adds. Without the indexes it serves as a set of photos.
template <class T>
class TPhotoIndexMap {
 public:
  size_t Size() const { return FSize; }

  // Forgets every photo and gives the tables back.
  void Clear() {
    std::vector<const T*>().swap(FKeys);
    std::vector<int32_t>().swap(FIndexes);
    FBits = 0;
    FSize = 0;
  }

  // Room for count photos without growing.
  void Reserve(size_t count) {
    if (count * 2 > FKeys.size()) Rehash(std::bit_ceil(std::max<size_t>(count * 2, 16)));
  }

  // Adds the photos (with index 0) that are not there yet.
  template <class It>
  void Insert(It first, It last) {
    Reserve(FSize + static_cast<size_t>(std::distance(first, last)));
    for (; first != last; ++first)
      if (FindSlot(*first) == kNone) Set(*first, 0);
  }

  // Gives photo the index, adding it when it is not there yet.
  void Set(const T* photo, int index) {
    if (photo == nullptr) return;
    if ((FSize + 1) * 2 > FKeys.size()) Rehash(std::max<size_t>(FKeys.size() * 2, 16));
    size_t slot = Slot(photo);
    while (FKeys[slot] != nullptr && FKeys[slot] != photo) slot = (slot + 1) & (FKeys.size() - 1);
    if (FKeys[slot] == nullptr) {
      FKeys[slot] = photo;
      ++FSize;
    }
    FIndexes[slot] = index;
  }

  bool Contains(const T* photo) const { return FindSlot(photo) != kNone; }

  // Forgets the photo; the photos after it in its run move up, so no slot is left marked.
  void Erase(const T* photo) {
    size_t hole = FindSlot(photo);
    if (hole == kNone) return;
    const size_t mask = FKeys.size() - 1;
    for (size_t next = (hole + 1) & mask; FKeys[next] != nullptr; next = (next + 1) & mask) {
      // A photo stays when its own slot lies cyclically in (hole, next]: moving it up to the
      // hole would put it before the slot where a search for it starts.
      const size_t home = Slot(FKeys[next]);
      const bool stays =
          hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (stays) continue;
      FKeys[hole] = FKeys[next];
      FIndexes[hole] = FIndexes[next];
      hole = next;
    }
    FKeys[hole] = nullptr;
    --FSize;
  }

  // The photo's index; -1 when it is not there.
  int Find(const T* photo) const {
    const size_t slot = FindSlot(photo);
    return slot == kNone ? -1 : FIndexes[slot];
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  size_t FindSlot(const T* photo) const {
    if (photo == nullptr || FKeys.empty()) return kNone;
    size_t slot = Slot(photo);
    while (FKeys[slot] != nullptr) {
      if (FKeys[slot] == photo) return slot;
      slot = (slot + 1) & (FKeys.size() - 1);
    }
    return kNone;
  }

  size_t Slot(const T* photo) const {
    // Fibonacci hashing of the address: the high bits of the product pick the slot.
    const uint64_t h =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(photo)) * UINT64_C(0x9E3779B97F4A7C15);
    return static_cast<size_t>(h >> (64 - FBits));
  }

  void Rehash(size_t capacity) {
    std::vector<const T*> keys(capacity, nullptr);
    std::vector<int32_t> indexes(capacity, 0);
    keys.swap(FKeys);
    indexes.swap(FIndexes);
    FBits = std::countr_zero(capacity);
    FSize = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != nullptr) Set(keys[i], indexes[i]);
  }

  std::vector<const T*> FKeys;  // nullptr: a free slot; the count is a power of two
  std::vector<int32_t> FIndexes;
  int FBits = 0;
  size_t FSize = 0;
};

}  // namespace marlo::ui
