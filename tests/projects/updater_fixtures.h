#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>

#include "common/test_support.h"
#include "imaging/decode_fixtures.h"

namespace marlo::projects::test {

inline void Put16(QByteArray& b, uint16_t v) {
  b += char(v & 0xFF);
  b += char(v >> 8);
}

inline void Put32(QByteArray& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

// An APP1 Exif segment whose little-endian TIFF holds only DateTimeOriginal: IFD0 with the Exif
// pointer at 8, the Exif directory at 26, the date text at 44.
inline QByteArray ExifDateSegment(const QDateTime& when) {
  QByteArray tiff("II*\0", 4);
  Put32(tiff, 8);
  Put16(tiff, 1);
  Put16(tiff, 0x8769), Put16(tiff, 4), Put32(tiff, 1), Put32(tiff, 26);
  Put32(tiff, 0);
  Put16(tiff, 1);
  Put16(tiff, 0x9003), Put16(tiff, 2), Put32(tiff, 20), Put32(tiff, 44);
  Put32(tiff, 0);
  tiff += when.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toLatin1();
  tiff += '\0';
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  const int length = static_cast<int>(payload.size()) + 2;
  QByteArray segment;
  segment += char(0xFF);
  segment += char(0xE1);
  segment += char(length >> 8);
  segment += char(length & 0xFF);
  return segment + payload;
}

// A small JPEG taken at the given time.
inline QByteArray PhotoTakenAt(const QDateTime& when) {
  static const QByteArray base = marlo::test::EncodeTestJpeg(16, 16);
  return base.left(2) + ExifDateSegment(when) + base.mid(2);
}

// Writes the file, creating its folder, and gives it the modification time (the photo's file
// date) when one is given.
inline bool WriteFileAt(const QString& path, const QByteArray& data,
                        const QDateTime& modified = QDateTime()) {
  QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
  if (!marlo::test::WriteWholeFile(path, data)) return false;
  if (!modified.isValid()) return true;
  QFile file(path);
  return file.open(QIODevice::ReadWrite) &&
         file.setFileTime(modified, QFileDevice::FileModificationTime);
}

inline bool WritePhoto(const QString& path, const QDateTime& taken,
                       const QDateTime& modified = QDateTime()) {
  return WriteFileAt(path, PhotoTakenAt(taken), modified);
}

inline QDateTime At(int year, int month, int day, int hour = 12) {
  return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

}  // namespace marlo::projects::test
