#include "ui/view/bitmap_image.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MARLO_SCREEN_SSSE3 1
#endif

namespace marlo::ui {

namespace {

// Blue, green, red bytes to 32-bit 0xffRRGGBB words (bytes blue, green, red, 255 in memory).
void RowPlain(const uint8_t* in, uint32_t* out, int32_t width) {
  for (int32_t x = 0; x < width; ++x, in += 3) {
    out[x] = 0xff000000u | static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
             (static_cast<uint32_t>(in[2]) << 16);
  }
}

#if defined(MARLO_SCREEN_SSSE3)
bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

// Four pixels per step: 16 bytes are loaded, of which the first 12 are used, so the loop stops
// while at least 16 bytes remain and the plain loop does the rest.
__attribute__((target("ssse3"))) void RowSsse3(const uint8_t* in, uint32_t* out, int32_t width) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xff000000u));
  int32_t x = 0;
  for (; x + 6 <= width; x += 4, in += 12) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_or_si128(_mm_shuffle_epi8(bytes, spread), alpha));
  }
  RowPlain(in, out + x, width - x);
}
#endif

}  // namespace

QImage BitmapToImage(const imaging::TBitmap24& bitmap) {
  if (bitmap.Empty()) return {};
  // Bytes blue, green, red per pixel, rows padded to four bytes: Qt's BGR888 as it is.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

void BitmapToScreenImage(const imaging::TBitmap24& bitmap, QImage& screen) {
  if (bitmap.Empty()) {
    screen = QImage();
    return;
  }
  if (screen.width() != bitmap.Width() || screen.height() != bitmap.Height() ||
      screen.format() != QImage::Format_RGB32) {
    screen = QImage(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (screen.isNull()) return;  // out of memory: nothing to show
  }
  auto row = &RowPlain;
#if defined(MARLO_SCREEN_SSSE3)
  if (HasSsse3()) row = &RowSsse3;
#endif
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    // scanLine() detaches a shared image, so the caller's copies keep their pixels.
    row(bitmap.ScanLine(y), reinterpret_cast<uint32_t*>(screen.scanLine(y)), bitmap.Width());
  }
}

}  // namespace marlo::ui
