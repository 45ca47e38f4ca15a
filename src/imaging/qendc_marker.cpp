/*
 * Reads, writes and splices the project APP6 marker of a JPEG: a TIFF block behind FF E6, a length
 * and an 8-byte identifier. TQendcTiffItem handles the TIFF header around the directory, and
 * TQendcAppMarkerItem adds the segment framing on top of it. Saving lists the segments before the
 * image data, copies the source without earlier markers of ours, and writes the new segment in
 * place of the first APP6 or after the leading APPn run. WritePhotoFile then replaces the
 * destination with the buffer.
 */
#include "imaging/qendc_marker.h"

#include <cstring>
#include <vector>

#include "core/file_access.h"
#include "imaging/byte_reader.h"
#include "imaging/file_reader.h"
#include "imaging/jpeg_info.h"
#include "imaging/photo_writer.h"

namespace marlo::imaging {

namespace {

[[noreturn]] void RaiseMarkerError(const TQendcIFDItem& item, const QString& detail) {
  throw EQendcIFDError(QStringLiteral("%1.%2 でエラーが発生しました。\r\n%3")
                           .arg(item.ClassName(), QStringLiteral("LoadFromStream"), detail));
}

struct TSegmentRec {
  uint8_t Code = 0;
  int64_t Start = 0;  // the 0xFF of the marker
  int64_t End = 0;    // first byte behind the segment
  bool Own = false;   // a project marker of ours
};

// The segments before the image data, in file order (the walk of FindAppMarker), and the end
// of the APPn segments that directly follow the SOI.
std::vector<TSegmentRec> ListSegments(TByteReader& r, int64_t& appEnd) {
  std::vector<TSegmentRec> segments;
  // FindJpegStart raises EExifAbort when no SOI lies in the first KiB, so a non-JPEG never reaches
  // the walk.
  const int64_t start = FindJpegStart(r.Stream());
  r.Seek(start);
  uint8_t b[2];
  r.Read(b, 2);
  if (b[0] != 0xFF || b[1] != 0xD8) ExifAbort("no SOI");
  // With no APPn segment behind the SOI, appEnd stays right after the SOI, and the marker is
  // inserted there.
  appEnd = r.Position();
  bool inAppRun = true;
  r.Read(b, 2);
  while (b[0] == 0xFF) {
    const uint8_t code = b[1];
    // The walk stops at stuffing, EOI, SOS or fill bytes; the image data after SOS is copied
    // untouched.
    if (code == 0x00 || code == 0xD9 || code == 0xDA || code == 0xFF) break;
    const int64_t at = r.Position() - 2;
    // Once a non-APPn segment appears, inAppRun stays false, so later APPn segments never move
    // appEnd.
    inAppRun = inAppRun && code >= 0xE0 && code <= 0xEF;
    // RST markers (D0-D7) and SOI have no length field and are passed over as their two bytes
    // alone.
    if (code < 0xD0 || code > 0xD8) {
      const uint16_t length = r.ReadU16BE();
      if (length < 2) ExifAbort("bad segment length");
      // The length counts itself but not the two marker bytes: a segment at 100 with length 18
      // ends at 120.
      TSegmentRec s{code, at, at + 2 + length, false};
      // Length 10 or more puts the 8 identifier bytes (after the 2 length bytes) inside the
      // segment.
      if (code == 0xE6 && length >= 10) {
        char id[8];
        r.Read(id, 8);
        s.Own = std::memcmp(id, QendcMarkerIdentifier, 8) == 0;
      }
      if (s.End > r.Size()) ExifAbort("segment past the end");
      segments.push_back(s);
      r.Seek(s.End);
      if (inAppRun) appEnd = s.End;
    }
    if (r.Remaining() < 2) break;
    r.Read(b, 2);
  }
  return segments;
}

// Appends source bytes [from, to) leaving out the given segments.
void CopyWithout(TByteReader& r, int64_t from, int64_t to, const std::vector<TSegmentRec>& drop,
                 core::TMemoryStream& out) {
  int64_t pos = from;
  for (const TSegmentRec& s : drop) {
    if (s.End <= pos || s.Start >= to) continue;
    if (s.Start > pos) {
      r.Seek(pos);
      const QByteArray part = r.ReadBytes(s.Start - pos);
      out.WriteBuffer(part.constData(), part.size());
    }
    // drop is in file order; pos jumps past each dropped segment so that its bytes are never
    // written.
    pos = std::max(pos, s.End);
  }
  if (to > pos) {
    r.Seek(pos);
    const QByteArray part = r.ReadBytes(to - pos);
    out.WriteBuffer(part.constData(), part.size());
  }
}

}  // namespace

void TQendcTiffItem::LoadFromStream(core::TStream* stream) {
  if (stream) LoadBlock(*stream, -1);
}

void TQendcTiffItem::LoadBlock(core::TStream& stream, int64_t blockSize) {
  const int64_t base = stream.Position();
  uint8_t header[8];
  if (stream.Read(header, 8) != 8) RaiseMarkerError(*this, QStringLiteral("未対応の形式です。"));
  // Any first two bytes other than MM are read as little-endian; only the 42 check below rejects a
  // non-TIFF header.
  const bool bigEndian = header[0] == 'M' && header[1] == 'M';
  const uint16_t code = LoadU16(header + 2, bigEndian);
  if (code != 42) RaiseMarkerError(*this, QStringLiteral("TifHeader.Code = %1").arg(code));
  // The directory offset is relative to the first header byte, not to the stream start.
  const int64_t directory = base + LoadU32(header + 4, bigEndian);
  // A marker without entries is written as the header alone; its directory offset then points
  // behind the block, at whatever follows it.
  if (blockSize == 8 || (blockSize < 0 && directory == stream.Size())) {
    Clear();
    FBigEndian = bigEndian;
    FBase = base;
    return;
  }
  TByteReader r(stream, bigEndian);
  r.Seek(directory);
  ReadFrom(stream, base, bigEndian);
}

void TQendcTiffItem::SaveToStream(core::TMemoryStream* stream) {
  if (!stream) return;
  const int64_t base = stream->Position();
  uint8_t header[8] = {FBigEndian ? uint8_t('M') : uint8_t('I'),
                       FBigEndian ? uint8_t('M') : uint8_t('I')};
  StoreU16(header + 2, 42, FBigEndian);
  // Offset 8 places the directory right behind the header.
  StoreU32(header + 4, 8, FBigEndian);
  stream->WriteBuffer(header, 8);
  WriteTo(*stream, base, 0);
}

uint32_t TQendcTiffItem::GetSize() {
  return TIFDItem::GetSize() + 8;
}

void TQendcAppMarkerItem::LoadFromStream(core::TStream* stream) {
  if (!stream) return;
  uint8_t head[12];
  if (stream->Read(head, 12) != 12 || head[0] != 0xFF || head[1] != 0xE6 ||
      std::memcmp(head + 4, QendcMarkerIdentifier, 8) != 0)
    RaiseMarkerError(*this, QStringLiteral("未対応の形式です。"));
  // The length is not checked; it only tells a header-only block from one with a directory.
  const int length = head[2] << 8 | head[3];
  // Length 18 is 2 length bytes, 8 identifier bytes and the 8-byte TIFF header alone: a marker
  // without entries.
  LoadBlock(*stream, length == 18 ? 8 : -1);
}

void TQendcAppMarkerItem::SaveToStream(core::TMemoryStream* stream) {
  if (!stream) return;
  core::TMemoryStream block;
  TQendcTiffItem::SaveToStream(&block);
  const int64_t size = block.Size();
  // An empty block or one above MaxQendcBlockSize writes nothing, so the caller's stream is left
  // unchanged.
  if (size <= 0 || size > MaxQendcBlockSize) return;
  // The 2 length bytes plus the 8 identifier bytes: an 8-byte header-only block gives 18, the
  // value LoadFromStream checks for.
  const int64_t length = size + 10;
  const uint8_t head[4] = {0xFF, 0xE6, uint8_t(length >> 8), uint8_t(length & 0xFF)};
  stream->WriteBuffer(head, 4);
  stream->WriteBuffer(QendcMarkerIdentifier, 8);
  stream->WriteBuffer(block.Data().constData(), size);
}

uint32_t TQendcAppMarkerItem::GetSize() {
  return TQendcTiffItem::GetSize() + 8;
}

bool TQendcAppMarkerItem::LoadFromFile(const QString& path) {
  if (!core::IsRegularFile(path)) return false;
  TFileReader file(path);
  core::TStream& stream = file.Stream();
  const int64_t p = FindAppMarker(stream, 6);
  // -1 means no APP6 segment; a marker at 0 cannot follow an SOI.
  if (p <= 0 || p >= stream.Size()) return false;
  stream.SetPosition(p);
  try {
    LoadFromStream(&stream);
  } catch (const EQendcIFDError&) {
    return false;
  }
  return true;
}

void TQendcAppMarkerItem::SpliceInto(core::TStream& source, core::TMemoryStream& out) {
  TByteReader r(source);
  int64_t appEnd = 0;
  const std::vector<TSegmentRec> segments = ListSegments(r, appEnd);
  std::vector<TSegmentRec> own;
  int64_t insertAt = -1;
  for (const TSegmentRec& s : segments) {
    if (s.Own) own.push_back(s);
    // The first APP6 sets the place even when it is one of ours; being dropped, it is replaced in
    // place.
    if (s.Code == 0xE6 && insertAt < 0) insertAt = s.Start;
  }
  // Without an APP6 segment the marker follows the APPn segments behind the SOI, where the
  // marker walk of every reader meets it.
  if (insertAt < 0) insertAt = appEnd;
  CopyWithout(r, 0, insertAt, own, out);
  SaveToStream(&out);
  CopyWithout(r, insertAt, r.Size(), own, out);
}

bool TQendcAppMarkerItem::SaveToFile(const QString& sourcePath, const QString& destinationPath) {
  if (!core::IsRegularFile(sourcePath)) return false;
  core::TMemoryStream out;
  {
    TFileReader file(sourcePath);
    SpliceInto(file.Stream(), out);
  }
  WritePhotoFile(destinationPath, out.Data());
  return true;
}

}  // namespace marlo::imaging
