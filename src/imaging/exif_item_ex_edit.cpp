// The changes the Exif writer makes to a loaded block: new image data and sizes, a new
// thumbnail, the subject area and the version entries.
#include <QDateTime>
#include <cstring>

#include "core/file_functions.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_item_ex.h"
#include "imaging/image_effects.h"
#include "imaging/image_facts.h"
#include "imaging/image_turns.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/jpeg_info.h"
#include "imaging/resample.h"

namespace marlo::imaging {

namespace {

using D = TExifDir;

// The thumbnail canvas is always 160 by 120. A portrait picture is fitted into the box with its
// sides swapped, then turned so that it lands on this same canvas.
constexpr int32_t ThumbWidth = 160;
constexpr int32_t ThumbHeight = 120;
constexpr int ThumbQuality = 90;

// Sets a one-value entry and gives it the type the writer wants, whatever type it had.
void SetTyped(TIFDItem& dir, uint16_t tag, uint16_t type, int32_t value) {
  TTiffRecItem* e = dir.FindEntry(tag, type, true, 1);
  e->SetDataType(type);
  e->SetValue(value);
}

// Writes the four bytes as the entry's data. Without force, an entry that is already present is
// kept whatever it holds.
void SetVersion(TIFDItem& dir, uint16_t tag, uint16_t type, const char (&bytes)[4], bool force) {
  if (!force && dir.FindEntry(tag)) return;
  dir.SetData(tag, type, QByteArray(bytes, 4));
}

// Copies source into target with its top left corner at (left, top).
void Paste(const TBitmap24& source, TBitmap24& target, int32_t left, int32_t top) {
  // Rows are copied whole at 3 bytes per pixel with no clipping, so source placed at (left, top)
  // has to lie inside target.
  for (int32_t y = 0; y < source.Height(); ++y)
    std::memcpy(target.ScanLine(top + y) + 3 * left, source.ScanLine(y),
                static_cast<size_t>(source.Width()) * 3);
}

}  // namespace

// Each version entry is written when it is missing, or always when force is set. The GPS part runs
// only when the GPS directory has entries; IFD0 then also gets its one-value long entry 0x8825,
// which leads to that directory.
void TExifItemEx::EnsureVersions(bool force) {
  TIFDItem& exif = Dir(D::edExif);
  SetVersion(exif, 0x9000, ttUndefined, {'0', '2', '2', '1'}, force);
  SetVersion(exif, 0xA000, ttUndefined, {'0', '1', '0', '0'}, force);
  TIFDItem& gps = Dir(D::edGps);
  if (gps.Count() > 0) {
    Dir(D::edIfd0).FindEntry(0x8825, ttLong, true, 1);
    SetVersion(gps, 0x0000, ttByte, {2, 2, 0, 0}, force);
  }
}

// Keeps the bytes of encodedJpeg from dataStart on as the image data, then updates the entries
// that describe them: the change date (current local time), the Exif pixel sizes, and the
// interoperability sizes where they already exist. Orientation becomes 1 only when
// pixelsTransformed says the turn or flips are already in the pixels. A dataStart equal to the
// data size is accepted and leaves no image data.
void TExifItemEx::SetImageData(core::TMemoryStream& encodedJpeg, int64_t dataStart, int32_t height,
                               int32_t width, bool pixelsTransformed) {
  const QByteArray& data = encodedJpeg.Data();
  if (dataStart < 0 || dataStart > data.size()) ExifAbort("image data start outside the data");
  FRest.Clear();
  FRest.Data() = data.mid(dataStart);
  TIFDItem& ifd0 = Dir(D::edIfd0);
  TIFDItem& exif = Dir(D::edExif);
  if (pixelsTransformed) SetTyped(ifd0, 0x0112, ttShort, 1);
  ifd0.SetDateTime(0x0132, core::QDateTimeToDateTime(QDateTime::currentDateTime()));
  SetTyped(exif, 0xA002, ttLong, width);
  SetTyped(exif, 0xA003, ttLong, height);
  SetTyped(exif, 0xA301, ttUndefined, 2);
  TIFDItem& interop = Dir(D::edInterop);
  if (TTiffRecItem* e = interop.FindEntry(0x1001)) e->SetValue(width);
  if (TTiffRecItem* e = interop.FindEntry(0x1002)) e->SetValue(height);
}

void TExifItemEx::SetThumbnail(core::TMemoryStream& encodedJpeg) {
  encodedJpeg.SetPosition(0);
  TJpegFrameRec frame;
  ReadJpegFrame(encodedJpeg, true, frame);
  if (frame.Width <= 0 || frame.Height <= 0) ExifAbort("no picture for the thumbnail");
  const bool portrait = frame.Width < frame.Height;
  const TFitSize fit = portrait ? FitSize(ThumbHeight, ThumbWidth, frame.Width, frame.Height)
                                : FitSize(ThumbWidth, ThumbHeight, frame.Width, frame.Height);
  // The smallest DCT scale whose result is still at least as wide as the thumbnail.
  int scale = scFull;
  // With a denominator of 8, a 4000-pixel-wide frame gives (4000 + 7) / 8 = 500, which is at least
  // a fit width of 160, so that scale is taken and the loop stops. When no scale in the list is
  // wide enough, the full size stays.
  for (int s : {scEighth, scQuarter, scHalf}) {
    const int d = ScaleDenominator(s);
    if ((frame.Width + d - 1) / d >= fit.Width) {
      scale = s;
      break;
    }
  }
  encodedJpeg.SetPosition(FindJpegStart(encodedJpeg));
  TBitmap24 decoded;
  StdDecodeJpeg(encodedJpeg, decoded, scale);
  TBitmap24 small(fit.Width, fit.Height);
  Resample(decoded, small, rmFast);
  ApplyEffect(small, efSharpenWeak);
  // Stored lying on its side; orientation 6 tells readers to turn it back upright.
  if (portrait) RotateBitmapLeft(small);
  TBitmap24 canvas(ThumbWidth, ThumbHeight);
  canvas.Fill(0, 0, 0);
  Paste(small, canvas, (ThumbWidth - small.Width()) / 2, (ThumbHeight - small.Height()) / 2);
  core::TMemoryStream encoded;
  EncodeJpeg(canvas, ThumbQuality, encoded);
  const int64_t dataStart = FindAppSegmentEnd(encoded);
  FThumbnail.Clear();
  // The bytes before dataStart are dropped, and the two-byte JPEG start marker is put back in
  // front of the rest.
  FThumbnail.Data() = QByteArray("\xFF\xD8", 2) + encoded.Data().mid(dataStart);
  FThumbnail.SetPosition(0);

  TIFDItem& ifd1 = Dir(D::edIfd1);
  // A thumbnail directory that does not already hold 6 under 0x0103 is cleared, together with its
  // three sub-directories, before the entries below are written.
  if (ifd1.GetInteger(0x0103) != 6) {
    ifd1.Clear();
    Dir(D::edIfd1Exif).Clear();
    Dir(D::edIfd1Gps).Clear();
    Dir(D::edIfd1Interop).Clear();
  }
  SetTyped(ifd1, 0x0103, ttShort, 6);
  SetTyped(ifd1, 0x0112, ttShort, portrait ? 6 : 1);
  ifd1.FindEntry(0x011A, ttRational, true, 1)->SetDataType(ttRational);
  ifd1.SetRational(0x011A, 72, 1);
  ifd1.FindEntry(0x011B, ttRational, true, 1)->SetDataType(ttRational);
  ifd1.SetRational(0x011B, 72, 1);
  SetTyped(ifd1, 0x0128, ttShort, 2);
  SetTyped(ifd1, 0x0201, ttLong, 0);
  SetTyped(ifd1, 0x0202, ttLong, static_cast<int32_t>(FThumbnail.Size()));
}

// The sizes come from the Exif width and height entries. Reading this before SetImageData, as
// SaveJpegWithExif does, gives the area with the picture size it was measured on.
TExifSubjectAreaRec TExifItemEx::GetSubjectArea() {
  TIFDItem& exif = Dir(D::edExif);
  const TSubjectAreaRec stored = exif.GetSubjectArea();
  TExifSubjectAreaRec area;
  area.Kind = stored.Kind;
  std::memcpy(area.Values, stored.Values, sizeof area.Values);
  area.Width = exif.GetInteger(0xA002);
  area.Height = exif.GetInteger(0xA003);
  return area;
}

// Only the kind and the values are stored; the Width and Height of area are not written here.
void TExifItemEx::SetSubjectArea(const TExifSubjectAreaRec& area) {
  TSubjectAreaRec stored;
  stored.Kind = area.Kind;
  std::memcpy(stored.Values, area.Values, sizeof stored.Values);
  Dir(D::edExif).SetSubjectArea(stored);
}

}  // namespace marlo::imaging
