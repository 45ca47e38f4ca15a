#pragma once

#include "imaging/bitmap24.h"
#include "imaging/image_progress.h"

namespace marlo::imaging {

// The passes behind ApplyEffect. Each walks every row of the bitmap once and advances the meter
// once per row, so that an effect made of several passes reports one progress run. Internal to
// the effects; the caller owns the bitmap.

// Point effects: grey scale (all channels = luminance), sepia, negative.
void GreyScalePass(TBitmap24& bitmap, TProgressMeter& meter);
void SepiaPass(TBitmap24& bitmap, TProgressMeter& meter);
void NegativePass(TBitmap24& bitmap, TProgressMeter& meter);

// 3x3 neighbourhood effects computed from the unchanged values: codes 8-22, 36, 39 and 40 (for
// 21, 39 and 40 only the neighbourhood step; the dispatcher runs their first step).
void NeighbourhoodPass(TBitmap24& bitmap, int code, TProgressMeter& meter);

// In-place smoothers: 3x3 (code 38) and 4x4 (code 37).
void SmoothPass(TBitmap24& bitmap, TProgressMeter& meter);
void Soften4x4Pass(TBitmap24& bitmap, TProgressMeter& meter);

// Contrast stretches: by luminance (code 33, two passes) and per channel (code 34, two passes).
void StretchBrightness(TBitmap24& bitmap, TProgressMeter& meter);
void StretchChannels(TBitmap24& bitmap, TProgressMeter& meter);

}  // namespace marlo::imaging
