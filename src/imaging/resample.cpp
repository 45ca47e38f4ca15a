/*
 * Resamples, fits and crops 24-bit bitmaps. Resample picks the filtered sinc pass for rmSinc; any
 * other method gets ResizeArea or ResizeBilinear, chosen from the width ratio alone. Each pass
 * runs under a TProgressMeter sized in rows and calls Finish at the end. ResizeBitmap and Crop
 * build a new bitmap and swap it in. ResizeToFill scales the bitmap to cover the requested size,
 * then crops the overhang through Crop.
 */
#include "imaging/resample.h"

#include <algorithm>
#include <cstring>

#include "imaging/filter_tables.h"
#include "imaging/resize_passes.h"

namespace marlo::imaging {

namespace {

void CheckSizes(const TBitmap24& source, const TBitmap24& target) {
  if (source.Empty() || target.Empty()) throw EImageAbort(QStringLiteral("Nothing to resample"));
}

// Source at least twice as wide as the target (ratio in 32-bit floats): block average.
bool UseArea(const TBitmap24& source, const TBitmap24& target) {
  // 1000 to 500 gives 2.0 and takes the area mean; 999 to 500 gives 1.998 and takes the bilinear
  // pass. Heights are not compared.
  return static_cast<float>(source.Width()) / static_cast<float>(target.Width()) >= 2.0f;
}

// trunc(x + 0.5), and at least 1.
int32_t RoundSide(float value) {
  // A tiny scaled side such as 0.3 truncates to 0 and is raised to 1.
  return std::max(1, static_cast<int32_t>(value + 0.5f));
}

}  // namespace

void Resample(const TBitmap24& source, TBitmap24& target, int method,
              const TProgressEvent& progress) {
  CheckSizes(source, target);
  if (method == rmSinc) {
    TProgressMeter meter(progress, target.Height());
    FilteredPass(source, target, SincTable().data(), SincRadius, meter);
    meter.Finish();
  } else if (UseArea(source, target)) {
    ResizeArea(source, target, progress);
  } else {
    ResizeBilinear(source, target, progress);
  }
}

void ResizeBilinear(const TBitmap24& source, TBitmap24& target, const TProgressEvent& progress) {
  CheckSizes(source, target);
  TProgressMeter meter(progress, target.Height());
  BilinearPass(source, target, meter);
  meter.Finish();
}

void ResizeArea(const TBitmap24& source, TBitmap24& target, const TProgressEvent& progress) {
  CheckSizes(source, target);
  TProgressMeter meter(
      progress, AreaPassRows(source.Width(), source.Height(), target.Width(), target.Height()));
  AreaPass(source, target, meter);
  meter.Finish();
}

void ResizeBitmap(TBitmap24& bitmap, int32_t width, int32_t height, const TProgressEvent& progress,
                  int method) {
  if (width <= 0 || height <= 0 || bitmap.Empty()) {
    throw EImageAbort(QStringLiteral("Nothing to resize"));
  }
  if (width == bitmap.Width() || height == bitmap.Height()) return;
  TBitmap24 resized(width, height);
  Resample(bitmap, resized, method, progress);
  // After the swap, bitmap holds the new pixels and the old ones leave with resized.
  bitmap.Swap(resized);
}

void ResizeToFill(TBitmap24& bitmap, int32_t width, int32_t height, const TProgressEvent& progress,
                  int method) {
  if (width <= 0 || height <= 0 || bitmap.Empty()) {
    throw EImageAbort(QStringLiteral("Nothing to resize"));
  }
  const float rw = static_cast<float>(width) / static_cast<float>(bitmap.Width());
  const float rh = static_cast<float>(height) / static_cast<float>(bitmap.Height());
  int32_t coverWidth = width;
  int32_t coverHeight = height;
  // The larger ratio wins so that both sides cover the target: 400x300 to 200x200 gives rw 0.5 and
  // rh 0.667, so coverWidth = trunc(266.67 + 0.5) = 267 at height 200.
  if (rw >= rh) {
    coverHeight = RoundSide(static_cast<float>(bitmap.Height()) * rw);
  } else {
    coverWidth = RoundSide(static_cast<float>(bitmap.Width()) * rh);
  }
  ResizeBitmap(bitmap, coverWidth, coverHeight, progress, method);
  // Margins from the size the bitmap really has: the resize leaves a bitmap unchanged whose
  // width or height already matched, and a margin never goes below 0.
  const int32_t extraWidth = std::max(0, bitmap.Width() - width);
  const int32_t extraHeight = std::max(0, bitmap.Height() - height);
  // For 267 to 200 the overhang is 67: left = trunc(33.5 + 0.5) = 34 and right gets 33.
  const int32_t left = static_cast<int32_t>(extraWidth / 2.0 + 0.5);
  const int32_t top = static_cast<int32_t>(extraHeight / 2.0 + 0.5);
  Crop(bitmap, left, extraWidth - left, progress, extraHeight - top, top);
}

void Crop(TBitmap24& bitmap, int32_t left, int32_t right, const TProgressEvent& progress,
          int32_t bottom, int32_t top) {
  // 64-bit arithmetic keeps the sum of large margins from overflowing before the check.
  const int64_t width = static_cast<int64_t>(bitmap.Width()) - left - right;
  const int64_t height = static_cast<int64_t>(bitmap.Height()) - top - bottom;
  if (left < 0 || right < 0 || bottom < 0 || top < 0 || width < 0 || height < 0) {
    throw EImageAbort(QStringLiteral("Crop margins outside the bitmap"));
  }
  // Zero margins return before any copy, and no progress is reported.
  if (left == 0 && right == 0 && top == 0 && bottom == 0) return;
  TBitmap24 cropped(static_cast<int32_t>(width), static_cast<int32_t>(height));
  TProgressMeter meter(progress, height);
  // With a width of 0 no row is copied; rows start top rows down and left pixels of 3 bytes in.
  for (int32_t y = 0; y < cropped.Height() && width > 0; ++y) {
    std::memcpy(cropped.ScanLine(y), bitmap.ScanLine(y + top) + static_cast<size_t>(left) * 3,
                static_cast<size_t>(width) * 3);
    meter.Advance();
  }
  bitmap.Swap(cropped);
  meter.Finish();
}

}  // namespace marlo::imaging
