#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

namespace marlo::tools {

// What a camera writes into the sample photos' Exif.
struct TCameraFacts {
  QString Make;
  QString Model;
  QDateTime Shot;  // local time: DateTime, DateTimeOriginal and DateTimeDigitized
};

// Encodes the image as a baseline JPEG (quality 88) with an Exif APP1 segment right after SOI
// (in place of the encoder's JFIF segment): IFD0 {Make, Model, Orientation 1, X/YResolution,
// ResolutionUnit, DateTime, YCbCrPositioning, Exif IFD}, Exif IFD {ExifVersion 0230,
// DateTimeOriginal, DateTimeDigitized, ComponentsConfiguration, FlashpixVersion, ColorSpace,
// PixelX/YDimension}. Writes the file and sets its modification time to the shooting time. False
// with a message on failure.
bool SaveJpegWithExif(const QImage& image, const TCameraFacts& facts, const QString& fileName,
                      QString& error);

}  // namespace marlo::tools
