/*
 * Reads a JPEG photo's header facts into a reset TImageFactsRec and fits an image size into a box;
 * the TJpegInfoExRec is released on both the normal and the raising path.
 */
#include "imaging/image_facts.h"

#include "imaging/jpeg_info.h"

namespace marlo::imaging {

namespace {

// Truncates after adding 0.5, so 2.5 gives 3 for the non-negative sizes used here.
int32_t RoundHalfUp(double x) {
  return static_cast<int32_t>(x + 0.5);
}

}  // namespace

void ReadImageFacts(const QString& path, uint8_t kind, TImageFactsRec& facts) {
  facts.Reset();
  if (kind != fkJpeg && kind != fkThumbJpeg) return;
  uint8_t flags = jiExifSummary;
  TJpegInfoExRec info;
  try {
    ReadJpegInfoExFromFile(path, flags, info);
  } catch (...) {
    FreeJpegInfoEx(info);
    throw;
  }
  facts.PixelFormat = info.PixelFormat;
  facts.Width = info.Width;
  facts.Height = info.Height;
  facts.HasExif = info.HasExif;
  // Orientation and date are taken only while jiExifSummary is still set in flags after the read.
  if ((flags & jiExifSummary) != 0) {
    facts.Turned = info.Orientation > 1;
    facts.Orientation = info.Orientation;
    facts.DateTaken = info.DateTaken;
  }
  FreeJpegInfoEx(info);
}

TFitSize FitSize(int32_t boxWidth, int32_t boxHeight, int32_t width, int32_t height) {
  // Single-precision ratios on purpose: every caller (thumbnails, cache, viewer) must get the
  // same size to the pixel for the same photo and box.
  const float rx = width != 0 ? static_cast<float>(static_cast<double>(boxWidth) / width) : 0.0f;
  const float ry = height != 0 ? static_cast<float>(static_cast<double>(boxHeight) / height) : 0.0f;
  TFitSize result;
  // Box 160 x 120, image 4000 x 2000: rx 0.04 is not above ry 0.06, so the else branch yields 160
  // x 80.
  if (boxWidth == 0 || (boxHeight != 0 && rx > ry)) {
    result.Width = RoundHalfUp(static_cast<double>(width) * ry);
    result.Height = boxHeight;
  } else {
    result.Width = boxWidth;
    result.Height = RoundHalfUp(static_cast<double>(height) * rx);
  }
  if (result.Width == 0) result.Width = 1;
  if (result.Height == 0) result.Height = 1;
  return result;
}

}  // namespace marlo::imaging
