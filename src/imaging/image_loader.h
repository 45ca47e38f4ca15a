#pragma once

#include <QString>
#include <cstdint>

#include "imaging/bitmap24.h"
#include "imaging/image_abort.h"
#include "imaging/image_facts.h"
#include "imaging/image_progress.h"
#include "platform/exception.h"

namespace marlo::imaging {

// A kind that this platform cannot load (bitmaps, metafiles, plug-in and RAW images).
MARLO_DECLARE_EXCEPTION(EImageLoadError, ENorkaException);

// Decodes a whole photo file at a scale code (0 full, 1 half, 2 quarter, 3 eighth). Full size
// goes through the fast decoder first; everything else, and whatever the fast decoder refuses,
// through the standard decoder with the progress callback attached. Raises the file's open error,
// EJpegError for damaged data, EImageAbort for kinds above 5 and EImageLoadError for kinds other
// than the JPEG kinds. Viewer (UI thread) and album registration (worker thread).
void LoadImage(TBitmap24& bitmap, uint8_t kind, const QString& path, const TProgressEvent& progress,
               int scale);

// Decodes a photo file into a bitmap no larger than the box, aspect ratio kept, and returns the
// file's facts (Reduced tells whether the picture was shrunk after decoding). The decode uses
// the largest DCT scale that keeps the picture at least as large as the fitted size. A box side
// of 0 leaves that side free. Raises as LoadImage; a file without image size raises EImageAbort.
// Thumbnail worker thread.
void LoadImageFitted(TBitmap24& bitmap, const QString& path, uint8_t kind, TImageFactsRec& facts,
                     int32_t boxHeight, int32_t boxWidth);

}  // namespace marlo::imaging
