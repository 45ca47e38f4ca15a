#pragma once

#include <QString>
#include <cstdint>

#include "imaging/bitmap24.h"
#include "imaging/image_progress.h"

namespace marlo::imaging {

// Effect codes of a correction record (its three effect bytes) and of the correction panel's
// lists. Codes 4-7 and 23-32 belong to the same code space but no list offers them; they, and
// every code above 40, change nothing. Only the low seven bits of a code count.
inline constexpr uint8_t efNone = 0;
inline constexpr uint8_t efGreyScale = 1;
inline constexpr uint8_t efSepia = 2;
inline constexpr uint8_t efNegative = 3;
inline constexpr uint8_t efSharpenWeak = 8;
inline constexpr uint8_t efSharpenMedium = 9;
inline constexpr uint8_t efSharpenStrong = 10;
inline constexpr uint8_t efSoften = 11;
inline constexpr uint8_t efMean = 12;
inline constexpr uint8_t efMaximum = 13;
inline constexpr uint8_t efMinimum = 14;
inline constexpr uint8_t efMedian = 15;
inline constexpr uint8_t efEmbossDiagonal = 16;
inline constexpr uint8_t efEmbossSix = 17;
inline constexpr uint8_t efLaplacian4 = 18;
inline constexpr uint8_t efLaplacian8 = 19;
inline constexpr uint8_t efSobel = 20;
inline constexpr uint8_t efSketch = 21;
inline constexpr uint8_t efIllustration1 = 22;
inline constexpr uint8_t efStretchBrightness = 33;
inline constexpr uint8_t efStretchChannels = 34;
inline constexpr uint8_t efAutoContrast = 35;  // 33 then 34; the viewer's automatic correction
inline constexpr uint8_t efLowPass = 36;
inline constexpr uint8_t efSoften4x4 = 37;
inline constexpr uint8_t efSmooth = 38;
inline constexpr uint8_t efPencil = 39;
inline constexpr uint8_t efIllustration2 = 40;

// Applies one effect to the bitmap in place. efNone and codes without an effect leave it as it
// is. The caller owns the bitmap; any thread.
void ApplyEffect(TBitmap24& bitmap, uint8_t code, const TProgressEvent& progress = {});

// The text of an effect in the correction panel's lists; "Unknown" for codes without an effect.
QString EffectName(uint8_t code);

}  // namespace marlo::imaging
