#pragma once

#include <QString>
#include <array>
#include <bitset>
#include <cstdint>

#include "core/stream.h"
#include "imaging/exif_types.h"
#include "imaging/ifd_item.h"

namespace marlo::imaging {

class TByteReader;
class TTiffRecItem;

// GPS coordinate: reference letter and degrees, minutes, seconds (minutes, seconds below 60).
struct TGpsCoordRec {
  char Ref = 0;
  double Degrees = 0;
  double Minutes = 0;
  double Seconds = 0;
};

// One decoded item. Which field holds the value depends on the item: texts in Text, date-times,
// rationals and times in Number, integers and enumeration values (and GPS reference letters) in
// Integer, versions in Version, coordinates in Coord.
struct TExifValueRec {
  QString Text;
  double Number = 0;
  int32_t Integer = 0;
  uint8_t Version[4] = {};
  TGpsCoordRec Coord;
};

// The Exif data of one photo decoded into typed fields for display. A damaged item only clears
// its presence bit; loading never raises. User-interface thread only.
class TExifItem {
 public:
  TExifItem();
  ~TExifItem();

  // Reads the first APP1 segment of a JPEG file; false when it is missing, not Exif or damaged.
  bool LoadFromFile(const QString& path);
  // Reads the TIFF structure at the stream position.
  bool LoadFromStream(core::TStream& stream);

  bool Has(TExifInfoType item) const;
  const TExifValueRec& Value(TExifInfoType item) const;

  // Value text of one item; missingText for items that are absent; "Error" when the text cannot
  // be formed.
  QString GetItemText(TExifInfoType item, const QString& missingText) const;
  // The text on one line, trimmed; with withName, format applied to the item name and the text
  // (both callers pass "%-17s:%s").
  QString GetItemLine(TExifInfoType item, bool withName, const QString& missingText,
                      const QString& format) const;

  int64_t Base() const { return FBase; }
  bool BigEndian() const { return FBigEndian; }
  int32_t Orientation() const { return FOrientation; }
  // Character code of UserComment, GPSProcessingMethod or GPSAreaInformation (ccXxx).
  uint8_t CommentCode(TExifInfoType item) const {
    return static_cast<uint8_t>(Value(item).Integer);
  }
  bool SubjectDistanceInfinite() const { return FSubjectDistanceInfinite; }
  const TSubjectAreaRec& SubjectArea() const { return FSubjectArea; }
  int32_t SubjectLocationX() const { return FSubjectLocation[0]; }
  int32_t SubjectLocationY() const { return FSubjectLocation[1]; }
  bool ResolutionInInches() const { return FResolutionInInches; }
  bool FocalPlaneInCentimetres() const { return FFocalPlaneInCentimetres; }
  int32_t PixelXCopy() const { return FPixelX; }
  int32_t PixelYCopy() const { return FPixelY; }
  int64_t MakerNotePosition() const { return FMakerNotePosition; }

 private:
  void Reset();
  void ReadDirectory(TByteReader& reader, int64_t at, int kind);
  void DecodeEntry(TByteReader& reader, TTiffRecItem& entry, TExifInfoType item);
  void DecodeValue(TTiffRecItem& entry, TExifInfoType item);
  TExifValueRec& Field(TExifInfoType item) { return FValues[Ord(item)]; }
  QString ValueText(TExifInfoType item) const;

  int64_t FBase = 0;
  bool FBigEndian = false;
  std::bitset<96> FPresent;
  int32_t FOrientation = 1;
  std::array<TExifValueRec, ExifInfoCount + 1> FValues;
  bool FSubjectDistanceInfinite = false;
  TSubjectAreaRec FSubjectArea;
  int32_t FSubjectLocation[2] = {0, 0};
  bool FResolutionInInches = true;
  bool FFocalPlaneInCentimetres = false;
  int32_t FPixelX = 0;
  int32_t FPixelY = 0;
  int64_t FMakerNotePosition = 0;
  int64_t FExifDir = -1;
  int64_t FGpsDir = -1;
};

// Japanese name of an item; "不明" for any other number.
QString ExifItemName(TExifInfoType item);

}  // namespace marlo::imaging
