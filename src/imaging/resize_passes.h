#pragma once

#include "imaging/bitmap24.h"
#include "imaging/filter_tables.h"
#include "imaging/image_progress.h"

namespace marlo::imaging {

// The resampling passes behind Resample. Both bitmaps are non-empty (the public operations check
// that); each pass advances the meter once per target row. Internal to the resamplers.

void BilinearPass(const TBitmap24& source, TBitmap24& target, TProgressMeter& meter);
// Area average with the pre-step for area ratios above 255.
void AreaPass(const TBitmap24& source, TBitmap24& target, TProgressMeter& meter);
// Target rows AreaPass goes through, pre-steps included (for the progress total).
int64_t AreaPassRows(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth,
                     int32_t targetHeight);
// The filtered resampler over a table of `radius` * 256 samples.
void FilteredPass(const TBitmap24& source, TBitmap24& target, const float* table, int radius,
                  TProgressMeter& meter);

}  // namespace marlo::imaging
