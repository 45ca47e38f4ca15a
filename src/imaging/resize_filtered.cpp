// The filtered resampler: separable, horizontal pass first, weights in 14-bit fixed point that
// add up to exactly 16384 per target pixel. The SIMD variants (SSE2, picked by the MMX flag) do
// the same integer sums in another order, so the bytes are the same either way.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/jpeg_decoder.h"
#include "imaging/resize_passes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marlo::imaging {

namespace {

constexpr int WeightBits = 14;
constexpr int32_t WeightOne = 1 << WeightBits;

// The taps of every target index along one direction.
struct TFilterTaps {
  std::vector<int32_t> First;   // first source index
  std::vector<int32_t> Count;   // number of source indexes
  std::vector<int32_t> Offset;  // into Weights
  std::vector<int32_t> Weights;
  int32_t MaxCount = 0;
  bool FitsInt16 = true;  // every weight fits a signed 16-bit lane
};

TFilterTaps FilterTaps(int32_t sourceSize, int32_t targetSize, const float* table, int radius) {
  TFilterTaps taps;
  taps.First.resize(static_cast<size_t>(targetSize));
  taps.Count.resize(static_cast<size_t>(targetSize));
  taps.Offset.resize(static_cast<size_t>(targetSize));
  const int32_t samples = radius * FilterSamplesPerUnit;
  const float c = static_cast<float>(sourceSize) / static_cast<float>(targetSize);
  // Shrinking widens the filter by the ratio so that every source pixel counts.
  const float scale = c >= 1.0f ? 1.0f / c : 1.0f;
  const float support = c >= 1.0f ? c * static_cast<float>(radius) : static_cast<float>(radius);
  std::vector<float> w;
  for (int32_t i = 0; i < targetSize; ++i) {
    const float centre = (c * static_cast<float>(2 * i + 1) - 1.0f) / 2.0f;
    const int32_t first = std::max(0, static_cast<int32_t>(std::ceil(centre - support)));
    const int32_t last =
        std::min(sourceSize - 1, static_cast<int32_t>(std::floor(centre + support)));
    const int32_t count = std::max(1, last - first + 1);
    w.assign(static_cast<size_t>(count), 0.0f);
    float sum = 0.0f;
    for (int32_t k = 0; k < count; ++k) {
      const float distance = std::fabs(scale * (centre - static_cast<float>(first + k)));
      const int32_t index = static_cast<int32_t>(distance * FilterSamplesPerUnit + 0.5f);
      w[static_cast<size_t>(k)] = index < samples ? table[index] : 0.0f;
      sum += w[static_cast<size_t>(k)];
    }
    taps.First[static_cast<size_t>(i)] = first;
    taps.Count[static_cast<size_t>(i)] = count;
    taps.Offset[static_cast<size_t>(i)] = static_cast<int32_t>(taps.Weights.size());
    int32_t total = 0;
    for (int32_t k = 0; k < count; ++k) {
      // The clamp only keeps a degenerate sum from overflowing the conversion; real weights
      // stay far inside it.
      const float share = sum != 0.0f ? w[static_cast<size_t>(k)] / sum * WeightOne : 0.0f;
      const int32_t q = static_cast<int32_t>(std::clamp(share, -1048576.0f, 1048576.0f));
      taps.Weights.push_back(q);
      total += q;
    }
    // The rounding remainder goes to the tap at the centre's whole part.
    const int32_t centreTap = std::clamp(static_cast<int32_t>(centre), first, first + count - 1);
    taps.Weights[static_cast<size_t>(taps.Offset[static_cast<size_t>(i)] + centreTap - first)] +=
        WeightOne - total;
    taps.MaxCount = std::max(taps.MaxCount, count);
  }
  for (const int32_t q : taps.Weights) {
    if (q < -32768 || q > 32767) taps.FitsInt16 = false;
  }
  return taps;
}

inline uint8_t Settle(int32_t sum) {
  const int32_t v = sum >> WeightBits;  // a negative sum ends at 0 either way
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// ---- horizontal pass: one source row into one row of target width ----

void HorizontalPlain(const uint8_t* source, const TFilterTaps& taps, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x, out += 3) {
    const uint8_t* p = source + static_cast<size_t>(taps.First[static_cast<size_t>(x)]) * 3;
    const int32_t* q = taps.Weights.data() + taps.Offset[static_cast<size_t>(x)];
    int32_t b = 0, g = 0, r = 0;
    for (int32_t k = 0; k < taps.Count[static_cast<size_t>(x)]; ++k, p += 3) {
      b += q[k] * p[0];
      g += q[k] * p[1];
      r += q[k] * p[2];
    }
    out[0] = Settle(b);
    out[1] = Settle(g);
    out[2] = Settle(r);
  }
}

#if defined(__SSE2__)
// Weights of consecutive taps in pairs, two 16-bit halves per 32-bit word, an odd count padded
// with a zero weight: one multiply-add then serves two source pixels for all three channels.
struct TPairedTaps {
  std::vector<int32_t> PairOffset;
  std::vector<int32_t> Pairs;
};

TPairedTaps PairTaps(const TFilterTaps& taps) {
  TPairedTaps paired;
  paired.PairOffset.resize(taps.First.size());
  for (size_t x = 0; x < taps.First.size(); ++x) {
    paired.PairOffset[x] = static_cast<int32_t>(paired.Pairs.size());
    const int32_t* q = taps.Weights.data() + taps.Offset[x];
    for (int32_t k = 0; k < taps.Count[x]; k += 2) {
      const uint32_t low = static_cast<uint16_t>(q[k]);
      const uint32_t high = k + 1 < taps.Count[x] ? static_cast<uint16_t>(q[k + 1]) : 0u;
      paired.Pairs.push_back(static_cast<int32_t>(low | (high << 16)));
    }
  }
  return paired;
}

inline __m128i LoadPixel(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// source has at least 7 bytes of slack after its last pixel: pixel loads are 4 bytes wide and
// an odd tap count reads one pixel beyond its last tap (with weight 0). out has 1 byte of slack.
void HorizontalSse2(const uint8_t* source, const TFilterTaps& taps, const TPairedTaps& paired,
                    int32_t width, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t x = 0; x < width; ++x, out += 3) {
    const uint8_t* p = source + static_cast<size_t>(taps.First[static_cast<size_t>(x)]) * 3;
    const int32_t* pair = paired.Pairs.data() + paired.PairOffset[static_cast<size_t>(x)];
    const int32_t pairs = (taps.Count[static_cast<size_t>(x)] + 1) / 2;
    __m128i sum = zero;
    for (int32_t k = 0; k < pairs; ++k, p += 6) {
      // b0 b1 g0 g1 r0 r1 . . as 16-bit lanes, times (q0, q1) per lane pair.
      const __m128i both =
          _mm_unpacklo_epi8(_mm_unpacklo_epi8(LoadPixel(p), LoadPixel(p + 3)), zero);
      sum = _mm_add_epi32(sum, _mm_madd_epi16(both, _mm_set1_epi32(pair[k])));
    }
    const __m128i settled = _mm_srai_epi32(sum, WeightBits);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(settled, zero), zero);
    const int32_t bgr = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &bgr, 4);  // the fourth byte lands in the next pixel or the slack
  }
}
#endif

