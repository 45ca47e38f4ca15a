/*
 * Builds the pictures and texts shown by the overwrite question. MakeCatalogImage decodes a file
 * fitted into a square box, wraps the decoder's 24-bit rows in a QImage, copies it and turns it by
 * the record's orientation. The worker calls MakeCatalogImage for each record that is present and
 * hands each image to the window through Synchronize. A second pass reads the memo texts, and both
 * are handed over in one call. Terminated is checked before each record, so a stopped worker skips
 * the records that remain.
 */
#include "ui/sorting/overwrite_thumbnail_thread.h"

#include <QTransform>

#include "engine/catalog_item.h"
#include "imaging/bitmap24.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "projects/photo_info_text.h"
#include "ui/sorting/confirm_over_write_frm.h"

namespace marlo::ui {

namespace {

// The picture as it is meant to be seen, for an Exif orientation code 1..8.
QImage Oriented(const QImage& image, int code) {
  // turn starts as the identity and each case applies one rotation. The transposing codes 5 and 7
  // mirror first and then turn.
  QTransform turn;
  switch (code) {
    case 2:
      return image.mirrored(true, false);
    case 3:
      return image.transformed(turn.rotate(180));
    case 4:
      return image.mirrored(false, true);
    case 5:
      return image.mirrored(true, false).transformed(turn.rotate(270));
    case 6:
      return image.transformed(turn.rotate(90));
    case 7:
      return image.mirrored(true, false).transformed(turn.rotate(90));
    case 8:
      return image.transformed(turn.rotate(270));
    // Code 1 and any value outside 2..8 leave the picture as it was decoded.
    default:
      return image;
  }
}

}  // namespace

QImage MakeCatalogImage(const engine::TCatalogItem& record, int side) {
  imaging::TBitmap24 bitmap;
  imaging::TImageFactsRec facts;
  try {
    imaging::LoadImageFitted(bitmap, record.FullPath(), record.FileKind(), facts, side, side);
  } catch (...) {
    return {};
  }
  if (bitmap.Empty()) return {};
  // The QImage only views the bitmap's memory with its stride, so copy() must be taken before the
  // bitmap is destroyed at return.
  const QImage view(bitmap.ScanLine(0), bitmap.Width(), bitmap.Height(),
                    static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
  return Oriented(view.copy(), record.Orientation());
}

TOverwriteThumbnailThread::TOverwriteThumbnailThread(
    TConfirmOverWriteFrm* form, const std::array<engine::TCatalogItem*, 2>& records, int side)
    : FForm(form), FRecords(records), FSide(side) {}

void TOverwriteThumbnailThread::Execute() {
  NameThreadForDebugging(QStringLiteral("TOverwriteThumb"));
  for (int i = 0; i < 2; ++i) {
    if (Terminated()) return;
    if (FRecords[i] == nullptr) continue;
    const QImage image = MakeCatalogImage(*FRecords[i], FSide);
    // Each image is handed over as soon as it is made, so the first can show before the second is
    // decoded.
    Synchronize([&] { FForm->ImageReady(i, image); });
  }
  // A record that is missing leaves its memo as an empty string, and both memos go to the window
  // together.
  std::array<QString, 2> memos;
  for (int i = 0; i < 2; ++i) {
    if (Terminated()) return;
    if (FRecords[i] == nullptr) continue;
    // A record whose picture facts were never read gets them now, as the catalog worker would.
    FRecords[i]->ReadImageFactsIfUnknown();
    memos[i] = projects::PhotoMemoText(*FRecords[i]);
  }
  Synchronize([&] { FForm->MemosReady(memos[0], memos[1]); });
}

}  // namespace marlo::ui
