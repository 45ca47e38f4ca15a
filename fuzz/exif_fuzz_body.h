// Shared by the libFuzzer entry and the regression test that replays saved inputs: the JPEG
// marker walk, the Exif item reader, the editable directory model, the Exif writer, the project
// marker and the in-place date patch. Every writer's output is checked: its size against what the
// writer promised, and that our own readers read back what was written.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "core/stream.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_item.h"
#include "imaging/exif_item_ex.h"
#include "imaging/exif_save.h"
#include "imaging/ifd_item.h"
#include "imaging/jpeg_info.h"
#include "imaging/qendc_marker.h"

namespace marlo::imaging::fuzz {

// Our directory reader refuses tables of more than 200 entries, which a writer may still make
// (adding version entries to a full table); read-back checks skip those.
inline constexpr int ReadableEntries = 200;

inline void FuzzJpeg(const QByteArray& data) {
  core::TMemoryStream stream(data);
  uint8_t flags = jiExifSummary | jiExifThumbnail | jiEmbeddedJpeg | jiComment;
  TJpegInfoExRec rec;
  ReadJpegInfoEx(stream, flags, rec);
  FreeJpegInfoEx(rec);
  TJpegFrameRec frame;
  ReadJpegFrame(stream, true, frame);
  core::TMemoryStream segment;
  ReadAppSegment(stream, 1, segment);
}

inline void FuzzExifItem(const QByteArray& data) {
  core::TMemoryStream stream(data);
  TExifItem item;
  if (!item.LoadFromStream(stream)) return;
  for (int i = 0; i <= ExifInfoCount; ++i)
    item.GetItemLine(static_cast<TExifInfoType>(i), true, QStringLiteral("---"),
                     QStringLiteral("%-17s:%s"));
  TExifSummaryRec summary;
  ReadExifSummary(stream, true, summary);
}

inline bool FuzzDirectory(const QByteArray& data) {
  if (data.size() < 8) return true;
  const bool bigEndian = data[0] == 'M';
  const uint32_t first = LoadU32(data.constData() + 4, bigEndian);
  core::TMemoryStream stream(data);
  TIFDItem ifd;
  try {
    stream.SetPosition(first);
    ifd.ReadFrom(stream, 0, bigEndian);
    const char make = data.size() > 8 ? data[8] : 0;
    static const char* const Makes[] = {"NIKON",   "OLYMPUS", "SEIKO",     "Canon", "SONY",
                                        "MINOLTA", "PENTAX",  "Panasonic", "Other"};
    ifd.ReadMakerNote(stream, QString::fromLatin1(Makes[static_cast<uint8_t>(make) % 9]));
  } catch (const EExifAbort&) {
    return true;
  }
  const uint32_t size = ifd.GetSize();
  core::TMemoryStream out;
  out.WriteBuffer(bigEndian ? "MM\0*\0\0\0\x08" : "II*\0\x08\0\0\0", 8);
  const int64_t end = ifd.WriteTo(out, 0, 0);
  if (end != out.Size() || end - 8 != size) return false;
  // What we wrote must read back with the same number of entries.
  TIFDItem again;
  out.SetPosition(8);
  try {
    again.ReadFrom(out, 0, bigEndian);
  } catch (const EExifAbort&) {
    return ifd.Count() == 0;
  }
  return again.Count() == ifd.Count();
}

// The full Exif load for writing, then a save: the APP1 length field must match what was laid
// out, the rest must follow the segment, and the result must load again with every directory.
inline bool FuzzExifWriter(const QByteArray& data) {
  core::TMemoryStream stream(data);
  TExifItemEx exif;
  if (!exif.LoadFromStream(stream, true)) return true;
  core::TMemoryStream out;
  try {
    exif.SaveToStream(out, true);
  } catch (const EExifLayoutError&) {
    return false;
  } catch (const EExifWriteError&) {
    return true;  // refused: too big for one segment
  }
  const QByteArray& bytes = out.Data();
  if (bytes.size() < 20 || !bytes.startsWith("\xFF\xD8\xFF\xE1")) return false;
  const int length = (uint8_t(bytes[4]) << 8) | uint8_t(bytes[5]);
  TExifLayoutRec layout;
  if (!exif.ComputeLayout(layout) || layout.App1Length() != length) return false;
  if (bytes.mid(4 + length) != exif.Rest().Data()) return false;
  for (int d = 0; d < ExifDirCount; ++d)
    if (exif.Dir(static_cast<TExifDir>(d)).Count() > ReadableEntries) return true;
  TExifItemEx again;
  out.SetPosition(0);
  if (!again.LoadFromStream(out, false)) return false;
  for (int d = 0; d < ExifDirCount; ++d) {
    const auto dir = static_cast<TExifDir>(d);
    if (again.Dir(dir).Count() != exif.Dir(dir).Count()) return false;
  }
  return again.Thumbnail().Data() == exif.Thumbnail().Data();
}

// The project marker: read (as a segment, or as a bare TIFF block), written, read again; and
// spliced into the input when it is a JPEG.
inline bool FuzzMarker(const QByteArray& data) {
  core::TMemoryStream stream(data);
  TQendcAppMarkerItem marker;
  try {
    const int64_t p = FindAppMarker(stream, 6);
    if (p > 0) {
      stream.SetPosition(p);
      marker.LoadFromStream(&stream);
    } else {
      stream.SetPosition(0);
      marker.TQendcTiffItem::LoadFromStream(&stream);
    }
  } catch (const EQendcIFDError&) {
    return true;
  } catch (const EExifAbort&) {
    return true;
  }
  const int64_t size = marker.GetSize();
  core::TMemoryStream segment;
  marker.SaveToStream(&segment);
  const bool fits = size - 8 <= MaxQendcBlockSize;
  if (segment.Size() != (fits ? size + 4 : 0)) return false;
  if (fits && marker.Count() <= ReadableEntries) {
    TQendcAppMarkerItem again;
    segment.SetPosition(0);
    try {
      again.LoadFromStream(&segment);
    } catch (const std::exception&) {
      return false;
    }
    if (again.Count() != marker.Count() || again.BigEndian() != marker.BigEndian()) return false;
  }
  core::TMemoryStream spliced;
  try {
    marker.SpliceInto(stream, spliced);
  } catch (const EExifAbort&) {
    return true;  // not a JPEG
  }
  // The spliced file holds the marker as its first APP6 segment. Only for a file that starts
  // with its SOI: behind a header, the search for the start may take bytes inside the marker
  // for an SOI.
  if (!fits || marker.Count() > ReadableEntries || !data.startsWith("\xFF\xD8")) return true;
  const int64_t at = FindAppMarker(spliced, 6);
  if (at <= 0) return false;
  TQendcAppMarkerItem found;
  spliced.SetPosition(at);
  try {
    found.LoadFromStream(&spliced);
  } catch (const std::exception&) {
    return false;
  }
  return found.Count() == marker.Count();
}

// The in-place date patch on a copy: when it reports success, the file keeps its size and only
// one run of at most 19 bytes changed.
inline bool FuzzDatePatch(const QByteArray& data) {
  core::TMemoryStream stream(data);
  if (!PatchDateTimeOriginal(stream, 40000.5)) return stream.Data() == data;
  const QByteArray& patched = stream.Data();
  if (patched.size() != data.size()) return false;
  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < data.size(); ++i)
    if (data[i] != patched[i]) {
      if (first < 0) first = i;
      last = i;
    }
  return first < 0 || last - first < 19;
}

// One input through every reader and writer; false when a writer's output fails its checks.
inline bool RunInput(const uint8_t* bytes, size_t size) {
  if (size > 1 << 20) return true;
  const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  FuzzJpeg(data);
  FuzzExifItem(data);
  bool ok = FuzzDirectory(data);
  ok = FuzzExifWriter(data) && ok;
  ok = FuzzMarker(data) && ok;
  ok = FuzzDatePatch(data) && ok;
  return ok;
}

}  // namespace marlo::imaging::fuzz