// ---- vertical pass: target row from the horizontal rows of its taps ----

void VerticalPlain(const uint8_t* const* rows, const int32_t* q, int32_t count, size_t bytes,
                   int32_t* sums, uint8_t* out) {
  for (size_t i = 0; i < bytes; ++i) sums[i] = q[0] * rows[0][i];
  for (int32_t k = 1; k < count; ++k) {
    const uint8_t* row = rows[k];
    const int32_t weight = q[k];
    for (size_t i = 0; i < bytes; ++i) sums[i] += weight * row[i];
  }
  for (size_t i = 0; i < bytes; ++i) out[i] = Settle(sums[i]);
}

#if defined(__SSE2__)
// Rows have slack up to a multiple of 16 bytes; out too.
void VerticalSse2(const uint8_t* const* rows, const int32_t* q, int32_t count, size_t bytes,
                  uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < bytes; i += 16) {
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (int32_t k = 0; k < count; k += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const bool pairOk = k + 1 < count;
      const __m128i b =
          pairOk ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i)) : zero;
      const uint32_t low = static_cast<uint16_t>(q[k]);
      const uint32_t high = pairOk ? static_cast<uint16_t>(q[k + 1]) : 0u;
      const __m128i w = _mm_set1_epi32(static_cast<int32_t>(low | (high << 16)));
      const __m128i lo = _mm_unpacklo_epi8(a, b);  // a0 b0 a1 b1 ...
      const __m128i hi = _mm_unpackhi_epi8(a, b);
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
    }
    const __m128i low16 =
        _mm_packs_epi32(_mm_srai_epi32(s0, WeightBits), _mm_srai_epi32(s1, WeightBits));
    const __m128i high16 =
        _mm_packs_epi32(_mm_srai_epi32(s2, WeightBits), _mm_srai_epi32(s3, WeightBits));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low16, high16));
  }
}
#endif

}  // namespace

