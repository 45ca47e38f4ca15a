#include "imaging/fit_resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marlo::imaging {

namespace {

// Bilinear weights are 8-bit so that the wide path can work in 16-bit lanes; area weights are
// finer because many small weights add up their rounding errors.
constexpr int WeightOne = 256;
constexpr int AreaOne = 1024;

// Contributions of source pixels to one target pixel along one axis; weights sum to AreaOne.
struct TSpan {
  int32_t First = 0;
  std::vector<uint16_t> Weights;
};

std::vector<TSpan> AreaSpans(int32_t sourceSize, int32_t targetSize) {
  std::vector<TSpan> spans(static_cast<size_t>(targetSize));
  const double ratio = static_cast<double>(sourceSize) / targetSize;
  for (int32_t i = 0; i < targetSize; ++i) {
    const double start = i * ratio;
    const double end = std::min<double>((i + 1) * ratio, sourceSize);
    TSpan& span = spans[static_cast<size_t>(i)];
    span.First = std::min(static_cast<int32_t>(start), sourceSize - 1);
    const int32_t last =
        std::clamp(static_cast<int32_t>(std::ceil(end)) - 1, span.First, sourceSize - 1);
    int sum = 0;
    size_t biggest = 0;
    for (int32_t j = span.First; j <= last; ++j) {
      const double cover = std::min<double>(end, j + 1) - std::max<double>(start, j);
      const int w = std::max(0, static_cast<int>(std::lround(cover / ratio * AreaOne)));
      span.Weights.push_back(static_cast<uint16_t>(w));
      if (w > span.Weights[biggest]) biggest = span.Weights.size() - 1;
      sum += w;
    }
    // Rounding may leave the sum a little off; the largest weight absorbs the difference.
    span.Weights[biggest] = static_cast<uint16_t>(span.Weights[biggest] + (AreaOne - sum));
  }
  return spans;
}

void AreaAverage(const TBitmap24& source, TBitmap24& target) {
  const int32_t sw = source.Width();
  const int32_t tw = target.Width();
  const std::vector<TSpan> columns = AreaSpans(sw, tw);
  const std::vector<TSpan> rows = AreaSpans(source.Height(), target.Height());
  std::vector<uint32_t> sum(static_cast<size_t>(sw) * 3);
  for (int32_t y = 0; y < target.Height(); ++y) {
    const TSpan& rowSpan = rows[static_cast<size_t>(y)];
    std::fill(sum.begin(), sum.end(), 0u);
    for (size_t k = 0; k < rowSpan.Weights.size(); ++k) {
      const uint32_t w = rowSpan.Weights[k];
      const uint8_t* src = source.ScanLine(rowSpan.First + static_cast<int32_t>(k));
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += src[i] * w;
    }
    uint8_t* dst = target.ScanLine(y);
    for (int32_t x = 0; x < tw; ++x, dst += 3) {
      const TSpan& span = columns[static_cast<size_t>(x)];
      const uint32_t* p = sum.data() + static_cast<size_t>(span.First) * 3;
      uint32_t b = 0, g = 0, r = 0;
      for (const uint16_t w : span.Weights) {
        b += p[0] * w;
        g += p[1] * w;
        r += p[2] * w;
        p += 3;
      }
      // At most 255 * AreaOne * AreaOne: fits 32 bits.
      constexpr uint32_t half = AreaOne * AreaOne / 2;
      dst[0] = static_cast<uint8_t>((b + half) >> 20);
      dst[1] = static_cast<uint8_t>((g + half) >> 20);
      dst[2] = static_cast<uint8_t>((r + half) >> 20);
    }
  }
}

// Source position of each target pixel centre: the left neighbour and the weight of the right
// one (0..WeightOne).
void BilinearTaps(int32_t sourceSize, int32_t targetSize, std::vector<int32_t>& first,
                  std::vector<uint16_t>& fraction) {
  first.resize(static_cast<size_t>(targetSize));
  fraction.resize(static_cast<size_t>(targetSize));
  const double ratio = static_cast<double>(sourceSize) / targetSize;
  for (int32_t i = 0; i < targetSize; ++i) {
    const double pos = std::clamp((i + 0.5) * ratio - 0.5, 0.0, sourceSize - 1.0);
    int32_t base = static_cast<int32_t>(pos);
    int f = static_cast<int>(std::lround((pos - base) * WeightOne));
    if (base >= sourceSize - 1) {
      base = std::max(0, sourceSize - 2);
      f = sourceSize > 1 ? WeightOne : 0;
    }
    if (f == WeightOne && sourceSize == 1) f = 0;
    first[static_cast<size_t>(i)] = base;
    fraction[static_cast<size_t>(i)] = static_cast<uint16_t>(f);
  }
}

// Horizontal taps of one target row: byte offset of the left neighbour (the right one is next
// to it) and the pair of weights (WeightOne - f, f), laid out for the wide path as
// g g g f f f 0 0.
struct TRowTaps {
  std::vector<uint32_t> Left;
  std::vector<uint16_t> Fraction;
  std::vector<int16_t> Weights;  // eight lanes per target pixel
};

// One target row from a row of source pixels that was already blended vertically.
void BilinearRow(const uint8_t* row, const TRowTaps& taps, int32_t width, uint8_t* dst) {
  int32_t x = 0;
#if defined(__SSE2__)
  // Both neighbours come in one 8-byte load; the row buffer has slack for the last one.
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi16(WeightOne / 2);
  for (; x + 1 < width; ++x, dst += 3) {
    const __m128i pixels = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + taps.Left[x])), zero);
    // Products up to 255 * 256 wrap as signed 16-bit values but are exact as unsigned ones.
    const __m128i weights =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.Weights.data() + 8 * x));
    const __m128i products = _mm_mullo_epi16(pixels, weights);
    const __m128i sums = _mm_add_epi16(_mm_add_epi16(products, _mm_srli_si128(products, 6)), round);
    const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sums, 8), zero);
    const uint32_t bgr = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    // Four bytes are written; the fourth is the next pixel's first (the loop stops one pixel
    // short of the end) and is rewritten in the next turn.
    std::memcpy(dst, &bgr, 4);
  }
