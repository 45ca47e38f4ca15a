#pragma once

#include "imaging/bitmap24.h"

namespace marlo::imaging {

// Resamples source into target's current size: area average when the source is at least twice
// as wide as the target (every source pixel counts, weighted by how much of it a target pixel
// covers), else bilinear. Used to bring a DCT-scaled decode to its fitted size. Neither bitmap
// may be empty. Any thread; the caller owns both bitmaps.
void ResampleToFit(const TBitmap24& source, TBitmap24& target);

}  // namespace marlo::imaging
