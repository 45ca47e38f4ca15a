#pragma once

#include <cstdint>

#include "imaging/bitmap24.h"
#include "imaging/image_abort.h"
#include "imaging/image_progress.h"

namespace marlo::imaging {

// Resampling methods.
// Area average when the source is at least twice as wide as the target, else bilinear: the
// thumbnails and the fitted loader.
inline constexpr int rmFast = 1;
// Truncated sinc of radius 2: the viewer and the save page.
inline constexpr int rmSinc = 4;

// All resamplers work in integer arithmetic with the same bytes on every processor; the SIMD
// variants (chosen by the MMX flag) only go faster. The caller owns the bitmaps; any thread (they
// share only read-only tables).

// Fills target (its size already set) from source with a method (rmSinc; any other value is
// rmFast). A side of 0 in either bitmap raises EImageAbort.
void Resample(const TBitmap24& source, TBitmap24& target, int method,
              const TProgressEvent& progress = {});

// Resamples the bitmap to width x height in place. A side of 0 or less, or an empty bitmap,
// raises EImageAbort. When the width or the height already matches, the bitmap stays as it is.
void ResizeBitmap(TBitmap24& bitmap, int32_t width, int32_t height, const TProgressEvent& progress,
                  int method);

// Scales the bitmap to cover width x height, aspect kept, then crops the overhang evenly (the
// extra pixel of an odd overhang on the left or top). Raises EImageAbort as ResizeBitmap.
void ResizeToFill(TBitmap24& bitmap, int32_t width, int32_t height, const TProgressEvent& progress,
                  int method);

// Removes columns on the left and right and rows at the bottom and top. Margins below 0 or
// adding up to more than the bitmap raise EImageAbort.
void Crop(TBitmap24& bitmap, int32_t left, int32_t right, const TProgressEvent& progress,
          int32_t bottom, int32_t top);

// The two resamplers of rmFast, also called directly by the thumbnail worker.
// Bilinear from column x * (source width - 1) / target width (32-bit float steps), 8-bit
// weights, horizontal first.
void ResizeBilinear(const TBitmap24& source, TBitmap24& target,
                    const TProgressEvent& progress = {});
// Block mean. A target more than 255 times smaller in area is reached through a bitmap four
// times the target's size, so that no block grows beyond a few hundred pixels.
void ResizeArea(const TBitmap24& source, TBitmap24& target, const TProgressEvent& progress = {});

}  // namespace marlo::imaging
