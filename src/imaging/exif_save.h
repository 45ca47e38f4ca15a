#pragma once

#include <QString>
#include <cstdint>

#include "core/stream.h"
#include "imaging/bitmap24.h"
#include "imaging/exif_item_ex.h"

namespace marlo::imaging {

// The subject area moved for a picture that was turned (clockwise quarter turns), mirrored top
// to bottom (first flip) and left to right (second flip), then scaled to the edited size.
// An area without a usable picture size is only moved. Pure; any thread.
TExifSubjectAreaRec AdaptSubjectArea(const TExifSubjectAreaRec& area, int32_t turn, bool firstFlip,
                                     bool secondFlip, int32_t newWidth, int32_t newHeight);

// Writes the edited picture (an encoded JPEG) to destinationPath with the Exif of sourcePath,
// adapted to it: sizes, date of change, orientation 1 when the pixels were turned or flipped,
// subject area and a new thumbnail. The flips and turn are the photo's orientation parts that
// were applied to the pixels. Returns the size written, or -1 when the Exif could not be carried
// over and the picture was written as a plain JPEG instead; the picture itself is never lost.
// The destination is replaced atomically (WritePhotoFile). Raises only when even the plain file
// cannot be written, or (EExifWriteError) when the destination is a RAW file. Caller's thread.
int64_t SaveJpegWithExif(core::TMemoryStream& encodedJpeg, const QString& sourcePath,
                         const QString& destinationPath, bool secondFlip, bool firstFlip,
                         int32_t turn);
// The same for a bitmap, encoded as a baseline JPEG of the given quality first.
int64_t SaveJpegWithExif(const TBitmap24& image, int quality, const QString& sourcePath,
                         const QString& destinationPath, bool secondFlip, bool firstFlip,
                         int32_t turn);

// Overwrites the 19 characters of DateTimeOriginal in place; nothing else in the file changes.
// Only an ASCII entry of count 20 (with its terminating zero) or 19 (without it, as some image
// editors write it) in the Exif directory of the first APP1 segment is patched, and only when
// its value area lies inside the segment, clear of the TIFF header and of every directory table,
// and the bytes found there are a date ("dddd:dd:dd dd:dd:dd") or exactly the value the directory
// reader reads for it. False for every other case and on any error (newDate must be a positive
// date-time before the year 10000). Caller's thread; the stream variant needs read and write.
bool PatchDateTimeOriginal(const QString& path, double newDate);
bool PatchDateTimeOriginal(core::TStream& stream, double newDate);

// Result of ChangeShootingDate.
enum class TDateChangeResult : uint8_t { dcPatched = 0, dcFileTime = 1, dcFailed = 2 };

// The shooting-date change of a photo file: the in-place patch, or, for a photo without Exif,
// the file's modification time set to the date. A photo with Exif whose date cannot be patched,
// a read-only photo and a file that is not a readable JPEG are left unchanged (dcFailed).
// Caller's thread.
TDateChangeResult ChangeShootingDate(const QString& path, double newDate);

// Sets the last-write time of a file (local date-time as a day count); false on failure.
bool SetFileUpdateDateTime(const QString& path, double value);

}  // namespace marlo::imaging
