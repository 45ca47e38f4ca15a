#pragma once

#include <cstdint>

#include "imaging/bitmap24.h"
#include "imaging/image_progress.h"

namespace marlo::imaging {

// Tone adjustment of a correction record: exposure (brightness offset in percent of 255),
// contrast (percent), gamma x 100 and a gain per channel (percent). Gamma 100 and everything else
// 0 leave the bitmap untouched; otherwise every channel goes through a 256-entry table built for
// this call. The caller owns the bitmap; any thread.
void ApplyLevels(TBitmap24& bitmap, int32_t exposure, int32_t contrast, int32_t gamma, int32_t red,
                 int32_t green, int32_t blue, const TProgressEvent& progress = {});

}  // namespace marlo::imaging
