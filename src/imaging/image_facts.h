#pragma once

#include <QString>
#include <cstdint>

namespace marlo::imaging {

// File kind codes, as stored in the photo record.
inline constexpr uint8_t fkBitmap = 0;
inline constexpr uint8_t fkJpeg = 1;
inline constexpr uint8_t fkPlugIn = 2;
inline constexpr uint8_t fkMetafile = 3;
inline constexpr uint8_t fkThumbJpeg = 4;
inline constexpr uint8_t fkRaw = 5;
inline constexpr uint8_t fkMedia = 6;

// What is known about one image file without decoding its pixels.
struct TImageFactsRec {
  uint8_t PixelFormat = 6;  // pixel format code: 3 8-bit grey, 6 24-bit colour
  int32_t Width = 0;
  int32_t Height = 0;
  bool HasExif = false;
  bool Turned = false;  // the Exif orientation is above 1
  int32_t Orientation = 1;
  bool Reduced = false;    // the loaded bitmap was scaled down into the box
  double DateTaken = 0.0;  // DateTimeOriginal as a day count; 0 when unknown

  void Reset() { *this = TImageFactsRec(); }
};

// Facts of a file of the given kind. For the JPEG kinds the marker walk gives pixel format, size
// and Exif presence; a damaged JPEG does not raise (its width and height come back as -1), but a
// file that cannot be opened raises the stream's open error. Other kinds leave the record reset.
// Any thread; keeps no state.
void ReadImageFacts(const QString& path, uint8_t kind, TImageFactsRec& facts);

struct TFitSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// The largest size with the image's aspect ratio that fits the box. A box width of 0 fits the
// height only; a zero height of the box fits the width only. Never returns a zero side.
TFitSize FitSize(int32_t boxWidth, int32_t boxHeight, int32_t width, int32_t height);

}  // namespace marlo::imaging
