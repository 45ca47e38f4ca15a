/*
 * Loads JPEG photos into 24-bit bitmaps, either whole at a chosen DCT scale or shrunk into a box.
 * Both entry points check the kind, open the file shared for reading and seek its JPEG start
 * before the standard decoder runs. LoadImageFitted first reads the facts, decodes at a scale that
 * keeps the fitted size covered, and resamples only when the decoded size differs from it.
 */
#include "imaging/image_loader.h"

#include "core/stream.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_info.h"
#include "imaging/resample.h"

namespace marlo::imaging {

namespace {

bool IsJpegKind(uint8_t kind) {
  return kind == fkJpeg || kind == fkThumbJpeg;
}

void CheckKind(uint8_t kind) {
  // Kinds above fkRaw are not images at all and abort; the kinds up to fkRaw other than the JPEG
  // kinds are images this code cannot load.
  if (kind > fkRaw) throw EImageAbort(QStringLiteral("Not an image"));
  if (!IsJpegKind(kind)) {
    throw EImageLoadError(QStringLiteral("Unsupported image kind %1").arg(kind));
  }
}

int ScaleForRatio(double ratio) {
  if (ratio >= 8) return scEighth;
  if (ratio >= 4) return scQuarter;
  if (ratio >= 2) return scHalf;
  return scFull;
}

}  // namespace

void LoadImage(TBitmap24& bitmap, uint8_t kind, const QString& path, const TProgressEvent& progress,
               int scale) {
  CheckKind(kind);
  if (scale == scFull && DecodeJpegFile(path, bitmap, scFull)) return;
  core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyNone);
  FindJpegStart(file);
  StdDecodeJpeg(file, bitmap, scale, progress);
}

void LoadImageFitted(TBitmap24& bitmap, const QString& path, uint8_t kind, TImageFactsRec& facts,
                     int32_t boxHeight, int32_t boxWidth) {
  CheckKind(kind);
  ReadImageFacts(path, kind, facts);
  core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyNone);
  FindJpegStart(file);
  const int32_t width = facts.Width;
  const int32_t height = facts.Height;
  if (width < 1 && height < 1) throw EImageAbort(QStringLiteral("No image size"));
  facts.Reduced = false;
  if (width > boxWidth || height > boxHeight) {
    const TFitSize fitted = FitSize(boxWidth, boxHeight, width, height);
    bitmap.SetSize(fitted.Width, fitted.Height);
    TBitmap24 work;
    // A file stream never takes the fast path; a memory stream handed in here one day would.
    const bool fast = static_cast<int64_t>(width) < 2LL * boxWidth &&
                      static_cast<int64_t>(height) < 2LL * boxHeight && FastDecodeJpeg(work, file);
    if (!fast) {
      // Width 4000 into a fitted width of 800 gives a ratio of 5, so the quarter scale decodes
      // 1000 wide and Resample brings it down to 800.
      StdDecodeJpeg(file, work, ScaleForRatio(static_cast<double>(width) / fitted.Width));
    }
    if (work.Width() == fitted.Width && work.Height() == fitted.Height) {
      bitmap.Swap(work);
    } else {
      Resample(work, bitmap, rmFast);
      facts.Reduced = true;
    }
    return;
  }
  if (!FastDecodeJpeg(bitmap, file)) StdDecodeJpeg(file, bitmap, scFull);
}

}  // namespace marlo::imaging
