#include "imaging/fit_resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace marlo::imaging {

namespace {

constexpr int WeightOne = 256;

// Contributions of source pixels to one target pixel along one axis; weights sum to WeightOne.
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
      const int w = std::max(0, static_cast<int>(std::lround(cover / ratio * WeightOne)));
      span.Weights.push_back(static_cast<uint16_t>(w));
      if (w > span.Weights[biggest]) biggest = span.Weights.size() - 1;
      sum += w;
    }
    // Rounding may leave the sum a little off; the largest weight absorbs the difference.
    span.Weights[biggest] = static_cast<uint16_t>(span.Weights[biggest] + (WeightOne - sum));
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
      constexpr uint32_t half = WeightOne * WeightOne / 2;
      dst[0] = static_cast<uint8_t>((b + half) >> 16);
      dst[1] = static_cast<uint8_t>((g + half) >> 16);
      dst[2] = static_cast<uint8_t>((r + half) >> 16);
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

void Bilinear(const TBitmap24& source, TBitmap24& target) {
  const int32_t sw = source.Width();
  const int32_t sh = source.Height();
  const int32_t tw = target.Width();
  std::vector<int32_t> xFirst, yFirst;
  std::vector<uint16_t> xFraction, yFraction;
  BilinearTaps(sw, tw, xFirst, xFraction);
  BilinearTaps(sh, target.Height(), yFirst, yFraction);
  // Byte offsets of the left neighbour and of the right one (the same pixel at a one-pixel-wide
  // source), so the inner loop does no clamping.
  std::vector<uint32_t> left(static_cast<size_t>(tw)), right(static_cast<size_t>(tw));
  for (int32_t x = 0; x < tw; ++x) {
    left[static_cast<size_t>(x)] = static_cast<uint32_t>(xFirst[static_cast<size_t>(x)]) * 3;
    right[static_cast<size_t>(x)] =
        static_cast<uint32_t>(std::min(xFirst[static_cast<size_t>(x)] + 1, sw - 1)) * 3;
  }
  std::vector<uint16_t> row(static_cast<size_t>(sw) * 3);
  for (int32_t y = 0; y < target.Height(); ++y) {
    const int32_t y0 = yFirst[static_cast<size_t>(y)];
    const uint8_t* top = source.ScanLine(y0);
    const uint8_t* bottom = source.ScanLine(std::min(y0 + 1, sh - 1));
    const uint16_t fy = yFraction[static_cast<size_t>(y)];
    const uint16_t gy = static_cast<uint16_t>(WeightOne - fy);
    for (size_t i = 0; i < row.size(); ++i) {
      row[i] = static_cast<uint16_t>(top[i] * gy + bottom[i] * fy);
    }
    uint8_t* dst = target.ScanLine(y);
    for (int32_t x = 0; x < tw; ++x, dst += 3) {
      const uint32_t fx = xFraction[static_cast<size_t>(x)];
      const uint32_t gx = WeightOne - fx;
      const uint16_t* a = row.data() + left[static_cast<size_t>(x)];
      const uint16_t* b = row.data() + right[static_cast<size_t>(x)];
      dst[0] = static_cast<uint8_t>((a[0] * gx + b[0] * fx + 32768) >> 16);
      dst[1] = static_cast<uint8_t>((a[1] * gx + b[1] * fx + 32768) >> 16);
      dst[2] = static_cast<uint8_t>((a[2] * gx + b[2] * fx + 32768) >> 16);
    }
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
