// Image facts of a photo record: read on demand from the file, or applied from a worker's read.
#include "engine/catalog_item.h"
#include "imaging/image_facts.h"

namespace marlo::engine {

int64_t TCatalogItem::Pixels() {
  if (Width() == 0 && Height() == 0) ReadImageFactsIfUnknown();
  std::lock_guard<std::recursive_mutex> guard(ItemLock());
  const int32_t w = Width(), h = Height();
  // A damaged file reports -1 sides; it has no pixels rather than one.
  return (w > 0 && h > 0) ? int64_t(w) * h : 0;
}

void TCatalogItem::ReadImageFactsIfUnknown() {
  QString path;
  uint8_t kind = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(ItemLock());
    if (Width() != 0 || Height() != 0 || FPresence >= psMissing) return;
    path = FullPath();
    kind = FileKind();
  }
  // The file is read without the item's lock, so the UI thread can change marks meanwhile.
  imaging::TImageFactsRec facts;
  try {
    imaging::ReadImageFacts(path, kind, facts);
  } catch (...) {
    return;  // the facts stay unknown; the Exif state is left as it was
  }
  std::lock_guard<std::recursive_mutex> guard(ItemLock());
  SetPixelFormat(facts.PixelFormat);
  SetWidth(facts.Width);
  SetHeight(facts.Height);
  if (facts.HasExif) {
    if (ExifState() != 1) {
      SetExifState(1);
      SetOrientation(static_cast<uint16_t>(facts.Orientation));
    }
    SetShootingDate(facts.DateTaken);
  } else {
    SetExifState(2);
  }
}

void TCatalogItem::ApplyImageFacts(const imaging::TImageFactsRec& facts, bool fileDateFallback) {
  std::lock_guard<std::recursive_mutex> guard(ItemLock());
  SetPixelFormat(facts.PixelFormat);
  SetWidth(facts.Width);
  SetHeight(facts.Height);
  if (facts.HasExif) {
    SetExifState(1);
    SetOrientation(static_cast<uint16_t>(facts.Orientation));
    if (facts.DateTaken > 0)
      SetShootingDate(facts.DateTaken);
    else if (fileDateFallback)
      SetShootingDate(FileDate());
  } else {
    SetExifState(2);
    SetOrientation(1);
    if (fileDateFallback) SetShootingDate(FileDate());
  }
}

}  // namespace marlo::engine
