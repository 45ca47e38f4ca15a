#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/bitmap24.h"

namespace marlo::test {

using imaging::TBitmap24;

// Blue, green, red of one pixel.
using TBgr = std::array<int, 3>;

inline TBgr PixelAt(const TBitmap24& bitmap, int x, int y) {
  const uint8_t* p = bitmap.ScanLine(y) + x * 3;
  return {p[0], p[1], p[2]};
}

inline void SetPixel(TBitmap24& bitmap, int x, int y, const TBgr& bgr) {
  uint8_t* p = bitmap.ScanLine(y) + x * 3;
  for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(bgr[k]);
}

// A bitmap whose pixels are grey values given row by row.
inline TBitmap24 GreyBitmap(std::initializer_list<std::initializer_list<int>> rows) {
  TBitmap24 bitmap(static_cast<int32_t>(rows.begin()->size()), static_cast<int32_t>(rows.size()));
  int y = 0;
  for (const auto& row : rows) {
    int x = 0;
    for (const int v : row) SetPixel(bitmap, x++, y, {v, v, v});
    ++y;
  }
  return bitmap;
}

// A bitmap of one flat colour.
inline TBitmap24 FlatBitmap(int width, int height, const TBgr& bgr) {
  TBitmap24 bitmap(width, height);
  bitmap.Fill(static_cast<uint8_t>(bgr[0]), static_cast<uint8_t>(bgr[1]),
              static_cast<uint8_t>(bgr[2]));
  return bitmap;
}

// Busy content with every byte differing from its neighbours (a fixed pseudo-random sequence).
inline TBitmap24 NoiseBitmap(int width, int height, uint32_t seed = 12345) {
  TBitmap24 bitmap(width, height);
  uint32_t state = seed;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int i = 0; i < width * 3; ++i) {
      state = state * 1664525u + 1013904223u;
      p[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return bitmap;
}

// Pixel bytes only (row padding is not part of the picture).
inline bool SamePixels(const TBitmap24& a, const TBitmap24& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int i = 0; i < a.Width() * 3; ++i) {
      if (a.ScanLine(y)[i] != b.ScanLine(y)[i]) return false;
    }
  }
  return true;
}

// The grey values of a bitmap whose three channels are equal, row by row; -1 marks a pixel whose
// channels differ.
inline std::vector<std::vector<int>> GreyValues(const TBitmap24& bitmap) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    rows.emplace_back();
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TBgr p = PixelAt(bitmap, x, y);
      rows.back().push_back(p[0] == p[1] && p[1] == p[2] ? p[0] : -1);
    }
  }
  return rows;
}

}  // namespace marlo::test