#endif
  for (; x < width; ++x, dst += 3) {
    const uint32_t f = taps.Fraction[x];
    const uint32_t g = WeightOne - f;
    const uint8_t* a = row + taps.Left[x];
    const uint8_t* b = a + 3;
    dst[0] = static_cast<uint8_t>((a[0] * g + b[0] * f + WeightOne / 2) >> 8);
    dst[1] = static_cast<uint8_t>((a[1] * g + b[1] * f + WeightOne / 2) >> 8);
    dst[2] = static_cast<uint8_t>((a[2] * g + b[2] * f + WeightOne / 2) >> 8);
  }
}

void Bilinear(const TBitmap24& source, TBitmap24& target) {
  const int32_t sw = source.Width();
  const int32_t sh = source.Height();
  const int32_t tw = target.Width();
  std::vector<int32_t> xFirst, yFirst;
  TRowTaps taps;
  std::vector<uint16_t> yFraction;
  BilinearTaps(sw, tw, xFirst, taps.Fraction);
  BilinearTaps(sh, target.Height(), yFirst, yFraction);
  taps.Left.resize(static_cast<size_t>(tw));
  for (size_t x = 0; x < taps.Left.size(); ++x) {
    taps.Left[x] = static_cast<uint32_t>(xFirst[x]) * 3;
    const int16_t f = static_cast<int16_t>(taps.Fraction[x]);
    const int16_t g = static_cast<int16_t>(WeightOne - f);
    taps.Weights.insert(taps.Weights.end(), {g, g, g, f, f, f, 0, 0});
  }
  // A one-pixel-wide source repeats its pixel as the right-hand neighbour; slack lets the last
  // pixel be read with a wide load.
  const size_t rowBytes = static_cast<size_t>(sw) * 3;
  std::vector<uint8_t> row(rowBytes + 3 + 16);
  for (int32_t y = 0; y < target.Height(); ++y) {
    const int32_t y0 = yFirst[static_cast<size_t>(y)];
    const uint8_t* top = source.ScanLine(y0);
    const uint8_t* bottom = source.ScanLine(std::min(y0 + 1, sh - 1));
    // 16-bit arithmetic is exact here (at most 255 * 256 + 128) and vectorises twice as wide.
    const uint16_t fy = yFraction[static_cast<size_t>(y)];
    const uint16_t gy = static_cast<uint16_t>(WeightOne - fy);
    for (size_t i = 0; i < rowBytes; ++i) {
      row[i] = static_cast<uint8_t>(
          static_cast<uint16_t>(top[i] * gy + bottom[i] * fy + WeightOne / 2) >> 8);
    }
    if (sw == 1) std::memcpy(row.data() + 3, row.data(), 3);
    BilinearRow(row.data(), taps, tw, target.ScanLine(y));
  }
}

}  // namespace

void ResampleToFit(const TBitmap24& source, TBitmap24& target) {
  if (source.Empty() || target.Empty()) return;
  if (source.Width() >= 2 * target.Width()) {
    AreaAverage(source, target);
  } else {
    Bilinear(source, target);
  }
}

}  // namespace marlo::imaging
