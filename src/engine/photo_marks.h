#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlo::engine {

class TCatalogItem;

// A few marks per photo (in a work list, queued, done, ...) in one flat table: far less memory
// per photo than a hash set per mark, and freed in one piece. Photos are only ever added; their
// marks are set and cleared. Not thread-safe: its owner guards it.
class TPhotoMarks {
 public:
  // Sets bits on photo's marks (adding the photo when new); returns the marks before.
  uint8_t Set(const TCatalogItem* photo, uint8_t bits);
  // Clears bits of photo's marks; returns the marks before (0 for a photo never marked).
  uint8_t Clear(const TCatalogItem* photo, uint8_t bits);
  uint8_t Get(const TCatalogItem* photo) const;
  size_t PhotoCount() const { return FUsed; }
  // Room for count photos without growing.
  void Reserve(size_t count);

 private:
  // The slot of photo, or the empty slot where it would go; the table is never full.
  size_t SlotOf(const TCatalogItem* photo) const;
  void Grow();
  void Rehash(size_t slots);

  // Two tables side by side (a slot of pointer and byte together would be padded to 16 bytes).
  std::vector<const TCatalogItem*> FPhotos;
  std::vector<uint8_t> FBits;
  size_t FUsed = 0;
};

}  // namespace marlo::engine
