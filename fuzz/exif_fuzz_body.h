// Shared by the libFuzzer entry and the regression test that replays saved inputs: the JPEG
// marker walk, the Exif item reader and the editable directory model with a write-back and a
// re-read of what was written.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "core/stream.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_item.h"
#include "imaging/ifd_item.h"
#include "imaging/jpeg_info.h"

namespace marlo::imaging::fuzz {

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
  if (end != out.Size()) return false;
  (void)size;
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

// One input through every reader; false when a written directory does not read back.
inline bool RunInput(const uint8_t* bytes, size_t size) {
  if (size > 1 << 20) return true;
  const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  FuzzJpeg(data);
  FuzzExifItem(data);
  return FuzzDirectory(data);
}

}  // namespace marlo::imaging::fuzz
