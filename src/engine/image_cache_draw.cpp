// Thumbnails out of the cache: from the ring or decoded from a record, the fallback through the
// other sizes, the photo's corrections and turns, and the layout of a thumbnail in a cell.
#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/image_cache_ex.h"
#include "imaging/image_correction.h"
#include "imaging/image_facts.h"
#include "imaging/image_turns.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_info.h"
#include "imaging/resample.h"

namespace marlo::engine {

using imaging::TBitmap24;

// Checks the frame's dimensions against the size's box before decoding anything, then tries the
// fast decoder and, only when it reports failure, the standard one; half selects half scale for
// that second decoder alone. An exception from either decoder answers false, which the callers
// turn into clearing the photo's position.
bool TImageCacheEX::DecodeRecord(core::TMemoryStream& data, int sizeIndex, bool half,
                                 TBitmap24& bitmap) const {
  // Thumbnails are never larger than their box: a record that claims more is not one of ours,
  // and decoding it could cost any amount of memory.
  imaging::TJpegFrameRec frame;
  data.SetPosition(0);
  imaging::ReadJpegFrame(data, false, frame);
  const int32_t box = ThumbnailBox(sizeIndex);
  // A frame of zero or negative extent counts as damaged too; for size 2 the box is 128, so a
  // frame 129 pixels wide is refused.
  if (frame.Width < 1 || frame.Height < 1 || frame.Width > box || frame.Height > box) return false;
  try {
    data.SetPosition(0);
    if (imaging::FastDecodeJpeg(bitmap, data)) return true;
    data.SetPosition(0);
    imaging::StdDecodeJpeg(data, bitmap, half ? imaging::scHalf : imaging::scFull);
    return !bitmap.Empty();
  } catch (const std::exception&) {
    return false;
  }
}

// The ring is tried first. Otherwise the entry state decides whether the position holds a JPEG
// record or a bitmap file. Only a successful read or decode reaches the ring. The bitmap stored
// there is the uncorrected one, because GetThumbnail applies corrections and turns after loading.
bool TImageCacheEX::LoadThumbnail(TCatalogItem* photo, int sizeIndex, TBitmap24& bitmap,
                                  TThumbnailAccess access) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return false;
  const uint8_t state = photo->ThumbnailState(sizeIndex);
  const int32_t position = photo->ThumbnailIndex(sizeIndex);
  // Position -1 means the record was cleared or never written, even while the state still names a
  // JPEG record.
  if (state == tesNone || position < 0) return false;
  if (LoadFromRing(photo, sizeIndex, bitmap)) return true;
  if (access == TThumbnailAccess::taRingOnly) return false;
  if (state != tesJpegRecord) {
    // Kept in the ring too, so that the UI thread can draw it without reading the file.
    if (!ReadBitmapRecord(sizeIndex, position, bitmap)) {
      ClearPosition(photo, sizeIndex, position);
      return false;
    }
    StoreInRing(photo, sizeIndex, bitmap);
    return true;
  }
  core::TMemoryStream data;
  // No ClearPosition here: ReadThumbnailData has already cleared the position when the record
  // itself was bad.
  if (!ReadThumbnailData(photo, sizeIndex, data)) return false;
  if (!DecodeRecord(data, sizeIndex, false, bitmap)) {
    ClearPosition(photo, sizeIndex, position);
    return false;
  }
  StoreInRing(photo, sizeIndex, bitmap);
  return true;
}

bool TImageCacheEX::LoadThumbnailHalf(TCatalogItem* photo, int sizeIndex, TBitmap24& bitmap,
                                      TThumbnailAccess access) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return false;
  if (photo->ThumbnailState(sizeIndex) != tesJpegRecord) return false;
  const int32_t position = photo->ThumbnailIndex(sizeIndex);
  if (position < 0) return false;
  if (access == TThumbnailAccess::taRingOnly) return LoadFromRing(photo, sizeIndex, bitmap);
  core::TMemoryStream data;
  if (!ReadThumbnailData(photo, sizeIndex, data)) return false;
  if (!DecodeRecord(data, sizeIndex, true, bitmap)) {
    ClearPosition(photo, sizeIndex, position);
    return false;
  }
  return true;
}

bool TImageCacheEX::GetThumbnail(TCatalogItem* photo, TBitmap24& bitmap, bool half, int& sizeIndex,
                                 TThumbnailAccess access) {
  if (photo == nullptr || !ValidSize(sizeIndex)) return false;
  // The search order for sizeIndex 2 is 2, 1, 0, 3, 4, so every size is tried once and smaller
  // sizes come before larger ones.
  int order[kThumbnailSizeCount];
  int n = 0;
  for (int s = sizeIndex; s >= 0; --s) order[n++] = s;
  for (int s = sizeIndex + 1; s < kThumbnailSizeCount; ++s) order[n++] = s;
  try {
    for (const int s : order) {
      const bool found = half ? LoadThumbnailHalf(photo, s, bitmap, access)
                              : LoadThumbnail(photo, s, bitmap, access);
      if (!found) continue;
      sizeIndex = s;
      // Only the first size found is corrected and turned; an exception in either step ends the
      // search with false rather than trying the next size.
      imaging::ApplyCorrectionRecord(bitmap, photo->Correction());
      imaging::ApplyTurnAndFlips(photo->GetRotation(), photo->GetMirrorA(), photo->GetMirrorB(), {},
                                 bitmap);
      return true;
    }
  } catch (const std::exception&) {
    // A thumbnail that cannot be prepared is drawn as missing rather than failing the paint.
  }
  return false;
}

bool TImageCacheEX::DrawThumbnail(const TThumbRect& rect, bool half, int sizeIndex,
                                  TCatalogItem* photo, TThumbnailDrawing& drawing,
                                  TThumbnailAccess access) {
  // An empty or inverted cell answers false before any look-up, leaving the drawing untouched like
  // every other false answer.
  if (rect.Width() <= 0 || rect.Height() <= 0) return false;
  TBitmap24 bitmap;
  int found = sizeIndex;
  if (!GetThumbnail(photo, bitmap, half, found, access)) return false;
  bool scaled = false;
  // The size asked for is drawn as stored, even when it overhangs the cell; only a fallback size
  // is fitted.
  if (found != sizeIndex) {
    const imaging::TFitSize fit =
        imaging::FitSize(rect.Width(), rect.Height(), bitmap.Width(), bitmap.Height());
    // Resampling happens only when the fitted size differs, so a fallback that already fits stays
    // unscaled and Scaled stays false.
    if (fit.Width != bitmap.Width() || fit.Height != bitmap.Height()) {
      try {
        TBitmap24 target(fit.Width, fit.Height);
        imaging::Resample(bitmap, target, imaging::rmFast);
        bitmap.Swap(target);
        scaled = true;
      } catch (const std::exception&) {
        return false;
      }
    }
  }
  // Centring example: a cell 100 wide at Left 10 with a bitmap 80 wide gives left 20. A bitmap 96
  // wide in a cell 80 wide gives a left 8 pixels before the cell.
  const int32_t left = rect.Left + (rect.Width() - bitmap.Width()) / 2;
  const int32_t top = rect.Top + (rect.Height() - bitmap.Height()) / 2;
  drawing.ImageRect = {left, top, left + bitmap.Width(), top + bitmap.Height()};
  drawing.EdgeRect = {left - 1, top - 1, left + bitmap.Width() + 1, top + bitmap.Height() + 1};
  drawing.SizeIndex = found;
  drawing.Scaled = scaled;
  drawing.Bitmap.Swap(bitmap);
  return true;
}

}  // namespace marlo::engine
