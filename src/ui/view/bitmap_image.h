#pragma once
#include <QImage>

#include "imaging/bitmap24.h"

namespace marlo::ui {

// A QImage over the bitmap's own pixels (no copy): valid only while the bitmap keeps its size
// and memory. A null image for an empty bitmap. UI thread (the only place bitmaps meet Qt).
QImage BitmapToImage(const imaging::TBitmap24& bitmap);

// Copies the bitmap into `screen` as Format_RGB32, the window system's own pixel format, so that
// painting it is a plain row copy instead of a per-pixel conversion on every paint. `screen`
// keeps its memory when it already has the bitmap's size (and is not shared); an empty bitmap
// gives a null image. Any thread; the image must not be painted from meanwhile.
void BitmapToScreenImage(const imaging::TBitmap24& bitmap, QImage& screen);

}  // namespace marlo::ui
