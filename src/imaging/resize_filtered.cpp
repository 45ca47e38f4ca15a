// The filtered resampler: separable, horizontal pass first, weights in 14-bit fixed point that
// add up to exactly 16384 per target pixel. The SIMD variants (picked by the MMX flag: AVX2 where
// the processor has it, else SSE2) do the same integer sums in another order, so the bytes are
// the same either way.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/jpeg_decoder.h"
#include "imaging/resize_passes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MARLO_RESAMPLE_AVX2 1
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

// source has at least 7 bytes readable after its last pixel: pixel loads are 4 bytes wide and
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

#if defined(MARLO_RESAMPLE_AVX2)
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Weights of four consecutive taps per 256-bit block: the low half holds the pair (q0, q1) four
// times, the high half the pair (q2, q3); missing taps weigh 0.
struct TQuadTaps {
  std::vector<int32_t> QuadOffset;  // first block of each target index, in blocks
  std::vector<int32_t> QuadCount;
  std::vector<int32_t> Blocks;  // 8 words per block
};

TQuadTaps QuadTaps(const TFilterTaps& taps) {
  TQuadTaps quads;
  quads.QuadOffset.resize(taps.First.size());
  quads.QuadCount.resize(taps.First.size());
  for (size_t x = 0; x < taps.First.size(); ++x) {
    const int32_t* q = taps.Weights.data() + taps.Offset[x];
    const int32_t count = taps.Count[x];
    auto weight = [&](int32_t k) { return k < count ? static_cast<uint16_t>(q[k]) : 0u; };
    quads.QuadOffset[x] = static_cast<int32_t>(quads.Blocks.size() / 8);
    quads.QuadCount[x] = (count + 3) / 4;
    for (int32_t k = 0; k < count; k += 4) {
      const auto low = static_cast<int32_t>(weight(k) | (weight(k + 1) << 16));
      const auto high = static_cast<int32_t>(weight(k + 2) | (weight(k + 3) << 16));
      for (int lane = 0; lane < 4; ++lane) quads.Blocks.push_back(low);
      for (int lane = 0; lane < 4; ++lane) quads.Blocks.push_back(high);
    }
  }
  return quads;
}

// Four taps per step: the 16 bytes from the step's first pixel go to both halves, where one
// shuffle spreads pixels 0 and 1 (low half) and 2 and 3 (high half) to b0 b1 g0 g1 r0 r1 0 0
// in 16-bit lanes, ready for one multiply-add with the block's weights.
__attribute__((target("avx2"))) void HorizontalAvx2(const uint8_t* source, const TFilterTaps& taps,
                                                    const TQuadTaps& quads, int32_t width,
                                                    uint8_t* out) {
  const __m256i spread =
      _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1, 6, -1, 9, -1, 7,
                       -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const int32_t* blocks = quads.Blocks.data();
  for (int32_t x = 0; x < width; ++x, out += 3) {
    const uint8_t* p = source + static_cast<size_t>(taps.First[static_cast<size_t>(x)]) * 3;
    const int32_t* w = blocks + static_cast<size_t>(quads.QuadOffset[static_cast<size_t>(x)]) * 8;
    const int32_t steps = quads.QuadCount[static_cast<size_t>(x)];
    __m256i sum = _mm256_setzero_si256();
    for (int32_t k = 0; k < steps; ++k, p += 12, w += 8) {
      const __m256i pixels =
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_shuffle_epi8(pixels, spread), weights));
    }
    const __m128i both =
        _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i settled = _mm_srai_epi32(both, WeightBits);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(settled, zero), zero);
    const int32_t bgr = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &bgr, 4);  // the fourth byte lands in the next pixel or the slack
  }
}

// The same for two source rows at once: they share the taps, so the index and weight loads and
// the final packing serve both.
__attribute__((target("avx2"))) void HorizontalAvx2Pair(const uint8_t* sourceA,
                                                        const uint8_t* sourceB,
                                                        const TFilterTaps& taps,
                                                        const TQuadTaps& quads, int32_t width,
                                                        uint8_t* outA, uint8_t* outB) {
  const __m256i spread =
      _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1, 6, -1, 9, -1, 7,
                       -1, 10, -1, 8, -1, 11, -1, -1, -1, -1, -1);
  const int32_t* blocks = quads.Blocks.data();
  for (int32_t x = 0; x < width; ++x, outA += 3, outB += 3) {
    const size_t start = static_cast<size_t>(taps.First[static_cast<size_t>(x)]) * 3;
    const uint8_t* a = sourceA + start;
    const uint8_t* b = sourceB + start;
    const int32_t* w = blocks + static_cast<size_t>(quads.QuadOffset[static_cast<size_t>(x)]) * 8;
    const int32_t steps = quads.QuadCount[static_cast<size_t>(x)];
    __m256i sumA = _mm256_setzero_si256();
    __m256i sumB = _mm256_setzero_si256();
    for (int32_t k = 0; k < steps; ++k, a += 12, b += 12, w += 8) {
      const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
      const __m256i pixelsA =
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
      const __m256i pixelsB =
          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
      sumA =
          _mm256_add_epi32(sumA, _mm256_madd_epi16(_mm256_shuffle_epi8(pixelsA, spread), weights));
      sumB =
          _mm256_add_epi32(sumB, _mm256_madd_epi16(_mm256_shuffle_epi8(pixelsB, spread), weights));
    }
    // Low half: row A's two partial sums added; high half: row B's.
    const __m256i both = _mm256_add_epi32(_mm256_permute2x128_si256(sumA, sumB, 0x20),
                                          _mm256_permute2x128_si256(sumA, sumB, 0x31));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(_mm256_srai_epi32(both, WeightBits), zero), zero);
    const int32_t bgrA = _mm256_cvtsi256_si32(bytes);
    const int32_t bgrB = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
    std::memcpy(outA, &bgrA, 4);  // the fourth byte lands in the next pixel or the slack
    std::memcpy(outB, &bgrB, 4);
  }
}

