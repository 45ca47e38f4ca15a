#pragma once

#include "core/stream.h"
#include "imaging/bitmap24.h"

namespace marlo::imaging {

// Encodes the bitmap as a baseline JPEG (YCbCr, 2x2 chroma subsampling) with quality 1..100
// (clamped) and appends it to target at its position. The codec writes its own JFIF APP0
// segment first; writers that add their own headers cut it away (FindAppSegmentEnd). An empty
// bitmap or a codec failure raises EJpegError. Any thread; no shared state.
void EncodeJpeg(const TBitmap24& bitmap, int quality, core::TMemoryStream& target);

}  // namespace marlo::imaging
