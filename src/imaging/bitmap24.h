#pragma once

#include <cstdint>
#include <memory>

#include "platform/exception.h"

namespace marlo::imaging {

MARLO_DECLARE_EXCEPTION(EBitmapError, ENorkaException);

// The bitmap that every image operation of the program passes around: 24 bits per pixel, bytes
// blue, green, red, row 0 at the top. Rows are padded to a multiple of four bytes so that a row
// can be handed to codecs and to the screen as it is. Pixel memory is not cleared on SetSize:
// the decoders write every byte of it. One thread at a time.
class TBitmap24 {
 public:
  TBitmap24() = default;
  TBitmap24(int32_t width, int32_t height) { SetSize(width, height); }
  TBitmap24(const TBitmap24& other);
  TBitmap24& operator=(const TBitmap24& other);
  TBitmap24(TBitmap24&& other) noexcept { Swap(other); }
  TBitmap24& operator=(TBitmap24&& other) noexcept {
    Swap(other);
    return *this;
  }

  // Largest bitmap the program makes (pixels); bigger sizes are refused with EBitmapError
  // instead of being allocated.
  static constexpr int64_t MaxPixels = 200'000'000;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  // Bytes from one row to the next.
  int64_t Stride() const { return FStride; }
  static int64_t StrideFor(int32_t width) { return (static_cast<int64_t>(width) * 3 + 3) & ~3LL; }

  // Sets the size; the contents are undefined afterwards. Memory is kept when it suffices.
  // Negative sides and sizes above MaxPixels raise EBitmapError.
  void SetSize(int32_t width, int32_t height);
  void Clear();
  // Fills every pixel with one colour.
  void Fill(uint8_t blue, uint8_t green, uint8_t red);

  uint8_t* ScanLine(int32_t row) { return FBits.get() + row * FStride; }
  const uint8_t* ScanLine(int32_t row) const { return FBits.get() + row * FStride; }
  uint8_t* Bits() { return FBits.get(); }
  const uint8_t* Bits() const { return FBits.get(); }

  void Swap(TBitmap24& other) noexcept;

 private:
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int64_t FStride = 0;
  int64_t FCapacity = 0;
  std::unique_ptr<uint8_t[]> FBits;
};

}  // namespace marlo::imaging
