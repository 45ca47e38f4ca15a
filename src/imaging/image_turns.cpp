/*
 * Turns and mirrors 24-bit bitmaps in place and reports rows through TProgressMeter. Quarter turns
 * fill a new bitmap tile by tile through a coordinate lambda and then swap it in. The half turn
 * and the top-bottom mirror exchange row pairs, and the half turn also reverses each row.
 * ApplyTurnAndFlips and ApplyOrientation chain these steps in a fixed order.
 */
#include "imaging/image_turns.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace marlo::imaging {

namespace {

// Square tiles keep both the rows read and the rows written in cache while a quarter turn walks
// the source across its rows.
constexpr int32_t TileSide = 64;

inline void CopyPixel(const uint8_t* from, uint8_t* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// Fills a turned copy of the bitmap: target pixel (x, y) = source pixel at sourceOf(x, y).
template <class TSourceOf>
void TurnQuarter(TBitmap24& bitmap, const TProgressEvent& progress, TSourceOf sourceOf) {
  TBitmap24 turned(bitmap.Height(), bitmap.Width());
  // Progress counts rows of the turned bitmap, whose height is the source's width.
  TProgressMeter meter(progress, turned.Height());
  for (int32_t y0 = 0; y0 < turned.Height(); y0 += TileSide) {
    const int32_t y1 = std::min(y0 + TileSide, turned.Height());
    for (int32_t x0 = 0; x0 < turned.Width(); x0 += TileSide) {
      const int32_t x1 = std::min(x0 + TileSide, turned.Width());
      for (int32_t y = y0; y < y1; ++y) {
        uint8_t* out = turned.ScanLine(y) + static_cast<size_t>(x0) * 3;
        for (int32_t x = x0; x < x1; ++x, out += 3) {
          const auto [column, row] = sourceOf(x, y);
          CopyPixel(bitmap.ScanLine(row) + static_cast<size_t>(column) * 3, out);
        }
      }
    }
    // Rows of a band are reported only after all its tiles are done, so the percentage rises in
    // steps of up to 64 rows.
    for (int32_t y = y0; y < y1; ++y) meter.Advance();
  }
  // The end report comes only after the turned picture is in place.
  bitmap.Swap(turned);
  meter.Finish();
}

void ReverseRow(uint8_t* row, int32_t width) {
  if (width < 2) return;
  uint8_t* left = row;
  uint8_t* right = row + static_cast<size_t>(width - 1) * 3;
  uint8_t pixel[3];
  // The pointers stop when they meet or cross, so the middle pixel of an odd width stays put.
  for (; left < right; left += 3, right -= 3) {
    CopyPixel(left, pixel);
    CopyPixel(right, left);
    CopyPixel(pixel, right);
  }
}

// Exchanges two equally long rows, reversing both when reversed is set.
void ExchangeRows(uint8_t* a, uint8_t* b, int32_t width, bool reversed,
                  std::vector<uint8_t>& spare) {
  const size_t bytes = static_cast<size_t>(width) * 3;
  std::memcpy(spare.data(), a, bytes);
  std::memcpy(a, b, bytes);
  std::memcpy(b, spare.data(), bytes);
  if (reversed) {
    ReverseRow(a, width);
    ReverseRow(b, width);
  }
}

// Row y and row H - 1 - y exchange (and are reversed for the half turn).
void ExchangeRowPairs(TBitmap24& bitmap, bool reversed, const TProgressEvent& progress) {
  int32_t height = bitmap.Height();
  // Pairs plus the odd middle row: height 5 gives a total of 3 (two exchanges and one middle-row
  // advance), so the meter reaches 100.
  TProgressMeter meter(progress, (height + 1) / 2);
  std::vector<uint8_t> spare(static_cast<size_t>(bitmap.Width()) * 3);
  if (bitmap.Empty()) height = 0;  // nothing to move; and no null rows into memcpy
  for (int32_t y = 0; y < height / 2; ++y) {
    ExchangeRows(bitmap.ScanLine(y), bitmap.ScanLine(height - 1 - y), bitmap.Width(), reversed,
                 spare);
    meter.Advance();
  }
  if (height % 2 == 1) {
    // The middle row of an odd height needs no exchange, only the reversal that the half turn
    // adds.
    if (reversed) ReverseRow(bitmap.ScanLine(height / 2), bitmap.Width());
    meter.Advance();
  }
  meter.Finish();
}

}  // namespace

void RotateBitmapRight(TBitmap24& bitmap, const TProgressEvent& progress) {
  const int32_t height = bitmap.Height();
  TurnQuarter(bitmap, progress, [height](int32_t x, int32_t y) {
    // For a source 3 wide and 2 high, new pixel (0, 0) comes from column 0, row 1, the old
    // bottom-left corner.
    return std::pair{y, height - 1 - x};
  });
}

void RotateBitmapLeft(TBitmap24& bitmap, const TProgressEvent& progress) {
  const int32_t width = bitmap.Width();
  TurnQuarter(bitmap, progress, [width](int32_t x, int32_t y) {
    // New pixel (0, 0) comes from column W - 1, row 0, the old top-right corner.
    return std::pair{width - 1 - y, x};
  });
}

void RotateBitmap180(TBitmap24& bitmap, const TProgressEvent& progress) {
  ExchangeRowPairs(bitmap, true, progress);
}

void MirrorTopBottom(TBitmap24& bitmap, const TProgressEvent& progress) {
  ExchangeRowPairs(bitmap, false, progress);
}

void MirrorLeftRight(TBitmap24& bitmap, const TProgressEvent& progress) {
  TProgressMeter meter(progress, bitmap.Height());
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    ReverseRow(bitmap.ScanLine(y), bitmap.Width());
    meter.Advance();
  }
  meter.Finish();
}

void ApplyTurnAndFlips(int turn, bool mirrorA, bool mirrorB, const TProgressEvent& progress,
                       TBitmap24& bitmap) {
  // Turn values other than 1 to 3 leave the picture unturned, but the mirrors still apply.
  switch (turn) {
    case 1:
      RotateBitmapRight(bitmap, progress);
      break;
    case 2:
      RotateBitmap180(bitmap, progress);
      break;
    case 3:
      RotateBitmapLeft(bitmap, progress);
      break;
    default:
      break;
  }
  if (mirrorA) MirrorTopBottom(bitmap, progress);
  if (mirrorB) MirrorLeftRight(bitmap, progress);
}

void ApplyOrientation(TBitmap24& bitmap, int code, const TProgressEvent& progress) {
  switch (code) {
    case 2:
      MirrorLeftRight(bitmap, progress);
      break;
    case 3:
      RotateBitmap180(bitmap, progress);
      break;
    case 4:
      MirrorTopBottom(bitmap, progress);
      break;
    case 5:
      // Each step works on the previous step's output, so the turn runs before the mirror, and the
      // mirror sees dimensions that are already swapped.
      RotateBitmapLeft(bitmap, progress);
      MirrorTopBottom(bitmap, progress);
      break;
    case 6:
      RotateBitmapRight(bitmap, progress);
      break;
    case 7:
      RotateBitmapRight(bitmap, progress);
      MirrorTopBottom(bitmap, progress);
      break;
    case 8:
      RotateBitmapLeft(bitmap, progress);
      break;
    default:
      break;
  }
}

}  // namespace marlo::imaging
