#include "exif_jpeg.h"

#include <turbojpeg.h>

#include <QByteArray>
#include <QFile>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlo::tools {

namespace {

struct TTjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

enum : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

// One directory entry; values of more than four bytes go to the data area after the directory.
struct TEntry {
  uint16_t Tag;
  uint16_t Type;
  uint32_t Count;
  QByteArray Value;  // little-endian bytes
};

void Put16(QByteArray& b, uint16_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>(v >> 8));
}
void Put32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

TEntry Ascii(uint16_t tag, const QByteArray& text) {
  return {tag, kAscii, static_cast<uint32_t>(text.size() + 1), text + '\0'};
}
TEntry Short(uint16_t tag, uint16_t value) {
  QByteArray b;
  Put16(b, value);
  return {tag, kShort, 1, b};
}
TEntry Long(uint16_t tag, uint32_t value) {
  QByteArray b;
  Put32(b, value);
  return {tag, kLong, 1, b};
}
TEntry Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
  QByteArray b;
  Put32(b, numerator);
  Put32(b, denominator);
  return {tag, kRational, 1, b};
}

// Appends a directory at tiff's end (entries sorted by tag); returns the offset of its
// next-directory field.
qsizetype AppendIfd(QByteArray& tiff, const std::vector<TEntry>& entries) {
  const uint32_t start = static_cast<uint32_t>(tiff.size());
  uint32_t data = start + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  QByteArray area;
  Put16(tiff, static_cast<uint16_t>(entries.size()));
  for (const TEntry& e : entries) {
    Put16(tiff, e.Tag);
    Put16(tiff, e.Type);
    Put32(tiff, e.Count);
    if (e.Value.size() <= 4) {
      tiff.append(e.Value);
      tiff.append(QByteArray(4 - e.Value.size(), '\0'));
    } else {
      Put32(tiff, data + static_cast<uint32_t>(area.size()));
      area.append(e.Value);
      if (area.size() % 2 != 0) area.append('\0');  // values start on word boundaries
    }
  }
  const qsizetype next = tiff.size();
  Put32(tiff, 0);
  tiff.append(area);
  return next;
}

QByteArray ExifSegment(const QImage& image, const TCameraFacts& facts) {
  const QByteArray when = facts.Shot.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1();
  QByteArray tiff("II\x2A\0", 4);
  Put32(tiff, 8);
  // IFD0 first, with a placeholder for the Exif directory's offset, patched once it is known.
  const std::vector<TEntry> ifd0 = {
      Ascii(0x010F, facts.Make.toLatin1()),
      Ascii(0x0110, facts.Model.toLatin1()),
      Short(0x0112, 1),
      Rational(0x011A, 72, 1),
      Rational(0x011B, 72, 1),
      Short(0x0128, 2),
      Ascii(0x0132, when),
      Short(0x0213, 1),
      Long(0x8769, 0),
  };
  AppendIfd(tiff, ifd0);
  const uint32_t exifOffset = static_cast<uint32_t>(tiff.size());
  // The Exif pointer is the last entry of IFD0: its value field sits 4 bytes before the next
  // directory offset.
  const qsizetype pointerValue = 8 + 2 + 12 * static_cast<qsizetype>(ifd0.size() - 1) + 8;
  for (int i = 0; i < 4; ++i) tiff[pointerValue + i] = static_cast<char>(exifOffset >> (8 * i));
  AppendIfd(tiff, {
                      {0x9000, kUndefined, 4, QByteArray("0230")},
                      Ascii(0x9003, when),
                      Ascii(0x9004, when),
                      {0x9101, kUndefined, 4, QByteArray("\x01\x02\x03\x00", 4)},
                      {0xA000, kUndefined, 4, QByteArray("0100")},
                      Short(0xA001, 1),
                      Long(0xA002, static_cast<uint32_t>(image.width())),
                      Long(0xA003, static_cast<uint32_t>(image.height())),
                  });
  QByteArray segment("\xFF\xE1", 2);
  const int length = 2 + 6 + static_cast<int>(tiff.size());
  segment.append(static_cast<char>(length >> 8));
  segment.append(static_cast<char>(length & 0xFF));
  segment.append(QByteArray("Exif\0\0", 6));
  segment.append(tiff);
  return segment;
}

}  // namespace

bool SaveJpegWithExif(const QImage& image, const TCameraFacts& facts, const QString& fileName,
                      QString& error) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::unique_ptr<void, TTjDeleter> tj(tjInitCompress());
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (!tj ||
      tjCompress2(tj.get(), rgb.constBits(), rgb.width(), static_cast<int>(rgb.bytesPerLine()),
                  rgb.height(), TJPF_RGB, &out, &size, TJSAMP_420, 88, 0) != 0) {
    error = QStringLiteral("%1: the JPEG encoder failed").arg(fileName);
    if (out != nullptr) tjFree(out);
    return false;
  }
  const QByteArray jpeg(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  tjFree(out);
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
    return false;
  }
  // A camera file carries Exif instead of the encoder's JFIF segment: drop APP0 if present.
  qsizetype body = 2;
  if (jpeg.size() > 6 && static_cast<uint8_t>(jpeg[2]) == 0xFF &&
      static_cast<uint8_t>(jpeg[3]) == 0xE0)
    body = 4 + ((static_cast<uint8_t>(jpeg[4]) << 8) | static_cast<uint8_t>(jpeg[5]));
  const QByteArray whole = jpeg.left(2) + ExifSegment(rgb, facts) + jpeg.mid(body);
  if (file.write(whole) != whole.size()) {
    error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
    return false;
  }
  // Listing by modification date should agree with the shooting dates. The time is set while the
  // file is open and after its bytes are out, or the final write would move it again.
  file.flush();
  file.setFileTime(facts.Shot, QFileDevice::FileModificationTime);
  file.close();
  return true;
}

}  // namespace marlo::tools
