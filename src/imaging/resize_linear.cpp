// The two resamplers of the fast method: bilinear (8-bit weights) and block average.

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/jpeg_decoder.h"
#include "imaging/resize_passes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marlo::imaging {

namespace {

// ---- bilinear ----

// One target index: the two source indexes and the weight of the second (0..255).
struct TLinearTap {
  int32_t First;
  int32_t Second;
  uint32_t Weight;
};

// Position f = i * (n - 1) / m, all in 32-bit floats; the weight is the fraction in 1/256 steps,
// truncated. The second index is capped at the last source index (a one-pixel source repeats it).
std::vector<TLinearTap> LinearTaps(int32_t sourceSize, int32_t targetSize) {
  std::vector<TLinearTap> taps(static_cast<size_t>(targetSize));
  const float step = static_cast<float>(sourceSize - 1) / static_cast<float>(targetSize);
  for (int32_t i = 0; i < targetSize; ++i) {
    const float f = static_cast<float>(i) * step;
    const int32_t whole = static_cast<int32_t>(f);
    const float fraction = f - static_cast<float>(whole);
    TLinearTap& tap = taps[static_cast<size_t>(i)];
    tap.First = std::min(whole, sourceSize - 1);
    tap.Second = std::min(whole + 1, sourceSize - 1);
    tap.Weight = static_cast<uint32_t>(fraction * 256.0f);
  }
  return taps;
}

inline uint8_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
  return static_cast<uint8_t>((a * (256 - weight) + b * weight) >> 8);
}

void BlendRowHorizontally(const uint8_t* source, const std::vector<TLinearTap>& columns,
                          uint8_t* out) {
  for (const TLinearTap& tap : columns) {
    const uint8_t* a = source + static_cast<size_t>(tap.First) * 3;
    const uint8_t* b = source + static_cast<size_t>(tap.Second) * 3;
    out[0] = Blend(a[0], b[0], tap.Weight);
    out[1] = Blend(a[1], b[1], tap.Weight);
    out[2] = Blend(a[2], b[2], tap.Weight);
    out += 3;
  }
}

#if defined(__SSE2__)
inline __m128i LoadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// The same sums with one multiply-add per target pixel: the two source pixels interleaved as
// 16-bit lanes (b0 b1 g0 g1 r0 r1 . .) against the weight pair (256 - w, w). source has 1 byte
// of slack after its last pixel (4-byte pixel loads), out too (4-byte stores).
void BlendRowSse2(const uint8_t* source, const std::vector<TLinearTap>& columns,
                  const std::vector<int32_t>& pairs, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t x = 0; x < columns.size(); ++x, out += 3) {
    const TLinearTap& tap = columns[x];
    const __m128i both = _mm_unpacklo_epi8(
        _mm_unpacklo_epi8(LoadPixel(source + static_cast<size_t>(tap.First) * 3),
                          LoadPixel(source + static_cast<size_t>(tap.Second) * 3)),
        zero);
    const __m128i sums = _mm_srli_epi32(_mm_madd_epi16(both, _mm_set1_epi32(pairs[x])), 8);
    const int32_t bgr = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(sums, zero), zero));
    std::memcpy(out, &bgr, 4);
  }
}
#endif

// The horizontally reduced source rows a target row needs: two slots, refilled only when the
// target rows move on to other source rows.
class TReducedRows {
 public:
  TReducedRows(const TBitmap24& source, const std::vector<TLinearTap>& columns)
      : FSource(source), FColumns(columns) {
    for (auto& slot : FSlots) slot.Bytes.resize(columns.size() * 3 + 1);
#if defined(__SSE2__)
    FWide = MmxFlag();
    if (FWide) {
      FCopy.resize(static_cast<size_t>(source.Width()) * 3 + 1);
      for (const TLinearTap& tap : columns) {
        FPairs.push_back(static_cast<int32_t>((256 - tap.Weight) | (tap.Weight << 16)));
      }
    }
#endif
  }

  // The reduced row; keep is a row whose slot must survive this call.
  const uint8_t* Get(int32_t row, int32_t keep) {
    for (const auto& slot : FSlots) {
      if (slot.Row == row) return slot.Bytes.data();
    }
    TSlot& victim = FSlots[0].Row == keep           ? FSlots[1]
                    : FSlots[1].Row == keep         ? FSlots[0]
                    : FSlots[0].Row < FSlots[1].Row ? FSlots[0]
                                                    : FSlots[1];
#if defined(__SSE2__)
    if (FWide) {
      std::memcpy(FCopy.data(), FSource.ScanLine(row), FCopy.size() - 1);
      BlendRowSse2(FCopy.data(), FColumns, FPairs, victim.Bytes.data());
    } else {
      BlendRowHorizontally(FSource.ScanLine(row), FColumns, victim.Bytes.data());
    }
#else
    BlendRowHorizontally(FSource.ScanLine(row), FColumns, victim.Bytes.data());
#endif
    victim.Row = row;
    return victim.Bytes.data();
  }

 private:
  struct TSlot {
    int32_t Row = -1;
    std::vector<uint8_t> Bytes;
  };
  const TBitmap24& FSource;
  const std::vector<TLinearTap>& FColumns;
  TSlot FSlots[2];
  bool FWide = false;
  std::vector<uint8_t> FCopy;
  std::vector<int32_t> FPairs;
};

// ---- area average ----

