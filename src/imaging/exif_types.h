#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/stream.h"

namespace marlo::imaging {

// The Exif items the program knows; the numbers index presence sets and name tables.
enum class TExifInfoType : uint8_t {
  eiExifVersion = 0,
  eiFlashpixVersion = 1,
  eiImageDescription = 2,
  eiMake = 3,
  eiModel = 4,
  eiSoftware = 5,
  eiMakerNote = 6,
  eiArtist = 7,
  eiCopyrightPhotographer = 8,
  eiCopyrightEditor = 9,
  eiUserComment = 10,
  eiDateTimeOriginal = 11,
  eiSubSecTimeOriginal = 12,
  eiDateTimeDigitized = 13,
  eiSubSecTimeDigitized = 14,
  eiDateTime = 15,
  eiSubSecTime = 16,
  eiFileSource = 17,
  eiSceneType = 18,
  eiColorSpace = 19,
  eiCompressedBitsPerPixel = 20,
  eiPixelXDimension = 21,
  eiPixelYDimension = 22,
  eiXResolution = 23,
  eiYResolution = 24,
  eiResolutionUnit = 25,
  eiFocalLength = 26,
  eiFocalPlaneXResolution = 27,
  eiFocalPlaneYResolution = 28,
  eiFocalPlaneResolutionUnit = 29,
  eiSensingMethod = 30,
  eiMeteringMode = 31,
  eiSpectralSensitivity = 32,
  eiISOSpeedRatings = 33,
  eiShutterSpeedValue = 34,
  eiExposureTime = 35,
  eiApertureValue = 36,
  eiFNumber = 37,
  eiMaxApertureValue = 38,
  eiBrightnessValue = 39,
  eiExposureBiasValue = 40,
  eiLightSource = 41,
  eiFlash = 42,
  eiFlashEnergy = 43,
  eiExposureProgram = 44,
  eiExposureIndex = 45,
  eiSubjectDistance = 46,
  eiSubjectLocation = 47,
  eiRelatedSoundFile = 48,
  eiGamma = 49,
  eiSubjectArea = 50,
  eiCustomRendered = 51,
  eiExposureMode = 52,
  eiWhiteBalance = 53,
  eiDigitalZoomRatio = 54,
  eiFocalLengthIn35mmFilm = 55,
  eiSceneCaptureType = 56,
  eiGainControl = 57,
  eiContrast = 58,
  eiSaturation = 59,
  eiSharpness = 60,
  eiDeviceSettingDescription = 61,
  eiSubjectDistanceRange = 62,
  eiImageUniqueID = 63,
  eiGPSVersionID = 64,
  eiGPSLatitudeRef = 65,
  eiGPSLatitude = 66,
  eiGPSLongitudeRef = 67,
  eiGPSLongitude = 68,
  eiGPSAltitudeRef = 69,
  eiGPSAltitude = 70,
  eiGPSDateStamp = 71,
  eiGPSTimeStamp = 72,
  eiGPSSatellites = 73,
  eiGPSStatus = 74,
  eiGPSMeasureMode = 75,
  eiGPSDOP = 76,
  eiGPSSpeedRef = 77,
  eiGPSSpeed = 78,
  eiGPSTrackRef = 79,
  eiGPSTrack = 80,
  eiGPSImgDirectionRef = 81,
  eiGPSImgDirection = 82,
  eiGPSMapDatum = 83,
  eiGPSDestLatitudeRef = 84,
  eiGPSDestLatitude = 85,
  eiGPSDestLongitudeRef = 86,
  eiGPSDestLongitude = 87,
  eiGPSDestBearingRef = 88,
  eiGPSDestBearing = 89,
  eiGPSDestDistanceRef = 90,
  eiGPSDestDistance = 91,
  eiGPSProcessingMethod = 92,
  eiGPSAreaInformation = 93,
  eiGPSDifferential = 94,
  eiNone = 95,
};

inline constexpr int ExifInfoCount = 95;
// Items from this number on live in the GPS directory.
inline constexpr int FirstGpsInfo = 64;

inline int Ord(TExifInfoType item) {
  return static_cast<int>(item);
}

// Tag of an item (GPS tags for items 64-94); 0xFFFF for eiNone.
uint16_t ExifInfoToTag(TExifInfoType item);
// Item of a tag (the GPS tags 0x0000-0x001E give the GPS items); eiNone for other tags.
// The copyright tag gives the photographer part.
TExifInfoType TagToExifInfo(uint16_t tag);

// "yyyy:mm:dd hh:nn:ss" <-> day count since 1899-12-30 (0 = unknown). An impossible date gives
// 0; a possible date with an impossible time gives the date alone.
double ExifStrToDateTime(const QByteArray& text);
QString DateTimeToExifStr(double value);

// Calendar helpers on day counts; false / 0 for impossible values.
bool TryEncodeDate(int year, int month, int day, double& value);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& value);
void DecodeDateTime(double value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);

// An Exif ASCII value as text bytes: control bytes other than line feed and carriage return
// become blanks and the text ends at the first zero byte.
QByteArray CleanAsciiBytes(const QByteArray& raw);

// The first 8 bytes, read as text up to the first zero byte, are "PrintIM".
bool IsPrintIMBlock(const QByteArray& bytes);
// The next 8 bytes of the stream are the signature of our own maker note; the position is kept.
bool IsOwnMakerNote(core::TStream& stream);
inline constexpr char OwnMakerNoteSignature[] = "OXNA_MNH";
// Software text of our own writer up to version 4, which stored Unicode comments little-endian
// whatever the file's byte order.
bool IsOldOwnWriter(const QString& software);

}  // namespace marlo::imaging
