// The catalog worker's work on one photo: its facts, then a thumbnail from the Exif thumbnail
// (JPEG or plain rows), else from a DCT-scaled decode of the photo, else from the fitted loader;
// sharpened when it was reduced, stored as a JPEG record and in the memory ring.
#include <algorithm>
#include <cstring>
#include <thread>

#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/image_cache_ex.h"
#include "engine/image_cache_support.h"
#include "engine/make_catalog_thread.h"
#include "imaging/image_effects.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/image_turns.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/jpeg_info.h"
#include "imaging/resample.h"

namespace marlo::engine {

using imaging::TBitmap24;

namespace {

constexpr int kThumbnailQuality = 85;
// Plain-row Exif thumbnails live inside one 64 KiB segment; larger sides are not thumbnails.
constexpr int32_t kMaxPlainThumbnailSide = 4096;

int ScaleForRatio(double ratio) {
  if (ratio >= 8) return imaging::scEighth;
  if (ratio >= 4) return imaging::scQuarter;
  if (ratio >= 2) return imaging::scHalf;
  return imaging::scFull;
}

bool ValidOrientation(int32_t code) {
  return code > 1 && code <= 8;
}

// The facts rule shared by the marker walk and the fitted loader; under the photo's lock.
void StoreFacts(TCatalogItem* photo, uint8_t pixelFormat, int32_t width, int32_t height,
                bool exifFound, int32_t orientation, double dateTaken) {
  photo->SetPixelFormat(pixelFormat);
  photo->SetWidth(width);
  photo->SetHeight(height);
  if (exifFound) {
    // A photo already read keeps the orientation the user may have given it since.
    if (ValidOrientation(orientation) && photo->ExifState() != 1)
      photo->SetOrientation(static_cast<uint16_t>(orientation));
    photo->SetExifState(1);
    if (dateTaken > 0) photo->SetShootingDate(dateTaken);
  } else {
    photo->SetExifState(2);
  }
  // Without Exif the file's time is the best shooting date there is; with Exif but without
  // DateTimeOriginal the date the photo had stays.
  if (photo->ExifState() != 1) photo->SetShootingDate(photo->FileDate());
}

void SwapRedBlue(TBitmap24& bitmap) {
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint8_t* p = bitmap.ScanLine(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x, p += 3) std::swap(p[0], p[2]);
  }
}

}  // namespace

void TMakeCatalogThread::ReadFacts(TCatalogItem* photo, imaging::TJpegInfoExRec& info,
                                   bool& exifRead) const {
  // A photo known to have no Exif only needs its frame header, where the walk stops.
  uint8_t flags = 0;
  if (photo->ExifState() != 2)
    flags = imaging::jiExifSummary | (FMakeThumbnails ? imaging::jiExifThumbnail : 0);
  imaging::ReadJpegInfoExFromFile(photo->FullPath(), flags, info);
  exifRead = (flags & imaging::jiExifSummary) != 0;
  TPhotoLock lock(photo);
  StoreFacts(photo, info.PixelFormat, info.Width, info.Height, exifRead, info.Orientation,
             info.DateTaken);
}

// Decodes a JPEG (the Exif thumbnail in memory, or the photo file) into the box. Sizes that fit
// the box with one side on it are decoded as they are; everything else is decoded at the largest
// DCT scale that keeps it at least as wide as the fitted size and resampled to that size.
bool TMakeCatalogThread::DecodeIntoBox(core::TStream& stream, const QString& path, int32_t width,
                                       int32_t height, TBitmap24& bitmap, bool& reduced) const {
  const int32_t box = FBoxSize;
  const int64_t start = stream.Position();
  const bool fits = width <= box && height <= box;
  if (fits && (width == box || height == box)) {
    if (imaging::FastDecodeJpeg(bitmap, stream)) return true;
    stream.SetPosition(start);
    imaging::StdDecodeJpeg(stream, bitmap, imaging::scFull);
    return true;
  }
  const imaging::TFitSize target = imaging::FitSize(box, box, width, height);
  TBitmap24 work;
  bool decoded = false;
  if (int64_t(width) < 2LL * box && int64_t(height) < 2LL * box) {
    decoded = imaging::FastDecodeJpeg(work, stream) ||
              (!path.isEmpty() && imaging::MmxFlag() &&
               imaging::DecodeJpegFile(path, work, imaging::scFull));
  }
  if (!decoded) {
    stream.SetPosition(start);
    imaging::StdDecodeJpeg(stream, work, ScaleForRatio(static_cast<double>(width) / target.Width));
  }
  if (work.Width() == target.Width && work.Height() == target.Height) {
    bitmap.Swap(work);
    return true;
  }
  bitmap.SetSize(target.Width, target.Height);
  imaging::ResizeBilinear(work, bitmap);
  reduced = true;
  return true;
}

