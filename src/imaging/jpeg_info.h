#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "core/stream.h"

namespace marlo::imaging {

// Pixel format codes the marker walks store.
inline constexpr uint8_t pfGrey8 = 3;
inline constexpr uint8_t pfColor24 = 6;

// Result of the simple marker walk (ReadJpegFrame).
struct TJpegFrameRec {
  uint8_t PixelFormat = pfColor24;  // unchanged when no frame header is met
  int32_t Width = 0;                // -1 with Height after a read failure
  int32_t Height = 0;
  bool HasExif = false;
};

// Result of reading the TIFF header inside an Exif APP1 segment (ReadExifSummary).
struct TExifSummaryRec {
  uint8_t PixelFormat = pfColor24;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Compression = 1;
  int32_t ImageDataOffset = 0;  // absolute
  int32_t ImageDataLength = 0;
  bool HasExif = false;
  int32_t Orientation = 1;
  double DateTaken = 0;  // DateTimeOriginal as a day count; 0 = unknown
  int32_t ThumbWidth = 0;
  int32_t ThumbHeight = 0;
  int32_t ThumbCompression = 6;
  int32_t ThumbOrientation = 1;
  int32_t ThumbOffset = 0;  // absolute
  int32_t ThumbLength = 0;
  std::unique_ptr<core::TMemoryStream> ThumbStream;  // positioned at 0, or none
};

// Request / found bits of ReadJpegInfoEx.
inline constexpr uint8_t jiExifSummary = 0x01;
inline constexpr uint8_t jiExifThumbnail = 0x02;  // only together with jiExifSummary
inline constexpr uint8_t jiEmbeddedJpeg = 0x04;   // JPEG inside an APP0 / APP13 segment
inline constexpr uint8_t jiComment = 0x08;

// Result of the full marker walk (ReadJpegInfoEx).
struct TJpegInfoExRec {
  uint8_t PixelFormat = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool HasExif = false;
  int32_t Orientation = 1;
  double DateTaken = 0;
  int32_t ThumbWidth = 0;  // frame header of the Exif thumbnail; IFD1 size when uncompressed
  int32_t ThumbHeight = 0;
  int32_t ThumbOrientation = 1;
  int32_t ThumbCompression = 6;  // IFD1 Compression: 6 JPEG, 1 uncompressed RGB rows
  std::unique_ptr<core::TMemoryStream> ThumbStream;  // the IFD1 thumbnail, at 0
  int32_t EmbeddedWidth = 0;
  int32_t EmbeddedHeight = 0;
  std::unique_ptr<core::TMemoryStream> EmbeddedStream;  // whole APP0/APP13 payload, at its SOI
  QString Comment;                                      // COM payload
};

// Moves the stream to the SOI marker and returns its position; raises EExifAbort when no SOI
// lies in the first KiB.
int64_t FindJpegStart(core::TStream& stream);

// True when the first four of the six identifier bytes are "Exif".
bool IsExifIdentifier(const char* bytes6);

// Walks the markers for the frame size and the presence of Exif. Never raises; leaves the
// stream where it was.
void ReadJpegFrame(core::TStream& stream, bool findStart, TJpegFrameRec& rec);

// Full marker walk. flags: on entry the jiXxx bits asked for, on return the bits found.
// Never raises for damaged data; it falls back to the simple walk. The file variant reads
// through a 16 KiB buffer and raises the stream's open error only when the file cannot be
// opened. Any thread; the caller owns the stream for the duration of the call.
void ReadJpegInfoEx(core::TStream& stream, uint8_t& flags, TJpegInfoExRec& rec);
void ReadJpegInfoExFromFile(const QString& path, uint8_t& flags, TJpegInfoExRec& rec);

// Frees both streams of the record (errors swallowed) and clears the references.
void FreeJpegInfoEx(TJpegInfoExRec& rec);

// Reads the summary of the TIFF structure at the stream position; never raises; the stream
// goes back to where it was.
void ReadExifSummary(core::TStream& stream, bool wantThumbnail, TExifSummaryRec& rec);

// Position of the first FF E0+n marker, or -1; the stream is left at the marker when found.
int64_t FindAppMarker(core::TStream& stream, int n);

// Copies the payload (after the length) of the first APPn segment into target, positioned at
// 0. False when there is none or the data is damaged; the file variant raises the open error
// when the file cannot be opened.
bool ReadAppSegment(core::TStream& stream, int n, core::TMemoryStream& target);
bool ReadAppSegmentFromFile(const QString& path, int n, core::TMemoryStream& target);

}  // namespace marlo::imaging
