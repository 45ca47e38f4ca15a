#pragma once

#include "core/stream.h"
#include "imaging/bitmap24.h"
#include "imaging/image_progress.h"
#include "platform/exception.h"

namespace marlo::imaging {

// Failure of the standard JPEG decoder: damaged data, no JPEG at the stream position, an image
// too large to decode, or a read error. The message is the decoder's own reason.
MARLO_DECLARE_EXCEPTION(EJpegError, ENorkaException);

// The standard decoder: reads the JPEG that starts at the stream's position and decodes it at a
// scale code (0 full, 1 half, 2 quarter, 3 and others eighth) using the codec's DCT scaling, so
// a large photo is never decoded at full size only to be shrunk. Grey, colour and CMYK photos
// all end up as 24-bit BGR, written straight into the bitmap's rows. Decoding is done at the
// codec's best quality. Warnings about damaged entropy data are tolerated (what could not be
// decoded stays grey); fatal errors and headers claiming more than MaxJpegPixels raise
// EJpegError. progress (optional) is called on this thread. warnings (optional) receives how
// many such warnings the codec gave. Any thread; no shared state.
void StdDecodeJpeg(core::TStream& stream, TBitmap24& bitmap, int scale,
                   const TProgressEvent& progress = {}, int64_t* warnings = nullptr);

// Whether the JPEG at the stream's position decodes completely, without the codec tolerating
// damaged or missing data (a file cut short decodes with its missing part grey). Decodes at the
// smallest scale, which still reads every byte of the compressed data. Never raises; any thread.
bool JpegDecodesCompletely(core::TStream& stream);

}  // namespace marlo::imaging
