/*
 * Turns, mirrors and a 3 x 3 sharpen on 24-bit bitmaps. The quarter turns build a new bitmap
 * through Remap and swap it in, and the half turn is the two mirrors. TurnAndFlips normalises the
 * turn count and then applies the mirrors. WeakSharpen works in place over a sliding window of
 * three rows.
 */
#include "imaging/interim_bitmap_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace marlo::imaging::interim {

namespace {

// Fills target (already sized) with source pixels picked by a coordinate map.
template <typename TMap>
void Remap(const TBitmap24& source, TBitmap24& target, TMap map) {
  for (int32_t y = 0; y < target.Height(); ++y) {
    uint8_t* out = target.ScanLine(y);
    for (int32_t x = 0; x < target.Width(); ++x) {
      int32_t sx = 0, sy = 0;
      map(x, y, sx, sy);
      std::memcpy(out + 3 * x, source.ScanLine(sy) + 3 * sx, 3);
    }
  }
}

}  // namespace

void TurnRight(TBitmap24& bitmap) {
  TBitmap24 turned(bitmap.Height(), bitmap.Width());
  const int32_t h = bitmap.Height();
  Remap(bitmap, turned, [h](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
    sx = y;
    sy = h - 1 - x;
  });
  bitmap.Swap(turned);
}

void TurnLeft(TBitmap24& bitmap) {
  TBitmap24 turned(bitmap.Height(), bitmap.Width());
  const int32_t w = bitmap.Width();
  Remap(bitmap, turned, [w](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
    sx = w - 1 - y;
    sy = x;
  });
  bitmap.Swap(turned);
}

void Turn180(TBitmap24& bitmap) {
  MirrorTopBottom(bitmap);
  MirrorLeftRight(bitmap);
}

void MirrorTopBottom(TBitmap24& bitmap) {
  const int64_t bytes = int64_t(bitmap.Width()) * 3;
  std::vector<uint8_t> row(static_cast<size_t>(bytes));
  // The indices meet in the middle, leaving the middle row of an odd height alone; a height of 0
  // or 1 exchanges nothing.
  for (int32_t y = 0, z = bitmap.Height() - 1; y < z; ++y, --z) {
    std::memcpy(row.data(), bitmap.ScanLine(y), row.size());
    std::memcpy(bitmap.ScanLine(y), bitmap.ScanLine(z), row.size());
    std::memcpy(bitmap.ScanLine(z), row.data(), row.size());
  }
}

void MirrorLeftRight(TBitmap24& bitmap) {
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int32_t a = 0, b = bitmap.Width() - 1; a < b; ++a, --b)
      std::swap_ranges(p + 3 * a, p + 3 * a + 3, p + 3 * b);
  }
}

void TurnAndFlips(TBitmap24& bitmap, int32_t turn, bool firstFlip, bool secondFlip) {
  // Reduces the turn to 0..3 even when it is negative: -1 gives 3, a left turn, and 5 gives 1.
  switch (((turn % 4) + 4) % 4) {
    case 1:
      TurnRight(bitmap);
      break;
    case 2:
      Turn180(bitmap);
      break;
    case 3:
      TurnLeft(bitmap);
      break;
    default:
      break;
  }
  if (firstFlip) MirrorTopBottom(bitmap);
  if (secondFlip) MirrorLeftRight(bitmap);
}

void WeakSharpen(TBitmap24& bitmap) {
  const int32_t w = bitmap.Width();
  const int32_t h = bitmap.Height();
  if (w == 0 || h == 0) return;
  // Three source rows widened by one repeated pixel at each end; the output is written into the
  // bitmap while the copies keep the original values.
  const size_t wide = static_cast<size_t>(w + 2) * 3;
  std::vector<uint8_t> rows[3] = {std::vector<uint8_t>(wide), std::vector<uint8_t>(wide),
                                  std::vector<uint8_t>(wide)};
  auto load = [&](std::vector<uint8_t>& row, int32_t y) {
    // Clamping the row repeats the top and bottom rows outside the picture; the two single-pixel
    // copies do the same at the left and right ends.
    const uint8_t* src = bitmap.ScanLine(std::clamp(y, 0, h - 1));
    std::memcpy(row.data() + 3, src, static_cast<size_t>(w) * 3);
    std::memcpy(row.data(), src, 3);
    std::memcpy(row.data() + wide - 3, src + (w - 1) * 3, 3);
  };
  load(rows[0], -1);
  load(rows[1], 0);
  for (int32_t y = 0; y < h; ++y) {
    load(rows[2], y + 1);
    uint8_t* out = bitmap.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const size_t i = static_cast<size_t>(x + 1) * 3 + c;
        int n = 0;
        // Sums the whole 3 x 3 block; the centre is subtracted next to leave the eight neighbours.
        for (const auto& row : rows) n += row[i - 3] + row[i] + row[i + 3];
        const int centre = rows[1][i];
        n -= centre;
        // A flat area keeps its value: C 100 with neighbours of 100 gives (2400 - 800) / 16 = 100,
        // while C 200 among 100s gives 250.
        out[3 * x + c] = static_cast<uint8_t>(std::clamp((24 * centre - n) / 16, 0, 255));
      }
    }
    std::swap(rows[0], rows[1]);
    // After both swaps, rows[0] and rows[1] hold the old middle and lower rows, and rows[2] holds
    // the old upper row for the next load to overwrite.
    std::swap(rows[1], rows[2]);
  }
}

}  // namespace marlo::imaging::interim
