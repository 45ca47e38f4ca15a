#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "core/stream.h"
#include "imaging/ifd_item.h"
#include "platform/exception.h"

namespace marlo::imaging {

// A refused Exif write: the block does not fit in one APP1 segment, the target is a RAW file, the
// result is too short to be a photo, or the source's Exif cannot be laid out.
MARLO_DECLARE_EXCEPTION(EExifWriteError, ENorkaException);
// What the directory writer produced differs from the computed layout: a fault of the writer,
// never of the data. Checked on every save so that no file with wrong offsets is written.
MARLO_DECLARE_EXCEPTION(EExifLayoutError, EExifWriteError);

// The largest APP1 segment (its 16-bit length field counts itself).
inline constexpr int64_t MaxApp1Length = 65535;

// Directory slots of TExifItemEx, in the order the writer lays them out.
enum class TExifDir : uint8_t {
  edIfd0 = 0,
  edExif = 1,
  edGps = 2,
  edInterop = 3,
  edIfd1 = 4,
  edIfd1Exif = 5,  // directories that IFD1 points to, when it carries pointers of its own
  edIfd1Gps = 6,
  edIfd1Interop = 7,
};
inline constexpr int ExifDirCount = 8;

// Positions (relative to the TIFF header) that the writer gives each part of the Exif block.
struct TExifLayoutRec {
  uint32_t Dir[ExifDirCount] = {};   // start of each directory (its size is 0 when empty)
  uint32_t Size[ExifDirCount] = {};  // GetSize of each directory
  uint32_t Thumbnail = 0;            // thumbnail bytes, after IFD1
  uint32_t ThumbnailSize = 0;        // padded to an even length
  uint32_t End = 0;                  // end of the last directory
  int64_t App1Length() const { return int64_t(End) + 8; }
};

// SubjectArea of the Exif directory with the picture size it refers to.
struct TExifSubjectAreaRec {
  uint8_t Kind = saNone;    // saPoint, saCircle, saRectangle, saNone
  int32_t Width = 0;        // PixelXDimension
  int32_t Height = 0;       // PixelYDimension
  uint16_t Values[4] = {};  // x, y; circle: diameter; rectangle: width, height
};

// All Exif directories of one photo in the editable directory model, adapted and written into a
// new file: SOI, one APP1 Exif segment, then the image data. Used on the thread that saves (the
// save page, album registration); one object per save, nothing shared.
class TExifItemEx {
 public:
  TExifItemEx();
  ~TExifItemEx();
  TExifItemEx(const TExifItemEx&) = delete;
  TExifItemEx& operator=(const TExifItemEx&) = delete;

  // Reads the Exif of a JPEG (first APP1 segment) or, when the stream has no APP1, of a TIFF
  // structure at the stream position. keepRest keeps what follows the APP1 segment for a later
  // save. False when no usable TIFF header with IFD0 was found; never raises for damaged data.
  // The file variant raises the open error when the file cannot be opened.
  bool LoadFromFile(const QString& path, bool keepRest);
  bool LoadFromStream(core::TStream& stream, bool keepRest);

  // Appends SOI, the APP1 Exif segment and the rest stream. A block beyond one APP1 segment is
  // saved without IFD1 and thumbnail when allowDropThumbnail holds and a thumbnail exists, else
  // refused with EExifWriteError. The directories are brought in line with what is written:
  // version entries added, pointers to empty directories removed, a tag named twice kept once,
  // every offset recomputed, the thumbnail dropped when it had to go.
  void SaveToStream(core::TMemoryStream& stream, bool allowDropThumbnail);
  // Builds the file in memory and replaces path with it (WritePhotoFile); returns its size.
  // Refuses RAW extensions and results shorter than 256 bytes with EExifWriteError.
  int64_t SaveToFile(const QString& path, bool allowDropThumbnail);

  // The newly encoded picture: its data from dataStart becomes the rest; sizes, date of change
  // and, when the pixels were turned or flipped, orientation 1 are written into the directories.
  void SetImageData(core::TMemoryStream& encodedJpeg, int64_t dataStart, int32_t height,
                    int32_t width, bool pixelsTransformed);
  // A new 160 x 120 thumbnail made from the encoded picture. Raises when it cannot be decoded.
  void SetThumbnail(core::TMemoryStream& encodedJpeg);
  // Drops IFD1, the directories below it and the thumbnail.
  void ClearThumbnail();

  TExifSubjectAreaRec GetSubjectArea();
  void SetSubjectArea(const TExifSubjectAreaRec& area);
  // ExifVersion / FlashpixVersion when missing or forced; GPS pointer and version for a GPS
  // directory with entries.
  void EnsureVersions(bool force);

  // Positions of every part; false when the block does not fit in one APP1 segment.
  bool ComputeLayout(TExifLayoutRec& layout);

  TIFDItem& Dir(TExifDir dir) { return *FDirs[static_cast<size_t>(dir)]; }
  const QString& FileName() const { return FFileName; }
  bool Loaded() const { return FLoaded; }
  bool HasApp1() const { return FHasApp1; }
  bool BigEndian() const { return FBigEndian; }
  bool OldOwnWriter() const { return FOldOwnWriter; }
  // Position of the TIFF header in the stream it was loaded from. The directories of a block
  // read from an APP1 segment are parsed from a copy of the segment, so their own bases are 0.
  int64_t Base() const { return FBase; }
  core::TMemoryStream& Rest() { return FRest; }
  core::TMemoryStream& Thumbnail() { return FThumbnail; }

 private:
  void Reset();
  void ReadTiff(core::TStream& stream);
  void ReadIfd1(core::TStream& stream, int64_t base, uint32_t offset);
  void LinkPointers();
  void WritePointers(const TExifLayoutRec& layout);

  QString FFileName;
  bool FLoaded = false;
  bool FHasApp1 = false;
  bool FBigEndian = false;
  bool FOldOwnWriter = false;
  uint8_t FHeader[8] = {};
  int64_t FBase = 0;
  std::array<std::unique_ptr<TIFDItem>, ExifDirCount> FDirs;
  core::TMemoryStream FRest;
  core::TMemoryStream FThumbnail;
};

// Position of the first marker behind the APPn segments of the JPEG in the stream (absolute);
// raises EExifAbort when the stream is not a JPEG or the segments are damaged.
int64_t FindAppSegmentEnd(core::TStream& stream);

// True when the extension names a camera RAW file, which the writer never replaces.
bool IsRawFileName(const QString& path);

}  // namespace marlo::imaging
