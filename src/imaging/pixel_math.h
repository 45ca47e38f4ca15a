#pragma once

#include <cstdint>

namespace marlo::imaging {

// Small arithmetic shared by the image operations. Header-only so that the per-pixel loops can
// inline them.

inline uint8_t ClampByte(int value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// 0 for x <= 0 (and for a NaN), 255 for x >= 255, else the integer part of x + 0.5.
inline uint8_t ClampRound(double value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  return static_cast<uint8_t>(static_cast<int>(value + 0.5));
}

// Luminance of a pixel in 15-bit fixed point; the three factors add up to 32768, so a grey pixel
// keeps its value.
inline int Luma(int blue, int green, int red) {
  return (9798 * red + 19234 * green + 3736 * blue + 16384) >> 15;
}

}  // namespace marlo::imaging
