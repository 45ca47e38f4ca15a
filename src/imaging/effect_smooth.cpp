// In-place smoothers and contrast stretches. The smoothers read values that this same pass has
// already written (the rows above and the pixel to the left), which is what makes them cheap: no
// copy of the bitmap at all.

#include <array>
#include <cmath>

#include "imaging/effect_passes.h"
#include "imaging/pixel_math.h"

namespace marlo::imaging {

namespace {

void AdvanceRows(TProgressMeter& meter, int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) meter.Advance();
}

using THistogram = std::array<int64_t, 256>;
using TToneTable = std::array<uint8_t, 256>;

// The stretch of one histogram: m is the last level whose running sum stays within the lowest
// 0.5 % of the pixels, h the last within 99.5 %. Returns false (no change) unless m < h.
bool StretchTable(const THistogram& histogram, int64_t pixelCount, TToneTable& table) {
  const double low = std::trunc(pixelCount * 0.005 + 0.5);
  const double high = std::trunc(pixelCount * 0.995 + 0.5);
  int m = 0, h = 255;  // the values when no level qualifies
  int64_t sum = 0;
  for (int i = 0; i < 256; ++i) {
    sum += histogram[i];
    if (sum <= low) m = i;
    if (sum <= high) h = i;
  }
  if (m >= h) return false;
  for (int i = 0; i < 256; ++i) table[i] = ClampRound((i - m) * 255.0 / (h - m));
  return true;
}

template <class TPixelOp>
void ForEachPixel(TBitmap24& bitmap, TProgressMeter& meter, TPixelOp op) {
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) op(p);
    meter.Advance();
  }
}

}  // namespace

void SmoothPass(TBitmap24& bitmap, TProgressMeter& meter) {
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  const int64_t stride = bitmap.Stride();
  if (width >= 3 && height >= 3) {
    for (int32_t y = 1; y <= height - 2; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      const uint8_t* above = row - stride;
      const uint8_t* below = row + stride;
      for (size_t i = 3; i < static_cast<size_t>(width - 1) * 3; ++i) {
        const int corners = above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3];
        const int sides = above[i] + row[i - 3] + row[i + 3] + below[i];
        row[i] = static_cast<uint8_t>((corners + 4 * sides + 16 * row[i]) / 36);
      }
    }
  }
  AdvanceRows(meter, height);
}

void Soften4x4Pass(TBitmap24& bitmap, TProgressMeter& meter) {
  static constexpr int Weights[4] = {75, 113, 56, 9};  // offsets -1, 0, 1, 2; they add up to 253
  const int32_t width = bitmap.Width();
  const int32_t height = bitmap.Height();
  const int64_t stride = bitmap.Stride();
  if (width >= 4 && height >= 4) {
    for (int32_t y = 1; y <= height - 3; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (size_t i = 3; i < static_cast<size_t>(width - 2) * 3; ++i) {
        int sum = 0;
        for (int dy = 0; dy < 4; ++dy) {
          const uint8_t* p = row + (dy - 1) * stride + i - 3;
          sum += Weights[dy] *
                 (Weights[0] * p[0] + Weights[1] * p[3] + Weights[2] * p[6] + Weights[3] * p[9]);
        }
        row[i] = static_cast<uint8_t>(sum / (253 * 253));
      }
    }
  }
  AdvanceRows(meter, height);
}

void StretchBrightness(TBitmap24& bitmap, TProgressMeter& meter) {
  THistogram histogram{};
  ForEachPixel(bitmap, meter, [&](uint8_t* p) { ++histogram[Luma(p[0], p[1], p[2])]; });
  TToneTable table;
  if (!StretchTable(histogram, static_cast<int64_t>(bitmap.Width()) * bitmap.Height(), table)) {
    AdvanceRows(meter, bitmap.Height());
    return;
  }
  ForEachPixel(bitmap, meter, [&](uint8_t* p) {
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  });
}

void StretchChannels(TBitmap24& bitmap, TProgressMeter& meter) {
  THistogram histograms[3] = {};
  ForEachPixel(bitmap, meter, [&](uint8_t* p) {
    ++histograms[0][p[0]];
    ++histograms[1][p[1]];
    ++histograms[2][p[2]];
  });
  const int64_t pixels = static_cast<int64_t>(bitmap.Width()) * bitmap.Height();
  TToneTable tables[3];
  bool all = true;
  for (int k = 0; k < 3; ++k) all = StretchTable(histograms[k], pixels, tables[k]) && all;
  if (!all) {
    AdvanceRows(meter, bitmap.Height());
    return;
  }
  ForEachPixel(bitmap, meter, [&](uint8_t* p) {
    p[0] = tables[0][p[0]];
    p[1] = tables[1][p[1]];
    p[2] = tables[2][p[2]];
  });
}

}  // namespace marlo::imaging