// Rows and out have slack up to a multiple of 32 bytes.
__attribute__((target("avx2"))) void VerticalAvx2(const uint8_t* const* rows, const int32_t* q,
                                                  int32_t count, size_t bytes, uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  for (size_t i = 0; i < bytes; i += 32) {
    __m256i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (int32_t k = 0; k < count; k += 2) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
      const bool pairOk = k + 1 < count;
      const __m256i b =
          pairOk ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + i)) : zero;
      const uint32_t low = static_cast<uint16_t>(q[k]);
      const uint32_t high = pairOk ? static_cast<uint16_t>(q[k + 1]) : 0u;
      const __m256i w = _mm256_set1_epi32(static_cast<int32_t>(low | (high << 16)));
      // Unpacks and packs both work within 128-bit halves, so the byte order comes out right.
      const __m256i lo = _mm256_unpacklo_epi8(a, b);
      const __m256i hi = _mm256_unpackhi_epi8(a, b);
      s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), w));
      s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), w));
      s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), w));
      s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), w));
    }
    const __m256i low16 =
        _mm256_packs_epi32(_mm256_srai_epi32(s0, WeightBits), _mm256_srai_epi32(s1, WeightBits));
    const __m256i high16 =
        _mm256_packs_epi32(_mm256_srai_epi32(s2, WeightBits), _mm256_srai_epi32(s3, WeightBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low16, high16));
  }
}
#endif

}  // namespace

