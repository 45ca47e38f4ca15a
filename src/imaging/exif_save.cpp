#include "imaging/exif_save.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ansi.h"
#include "core/file_functions.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_types.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/jpeg_info.h"
#include "imaging/photo_writer.h"
#include "platform/file_system.h"

namespace marlo::imaging {

namespace {

constexpr uint16_t tagDateTimeOriginal = 0x9003;
constexpr int MaxWalkEntries = 200;

uint16_t ClampShort(double value) {
  return static_cast<uint16_t>(std::clamp<double>(std::lround(value), 0, 65535));
}

// "dddd:dd:dd dd:dd:dd"
bool LooksLikeDate(const QByteArray& text) {
  static const char Pattern[] = "dddd:dd:dd dd:dd:dd";
  if (text.size() != 19) return false;
  for (int i = 0; i < 19; ++i) {
    const char c = text[i];
    if (Pattern[i] == 'd' ? (c < '0' || c > '9') : c != Pattern[i]) return false;
  }
  return true;
}

// Offset (from base) of the value of the first entry with the tag in the directory at dirAt;
// walks every entry of the table, since some writers do not sort them. -1 when absent.
int64_t FindEntryValue(TByteReader& r, int64_t base, int64_t dirAt, uint16_t tag,
                       uint8_t* entryOut) {
  r.Seek(dirAt);
  const uint16_t count = r.ReadU16();
  for (int i = 0; i < std::min<int>(count, MaxWalkEntries); ++i) {
    uint8_t e[12];
    r.Read(e, 12);
    if (r.U16(e) == tag) {
      std::memcpy(entryOut, e, 12);
      return r.U32(e + 8);
    }
  }
  return -1;
}

// Whether [from, to) touches the TIFF header or the table of any directory of the block: IFD0,
// the thumbnail's IFD1, the Exif, GPS and interoperability directories (count, entries and next
// pointer). A damaged or crafted offset must never let a date be written over them. Directories
// that lie outside the segment are not the block's and cannot be written here anyway.
bool OverlapsDirectory(TByteReader& r, int64_t base, int64_t segmentEnd, int64_t ifd0At,
                       int64_t exifAt, int64_t from, int64_t to) {
  if (from < base + 8) return true;
  uint8_t entry[12];
  std::vector<int64_t> tables{ifd0At, exifAt};
  const auto add = [&](int64_t offset) {
    if (offset > 0 && base + offset + 2 <= segmentEnd) tables.push_back(base + offset);
  };
  add(FindEntryValue(r, base, ifd0At, 0x8825, entry));
  add(FindEntryValue(r, base, exifAt, 0xA005, entry));
  r.Seek(ifd0At);
  const int64_t ifd0End = ifd0At + 2 + 12 * int64_t(r.ReadU16());
  if (ifd0End + 4 <= segmentEnd) {
    r.Seek(ifd0End);
    add(r.ReadU32());
  }
  for (const int64_t table : tables) {
    r.Seek(table);
    const int64_t end = table + 2 + 12 * int64_t(r.ReadU16()) + 4;
    if (from < end && table < to) return true;
  }
  return false;
}

}  // namespace

TExifSubjectAreaRec AdaptSubjectArea(const TExifSubjectAreaRec& area, int32_t turn, bool firstFlip,
                                     bool secondFlip, int32_t newWidth, int32_t newHeight) {
  if (area.Kind > saRectangle) return area;
  TExifSubjectAreaRec out = area;
  double x = area.Values[0], y = area.Values[1];
  double w = area.Width, h = area.Height;
  const int32_t quarter = ((turn % 4) + 4) % 4;
  switch (quarter) {
    case 1: {
      const double nx = h - y, ny = x;
      x = nx;
      y = ny;
      std::swap(w, h);
      break;
    }
    case 2:
      x = w - x;
      y = h - y;
      break;
    case 3: {
      const double nx = y, ny = w - x;
      x = nx;
      y = ny;
      std::swap(w, h);
      break;
    }
    default:
      break;
  }
  if (firstFlip) y = h - y;
  if (secondFlip) x = w - x;
  double a = area.Values[2], b = area.Values[3];
  if (area.Kind == saRectangle && quarter % 2 == 1) std::swap(a, b);
  if (w > 0 && h > 0) {
    const double sx = double(newWidth) / w, sy = double(newHeight) / h;
    x *= sx;
    y *= sy;
    a *= sx;  // the diameter of a circle and the width of a rectangle go with the width
    b *= sy;
    out.Width = newWidth;
    out.Height = newHeight;
  } else {
    out.Width = static_cast<int32_t>(w);
    out.Height = static_cast<int32_t>(h);
  }
  out.Values[0] = ClampShort(x);
  out.Values[1] = ClampShort(y);
  out.Values[2] = area.Kind >= saCircle ? ClampShort(a) : 0;
  out.Values[3] = area.Kind == saRectangle ? ClampShort(b) : 0;
  return out;
}

int64_t SaveJpegWithExif(core::TMemoryStream& encodedJpeg, const QString& sourcePath,
                         const QString& destinationPath, bool secondFlip, bool firstFlip,
                         int32_t turn) {
  // The fallback below writes whatever it is given; a RAW file must not get a JPEG over it.
  if (IsRawFileName(destinationPath))
    throw EExifWriteError(QStringLiteral("A RAW file is never replaced: %1").arg(destinationPath));
  try {
    TExifItemEx exif;
    if (!exif.LoadFromFile(sourcePath, false)) ExifAbort("the source has no Exif");
    encodedJpeg.SetPosition(0);
    TJpegFrameRec frame;
    ReadJpegFrame(encodedJpeg, true, frame);
    if (frame.Width <= 0 || frame.Height <= 0) ExifAbort("the picture has no size");
    const TExifSubjectAreaRec area = exif.GetSubjectArea();
    if (area.Kind <= saRectangle)
      exif.SetSubjectArea(
          AdaptSubjectArea(area, turn, firstFlip, secondFlip, frame.Width, frame.Height));
    exif.SetImageData(encodedJpeg, FindAppSegmentEnd(encodedJpeg), frame.Height, frame.Width,
                      turn % 4 != 0 || firstFlip || secondFlip);
    if (exif.Thumbnail().Size() > 0)
      exif.SetThumbnail(encodedJpeg);
    else
      exif.ClearThumbnail();
    return exif.SaveToFile(destinationPath, true);
  } catch (const std::exception&) {
    // Whatever went wrong with the Exif, the edited picture is kept.
  }
  WritePhotoFile(destinationPath, encodedJpeg.Data());
  return -1;
}

int64_t SaveJpegWithExif(const TBitmap24& image, int quality, const QString& sourcePath,
                         const QString& destinationPath, bool secondFlip, bool firstFlip,
                         int32_t turn) {
  core::TMemoryStream encoded;
  EncodeJpeg(image, quality, encoded);
  return SaveJpegWithExif(encoded, sourcePath, destinationPath, secondFlip, firstFlip, turn);
}

bool PatchDateTimeOriginal(core::TStream& stream, double newDate) {
  // 2958466 is the day after 9999-12-31, beyond what the text form can hold.
  if (!(newDate > 0 && newDate < 2958466)) return false;
  try {
    const int64_t marker = FindAppMarker(stream, 1);
    if (marker < 0) return false;
    TByteReader r(stream);
    r.Seek(marker + 2);
    const int64_t segmentEnd = std::min<int64_t>(marker + 2 + r.ReadU16BE(), r.Size());
    char id[6];
    r.Read(id, 6);
    if (!IsExifIdentifier(id)) return false;
    const int64_t base = r.Position();
    uint8_t header[8];
    r.Read(header, 8);
    if (header[0] == 'M' && header[1] == 'M')
      r.SetBigEndian(true);
    else if (!(header[0] == 'I' && header[1] == 'I'))
      return false;
    if (r.U16(header + 2) != 42) return false;
    const int64_t ifd0At = base + r.U32(header + 4);
    if (ifd0At + 2 > segmentEnd) return false;
    uint8_t entry[12];
    const int64_t exifOffset = FindEntryValue(r, base, ifd0At, 0x8769, entry);
    if (exifOffset < 0 || base + exifOffset + 2 > segmentEnd) return false;
    const int64_t exifAt = base + exifOffset;
    const int64_t valueOffset = FindEntryValue(r, base, exifAt, tagDateTimeOriginal, entry);
    if (valueOffset < 0 || r.U16(entry + 2) != ttAscii) return false;
    // 20 characters with the terminating zero as the standard has it, or the bare 19 that some
    // image editors write: either way only the 19 characters of the date are replaced.
    const uint32_t count = r.U32(entry + 4);
    if (count != 20 && count != 19) return false;
    const int64_t at = base + valueOffset;
    if (at < base + 8 || at + count > segmentEnd) return false;
    if (OverlapsDirectory(r, base, segmentEnd, ifd0At, exifAt, at, at + count)) return false;
    r.Seek(at);
    const QByteArray found = r.ReadBytes(count);
    if (count == 20 && found[19] != '\0') return false;
    if (!LooksLikeDate(found.left(19))) {
      // Not a date as cameras write it (blanks, say): patch only what the directory reader,
      // reading the same block its own way, sees as this photo's DateTimeOriginal.
      TExifItemEx exif;
      stream.SetPosition(0);
      if (!exif.LoadFromStream(stream, false)) return false;
      const TTiffRecItem* e = exif.Dir(TExifDir::edExif).FindEntry(tagDateTimeOriginal);
      if (!e || e->DataType() != ttAscii || e->ValueBytes() != found) return false;
    }
    const QByteArray text = DateTimeToExifStr(newDate).toLatin1();
    if (!LooksLikeDate(text)) return false;
    stream.SetPosition(at);
    stream.WriteBuffer(text.constData(), 19);
    if (count == 20) stream.WriteBuffer("", 1);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool PatchDateTimeOriginal(const QString& path, double newDate) {
  // Opening for writing would succeed for a superuser; a read-only photo stays untouched.
  if (IsWriteProtectedFile(path)) return false;
  try {
    core::TFileStream file(path, core::fmOpenReadWrite | core::fmShareDenyNone);
    return PatchDateTimeOriginal(file, newDate);
  } catch (const std::exception&) {
    return false;
  }
}

bool SetFileUpdateDateTime(const QString& path, double value) {
  if (!std::isfinite(value)) return false;
  const QDateTime when = core::DateTimeToQDateTime(value);
  if (!when.isValid()) return false;
  const qint64 ms = when.toMSecsSinceEpoch();
  platform::TFileTime write;
  write.Seconds = static_cast<int64_t>(std::floor(ms / 1000.0));
  write.Nanoseconds = (ms - write.Seconds * 1000) * 1000000;
  return platform::SetWriteTime(core::StringToAnsi(path), write);
}

TDateChangeResult ChangeShootingDate(const QString& path, double newDate) {
  if (IsWriteProtectedFile(path)) return TDateChangeResult::dcFailed;
  if (PatchDateTimeOriginal(path, newDate)) return TDateChangeResult::dcPatched;
  try {
    core::TFileStream file(path, core::fmOpenRead | core::fmShareDenyNone);
    TJpegFrameRec frame;
    ReadJpegFrame(file, true, frame);
    if (frame.HasExif || frame.Width < 0) return TDateChangeResult::dcFailed;
  } catch (const std::exception&) {
    return TDateChangeResult::dcFailed;
  }
  return SetFileUpdateDateTime(path, newDate) ? TDateChangeResult::dcFileTime
                                              : TDateChangeResult::dcFailed;
}

}  // namespace marlo::imaging
