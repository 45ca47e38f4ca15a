/*
 * Applies one correction effect to a 24-bit bitmap in place and names effects for the correction
 * panel. ApplyEffect masks the code to seven bits and sizes a progress meter as PassCount times
 * the bitmap height. It then dispatches to the per-pixel passes defined here or to passes from
 * effect_passes. Each pass advances the meter once per row, and EffectName maps the same masked
 * codes to display text.
 */
#include "imaging/image_effects.h"

#include <array>
#include <cmath>

#include "imaging/effect_passes.h"
#include "imaging/pixel_math.h"

namespace marlo::imaging {

namespace {

// Passes over the whole bitmap that an effect needs (for one progress run); 0 for no effect.
int PassCount(int code) {
  // Counts follow the dispatch in ApplyEffect: efAutoContrast is StretchBrightness plus
  // StretchChannels at 2 each, and efSketch is a greyscale pass plus one neighbourhood pass.
  switch (code) {
    case efGreyScale:
    case efSepia:
    case efNegative:
    case efSoften4x4:
    case efSmooth:
    case efIllustration1:
      return 1;
    case efSketch:
    case efPencil:
    case efIllustration2:
    case efStretchBrightness:
    case efStretchChannels:
      return 2;
    case efAutoContrast:
      return 4;
    default:
      // Codes 8-20 and efLowPass take one neighbourhood pass. Codes 4-7, 23-32 and above 40 give
      // 0, so ApplyEffect returns without touching the bitmap.
      return (code >= efSharpenWeak && code <= efSobel) || code == efLowPass ? 1 : 0;
  }
}

// Calls op with a pointer to each pixel's three bytes, row by row, advancing the meter after each
// row.
template <class TPixelOp>
void ForEachPixel(TBitmap24& bitmap, TProgressMeter& meter, TPixelOp op) {
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) op(p);
    meter.Advance();
  }
}

}  // namespace

void GreyScalePass(TBitmap24& bitmap, TProgressMeter& meter) {
  ForEachPixel(bitmap, meter, [](uint8_t* p) {
    const uint8_t y = static_cast<uint8_t>(Luma(p[0], p[1], p[2]));
    p[0] = p[1] = p[2] = y;
  });
}

void SepiaPass(TBitmap24& bitmap, TProgressMeter& meter) {
  std::array<uint8_t, 256> red{}, blue{};
  // The curves are built from luma on each call: exponent 0.75 lifts the red midtones, 4/3 lowers
  // the blue, and green keeps the luma. For example, luma 128 gives blue 102, green 128 and red
  // 152.
  for (int i = 0; i < 256; ++i) {
    red[i] = static_cast<uint8_t>(std::trunc(255.0 * std::pow(i / 255.0, 0.75) + 0.5));
    blue[i] = static_cast<uint8_t>(std::trunc(255.0 * std::pow(i / 255.0, 4.0 / 3.0) + 0.5));
  }
  ForEachPixel(bitmap, meter, [&](uint8_t* p) {
    const int y = Luma(p[0], p[1], p[2]);
    // The first byte takes the blue curve and the third the red one.
    p[0] = blue[y];
    p[1] = static_cast<uint8_t>(y);
    p[2] = red[y];
  });
}

void NegativePass(TBitmap24& bitmap, TProgressMeter& meter) {
  // Inverts every byte of the row directly, since inversion treats each channel alike.
  const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 3;
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (size_t i = 0; i < rowBytes; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
    meter.Advance();
  }
}

void ApplyEffect(TBitmap24& bitmap, uint8_t code, const TProgressEvent& progress) {
  // Only the low seven bits count, so 0x81 applies the same effect as 1.
  const int effect = code & 0x7F;
  const int passes = PassCount(effect);
  if (passes == 0) return;
  // For example, efAutoContrast on a 600-row bitmap gives a meter total of 4 x 600 = 2400 rows.
  TProgressMeter meter(progress, static_cast<int64_t>(passes) * bitmap.Height());
  switch (effect) {
    case efGreyScale:
      GreyScalePass(bitmap, meter);
      break;
    case efSepia:
      SepiaPass(bitmap, meter);
      break;
    case efNegative:
      NegativePass(bitmap, meter);
      break;
    case efStretchBrightness:
      StretchBrightness(bitmap, meter);
      break;
    case efStretchChannels:
      StretchChannels(bitmap, meter);
      break;
    case efAutoContrast:
      StretchBrightness(bitmap, meter);
      StretchChannels(bitmap, meter);
      break;
    case efSoften4x4:
      Soften4x4Pass(bitmap, meter);
      break;
    case efSmooth:
      SmoothPass(bitmap, meter);
      break;
    case efSketch:
      GreyScalePass(bitmap, meter);
      NeighbourhoodPass(bitmap, effect, meter);
      break;
    case efPencil:
    case efIllustration2:
      // Both are smoothed first, then given their neighbourhood pass.
      SmoothPass(bitmap, meter);
      NeighbourhoodPass(bitmap, effect, meter);
      break;
    default:
      NeighbourhoodPass(bitmap, effect, meter);
      break;
  }
  meter.Finish();
}

QString EffectName(uint8_t code) {
  // Masked as in ApplyEffect. efNone has its own label, while codes without an effect fall to
  // Unknown.
  switch (code & 0x7F) {
    case efNone:
      return QStringLiteral("無し");
    case efGreyScale:
      return QStringLiteral("グレイスケール");
    case efSepia:
      return QStringLiteral("セピアカラー");
    case efNegative:
      return QStringLiteral("反転イメージ");
    case efSharpenWeak:
      return QStringLiteral("シャープ(弱)");
    case efSharpenMedium:
      return QStringLiteral("シャープ(中)");
    case efSharpenStrong:
      return QStringLiteral("シャープ(強)");
    case efSoften:
      return QStringLiteral("ソフト");
    case efMean:
      return QStringLiteral("平均値");
    case efMaximum:
      return QStringLiteral("最大値");
    case efMinimum:
      return QStringLiteral("最小値");
    case efMedian:
      return QStringLiteral("メディアン");
    case efEmbossDiagonal:
      return QStringLiteral("エンボス１");
    case efEmbossSix:
      return QStringLiteral("エンボス２");
    case efLaplacian4:
      return QStringLiteral("ﾗﾌﾟﾗｼｱﾝ (4)");
    case efLaplacian8:
      return QStringLiteral("ﾗﾌﾟﾗｼｱﾝ (8)");
    case efSobel:
      return QStringLiteral("ソーベル");
    case efSketch:
      return QStringLiteral("スケッチ風?");
    case efIllustration1:
      return QStringLiteral("イラスト風?1");
    case efStretchBrightness:
      return QStringLiteral("ｺﾝﾄﾗｽﾄ改善1");
    case efStretchChannels:
      return QStringLiteral("ｺﾝﾄﾗｽﾄ改善2");
    case efAutoContrast:
      return QStringLiteral("ｺﾝﾄﾗｽﾄ改善3");
    case efLowPass:
      return QStringLiteral("簡易LPF");
    case efSoften4x4:
      return QStringLiteral("ソフト2");
    case efSmooth:
      return QStringLiteral("なめらか");
    case efPencil:
      return QStringLiteral("鉛筆風？");
    case efIllustration2:
      return QStringLiteral("イラスト風?2");
    default:
      return QStringLiteral("Unknown");
  }
}

}  // namespace marlo::imaging