bool TMakeCatalogThread::ThumbnailFromExif(imaging::TJpegInfoExRec& info, TBitmap24& bitmap,
                                           bool& reduced) const {
  const int32_t width = info.ThumbWidth;
  const int32_t height = info.ThumbHeight;
  if (!info.ThumbStream || width < 1 || height < 1) return false;
  if (FRequireFullSize && width < FBoxSize && height < FBoxSize) return false;
  try {
    core::TMemoryStream& stream = *info.ThumbStream;
    stream.SetPosition(0);
    if (info.ThumbCompression == 1) {
      // Plain RGB rows, width x 3 bytes each.
      if (width > kMaxPlainThumbnailSide || height > kMaxPlainThumbnailSide) return false;
      const int64_t rowBytes = int64_t(width) * 3;
      if (rowBytes * height > stream.Size()) return false;
      TBitmap24 rows(width, height);
      const auto* data = reinterpret_cast<const uint8_t*>(stream.Data().constData());
      for (int32_t y = 0; y < height; ++y)
        std::memcpy(rows.ScanLine(y), data + rowBytes * y, static_cast<size_t>(rowBytes));
      const imaging::TFitSize fit = imaging::FitSize(FBoxSize, FBoxSize, width, height);
      if (fit.Width != width || fit.Height != height) {
        bitmap.SetSize(fit.Width, fit.Height);
        imaging::ResizeBilinear(rows, bitmap);
      } else {
        bitmap.Swap(rows);
      }
      SwapRedBlue(bitmap);
    } else if (!DecodeIntoBox(stream, QString(), width, height, bitmap, reduced)) {
      return false;
    }
    if (ValidOrientation(info.ThumbOrientation))
      imaging::ApplyOrientation(bitmap, info.ThumbOrientation);
    return !bitmap.Empty();
  } catch (const std::exception&) {
    // A damaged Exif thumbnail: the photo itself is decoded instead.
    reduced = false;
    return false;
  }
}

void TMakeCatalogThread::MakePhoto(TCatalogItem* photo, TMadePhoto& made) const {
  // Made meanwhile (by another worker): nothing to do.
  if (FCache->HasRecordPosition(photo, FSizeIndex)) {
    made.Skipped = true;
    return;
  }
  imaging::TJpegInfoExRec info;
  try {
    bool exifRead = false;
    ReadFacts(photo, info, exifRead);
    if (FMakeThumbnails) {
      const QString path = photo->FullPath();
      TBitmap24 bitmap;
      bool reduced = false;
      bool done = exifRead && ThumbnailFromExif(info, bitmap, reduced);
      const int32_t width = info.Width;
      const int32_t height = info.Height;
      imaging::FreeJpegInfoEx(info);
      if (!done && width > 0 && height > 0) {
        core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyNone);
        imaging::FindJpegStart(file);
        done = DecodeIntoBox(file, path, width, height, bitmap, reduced);
      }
      if (!done) {
        imaging::TImageFactsRec facts;
        imaging::LoadImageFitted(bitmap, path, photo->FileKind(), facts, FBoxSize, FBoxSize);
        {
          TPhotoLock lock(photo);
          StoreFacts(photo, facts.PixelFormat, facts.Width, facts.Height, facts.HasExif,
                     facts.Orientation, facts.DateTaken);
        }
        reduced = facts.Reduced;
      }
      if (reduced) imaging::ApplyEffect(bitmap, imaging::efSharpenWeak);
      imaging::EncodeJpeg(bitmap, kThumbnailQuality, made.Jpeg);
      made.Bitmap.Swap(bitmap);
      made.HasThumbnail = true;
    }
    made.Success = true;
  } catch (...) {
    imaging::FreeJpegInfoEx(info);
    made.Success = false;
  }
}

void TMakeCatalogThread::StorePhoto(TCatalogItem* photo, TMadePhoto& made) {
  if (made.Skipped) return;
  if (made.Success && made.HasThumbnail) {
    try {
      photo->SetThumbnailFlags(FSizeIndex, 1);
      FCache->AppendThumbnail(photo, FSizeIndex, made.Jpeg);
      FCache->StoreInRing(photo, FSizeIndex, made.Bitmap);
    } catch (...) {
      made.Success = false;
    }
  }
  if (made.Success) {
    FChanged = true;
    IncSucceeded();
  } else {
    photo->SetThumbnailFlags(FSizeIndex, 0);
    IncFailed();
  }
  Notify(photo, made.Success ? 1 : 0);
}

void TMakeCatalogThread::ProcessPhoto(TCatalogItem* photo) {
  TMadePhoto made;
  MakePhoto(photo, made);
  StorePhoto(photo, made);
}

void TMakeCatalogThread::ProcessBatch(const std::vector<TCatalogItem*>& batch) {
  std::vector<TMadePhoto> made(batch.size());
  {
    // The first photo on this thread, the others on helpers; all are joined before the batch
    // is stored (the helpers' destructors join, also when starting one fails).
    std::vector<std::jthread> helpers;
    try {
      for (size_t i = 1; i < batch.size(); ++i)
        helpers.emplace_back([this, &batch, &made, i] { MakePhoto(batch[i], made[i]); });
    } catch (const std::system_error&) {
      // No more threads to be had: this thread makes the rest itself.
      for (size_t i = helpers.size() + 1; i < batch.size(); ++i) MakePhoto(batch[i], made[i]);
    }
    MakePhoto(batch[0], made[0]);
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    StorePhoto(batch[i], made[i]);
    StepProgress(1);
  }
}

}  // namespace marlo::engine