void FilteredPass(const TBitmap24& source, TBitmap24& target, const float* table, int radius,
                  TProgressMeter& meter) {
  const int32_t targetWidth = target.Width();
  const TFilterTaps columns = FilterTaps(source.Width(), targetWidth, table, radius);
  const TFilterTaps rows = FilterTaps(source.Height(), target.Height(), table, radius);
#if defined(__SSE2__)
  const bool wide = MmxFlag() && columns.FitsInt16 && rows.FitsInt16;
  const TPairedTaps paired = wide ? PairTaps(columns) : TPairedTaps{};
#else
  const bool wide = false;
#endif
  const size_t sourceBytes = static_cast<size_t>(source.Width()) * 3;
  const size_t rowBytes = static_cast<size_t>(targetWidth) * 3;
  const size_t paddedBytes = (rowBytes + 16) & ~size_t{15};
  // Horizontal results of the source rows in the current vertical window; source row r lives
  // in slot r % capacity. Windows only move down, so every source row is reduced once.
  const int32_t capacity = rows.MaxCount;
  std::vector<uint8_t> ring(static_cast<size_t>(capacity) * paddedBytes);
  std::vector<uint8_t> sourceCopy(wide ? sourceBytes + 8 : 0);
  std::vector<uint8_t> outRow(paddedBytes);
  std::vector<int32_t> sums(wide ? 0 : rowBytes);
  std::vector<const uint8_t*> tapRows(static_cast<size_t>(capacity));
  auto slot = [&](int32_t row) {
    return ring.data() + static_cast<size_t>(row % capacity) * paddedBytes;
  };
  int32_t nextRow = 0;
  for (int32_t y = 0; y < target.Height(); ++y) {
    const int32_t first = rows.First[static_cast<size_t>(y)];
    const int32_t count = rows.Count[static_cast<size_t>(y)];
    for (int32_t r = std::max(nextRow, first); r < first + count; ++r) {
#if defined(__SSE2__)
      if (wide) {
        std::memcpy(sourceCopy.data(), source.ScanLine(r), sourceBytes);
        HorizontalSse2(sourceCopy.data(), columns, paired, targetWidth, slot(r));
        continue;
      }
#endif
      HorizontalPlain(source.ScanLine(r), columns, targetWidth, slot(r));
    }
    nextRow = std::max(nextRow, first + count);
    uint8_t* out = target.ScanLine(y);
    if (count == 1) {
      std::memcpy(out, slot(first), rowBytes);
    } else {
      for (int32_t k = 0; k < count; ++k) tapRows[static_cast<size_t>(k)] = slot(first + k);
      const int32_t* q = rows.Weights.data() + rows.Offset[static_cast<size_t>(y)];
#if defined(__SSE2__)
      if (wide) {
        VerticalSse2(tapRows.data(), q, count, rowBytes, outRow.data());
        std::memcpy(out, outRow.data(), rowBytes);
      } else {
        VerticalPlain(tapRows.data(), q, count, rowBytes, sums.data(), out);
      }
#else
      VerticalPlain(tapRows.data(), q, count, rowBytes, sums.data(), out);
#endif
    }
    meter.Advance();
  }
}

}  // namespace marlo::imaging
