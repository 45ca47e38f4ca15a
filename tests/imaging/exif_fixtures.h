#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/test_support.h"
#include "core/stream.h"
#include "decode_fixtures.h"
#include "imaging/byte_reader.h"
#include "imaging/ifd_item.h"

namespace marlo::test {

// A TIFF structure made by our own directory writer: Exif and GPS directories first, IFD0 last
// with the pointers to them (IFD0 need not come first). fill gets IFD0, Exif and GPS.
inline QByteArray BuildTiff(
    bool bigEndian,
    const std::function<void(imaging::TIFDItem&, imaging::TIFDItem&, imaging::TIFDItem&)>& fill) {
  imaging::TIFDItem ifd0, exif, gps;
  ifd0.SetBigEndian(bigEndian);
  exif.SetBigEndian(bigEndian);
  gps.SetBigEndian(bigEndian);
  fill(ifd0, exif, gps);
  core::TMemoryStream out;
  out.WriteBuffer(bigEndian ? "MM\0*" : "II*\0", 4);
  out.WriteBuffer("\0\0\0\0", 4);
  const int64_t exifAt = out.Size();
  exif.WriteTo(out, 0, 0);
  const int64_t gpsAt = out.Size();
  gps.WriteTo(out, 0, 0);
  const int64_t ifd0At = out.Size();
  if (exif.Count() > 0) ifd0.SetInteger(0x8769, static_cast<int32_t>(exifAt), imaging::ttLong);
  if (gps.Count() > 0) ifd0.SetInteger(0x8825, static_cast<int32_t>(gpsAt), imaging::ttLong);
  out.SetPosition(ifd0At);
  ifd0.WriteTo(out, 0, 0);
  QByteArray data = out.Data();
  imaging::StoreU32(data.data() + 4, static_cast<uint32_t>(ifd0At), bigEndian);
  return data;
}

// A JPEG segment: marker, big-endian length, payload.
inline QByteArray Segment(uint8_t code, const QByteArray& payload) {
  QByteArray s;
  s += char(0xFF);
  s += char(code);
  const int length = static_cast<int>(payload.size()) + 2;
  s += char(length >> 8);
  s += char(length & 0xFF);
  return s + payload;
}

// Puts segments right after the SOI of a JPEG.
inline QByteArray InsertSegments(const QByteArray& jpeg, const QByteArray& segments) {
  return jpeg.left(2) + segments + jpeg.mid(2);
}

inline QByteArray ExifSegment(const QByteArray& tiff) {
  return Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

// Runs exiftool with the arguments; returns its exit code.
inline int ExifTool(const QStringList& args, QByteArray* out = nullptr) {
  return RunTool(QStringLiteral("exiftool"), args, out);
}

// Tags as exiftool reads them (numeric values with -n, text otherwise).
inline QJsonObject ExifToolRead(const QString& path, const QStringList& tags, bool numeric) {
  QStringList args{QStringLiteral("-j"), QStringLiteral("-q")};
  if (numeric) args << QStringLiteral("-n");
  for (const QString& t : tags) args << QLatin1Char('-') + t;
  args << path;
  QByteArray out;
  ExifTool(args, &out);
  const QJsonArray array = QJsonDocument::fromJson(out).array();
  return array.isEmpty() ? QJsonObject() : array.first().toObject();
}

}  // namespace marlo::test
