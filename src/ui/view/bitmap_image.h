#pragma once
#include <QImage>

#include "imaging/bitmap24.h"

namespace marlo::ui {

// A QImage over the bitmap's own pixels (no copy): valid only while the bitmap keeps its size
// and memory. A null image for an empty bitmap. UI thread (the only place bitmaps meet Qt).
QImage BitmapToImage(const imaging::TBitmap24& bitmap);

}  // namespace marlo::ui
