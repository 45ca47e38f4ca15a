/*
 * Reads JPEG structure without decoding pixels: it finds the SOI marker, then walks the marker
 * segments by their length fields to collect frame size and format, Exif presence, an Exif summary
 * with orientation, shooting date and thumbnail, an embedded JPEG in APP0 or APP13, the comment,
 * or the position and payload of a chosen APPn segment. The Exif directory walk runs on an
 * in-memory copy of the APP1 segment. Each public reader restores the stream's position before
 * returning, and damaged data is caught: ReadJpegInfoEx then falls back to ReadJpegFrame's simpler
 * scan, which reports -1 sizes on failure, and the segment readers give -1 or false.
 */
#include "imaging/jpeg_info.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/ansi.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_types.h"
#include "imaging/file_reader.h"

namespace marlo::imaging {

namespace {

// D9 ends the image and DA starts entropy-coded data, after which segment lengths no longer apply;
// 00 or FF after an FF is not taken as a marker, so the walk stops.
bool IsStopCode(uint8_t code) {
  return code == 0x00 || code == 0xD9 || code == 0xDA || code == 0xFF;
}

// The SOF markers C0 to CF, except C4, C8 and CC, which are not frame headers.
bool IsFrameCode(uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// RST0 to RST7 and SOI carry no length field, so nothing follows them to skip.
bool IsStandalone(uint8_t code) {
  return code >= 0xD0 && code <= 0xD8;
}

// Reads the length and the six leading payload bytes of a frame header.
void ReadFrameHeader(TByteReader& r, int64_t markerEnd, uint8_t& format, int32_t& width,
                     int32_t& height) {
  // The length counts its own two bytes, so the segment ends at markerEnd + length; e.g. a
  // three-component frame has length 17.
  const uint16_t length = r.ReadU16BE();
  uint8_t p[6];
  r.Read(p, 6);
  // p[0] is the sample precision; height and width follow as big-endian 16-bit values.
  height = p[1] << 8 | p[2];
  width = p[3] << 8 | p[4];
  // p[5] is the component count: one component means grey, any other count colour.
  format = p[5] == 1 ? pfGrey8 : pfColor24;
  r.SkipTo(markerEnd + length);
}

// The value of a summary entry, read by its type.
uint32_t SummaryValue(const uint8_t* entry, bool bigEndian) {
  // A directory entry holds tag (2 bytes), type (2), count (4) and a 4-byte value field; BYTE and
  // SHORT values are read from the field's start, and type 7 is sized by its count.
  const uint16_t type = LoadU16(entry + 2, bigEndian);
  const uint32_t count = LoadU32(entry + 4, bigEndian);
  switch (type) {
    case 1:
      return entry[8];
    case 3:
      return LoadU16(entry + 8, bigEndian);
    case 7:
      if (count == 1) return entry[8];
      if (count == 2) return LoadU16(entry + 8, bigEndian);
      return LoadU32(entry + 8, bigEndian);
    default:
      return LoadU32(entry + 8, bigEndian);
  }
}

int32_t AsInt(uint32_t v) {
  // Values of 2^31 and above come out negative.
  return static_cast<int32_t>(v);
}

void ResetInfo(TJpegInfoExRec& rec) {
  // The owned streams are released before every field returns to its default.
  FreeJpegInfoEx(rec);
  rec = TJpegInfoExRec();
}

// Summary read limited to the bytes up to limit, so that a thumbnail offset cannot make the
// reader copy anything outside the Exif segment.
void ReadExifSummaryLimited(core::TStream& stream, bool wantThumbnail, TExifSummaryRec& rec,
                            int64_t limit) {
  rec = TExifSummaryRec();
  const int64_t base = stream.Position();
  try {
    TByteReader r(stream);
    uint8_t header[8];
    r.Read(header, 8);
    // "MM" means big-endian; anything else is read as little-endian.
    const bool be = header[0] == 'M' && header[1] == 'M';
    r.SetBigEndian(be);
    // IFD0's offset sits in header bytes 4 to 7 and, like every offset here, is relative to base.
    const uint32_t ifd0 = r.U32(header + 4);
    r.Seek(base + ifd0);
    const uint16_t count = r.ReadU16();
    int64_t exifDir = -1;
    uint8_t e[12];
    // Every entry is looked at: some writers do not sort their tables by tag, and stopping at
    // the first tag above the ones wanted would lose the orientation or the shooting date.
    for (int i = 0; i < count; ++i) {
      r.Read(e, 12);
      const uint16_t tag = r.U16(e);
      if (tag == 0x8769) {
        // Only the first Exif pointer is followed; later ones only keep HasExif set.
        if (!rec.HasExif) exifDir = base + r.U32(e + 8);
        rec.HasExif = true;
        continue;
      }
      const uint32_t v = SummaryValue(e, be);
      switch (tag) {
        case 0x0100:
          rec.Width = AsInt(v);
          break;
        case 0x0101:
          rec.Height = AsInt(v);
          break;
        case 0x0103:
          rec.Compression = AsInt(v);
          break;
        case 0x0111:
          // Made absolute in the stream by adding base.
          rec.ImageDataOffset = AsInt(v + static_cast<uint32_t>(base));
          break;
        case 0x0112:
          rec.Orientation = AsInt(v);
          break;
        case 0x0117:
          rec.ImageDataLength = AsInt(v);
          break;
        default:
          break;
      }
    }
    int64_t ifd1 = -1;
    if (wantThumbnail) {
      // The next-directory offset follows the entries: 2 count bytes plus 12 per entry, e.g. 10
      // entries put it at base + ifd0 + 122.
      r.Seek(base + ifd0 + 2 + 12 * int64_t(count));
      const uint32_t next = r.ReadU32();
      if (next != 0) ifd1 = base + next;
    }
    if (exifDir >= 0 && exifDir < r.Size()) {
      r.Seek(exifDir);
      const uint16_t n = r.ReadU16();
      for (int i = 0; i < n; ++i) {
        r.Read(e, 12);
        const uint16_t tag = r.U16(e);
        if (tag != 0x9003) continue;
        // DateTimeOriginal; at most 64 bytes are read, and four or fewer sit in the value field
        // itself rather than at base plus the offset.
        const uint32_t len = std::min<uint32_t>(r.U32(e + 4), 64);
        QByteArray text;
        if (len <= 4) {
          text = QByteArray(reinterpret_cast<const char*>(e + 8), len);
        } else {
          r.Seek(base + r.U32(e + 8));
          text = r.ReadBytes(len);
        }
        rec.DateTaken = ExifStrToDateTime(CleanAsciiBytes(text));
        break;
      }
    }
    if (ifd1 >= 0) {
      r.Seek(ifd1);
      const uint16_t n = r.ReadU16();
      // Strip entries (0x0111 / 0x0117) and JPEG entries (0x0201 / 0x0202), first of each.
      std::optional<int32_t> stripOffset, stripLength, jpegOffset, jpegLength;
      for (int i = 0; i < n; ++i) {
        r.Read(e, 12);
        const uint16_t tag = r.U16(e);
        const uint32_t v = SummaryValue(e, be);
        // Computed for every entry but kept only for the 0x0111 and 0x0201 tags.
        const int32_t offset = AsInt(static_cast<uint32_t>(base) + r.U32(e + 8));
        switch (tag) {
          case 0x0100:
            rec.ThumbWidth = AsInt(v);
            break;
          case 0x0101:
            rec.ThumbHeight = AsInt(v);
            break;
          case 0x0103:
            rec.ThumbCompression = AsInt(v);
            break;
          case 0x0112:
            rec.ThumbOrientation = AsInt(v);
            break;
          case 0x0111:
            if (!stripOffset) stripOffset = offset;
            break;
          case 0x0201:
            if (!jpegOffset) jpegOffset = offset;
            break;
          case 0x0117:
            if (!stripLength) stripLength = AsInt(v);
            break;
          case 0x0202:
            if (!jpegLength) jpegLength = AsInt(v);
            break;
          default:
            break;
        }
      }
      // The pair a walk in tag order would have stopped at: the strips when their length is
      // there, else the JPEG entries.
      if (stripLength) {
        rec.ThumbOffset = stripOffset.value_or(jpegOffset.value_or(0));
        rec.ThumbLength = *stripLength;
      } else {
        // E.g. only 0x0201 = 1000 and 0x0202 = 5000 present: offset base + 1000, length 5000.
        rec.ThumbOffset = jpegOffset.value_or(stripOffset.value_or(0));
        rec.ThumbLength = jpegLength.value_or(0);
      }
    }
    const int64_t offset = rec.ThumbOffset;
    const int64_t length = rec.ThumbLength;
    // The thumbnail is copied only when it lies wholly between base and limit and inside the data;
    // e.g. offset 29,000 and length 2,000 with limit 30,000 copy nothing, though ThumbOffset and
    // ThumbLength keep those values.
    if (offset > 0 && length > 0 && offset >= base && offset + length <= limit &&
        offset + length <= r.Size()) {
      r.Seek(offset);
      auto thumb = std::make_unique<core::TMemoryStream>(r.ReadBytes(length));
      rec.ThumbStream = std::move(thumb);
    }
  } catch (const std::exception&) {
    // Damaged data: the record keeps what was read.
  }
  try {
    // Restored even after damaged data ended the read early.
    stream.SetPosition(base);
  } catch (const std::exception&) {
  }
}

}  // namespace

// Declared ahead because FindJpegStart calls it before its definition.
int64_t FindJpegStartOn(TByteReader& r, bool afterSoi);

int64_t FindJpegStart(core::TStream& stream) {
  TByteReader r(stream);
  return FindJpegStartOn(r, false);
}

// afterSoi leaves the reader just past the SOI marker; for the usual file that starts with it
// this needs no seek back, which keeps a buffered stream's block.
int64_t FindJpegStartOn(TByteReader& r, bool afterSoi) {
  core::TStream& stream = r.Stream();
  uint8_t b[2] = {0, 0};
  r.Seek(0);
  // Three places are tried in turn: offset 0, offset 128, then any FF D8 in the first 1024 bytes.
  if (stream.Read(b, 2) == 2 && b[0] == 0xFF && b[1] == 0xD8) {
    if (!afterSoi) r.Seek(0);
    return 0;
  }
  if (r.Size() >= 130) {
    r.Seek(128);
    if (stream.Read(b, 2) == 2 && b[0] == 0xFF && b[1] == 0xD8) {
      r.Seek(afterSoi ? 130 : 128);
      return 128;
    }
  }
  r.Seek(0);
  uint8_t head[1024];
  const int64_t got = stream.Read(head, sizeof head);
  if (got >= 3) {
    // Starts at 1 because offset 0 was already checked; i + 1 < got keeps both bytes inside what
    // was read.
    for (int64_t i = 1; i + 1 < got; ++i) {
      if (head[i] == 0xFF && head[i + 1] == 0xD8) {
        r.Seek(afterSoi ? i + 2 : i);
        return i;
      }
    }
  }
  // Reached only when none of the three searches found FF D8.
  ExifAbort("no JPEG start");
}

bool IsExifIdentifier(const char* bytes6) {
  // Only the first four of the six identifier bytes are compared.
  return std::memcmp(bytes6, "Exif", 4) == 0;
}

void ReadJpegFrame(core::TStream& stream, bool findStart, TJpegFrameRec& rec) {
  rec.Width = 0;
  rec.Height = 0;
  rec.HasExif = false;
  int64_t start = 0;
  try {
    start = stream.Position();
  } catch (const std::exception&) {
    // -1 means the position could not be read, unlike 0, which means no frame header was found.
    rec.Width = rec.Height = -1;
    return;
  }
  try {
    TByteReader r(stream);
    uint8_t b[2];
    bool havePair = false;
    if (findStart) {
      FindJpegStartOn(r, true);
      // The reader is already past SOI, so the SOI pair is handed to the loop as already read.
      b[0] = 0xFF;
      b[1] = 0xD8;
      havePair = true;
    }
    do {
      if (!havePair) r.Read(b, 2);
      havePair = false;
      // Up to 15 stray bytes are skipped one at a time; e.g. 00 00 FF C0 becomes the pair FF C0
      // after two shifts.
      for (int i = 0; i < 15 && b[0] != 0xFF; ++i) {
        b[0] = b[1];
        b[1] = r.ReadU8();
      }
      if (b[0] != 0xFF) break;
      const uint8_t code = b[1];
      if (IsStopCode(code)) break;
      const int64_t markerEnd = r.Position();
      if (IsFrameCode(code)) {
        ReadFrameHeader(r, markerEnd, rec.PixelFormat, rec.Width, rec.Height);
      } else if (code == 0xE1) {
        const uint16_t length = r.ReadU16BE();
        char id[6];
        r.Read(id, 6);
        if (IsExifIdentifier(id)) rec.HasExif = true;
        r.SkipTo(markerEnd + length);
      } else if (!IsStandalone(code)) {
        r.SkipTo(markerEnd + r.ReadU16BE());
      }
    } while (r.Position() <= r.Size() - 4);
  } catch (const std::exception&) {
    // Sizes read before the failure are replaced by -1.
    rec.HasExif = false;
    rec.Width = -1;
    rec.Height = -1;
  }
  try {
    stream.SetPosition(start);
  } catch (const std::exception&) {
  }
}

void ReadJpegInfoEx(core::TStream& stream, uint8_t& flags, TJpegInfoExRec& rec) {
  ResetInfo(rec);
  const uint8_t asked = flags;
  // From here flags reports only what was actually delivered, out of the requested bits kept in
  // asked.
  flags = 0;
  int64_t start = 0;
  try {
    start = stream.Position();
    TByteReader r(stream);
    FindJpegStartOn(r, true);
    uint8_t b[2] = {0xFF, 0xD8};
    while (b[0] == 0xFF) {
      const uint8_t code = b[1];
      if (IsStopCode(code)) break;
      const int64_t markerEnd = r.Position();
      if (IsFrameCode(code)) {
        ReadFrameHeader(r, markerEnd, rec.PixelFormat, rec.Width, rec.Height);
        // When nothing beyond the frame was asked for, the first frame header ends the walk.
        if (asked == 0) break;
      } else if (IsStandalone(code)) {
        // no length
      } else if ((code == 0xE0 || code == 0xED) && (asked & jiEmbeddedJpeg) &&
                 !(flags & jiExifThumbnail)) {
        const uint16_t length = r.ReadU16BE();
        if (length < 2) ExifAbort("bad segment length");
        QByteArray payload = r.ReadBytes(length - 2);
        qsizetype soi = -1;
        // Only the payload's first half is searched; e.g. a 100-byte payload is checked at indices
        // 0 to 49.
        for (qsizetype i = 0; i <= (payload.size() - 1) / 2 && i + 1 < payload.size(); ++i) {
          if (uint8_t(payload[i]) == 0xFF && uint8_t(payload[i + 1]) == 0xD8) {
            soi = i;
            break;
          }
        }
        if (soi >= 0) {
          auto embedded = std::make_unique<core::TMemoryStream>(std::move(payload));
          // ReadJpegFrame restores this position, so the stream handed out starts at the embedded
          // SOI.
          embedded->SetPosition(soi);
          TJpegFrameRec frame;
          ReadJpegFrame(*embedded, false, frame);
          rec.EmbeddedWidth = frame.Width;
          rec.EmbeddedHeight = frame.Height;
          rec.EmbeddedStream = std::move(embedded);
          flags |= jiEmbeddedJpeg;
        }
        r.SkipTo(markerEnd + length);
      } else if (code == 0xE1) {
        const uint16_t length = r.ReadU16BE();
        const int64_t segmentEnd = markerEnd + length;
        char id[6];
        r.Read(id, 6);
        if (IsExifIdentifier(id)) {
          rec.HasExif = true;
          if (asked & jiExifSummary) {
            // The segment is read once into memory and parsed there: the directory walk jumps
            // around, which would make a buffered file read the same block again and again. It
            // also keeps the thumbnail inside the segment.
            core::TMemoryStream tiff(r.ReadBytes(std::min(segmentEnd, r.Size()) - r.Position()));
            TExifSummaryRec summary;
            // The limit is the copy's own size, so a thumbnail must lie inside the segment.
            ReadExifSummaryLimited(tiff, (asked & jiExifThumbnail) != 0, summary, tiff.Size());
            rec.Orientation = summary.Orientation;
            rec.DateTaken = summary.DateTaken;
            flags |= jiExifSummary;
            if (summary.ThumbStream) {
              rec.ThumbStream = std::move(summary.ThumbStream);
              rec.ThumbCompression = summary.ThumbCompression;
              if (summary.ThumbCompression == 1) {
                // Plain RGB rows have no frame header: their size is the directory's.
                rec.ThumbWidth = summary.ThumbWidth;
                rec.ThumbHeight = summary.ThumbHeight;
              } else {
                TJpegFrameRec frame;
                // The thumbnail's size comes from its own frame header rather than the directory.
                ReadJpegFrame(*rec.ThumbStream, false, frame);
                rec.ThumbWidth = frame.Width;
                rec.ThumbHeight = frame.Height;
              }
              rec.ThumbOrientation = summary.ThumbOrientation;
              flags |= jiExifThumbnail;
            }
          }
        }
        r.SkipTo(segmentEnd);
      } else if (code == 0xFE && (asked & jiComment)) {
        const uint16_t length = r.ReadU16BE();
        if (length < 2) ExifAbort("bad segment length");
        rec.Comment = core::AnsiToString(r.ReadBytes(length - 2));
        flags |= jiComment;
        r.SkipTo(markerEnd + length);
      } else {
        r.SkipTo(markerEnd + r.ReadU16BE());
      }
      // The next marker pair; a first byte other than FF ends the loop.
      r.Read(b, 2);
    }
  } catch (const std::exception&) {
    // Everything the walk delivered is discarded and flags cleared; only the simpler scan's size
    // and Exif presence are kept.
    ResetInfo(rec);
    flags = 0;
    TJpegFrameRec frame;
    ReadJpegFrame(stream, false, frame);
    rec.Width = frame.Width;
    rec.Height = frame.Height;
    rec.HasExif = frame.HasExif;
  }
  try {
    stream.SetPosition(start);
  } catch (const std::exception&) {
  }
}

void ReadJpegInfoExFromFile(const QString& path, uint8_t& flags, TJpegInfoExRec& rec) {
  TFileReader file(path);  // an open failure raises; damaged contents never do
  ReadJpegInfoEx(file.Stream(), flags, rec);
}

void FreeJpegInfoEx(TJpegInfoExRec& rec) {
  try {
    // Each release is guarded separately, so a failure in one still lets the other run.
    rec.ThumbStream.reset();
  } catch (...) {
  }
  try {
    rec.EmbeddedStream.reset();
  } catch (...) {
  }
}

void ReadExifSummary(core::TStream& stream, bool wantThumbnail, TExifSummaryRec& rec) {
  // When Size fails the limit stays INT64_MAX, and only the reader's size bounds the thumbnail.
  int64_t limit = INT64_MAX;
  try {
    limit = stream.Size();
  } catch (const std::exception&) {
  }
  ReadExifSummaryLimited(stream, wantThumbnail, rec, limit);
}

int64_t FindAppMarker(core::TStream& stream, int n) {
  int64_t start = 0;
  try {
    start = stream.Position();
    TByteReader r(stream);
    FindJpegStartOn(r, true);
    uint8_t b[2] = {0xFF, 0xD8};
    while (b[0] == 0xFF) {
      const uint8_t code = b[1];
      if (IsStopCode(code)) break;
      const int64_t markerEnd = r.Position();
      // E.g. n = 1 looks for E1, APP1; the stream is left on the marker's FF byte, not restored.
      if (code == 0xE0 + n) {
        r.Seek(markerEnd - 2);
        return markerEnd - 2;
      }
      if (!IsStandalone(code)) r.SkipTo(markerEnd + r.ReadU16BE());
      r.Read(b, 2);
    }
  } catch (const std::exception&) {
  }
  try {
    stream.SetPosition(start);
  } catch (const std::exception&) {
  }
  // Not found: the position is restored and -1 returned.
  return -1;
}

bool ReadAppSegment(core::TStream& stream, int n, core::TMemoryStream& target) {
  int64_t start = 0;
  bool ok = false;
  try {
    start = stream.Position();
    if (FindAppMarker(stream, n) >= 0) {
      TByteReader r(stream);
      // FindAppMarker left the stream on the marker, so its two bytes are skipped to reach the
      // length.
      r.Skip(2);
      const uint16_t length = r.ReadU16BE();
      if (length >= 2) {
        target.Clear();
        // Only the payload is kept, without marker or length; e.g. length 100 gives 98 bytes.
        target.Data() = r.ReadBytes(length - 2);
        target.SetPosition(0);
        ok = true;
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  try {
    // Restored whether or not the segment was read.
    stream.SetPosition(start);
  } catch (const std::exception&) {
  }
  return ok;
}

bool ReadAppSegmentFromFile(const QString& path, int n, core::TMemoryStream& target) {
  TFileReader file(path);
  return ReadAppSegment(file.Stream(), n, target);
}

}  // namespace marlo::imaging
