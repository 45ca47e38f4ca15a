#include "ui/view/bitmap_image.h"

namespace marlo::ui {

QImage BitmapToImage(const imaging::TBitmap24& bitmap) {
  if (bitmap.Empty()) return {};
  // Bytes blue, green, red per pixel, rows padded to four bytes: Qt's BGR888 as it is.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

}  // namespace marlo::ui