struct TSpan {
  int32_t First;
  int32_t Count;
};

// Columns: target column i takes the source columns trunc(i s) .. trunc((i + 1) s) - 1 with
// s = (n - 1) / m, so the last source column is never used. Rows: target row j takes the rows
// after row j - 1's last one up to trunc((j + 1) t), so row 0 starts at 0 and reaches one row
// further. An empty span (a direction that is enlarged, which no caller asks for) takes the one
// source index it stops at.
std::vector<TSpan> AreaSpans(int32_t sourceSize, int32_t targetSize, bool rows) {
  std::vector<TSpan> spans(static_cast<size_t>(targetSize));
  const float step = static_cast<float>(sourceSize - 1) / static_cast<float>(targetSize);
  auto edge = [&](int32_t i) { return static_cast<int32_t>(static_cast<float>(i) * step); };
  for (int32_t i = 0; i < targetSize; ++i) {
    int32_t first = rows ? (i == 0 ? 0 : edge(i) + 1) : edge(i);
    int32_t last = std::min(rows ? edge(i + 1) : edge(i + 1) - 1, sourceSize - 1);
    if (last < first) first = last = std::clamp(rows ? last : first, 0, sourceSize - 1);
    spans[static_cast<size_t>(i)] = {first, last - first + 1};
  }
  return spans;
}

void AreaAverage(const TBitmap24& source, TBitmap24& target, TProgressMeter& meter) {
  const std::vector<TSpan> columns = AreaSpans(source.Width(), target.Width(), false);
  const std::vector<TSpan> rows = AreaSpans(source.Height(), target.Height(), true);
  const size_t usedBytes = static_cast<size_t>(columns.back().First + columns.back().Count) * 3;
  // 32-bit sums: no block can overflow them, whatever the two ratios.
  std::vector<uint32_t> sums(usedBytes);
  for (int32_t y = 0; y < target.Height(); ++y) {
    const TSpan& rowSpan = rows[static_cast<size_t>(y)];
    std::fill(sums.begin(), sums.end(), 0u);
    for (int32_t r = rowSpan.First; r < rowSpan.First + rowSpan.Count; ++r) {
      const uint8_t* p = source.ScanLine(r);
      for (size_t i = 0; i < usedBytes; ++i) sums[i] += p[i];
    }
    uint8_t* out = target.ScanLine(y);
    for (const TSpan& column : columns) {
      const uint32_t* s = sums.data() + static_cast<size_t>(column.First) * 3;
      uint32_t b = 0, g = 0, r = 0;
      for (int32_t k = 0; k < column.Count; ++k, s += 3) {
        b += s[0];
        g += s[1];
        r += s[2];
      }
      const uint32_t count = static_cast<uint32_t>(column.Count) * rowSpan.Count;
      out[0] = static_cast<uint8_t>(b / count);
      out[1] = static_cast<uint8_t>(g / count);
      out[2] = static_cast<uint8_t>(r / count);
      out += 3;
    }
    meter.Advance();
  }
}

bool NeedsAreaPreStep(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                      int32_t targetHeight) {
  return static_cast<double>(sourceWidth) / targetWidth *
             (static_cast<double>(sourceHeight) / targetHeight) >
         255;
}

}  // namespace

void BilinearPass(const TBitmap24& source, TBitmap24& target, TProgressMeter& meter) {
  const std::vector<TLinearTap> columns = LinearTaps(source.Width(), target.Width());
  const std::vector<TLinearTap> rows = LinearTaps(source.Height(), target.Height());
  TReducedRows reduced(source, columns);
  const size_t rowBytes = static_cast<size_t>(target.Width()) * 3;
  for (int32_t y = 0; y < target.Height(); ++y) {
    const TLinearTap& tap = rows[static_cast<size_t>(y)];
    const uint8_t* a = reduced.Get(tap.First, tap.Second);
    const uint8_t* b = reduced.Get(tap.Second, tap.First);
    uint8_t* out = target.ScanLine(y);
    // Exact in 16 bits (at most 255 * 256), which lets the compiler work on twice the lanes.
    const uint16_t wb = static_cast<uint16_t>(tap.Weight);
    const uint16_t wa = static_cast<uint16_t>(256 - wb);
    for (size_t i = 0; i < rowBytes; ++i) {
      out[i] = static_cast<uint8_t>(static_cast<uint16_t>(a[i] * wa + b[i] * wb) >> 8);
    }
    meter.Advance();
  }
}

int64_t AreaPassRows(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                     int32_t targetHeight) {
  if (!NeedsAreaPreStep(sourceWidth, sourceHeight, targetWidth, targetHeight)) {
    return targetHeight;
  }
  return AreaPassRows(sourceWidth, sourceHeight, targetWidth * 4, targetHeight * 4) + targetHeight;
}

void AreaPass(const TBitmap24& source, TBitmap24& target, TProgressMeter& meter) {
  if (!NeedsAreaPreStep(source.Width(), source.Height(), target.Width(), target.Height())) {
    AreaAverage(source, target, meter);
    return;
  }
  // The area ratio shrinks by 16 per step, so this ends; the intermediate always has fewer
  // pixels than the source.
  TBitmap24 between(target.Width() * 4, target.Height() * 4);
  AreaPass(source, between, meter);
  AreaAverage(between, target, meter);
}

}  // namespace marlo::imaging
