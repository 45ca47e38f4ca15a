/*
 * Decodes the Exif block of a JPEG file into per-item values. LoadFromFile takes application
 * segment 1 and passes the data after its six-byte identifier to LoadFromStream. LoadFromStream
 * reads the byte-order header, then the first directory, then the Exif and GPS directories that
 * the first one points to. ReadDirectory maps each entry's tag to a TExifInfoType, and DecodeEntry
 * and DecodeValue store it as Text, Integer, Number, Version or Coord in FValues, while FPresent
 * records the items decoded. An entry that fails is marked absent, a failing GPS directory keeps
 * what it read, and any other error makes the load return false.
 */
#include "imaging/exif_item.h"

#include <cmath>

#include "core/ansi.h"
#include "imaging/byte_reader.h"
#include "imaging/jpeg_info.h"
#include "imaging/tiff_rec_item.h"

namespace marlo::imaging {

namespace {

using E = TExifInfoType;

constexpr int dkIfd0 = 0;
constexpr int dkExif = 1;
constexpr int dkGps = 2;

// Text digits such as "45" become 45 after cleaning and trimming; text that is not an integer
// yields 0.
int32_t SubSecond(const TTiffRecItem& entry) {
  bool ok = false;
  const int32_t value = CleanAsciiBytes(entry.ValueBytes()).trimmed().toInt(&ok);
  return ok ? value : 0;
}

// Byte, short and long entries give their first value. Undefined entries are read as one byte or
// as a 16-bit number in the file's order. Any other size or type aborts the entry.
int32_t IntegerByType(const TTiffRecItem& entry) {
  switch (entry.DataType()) {
    case ttByte:
      return static_cast<int32_t>(entry.ValueAt(0));
    case ttShort:
      return static_cast<int32_t>(entry.ValueAt(0));
    case ttLong:
      return static_cast<int32_t>(entry.ValueAt(0));
    case ttUndefined: {
      const QByteArray b = entry.ValueBytes();
      if (entry.Count() == 1 && b.size() >= 1) return static_cast<uint8_t>(b[0]);
      if (entry.Count() == 2 && b.size() >= 2) return LoadU16(b.constData(), entry.BigEndian());
      ExifAbort("integer of an unexpected size");
    }
    default:
      ExifAbort("integer of an unexpected type");
  }
}

// Carries whole minutes out of the seconds and whole degrees out of the minutes.
void Normalise(TGpsCoordRec& c) {
  if (!std::isfinite(c.Degrees) || !std::isfinite(c.Minutes) || !std::isfinite(c.Seconds))
    ExifAbort("coordinate out of range");
  // Example: 10° 59' 75" carries 1 minute to 10° 60' 15", then 1 degree to 11° 0' 15". Because of
  // floor, negative parts borrow: -30 seconds become 30 with one minute less.
  const double carryS = std::floor(c.Seconds / 60);
  c.Seconds -= carryS * 60;
  c.Minutes += carryS;
  const double carryM = std::floor(c.Minutes / 60);
  c.Minutes -= carryM * 60;
  c.Degrees += carryM;
}

}  // namespace

TExifItem::TExifItem() = default;
TExifItem::~TExifItem() = default;

// Every load starts here, so a failed load leaves no values from an earlier file. The directory
// positions of -1 mean no pointer was read.
void TExifItem::Reset() {
  FPresent.reset();
  FValues.fill(TExifValueRec());
  FOrientation = 1;
  FSubjectDistanceInfinite = false;
  FSubjectArea = TSubjectAreaRec();
  FSubjectLocation[0] = FSubjectLocation[1] = 0;
  FResolutionInInches = true;
  FFocalPlaneInCentimetres = false;
  FPixelX = FPixelY = 0;
  FMakerNotePosition = 0;
  FExifDir = FGpsDir = -1;
}

bool TExifItem::Has(TExifInfoType item) const {
  const int n = Ord(item);
  return n >= 0 && n < ExifInfoCount && FPresent.test(static_cast<size_t>(n));
}

const TExifValueRec& TExifItem::Value(TExifInfoType item) const {
  const int n = Ord(item);
  // Items outside the valid range read the record at index ExifInfoCount instead of one of their
  // own.
  return FValues[static_cast<size_t>(n >= 0 && n < ExifInfoCount ? n : ExifInfoCount)];
}

bool TExifItem::LoadFromFile(const QString& path) {
  Reset();
  try {
    core::TMemoryStream segment;
    if (!ReadAppSegmentFromFile(path, 1, segment)) return false;
    // Segments shorter than the identifier, or without it, are rejected; the TIFF header begins
    // right after those six bytes.
    if (segment.Size() < 6 || !IsExifIdentifier(segment.Data().constData())) return false;
    segment.SetPosition(6);
    return LoadFromStream(segment);
  } catch (const std::exception&) {
    return false;
  }
}

bool TExifItem::LoadFromStream(core::TStream& stream) {
  Reset();
  try {
    TByteReader r(stream);
    // FBase is where the TIFF header starts; every offset inside the directories is relative to
    // it.
    FBase = r.Position();
    if (r.Size() < 11 || r.Remaining() < 8) return false;
    // The eight header bytes hold the byte-order mark in bytes 0-1 and the first directory's
    // offset in bytes 4-7.
    uint8_t header[8];
    r.Read(header, 8);
    if (header[0] == 'M' && header[1] == 'M')
      FBigEndian = true;
    else if (header[0] == 'I' && header[1] == 'I')
      FBigEndian = false;
    else
      return false;
    // Every later number is read in the order the header declared.
    r.SetBigEndian(FBigEndian);
    // The first directory records FExifDir and FGpsDir when it holds their pointer tags; both stay
    // -1 otherwise.
    ReadDirectory(r, FBase + r.U32(header + 4), dkIfd0);
    // A pointer at or past the end of the stream is skipped rather than failing the load.
    if (FExifDir >= 0 && FExifDir < r.Size()) ReadDirectory(r, FExifDir, dkExif);
    // Copied after the Exif directory, because its entries supply these two items.
    FPixelX = Value(E::eiPixelXDimension).Integer;
    FPixelY = Value(E::eiPixelYDimension).Integer;
    if (FGpsDir >= 0 && FGpsDir < r.Size()) {
      try {
        // Errors inside single entries are already handled in ReadDirectory; this catches failures
        // of the directory itself, such as an out-of-range seek.
        ReadDirectory(r, FGpsDir, dkGps);
      } catch (const std::exception&) {
        // The GPS directory is optional; what was read stays.
      }
    }
    // Reference letters may come before or after their coordinates.
    Field(E::eiGPSLatitude).Coord.Ref = static_cast<char>(Value(E::eiGPSLatitudeRef).Integer);
    Field(E::eiGPSLongitude).Coord.Ref = static_cast<char>(Value(E::eiGPSLongitudeRef).Integer);
    Field(E::eiGPSDestLatitude).Coord.Ref =
        static_cast<char>(Value(E::eiGPSDestLatitudeRef).Integer);
    Field(E::eiGPSDestLongitude).Coord.Ref =
        static_cast<char>(Value(E::eiGPSDestLongitudeRef).Integer);
    // A successful load leaves the stream at the start of the TIFF header.
    r.Seek(FBase);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TExifItem::ReadDirectory(TByteReader& r, int64_t at, int kind) {
  r.Seek(at);
  const bool ifd0 = kind == dkIfd0;
  const bool gps = kind == dkGps;
  // Only the first directory treats running out of data as an error; the Exif and GPS directories
  // stop with what they already decoded.
  const bool quietEnd = kind != dkIfd0;
  const uint16_t count = r.ReadU16();
  for (int i = 0; i < count; ++i) {
    // Each entry takes 12 bytes, so fewer remaining means the count overstates the directory.
    if (r.Remaining() < 12) {
      if (quietEnd) return;
      ExifAbort("directory past the end");
    }
    TTiffRecItem entry(FBigEndian);
    TExifInfoType item = E::eiNone;
    try {
      entry.ReadFrom(r, FBase, false);
      const uint16_t tag = entry.Tag();
      if (!gps && ifd0 && tag == 0x0112) {
        FOrientation = entry.GetValue();
        continue;
      }
      if (!gps && ifd0 && tag == 0x8769) {
        FExifDir = FBase + entry.ValueOffset();
        continue;
      }
      if (!gps && ifd0 && tag == 0x8825) {
        FGpsDir = FBase + entry.ValueOffset();
        continue;
      }
      item = TagToExifInfo(tag);
      // An item is decoded only in a directory of its kind: ordinals from FirstGpsInfo on belong
      // to the GPS directory, the rest to the other two.
      if (item == E::eiNone || (Ord(item) >= FirstGpsInfo) != gps) continue;
      DecodeEntry(r, entry, item);
    } catch (const EExifAbort&) {
      if (item == E::eiNone) item = TagToExifInfo(entry.Tag());
      if (item != E::eiNone && (Ord(item) >= FirstGpsInfo) == gps) {
        FPresent.reset(static_cast<size_t>(Ord(item)));
        if (item == E::eiCopyrightPhotographer) FPresent.reset(Ord(E::eiCopyrightEditor));
      }
    }
  }
}

void TExifItem::DecodeEntry(TByteReader& r, TTiffRecItem& entry, TExifInfoType item) {
  if (item == E::eiMakerNote) {
    // The maker note's data is not loaded. Only its absolute position and byte count are kept, and
    // the text shows them as eight hexadecimal digits and a decimal count.
    FMakerNotePosition = FBase + entry.ValueOffset();
    Field(item).Integer = static_cast<int32_t>(entry.Count());
    Field(item).Text =
        QStringLiteral("有り ($%1 ～ %2 Bytes)")
            .arg(QString::asprintf("%08llX", static_cast<long long>(FMakerNotePosition)))
            .arg(entry.Count());
    FPresent.set(Ord(item));
    return;
  }
  // Loads the entry's data, then decodes the values from it.
  entry.LoadData(r, FBase);
  DecodeValue(entry, item);
  FPresent.set(static_cast<size_t>(Ord(item)));
  if (item == E::eiCopyrightPhotographer) FPresent.set(Ord(E::eiCopyrightEditor));
}

void TExifItem::DecodeValue(TTiffRecItem& entry, TExifInfoType item) {
  TExifValueRec& f = Field(item);
  switch (item) {
    case E::eiExifVersion:
    case E::eiFlashpixVersion:
    case E::eiGPSVersionID: {
      const QByteArray b = entry.ValueBytes();
      // A version shorter than four bytes is padded with zeros.
      for (int i = 0; i < 4; ++i) f.Version[i] = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
      break;
    }
    case E::eiImageDescription:
    case E::eiMake:
    case E::eiModel:
    case E::eiSoftware:
    case E::eiArtist:
    case E::eiSpectralSensitivity:
    case E::eiImageUniqueID:
    case E::eiGPSSatellites:
    case E::eiGPSMapDatum:
      f.Text = entry.GetText();
      break;
    case E::eiCopyrightPhotographer:
    case E::eiCopyrightEditor: {
      const QByteArray raw = entry.ValueBytes();
      // Photographer and editor share one value split at the first NUL byte: "A\0B" gives A and B;
      // without a NUL the editor is empty.
      const qsizetype zero = raw.indexOf('\0');
      Field(E::eiCopyrightPhotographer).Text = core::AnsiToString(CleanAsciiBytes(raw));
      Field(E::eiCopyrightEditor).Text =
          zero >= 0 ? core::AnsiToString(CleanAsciiBytes(raw.mid(zero + 1))) : QString();
      break;
    }
    case E::eiUserComment:
    case E::eiGPSProcessingMethod:
    case E::eiGPSAreaInformation: {
      uint8_t code = ccUndefined;
      // Depends on Software having been decoded earlier in this load; the first directory is read
      // before the Exif and GPS ones.
      const bool old = Has(E::eiSoftware) && IsOldOwnWriter(Value(E::eiSoftware).Text);
      f.Text = entry.GetComment(old, &code);
      f.Integer = code;
      break;
    }
    case E::eiDateTimeOriginal:
    case E::eiDateTimeDigitized:
    case E::eiDateTime:
      f.Number = entry.GetDateTime();
      break;
    case E::eiGPSTimeStamp: {
      const double h = entry.RationalAt(0), m = entry.RationalAt(1), s = entry.RationalAt(2);
      // Written as a negated conjunction so that NaN parts fail as well as negative or too-large
      // ones.
      if (!(h >= 0 && m >= 0 && s >= 0 && h < 24 && m < 60 && s < 60)) ExifAbort("bad GPS time");
      double time = 0;
      const double whole = std::floor(s);
      // Example: 13, 5 and 7.25 encode as 13:05:07.250; milliseconds are truncated, not rounded.
      if (!TryEncodeTime(int(h), int(m), int(whole), int(std::floor((s - whole) * 1000)), time))
        ExifAbort("bad GPS time");
      f.Number = time;
      break;
    }
    case E::eiGPSDateStamp: {
      const QByteArray text = CleanAsciiBytes(entry.ValueBytes());
      // Only the first ten characters, the date, are used with a midnight time; a result of 0
      // counts as unreadable.
      const double date = ExifStrToDateTime(text.left(10) + " 00:00:00");
      if (date == 0) ExifAbort("bad GPS date");
      f.Number = date;
      break;
    }
    case E::eiSubSecTimeOriginal:
    case E::eiSubSecTimeDigitized:
    case E::eiSubSecTime:
      f.Integer = SubSecond(entry);
      break;
    case E::eiSubjectDistance: {
      bool zero = false;
      f.Number = entry.RationalAt(0, &zero);
      // Records the zero flag that RationalAt reports for the subject distance.
      FSubjectDistanceInfinite = zero;
      break;
    }
    case E::eiCompressedBitsPerPixel:
    case E::eiXResolution:
    case E::eiYResolution:
    case E::eiFocalLength:
    case E::eiFocalPlaneXResolution:
    case E::eiFocalPlaneYResolution:
    case E::eiShutterSpeedValue:
    case E::eiExposureTime:
    case E::eiApertureValue:
    case E::eiFNumber:
    case E::eiMaxApertureValue:
    case E::eiBrightnessValue:
    case E::eiExposureBiasValue:
    case E::eiFlashEnergy:
    case E::eiExposureIndex:
    case E::eiGamma:
    case E::eiDigitalZoomRatio:
    case E::eiGPSAltitude:
    case E::eiGPSDOP:
    case E::eiGPSSpeed:
    case E::eiGPSTrack:
    case E::eiGPSImgDirection:
    case E::eiGPSDestBearing:
    case E::eiGPSDestDistance:
      // An entry with no values aborts, which leaves the item marked absent.
      if (entry.Count() < 1) ExifAbort("no value");
      f.Number = entry.RationalAt(0);
      break;
    case E::eiPixelXDimension:
    case E::eiPixelYDimension:
    case E::eiFocalLengthIn35mmFilm:
      f.Integer = IntegerByType(entry);
      break;
    case E::eiResolutionUnit:
      f.Integer = IntegerByType(entry);
      // Any unit other than 3, including unknown ones, counts as inches; for the focal plane, 3
      // alone selects centimetres.
      FResolutionInInches = f.Integer != 3;
      break;
    case E::eiFocalPlaneResolutionUnit:
      f.Integer = IntegerByType(entry);
      FFocalPlaneInCentimetres = f.Integer == 3;
      break;
    case E::eiISOSpeedRatings: {
      QStringList values;
      // Every value is listed: 100 and 200 give "100,200".
      for (uint32_t i = 0; i < entry.Count(); ++i) values << QString::number(entry.ValueAt(i));
      f.Text = values.join(u',');
      break;
    }
    case E::eiSubjectLocation:
      FSubjectLocation[0] = static_cast<int32_t>(entry.ValueAt(0));
      FSubjectLocation[1] = static_cast<int32_t>(entry.ValueAt(1));
      break;
    case E::eiRelatedSoundFile:
      // At most 13 bytes of the name are kept.
      f.Text = core::AnsiToString(CleanAsciiBytes(entry.ValueBytes().left(13)));
      break;
    case E::eiSubjectArea: {
      FSubjectArea = TSubjectAreaRec();
      const uint32_t count = entry.Count();
      // Only 2 to 4 values are kept, with Kind = count - 2 (0, 1 or 2); other counts leave the
      // area cleared.
      if (count >= 2 && count <= 4) {
        for (uint32_t i = 0; i < count; ++i)
          FSubjectArea.Values[i] = static_cast<uint16_t>(entry.ValueAt(i));
        FSubjectArea.Kind = static_cast<uint8_t>(count - 2);
      }
      break;
    }
    case E::eiDeviceSettingDescription:
      f.Text = QStringLiteral("未対応");
      break;
    case E::eiGPSLatitude:
    case E::eiGPSLongitude:
    case E::eiGPSDestLatitude:
    case E::eiGPSDestLongitude: {
      TGpsCoordRec c;
      // Degrees, minutes and seconds are taken as they are, then normalised; the reference letter
      // is added in LoadFromStream after all directories.
      c.Degrees = entry.RationalAt(0);
      c.Minutes = entry.RationalAt(1);
      c.Seconds = entry.RationalAt(2);
      Normalise(c);
      f.Coord = c;
      break;
    }
    default:
      // Enumerations and GPS reference letters: the first value.
      if (entry.Count() < 1) ExifAbort("no value");
      f.Integer = entry.GetValue();
      break;
  }
}

}  // namespace marlo::imaging
