#pragma once

#include "core/stream.h"
#include "imaging/bitmap24.h"

namespace marlo::imaging {

// Encodes the bitmap as a baseline JFIF JPEG (4:2:0, quality 1..100) and writes it to the stream
// at its position; the data begins with FF D8 FF E0. An empty bitmap or an encoder failure
// raises EJpegError; a write failure raises the stream's error. Any thread; no shared state.
void EncodeJpeg(const TBitmap24& bitmap, int quality, core::TStream& stream);

}  // namespace marlo::imaging