namespace {

// What every band of one resample shares: the taps of both directions and the chosen variant.
struct TFilteredPlan {
  TFilterTaps Columns;
  TFilterTaps Rows;
  bool Wide = false;  // a SIMD variant
  bool Avx2 = false;
#if defined(MARLO_RESAMPLE_AVX2)
  TQuadTaps Quads;
#endif
#if defined(__SSE2__)
  TPairedTaps Paired;
#endif
};

// Target rows [firstRow, endRow). Each band keeps its own window of horizontal results, so two
// bands can run on two threads; the few source rows at a band border are reduced by both.
void FilteredBand(const TBitmap24& source, TBitmap24& target, const TFilteredPlan& plan,
                  int32_t firstRow, int32_t endRow, TProgressMeter* meter) {
  const TFilterTaps& columns = plan.Columns;
  const TFilterTaps& rows = plan.Rows;
  const bool wide = plan.Wide;
  const bool avx2 = plan.Avx2;
  const int32_t targetWidth = target.Width();
  const size_t sourceBytes = static_cast<size_t>(source.Width()) * 3;
  const size_t rowBytes = static_cast<size_t>(targetWidth) * 3;
  const size_t paddedBytes = (rowBytes + 32) & ~size_t{31};
  // The SIMD passes read a little beyond a row's last pixel (with weight 0). A source row with
  // enough bitmap memory after it is read in place; only the last rows go through a copy.
  constexpr size_t Overread = 32;
  // Horizontal results of the source rows in the current vertical window; source row r lives
  // in slot r % capacity. Windows only move down, so every source row is reduced once.
  // One slot more than a window needs, so that a pair of rows may reach one row ahead.
  const int32_t capacity = rows.MaxCount + 1;
  std::vector<uint8_t> ring(static_cast<size_t>(capacity) * paddedBytes);
  std::vector<uint8_t> sourceCopy(wide ? sourceBytes + Overread : 0);
  std::vector<uint8_t> sourceCopyB(avx2 ? sourceBytes + Overread : 0);
  std::vector<uint8_t> outRow(paddedBytes);
  std::vector<int32_t> sums(wide ? 0 : rowBytes);
  std::vector<const uint8_t*> tapRows(static_cast<size_t>(capacity));
  auto slot = [&](int32_t row) {
    return ring.data() + static_cast<size_t>(row % capacity) * paddedBytes;
  };
  auto wideSource = [&](int32_t row, std::vector<uint8_t>& copy) {
    const int64_t after = static_cast<int64_t>(source.Height() - 1 - row) * source.Stride() +
                          (source.Stride() - static_cast<int64_t>(sourceBytes));
    if (after >= static_cast<int64_t>(Overread)) return source.ScanLine(row);
    std::memcpy(copy.data(), source.ScanLine(row), sourceBytes);
    return static_cast<const uint8_t*>(copy.data());
  };
  int32_t nextRow = 0;
  for (int32_t y = firstRow; y < endRow; ++y) {
    const int32_t first = rows.First[static_cast<size_t>(y)];
    const int32_t count = rows.Count[static_cast<size_t>(y)];
    int32_t r = std::max(nextRow, first);
    for (; r < first + count; ++r) {
#if defined(MARLO_RESAMPLE_AVX2)
      if (avx2) {
        // Rows go in pairs, the second possibly one row ahead of this window.
        if (r + 1 < source.Height()) {
          HorizontalAvx2Pair(wideSource(r, sourceCopy), wideSource(r + 1, sourceCopyB), columns,
                             plan.Quads, targetWidth, slot(r), slot(r + 1));
          ++r;
        } else {
          HorizontalAvx2(wideSource(r, sourceCopy), columns, plan.Quads, targetWidth, slot(r));
        }
        continue;
      }
#endif
#if defined(__SSE2__)
      if (wide) {
        HorizontalSse2(wideSource(r, sourceCopy), columns, plan.Paired, targetWidth, slot(r));
        continue;
      }
#endif
      HorizontalPlain(source.ScanLine(r), columns, targetWidth, slot(r));
    }
    nextRow = std::max(nextRow, r);
    uint8_t* out = target.ScanLine(y);
    if (count == 1) {
      std::memcpy(out, slot(first), rowBytes);
    } else {
      for (int32_t k = 0; k < count; ++k) tapRows[static_cast<size_t>(k)] = slot(first + k);
      const int32_t* q = rows.Weights.data() + rows.Offset[static_cast<size_t>(y)];
      if (avx2) {
#if defined(MARLO_RESAMPLE_AVX2)
        VerticalAvx2(tapRows.data(), q, count, rowBytes, outRow.data());
        std::memcpy(out, outRow.data(), rowBytes);
#endif
      } else if (wide) {
#if defined(__SSE2__)
        VerticalSse2(tapRows.data(), q, count, rowBytes, outRow.data());
        std::memcpy(out, outRow.data(), rowBytes);
#endif
      } else {
        VerticalPlain(tapRows.data(), q, count, rowBytes, sums.data(), out);
      }
    }
    if (meter != nullptr) meter->Advance();
  }
}

// Below this many target pixels a second thread costs more than it saves.
constexpr int64_t MinSplitPixels = 256 * 1024;

}  // namespace

void FilteredPass(const TBitmap24& source, TBitmap24& target, const float* table, int radius,
                  TProgressMeter& meter) {
  TFilteredPlan plan;
  plan.Columns = FilterTaps(source.Width(), target.Width(), table, radius);
  plan.Rows = FilterTaps(source.Height(), target.Height(), table, radius);
#if defined(__SSE2__)
  plan.Wide = MmxFlag() && plan.Columns.FitsInt16 && plan.Rows.FitsInt16;
#endif
#if defined(MARLO_RESAMPLE_AVX2)
  plan.Avx2 = plan.Wide && HasAvx2();
  if (plan.Avx2) plan.Quads = QuadTaps(plan.Columns);
#endif
#if defined(__SSE2__)
  if (plan.Wide && !plan.Avx2) plan.Paired = PairTaps(plan.Columns);
#endif
  const int32_t height = target.Height();
  // A large picture without a progress report (every caller but one passes none) is done in two
  // bands at once: the viewer waits for this resample after each decode. The top band runs on
  // a helper thread and the calling thread does the bottom one; the bytes are the same.
  const bool split = !meter.Reports() && height >= 64 &&
                     static_cast<int64_t>(target.Width()) * height >= MinSplitPixels &&
                     std::thread::hardware_concurrency() >= 2;
  if (!split) {
    FilteredBand(source, target, plan, 0, height, &meter);
    return;
  }
  const int32_t middle = height / 2;
  std::future<void> top;
  try {
    top = std::async(std::launch::async,
                     [&] { FilteredBand(source, target, plan, 0, middle, nullptr); });
  } catch (const std::system_error&) {
    // No thread to be had: one band after the other.
    FilteredBand(source, target, plan, 0, height, nullptr);
    return;
  }
  try {
    FilteredBand(source, target, plan, middle, height, nullptr);
  } catch (...) {
    top.wait();
    throw;
  }
  top.get();  // an exception of the top band comes out here
}

}  // namespace marlo::imaging
