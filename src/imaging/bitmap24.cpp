/*
 * Implements sizing, copying, filling and swapping of the 24-bit bitmap. SetSize is the only place
 * that allocates, and it reuses the buffer while FCapacity suffices, so shrinking keeps memory.
 * Copy construction and assignment go through it. Moves are swaps, so the source ends up holding
 * the target's old contents.
 */
#include "imaging/bitmap24.h"

#include <cstring>
#include <utility>

namespace marlo::imaging {

TBitmap24::TBitmap24(const TBitmap24& other) {
  *this = other;
}

TBitmap24& TBitmap24::operator=(const TBitmap24& other) {
  if (this == &other) return *this;
  SetSize(other.FWidth, other.FHeight);
  // Skipped for an empty size, where FBits may never have been allocated; the widths are equal, so
  // both strides match.
  if (FStride * FHeight > 0) std::memcpy(FBits.get(), other.FBits.get(), FStride * FHeight);
  return *this;
}

void TBitmap24::SetSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) {
    throw EBitmapError(QStringLiteral("Invalid bitmap size %1 x %2").arg(width).arg(height));
  }
  // Multiplied in 64 bits so a large width times height cannot overflow before the check.
  if (static_cast<int64_t>(width) * height > MaxPixels) {
    throw EBitmapError(QStringLiteral("Bitmap size %1 x %2 is too large").arg(width).arg(height));
  }
  const int64_t stride = StrideFor(width);
  const int64_t bytes = stride * height;
  if (bytes > FCapacity) {
    // No value-initialisation: a full-size photo would otherwise be written twice.
    FBits.reset();
    // Zeroed before allocating so that, if the allocation throws, the capacity no longer claims
    // the freed buffer.
    FCapacity = 0;
    FBits = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(bytes));
    FCapacity = bytes;
  }
  FWidth = width;
  FHeight = height;
  FStride = stride;
}

void TBitmap24::Clear() {
  FBits.reset();
  FWidth = FHeight = 0;
  FStride = FCapacity = 0;
}

void TBitmap24::Fill(uint8_t blue, uint8_t green, uint8_t red) {
  for (int32_t y = 0; y < FHeight; ++y) {
    uint8_t* p = ScanLine(y);
    for (int32_t x = 0; x < FWidth; ++x, p += 3) {
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
}

void TBitmap24::Swap(TBitmap24& other) noexcept {
  std::swap(FWidth, other.FWidth);
  std::swap(FHeight, other.FHeight);
  std::swap(FStride, other.FStride);
  std::swap(FCapacity, other.FCapacity);
  std::swap(FBits, other.FBits);
}

}  // namespace marlo::imaging
