/*
 * Carries out the photo_tool commands on JPEG files through the imaging library: reporting header
 * facts and Exif items, rewriting the shooting date, re-encoding a corrected, turned or mirrored
 * copy that keeps the source's Exif and project marker, and listing the marker's entries. Bad
 * arguments are thrown as EUsageError and unusable files as EToolError, with reporting and exit
 * codes left to main. Every output line goes through PrintLine as UTF-8.
 */
#include "photo_commands.h"

#include <QRegularExpression>

#include "core/file_access.h"
#include "imaging/exif_item.h"
#include "imaging/exif_save.h"
#include "imaging/exif_types.h"
#include "imaging/image_correction.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/image_turns.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_info.h"
#include "imaging/photo_writer.h"
#include "imaging/qendc_marker.h"

namespace photo_tool {

using namespace marlo::imaging;

namespace {

// Byte length of a --correction record; the hex argument must have twice as many digits.
constexpr int CorrectionRecordSize = 28;
constexpr int DefaultQuality = 90;

// A zero date value stands for no recorded date; otherwise the decoded milliseconds are dropped
// from the text.
QString DateText(double value) {
  if (value == 0) return QStringLiteral("unknown");
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

void RequireFile(const QString& path) {
  if (!marlo::core::IsRegularFile(path))
    throw EToolError(QStringLiteral("no such file: %1").arg(path));
}

// Reads the value after the option at i, advancing i onto it so the caller's loop skips it; for
// example "--turn 5" with range 0 to 3 throws, as does a missing or non-numeric value.
int IntOption(const QStringList& options, qsizetype& i, int low, int high) {
  const QString name = options[i];
  if (i + 1 >= options.size()) throw EUsageError(QStringLiteral("%1 needs a value").arg(name));
  bool ok = false;
  const int value = options[++i].toInt(&ok);
  if (!ok || value < low || value > high)
    throw EUsageError(
        QStringLiteral("%1 takes a number from %2 to %3").arg(name).arg(low).arg(high));
  return value;
}

// The 28-byte image-correction record from 56 hexadecimal digits.
QByteArray ParseCorrection(const QString& hex) {
  // The length check comes first, so an empty or short string is refused even though the pattern
  // itself matches an empty string.
  static const QRegularExpression Hex(QStringLiteral("^[0-9A-Fa-f]*$"));
  if (hex.size() != 2 * CorrectionRecordSize || !Hex.match(hex).hasMatch())
    throw EUsageError(QStringLiteral("--correction takes %1 bytes as %2 hexadecimal digits")
                          .arg(CorrectionRecordSize)
                          .arg(2 * CorrectionRecordSize));
  const QByteArray record = QByteArray::fromHex(hex.toLatin1());
  if (static_cast<uint8_t>(record[0]) > 1)
    throw EUsageError(
        QStringLiteral("--correction: the first byte (applied flag) must be 00 or 01"));
  return record;
}

// Maps the tag numbers of the project marker to the labels shown by the marker command; any other
// tag prints as unknown.
QString MarkerTagName(uint16_t tag) {
  switch (tag) {
    case 0x1101:
      return QStringLiteral("shooting date");
    case 0x1102:
      return QStringLiteral("photographer");
    case 0x1201:
      return QStringLiteral("marker written");
    case 0x1202:
      return QStringLiteral("destination folder");
    case 0x1301:
      return QStringLiteral("retake request");
    case 0x1311:
      return QStringLiteral("reserved");
    case 0x1401:
      return QStringLiteral("comment");
    case 0x1402:
      return QStringLiteral("destination root");
    case 0x1403:
      return QStringLiteral("destination path");
    case 0x1501:
    case 0x1502:
    case 0x1503:
    case 0x1504:
      return QStringLiteral("identifier");
    case 0x1601:
      return QStringLiteral("orientation");
    case 0x1602:
      return QStringLiteral("image correction");
    default:
      return QStringLiteral("unknown");
  }
}

// Checks run in order: ASCII shows as text, UNDEFINED with a count of at least 8 through
// GetComment, a single BYTE, SHORT or LONG as its number, and anything else as hex bytes; for
// example 100 bytes print their first 64 as hex followed by " ...".
QString MarkerValue(const TTiffRecItem& e) {
  const uint16_t type = e.DataType();
  if (type == ttAscii) return e.GetText();
  if (type == ttUndefined && e.Count() >= 8) return e.GetComment(false);
  if ((type == ttByte || type == ttShort || type == ttLong) && e.Count() == 1)
    return QString::number(static_cast<uint32_t>(e.GetValue()));
  const QByteArray bytes = e.ValueBytes();
  QString text = QString::fromLatin1(bytes.left(64).toHex(' '));
  if (bytes.size() > 64) text += QStringLiteral(" ...");
  return text;
}

}  // namespace

// Writes the text's UTF-8 bytes unchanged, followed by a newline.
void PrintLine(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fputc('\n', stream);
}

void CommandInfo(const QString& file) {
  RequireFile(file);
  uint8_t flags = jiExifSummary | jiExifThumbnail | jiComment;
  TJpegInfoExRec rec;
  ReadJpegInfoExFromFile(file, flags, rec);
  // A width or height not above zero means the header was not readable; the record is freed before
  // throwing, as on the normal path.
  if (rec.Width <= 0 || rec.Height <= 0) {
    FreeJpegInfoEx(rec);
    throw EToolError(QStringLiteral("not a readable JPEG photo: %1").arg(file));
  }
  // A field width of -14 left-aligns the label and pads it to 14 characters so the values line up.
  auto line = [](const char* label, const QString& value) {
    PrintLine(stdout, QStringLiteral("%1 %2").arg(QString::fromLatin1(label), -14).arg(value));
  };
  line("File:", file);
  line("Size:", QStringLiteral("%1 x %2").arg(rec.Width).arg(rec.Height));
  line("Pixel format:",
       rec.PixelFormat == pfGrey8 ? QStringLiteral("8-bit grey") : QStringLiteral("24-bit colour"));
  line("Exif:", rec.HasExif ? QStringLiteral("present") : QStringLiteral("none"));
  line("Orientation:", QString::number(rec.Orientation));
  line("Date taken:", DateText(rec.DateTaken));
  line("Thumbnail:", (flags & jiExifThumbnail) ? QStringLiteral("%1 x %2, orientation %3")
                                                     .arg(rec.ThumbWidth)
                                                     .arg(rec.ThumbHeight)
                                                     .arg(rec.ThumbOrientation)
                                               : QStringLiteral("none"));
  if (flags & jiComment) line("Comment:", rec.Comment);
  FreeJpegInfoEx(rec);

  // A second read of the same file through TExifItem lists the individual Exif items; LoadFromFile
  // returning false is reported as none rather than as an error.
  TExifItem exif;
  if (!exif.LoadFromFile(file)) {
    PrintLine(stdout, QStringLiteral("Exif items:    none"));
    return;
  }
  PrintLine(stdout, QStringLiteral("Exif items:"));
  // As the Exif panel shows them: one line per item that is present.
  for (int i = 0; i < ExifInfoCount; ++i) {
    const auto item = static_cast<TExifInfoType>(i);
    if (!exif.Has(item)) continue;
    PrintLine(stdout,
              exif.GetItemLine(item, true, QStringLiteral("---"), QStringLiteral("%-17s:%s")));
  }
}

void CommandSetDate(const QString& file, const QString& date) {
  static const QRegularExpression Pattern(
      QStringLiteral("^\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
  if (!Pattern.match(date).hasMatch())
    throw EUsageError(QStringLiteral("the date must be given as \"yyyy:mm:dd hh:nn:ss\""));
  const double value = ExifStrToDateTime(date.toLatin1());
  // The pattern checks only the shape; this round trip rejects a well-formed string that names no
  // real date and time, whether the conversion yields no positive value or formats back to
  // different text.
  if (value <= 0 || DateTimeToExifStr(value) != date)
    throw EUsageError(QStringLiteral("no such date and time: %1").arg(date));
  // The date is validated before the file is looked at, so a bad date is a usage error even for a
  // missing file.
  RequireFile(file);
  if (IsWriteProtectedFile(file))
    throw EToolError(QStringLiteral("%1 is read-only; nothing was changed").arg(file));
  // dcFileTime falls back to the file's modification time for a photo without Exif; only dcFailed
  // is an error.
  switch (ChangeShootingDate(file, value)) {
    case TDateChangeResult::dcPatched:
      PrintLine(stdout, QStringLiteral("DateTimeOriginal of %1 set to %2").arg(file, date));
      break;
    case TDateChangeResult::dcFileTime:
      PrintLine(stdout, QStringLiteral("%1 has no Exif; its modification time set to %2")
                            .arg(file, DateText(value)));
      break;
    case TDateChangeResult::dcFailed:
      throw EToolError(QStringLiteral("the shooting date of %1 cannot be changed: its Exif has no "
                                      "DateTimeOriginal that can be overwritten in place "
                                      "(or the file could not be written); nothing was changed")
                           .arg(file));
  }
}

void CommandSaveCopy(const QString& source, const QString& destination,
                     const QStringList& options) {
  int turn = 0, quality = DefaultQuality;
  bool flipH = false, flipV = false, allowDamaged = false;
  QByteArray correction;
  // Options may come in any order; a repeated option overrides the earlier one, while an unknown
  // one stops everything before any file is read.
  for (qsizetype i = 0; i < options.size(); ++i) {
    const QString& o = options[i];
    if (o == QLatin1String("--turn")) {
      turn = IntOption(options, i, 0, 3);
    } else if (o == QLatin1String("--quality")) {
      quality = IntOption(options, i, 1, 100);
    } else if (o == QLatin1String("--flip-h")) {
      flipH = true;
    } else if (o == QLatin1String("--flip-v")) {
      flipV = true;
    } else if (o == QLatin1String("--allow-damaged")) {
      allowDamaged = true;
    } else if (o == QLatin1String("--correction")) {
      if (i + 1 >= options.size()) throw EUsageError(QStringLiteral("--correction needs a value"));
      correction = ParseCorrection(options[++i]);
    } else {
      throw EUsageError(QStringLiteral("save-copy: unknown option \"%1\"").arg(o));
    }
  }
  RequireFile(source);
  if (IsWriteProtectedFile(destination))
    throw EToolError(QStringLiteral("%1 is read-only; nothing was written").arg(destination));

  TBitmap24 bitmap;
  try {
    LoadImage(bitmap, fkJpeg, source, {}, scFull);
  } catch (const std::exception& e) {
    throw EToolError(
        QStringLiteral("cannot decode %1: %2").arg(source, QString::fromUtf8(e.what())));
  }
  if (bitmap.Empty()) throw EToolError(QStringLiteral("%1 holds no picture").arg(source));
  if (!allowDamaged) {
    // A photo cut short or damaged decodes with the missing part grey: saving that (over the
    // source, even) would make the loss permanent, so only an explicit request does it.
    marlo::core::TFileStream file(source, marlo::core::fmOpenRead | marlo::core::fmShareDenyNone);
    // A separate stream on the source, opened with fmShareDenyNone, checks that the whole image
    // data decodes.
    if (!JpegDecodesCompletely(file))
      throw EToolError(QStringLiteral("%1 does not decode completely (it is damaged or cut short); "
                                      "nothing was written. Give --allow-damaged to save what "
                                      "can be decoded")
                           .arg(source));
  }
  // As the viewer shows it: the photo's corrections first, then its turn and mirrors.
  if (!correction.isEmpty()) {
    TImageCorrectionBytes record{};
    std::copy(correction.begin(), correction.end(), record.begin());
    ApplyCorrectionRecord(bitmap, record);
  }
  // Turns and mirrors are applied to the pixels after the corrections; the same values go to
  // SaveJpegWithExif below.
  ApplyTurnAndFlips(turn, flipV, flipH, {}, bitmap);

  // The marker is read before the copy is written, so a copy over the source keeps it.
  TQendcAppMarkerItem marker;
  bool hasMarker = false;
  try {
    hasMarker = marker.LoadFromFile(source);
  } catch (const std::exception& e) {
    throw EToolError(QStringLiteral("the project marker of %1 is damaged: %2; nothing was written")
                         .arg(source, QString::fromUtf8(e.what())));
  }
  // SaveJpegWithExif takes the source for its Exif along with the turn and flips applied; a
  // positive result is the size written, otherwise the copy has no Exif and the marker is not
  // copied either.
  const int64_t size = SaveJpegWithExif(bitmap, quality, source, destination, flipH, flipV, turn);
  if (size > 0) {
    if (hasMarker) marker.SaveToFile(destination, destination);
    PrintLine(stdout, QStringLiteral("%1 saved with Exif (%2 bytes)%3")
                          .arg(destination)
                          .arg(size)
                          .arg(hasMarker ? QStringLiteral(" and project marker") : QString()));
  } else {
    PrintLine(stdout, QStringLiteral("%1 saved as a plain JPEG: the Exif of %2 could not be "
                                     "carried over")
                          .arg(destination, source));
  }
}

void CommandMarker(const QString& file) {
  RequireFile(file);
  TQendcAppMarkerItem marker;
  bool found = false;
  try {
    found = marker.LoadFromFile(file);
  } catch (const std::exception& e) {
    throw EToolError(
        QStringLiteral("damaged project marker in %1: %2").arg(file, QString::fromUtf8(e.what())));
  }
  // A missing marker is an error here, unlike in save-copy where it is only skipped.
  if (!found) throw EToolError(QStringLiteral("no project marker in %1").arg(file));
  // MM and II are the TIFF notations for big- and little-endian byte order.
  PrintLine(stdout, QStringLiteral("Byte order: %1").arg(marker.BigEndian() ? "MM" : "II"));
  PrintLine(stdout, QStringLiteral("Entries:    %1").arg(marker.Count()));
  // Indexed by TIFF data type code 1 to 12; code 0 and any code above 12 print as "?".
  static const char* const TypeNames[] = {"?",         "BYTE",  "ASCII",     "SHORT",  "LONG",
                                          "RATIONAL",  "SBYTE", "UNDEFINED", "SSHORT", "SLONG",
                                          "SRATIONAL", "FLOAT", "DOUBLE"};
  for (int i = 0; i < marker.Count(); ++i) {
    const TTiffRecItem& e = *marker.Entry(i);
    const uint16_t type = e.DataType();
    // Tag as four zero-padded hex digits, then name and type left-aligned in 18 and 9 columns,
    // count right-aligned in 5, then the value.
    PrintLine(stdout, QStringLiteral("0x%1 %2 %3 %4 %5")
                          .arg(e.Tag(), 4, 16, QLatin1Char('0'))
                          .arg(MarkerTagName(e.Tag()), -18)
                          .arg(QString::fromLatin1(type <= 12 ? TypeNames[type] : "?"), -9)
                          .arg(e.Count(), 5)
                          .arg(MarkerValue(e)));
  }
}

}  // namespace photo_tool
