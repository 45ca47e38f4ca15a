/*
 * Converts between the program's Exif item numbers and tag numbers, between Exif date-time text
 * and a day count, and inspects raw Exif bytes. A day count holds whole days since a fixed epoch
 * day, plus the time of day as a fraction. TryEncodeDate and TryEncodeTime build its parts,
 * DecodeDateTime splits it again, and ExifStrToDateTime and DateTimeToExifStr wrap them for text.
 * The remaining functions clean ASCII values, recognise blocks by their first bytes and pick out
 * old versions of the program's own writer.
 */
#include "imaging/exif_types.h"

#include <QDate>
#include <cmath>
#include <cstring>

#include "imaging/byte_reader.h"

namespace marlo::imaging {

namespace {

// Indexed by item number. Items 8 and 9 share a tag, and TagToExifInfo returns the first match, so
// a tag lookup never yields item 9.
constexpr uint16_t ItemTags[ExifInfoCount] = {
    0x9000, 0xA000, 0x010E, 0x010F, 0x0110, 0x0131, 0x927C, 0x013B, 0x8298, 0x8298,  // 0-9
    0x9286, 0x9003, 0x9291, 0x9004, 0x9292, 0x0132, 0x9290, 0xA300, 0xA301, 0xA001,  // 10-19
    0x9102, 0xA002, 0xA003, 0x011A, 0x011B, 0x0128, 0x920A, 0xA20E, 0xA20F, 0xA210,  // 20-29
    0xA217, 0x9207, 0x8824, 0x8827, 0x9201, 0x829A, 0x9202, 0x829D, 0x9205, 0x9203,  // 30-39
    0x9204, 0x9208, 0x9209, 0xA20B, 0x8822, 0xA215, 0x9206, 0xA214, 0xA004, 0xA500,  // 40-49
    0x9214, 0xA401, 0xA402, 0xA403, 0xA404, 0xA405, 0xA406, 0xA407, 0xA408, 0xA409,  // 50-59
    0xA40A, 0xA40B, 0xA40C, 0xA420, 0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005,  // 60-69
    0x0006, 0x001D, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E,  // 70-79
    0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018,  // 80-89
    0x0019, 0x001A, 0x001B, 0x001C, 0x001E,                                          // 90-94
};

// Julian day of day 0 in the day count; adding it to the whole part of a count gives the QDate
// Julian day.
constexpr int64_t DelphiEpochJulianDay = 2415019;  // 1899-12-30

// Integer of a fixed field; leading blanks and a sign allowed, anything else gives 0.
int FieldToInt(const QByteArray& text, int from, int length) {
  if (from >= text.size()) return 0;
  const QByteArray field = text.mid(from, length);
  int i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool ok = false;
  // toInt rejects trailing characters, so " 7" gives 7 while "7:" gives 0.
  const int value = field.mid(i).toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

uint16_t ExifInfoToTag(TExifInfoType item) {
  const int n = Ord(item);
  return n >= 0 && n < ExifInfoCount ? ItemTags[n] : 0xFFFF;
}

TExifInfoType TagToExifInfo(uint16_t tag) {
  for (int n = 0; n < ExifInfoCount; ++n)
    if (ItemTags[n] == tag) return static_cast<TExifInfoType>(n);
  return TExifInfoType::eiNone;
}

bool TryEncodeDate(int year, int month, int day, double& value) {
  if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
  // The epoch day itself encodes as 0, and earlier days as negative counts.
  value = static_cast<double>(QDate(year, month, day).toJulianDay() - DelphiEpochJulianDay);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // Milliseconds of the day over the 86400000 in a day; 12:00:00.000 gives 43200000 / 86400000 =
  // 0.5.
  value = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
  return true;
}

void DecodeDateTime(double value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
  year = month = day = hour = minute = second = msec = 0;
  if (!std::isfinite(value) || std::fabs(value) > 3e6) return;
  const double whole = std::trunc(value);
  const QDate date = QDate::fromJulianDay(static_cast<qint64>(whole) + DelphiEpochJulianDay);
  year = date.year();
  month = date.month();
  day = date.day();
  // The fraction is read as a magnitude, so -1.25 decodes as the day before the epoch at 06:00,
  // matching the sign rule in ExifStrToDateTime.
  int64_t ms = std::llround(std::fabs(value - whole) * 86400000.0);
  // A fraction just under 1 can round up to a full day; holding it at 23:59:59.999 keeps the date
  // from moving.
  if (ms >= 86400000) ms = 86399999;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

double ExifStrToDateTime(const QByteArray& text) {
  double date = 0;
  if (!TryEncodeDate(FieldToInt(text, 0, 4), FieldToInt(text, 5, 2), FieldToInt(text, 8, 2), date))
    return 0;
  double time = 0;
  if (!TryEncodeTime(FieldToInt(text, 11, 2), FieldToInt(text, 14, 2), FieldToInt(text, 17, 2), 0,
                     time))
    return date;
  // The time moves away from zero so that DecodeDateTime, which reads the fraction as a magnitude,
  // gets the same time back before the epoch; 07:08:09 adds 25689000 / 86400000, about 0.2973.
  return date < 0 ? date - time : date + time;
}

QString DateTimeToExifStr(double value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

QByteArray CleanAsciiBytes(const QByteArray& raw) {
  QByteArray text = raw;
  const qsizetype zero = text.indexOf('\0');
  if (zero >= 0) text.truncate(zero);
  for (char& c : text) {
    const auto b = static_cast<uint8_t>(c);
    if ((b >= 1 && b <= 9) || b == 11 || b == 12 || (b >= 14 && b <= 30)) c = ' ';
  }
  return text;
}

bool IsPrintIMBlock(const QByteArray& bytes) {
  QByteArray head = bytes.left(8);
  const qsizetype zero = head.indexOf('\0');
  if (zero >= 0) head.truncate(zero);
  return head == "PrintIM";
}

bool IsOwnMakerNote(core::TStream& stream) {
  char sig[8];
  bool own = false;
  try {
    const int64_t pos = stream.Position();
    // A short read and a mismatch both count as not own, and the position is put back in either
    // case.
    own = stream.Read(sig, 8) == 8 && std::memcmp(sig, OwnMakerNoteSignature, 8) == 0;
    stream.SetPosition(pos);
  } catch (const std::exception&) {
    own = false;
  }
  return own;
}

bool IsOldOwnWriter(const QString& software) {
  if (!software.contains(QLatin1String("Oxna"))) return false;
  qsizetype i = 0;
  while (i < software.size() && !software[i].isDigit() && software[i] != u'.') ++i;
  QString run;
  while (i < software.size() && (software[i].isDigit() || software[i] == u'.'))
    run += software[i++];
  // The run may carry several points ("4.0.1"); its leading number is what counts.
  const qsizetype second = run.indexOf(u'.', run.indexOf(u'.') + 1);
  // For "4.0.1" the second point is at 3, leaving "4.0"; a run with one point or none is kept
  // whole.
  if (second > 0) run.truncate(second);
  bool ok = false;
  const double version = run.toDouble(&ok);
  return ok && version <= 4.0;
}

}  // namespace marlo::imaging
