#include "imaging/exif_item_ex.h"

#include <QFileInfo>

#include "imaging/byte_reader.h"
#include "imaging/exif_types.h"
#include "imaging/ext_items.h"
#include "imaging/file_reader.h"
#include "imaging/image_facts.h"
#include "imaging/jpeg_info.h"
#include "imaging/photo_writer.h"

namespace marlo::imaging {

namespace {

using D = TExifDir;

constexpr uint16_t tagExifPointer = 0x8769;
constexpr uint16_t tagGpsPointer = 0x8825;
constexpr uint16_t tagInteropPointer = 0xA005;
constexpr uint16_t tagStripOffsets = 0x0111;
constexpr uint16_t tagThumbOffset = 0x0201;
constexpr uint16_t tagThumbLength = 0x0202;
constexpr uint16_t tagSoftware = 0x0131;
constexpr uint16_t tagMake = 0x010F;

// Smallest file the writer accepts: anything shorter cannot hold a photo, so a failed build
// never replaces one.
constexpr int64_t MinPhotoFileSize = 256;

// Reads the directory at base + offset; a zero offset means the directory is absent.
void ReadDirAt(TIFDItem& dir, core::TStream& stream, int64_t base, uint32_t offset, bool be) {
  TByteReader r(stream, be);
  r.Seek(base + offset);
  dir.ReadFrom(stream, base, be);
}

// A pointer entry as the writer needs it: one LONG in the value field.
TTiffRecItem* LongEntry(TIFDItem& dir, uint16_t tag) {
  TTiffRecItem* e = dir.FindEntry(tag, ttLong, true, 1);
  if (e->DataType() != ttLong || e->Count() != 1 || e->DataSize() != 0) {
    e->SetDataType(ttLong);
    e->SetValue(0);
  }
  return e;
}

// Keeps a pointer entry exactly when the directory it points to has entries, so that no
// pointer is left aiming at nothing and no directory is written that nothing reaches.
void LinkPointer(TIFDItem& dir, uint16_t tag, TIFDItem& target) {
  if (target.Count() > 0)
    LongEntry(dir, tag);
  else
    dir.DeleteTag(tag);
}

void SetPointer(TIFDItem& dir, uint16_t tag, uint32_t value) {
  if (TTiffRecItem* e = dir.FindEntry(tag)) e->SetValue(static_cast<int32_t>(value));
}

}  // namespace

TExifItemEx::TExifItemEx() {
  for (auto& dir : FDirs) dir = std::make_unique<TIFDItem>();
}

TExifItemEx::~TExifItemEx() = default;

void TExifItemEx::Reset() {
  FLoaded = false;
  FHasApp1 = false;
  FBigEndian = false;
  FOldOwnWriter = false;
  std::fill(std::begin(FHeader), std::end(FHeader), 0);
  FBase = 0;
  for (auto& dir : FDirs) {
    dir->Clear();
    dir->SetBigEndian(false);
  }
  FRest.Clear();
  FThumbnail.Clear();
}

bool TExifItemEx::LoadFromFile(const QString& path, bool keepRest) {
  FFileName = path;
  TFileReader file(path);  // an open failure raises; damaged contents never do
  return LoadFromStream(file.Stream(), keepRest);
}

bool TExifItemEx::LoadFromStream(core::TStream& stream, bool keepRest) {
  Reset();
  try {
    const int64_t start = stream.Position();
    const int64_t marker = FindAppMarker(stream, 1);
    if (marker >= 0) {
      FHasApp1 = true;
      TByteReader r(stream);
      r.Seek(marker + 2);
      const int64_t segmentEnd = marker + 2 + r.ReadU16BE();
      char id[6];
      r.Read(id, 6);
      if (!IsExifIdentifier(id)) return false;
      FBase = r.Position();
      // The block is parsed in memory: offsets cannot reach outside the segment, and the
      // directory walk does not make a buffered file read the same blocks again.
      core::TMemoryStream tiff(
          r.ReadBytes(std::max<int64_t>(0, std::min(segmentEnd, r.Size()) - r.Position())));
      ReadTiff(tiff);
      if (FLoaded && keepRest && segmentEnd < r.Size()) {
        r.Seek(segmentEnd);
        FRest.Data() = r.ReadBytes(r.Size() - segmentEnd);
      }
    } else {
      stream.SetPosition(start);
      FBase = start;
      ReadTiff(stream);
    }
    if (FLoaded) FOldOwnWriter = IsOldOwnWriter(Dir(D::edIfd0).GetText(tagSoftware));
  } catch (const std::exception&) {
    Reset();
  }
  return FLoaded;
}

void TExifItemEx::ReadTiff(core::TStream& stream) {
  TByteReader r(stream);
  const int64_t base = r.Position();
  r.Read(FHeader, 8);
  if (FHeader[0] == 'M' && FHeader[1] == 'M')
    FBigEndian = true;
  else if (FHeader[0] == 'I' && FHeader[1] == 'I')
    FBigEndian = false;
  else
    return;
  r.SetBigEndian(FBigEndian);
  if (r.U16(FHeader + 2) != 42) return;
  for (auto& dir : FDirs) dir->SetBigEndian(FBigEndian);
  TIFDItem& ifd0 = Dir(D::edIfd0);
  ReadDirAt(ifd0, stream, base, r.U32(FHeader + 4), FBigEndian);
  if (ifd0.ExifPointer() != 0) {
    TIFDItem& exif = Dir(D::edExif);
    ReadDirAt(exif, stream, base, ifd0.ExifPointer(), FBigEndian);
    exif.ReadMakerNote(stream, ifd0.GetText(tagMake));
  }
  if (ifd0.GpsPointer() != 0) {
    try {
      ReadDirAt(Dir(D::edGps), stream, base, ifd0.GpsPointer(), FBigEndian);
    } catch (const std::exception&) {
      Dir(D::edGps).Clear();
    }
  }
  if (Dir(D::edExif).InteropPointer() != 0) {
    try {
      ReadDirAt(Dir(D::edInterop), stream, base, Dir(D::edExif).InteropPointer(), FBigEndian);
    } catch (const std::exception&) {
      Dir(D::edInterop).Clear();
    }
  }
  if (ifd0.NextOffset() != 0) {
    try {
      ReadIfd1(stream, base, ifd0.NextOffset());
    } catch (const std::exception&) {
      ClearThumbnail();
    }
  }
  FLoaded = true;
}

// IFD1, the directories it points to and its thumbnail bytes.
void TExifItemEx::ReadIfd1(core::TStream& stream, int64_t base, uint32_t offset) {
  TByteReader r(stream, FBigEndian);
  TIFDItem& ifd1 = Dir(D::edIfd1);
  ReadDirAt(ifd1, stream, base, offset, FBigEndian);
  auto optional = [&](D slot, uint32_t offset) {
    if (offset == 0) return;
    try {
      ReadDirAt(Dir(slot), stream, base, offset, FBigEndian);
    } catch (const std::exception&) {
      Dir(slot).Clear();
    }
  };
  optional(D::edIfd1Exif, ifd1.ExifPointer());
  optional(D::edIfd1Gps, ifd1.GpsPointer());
  optional(D::edIfd1Interop, Dir(D::edIfd1Exif).InteropPointer());
  if (ifd1.ImageDataOffset() > 0 && ifd1.ImageDataLength() > 0) {
    r.Seek(base + ifd1.ImageDataOffset());
    FThumbnail.Data() = r.ReadBytes(ifd1.ImageDataLength());
    FThumbnail.SetPosition(0);
  }
}

void TExifItemEx::ClearThumbnail() {
  Dir(D::edIfd1).Clear();
  Dir(D::edIfd1Exif).Clear();
  Dir(D::edIfd1Gps).Clear();
  Dir(D::edIfd1Interop).Clear();
  FThumbnail.Clear();
}

void TExifItemEx::LinkPointers() {
  for (auto& dir : FDirs) dir->RemoveDuplicateTags();
  TIFDItem& ifd0 = Dir(D::edIfd0);
  TIFDItem& exif = Dir(D::edExif);
  TIFDItem& ifd1 = Dir(D::edIfd1);
  TIFDItem& ifd1Exif = Dir(D::edIfd1Exif);
  if (exif.Count() == 0) Dir(D::edInterop).Clear();
  if (ifd1.Count() == 0) ClearThumbnail();
  if (ifd1Exif.Count() == 0) Dir(D::edIfd1Interop).Clear();
  // Bottom up: dropping a pointer to an empty directory may empty the directory that held it
  // (an Exif directory whose only entry pointed to a damaged interoperability directory), and a
  // pointer to that one must then go too.
  if (exif.Count() > 0) LinkPointer(exif, tagInteropPointer, Dir(D::edInterop));
  LinkPointer(ifd0, tagExifPointer, exif);
  LinkPointer(ifd0, tagGpsPointer, Dir(D::edGps));
  if (ifd1.Count() > 0) {
    if (ifd1Exif.Count() > 0) LinkPointer(ifd1Exif, tagInteropPointer, Dir(D::edIfd1Interop));
    LinkPointer(ifd1, tagExifPointer, ifd1Exif);
    LinkPointer(ifd1, tagGpsPointer, Dir(D::edIfd1Gps));
    if (ifd1.FindEntry(tagThumbOffset)) LongEntry(ifd1, tagThumbOffset);
    if (ifd1.FindEntry(tagThumbLength)) LongEntry(ifd1, tagThumbLength);
    if (ifd1.Count() == 0) ClearThumbnail();
  }
}

bool TExifItemEx::ComputeLayout(TExifLayoutRec& layout) {
  layout = TExifLayoutRec();
  int64_t pos = 8;
  auto place = [&](D slot) {
    const auto n = static_cast<size_t>(slot);
    layout.Dir[n] = static_cast<uint32_t>(std::min<int64_t>(pos, UINT32_MAX));
    layout.Size[n] = Dir(slot).GetSize();
    pos += layout.Size[n];
  };
  place(D::edIfd0);
  place(D::edExif);
  place(D::edGps);
  place(D::edInterop);
  place(D::edIfd1);
  layout.Thumbnail = static_cast<uint32_t>(std::min<int64_t>(pos, UINT32_MAX));
  // The thumbnail is padded to an even length so that the directories behind it start on a
  // word boundary, as TIFF offsets must.
  const int64_t thumb = Dir(D::edIfd1).Count() > 0 ? FThumbnail.Size() : 0;
  layout.ThumbnailSize = static_cast<uint32_t>(std::min<int64_t>((thumb + 1) & ~1LL, UINT32_MAX));
  pos += layout.ThumbnailSize;
  place(D::edIfd1Exif);
  place(D::edIfd1Gps);
  place(D::edIfd1Interop);
  layout.End = static_cast<uint32_t>(std::min<int64_t>(pos, UINT32_MAX));
  return pos + 8 <= MaxApp1Length;
}

void TExifItemEx::WritePointers(const TExifLayoutRec& layout) {
  auto at = [&](D slot) { return layout.Dir[static_cast<size_t>(slot)]; };
  TIFDItem& ifd0 = Dir(D::edIfd0);
  TIFDItem& ifd1 = Dir(D::edIfd1);
  SetPointer(ifd0, tagExifPointer, at(D::edExif));
  SetPointer(ifd0, tagGpsPointer, at(D::edGps));
  SetPointer(Dir(D::edExif), tagInteropPointer, at(D::edInterop));
  SetPointer(ifd1, tagExifPointer, at(D::edIfd1Exif));
  SetPointer(ifd1, tagGpsPointer, at(D::edIfd1Gps));
  SetPointer(Dir(D::edIfd1Exif), tagInteropPointer, at(D::edIfd1Interop));
  // Strip data of IFD0 would follow the Exif block; IFD1's lies where the thumbnail goes.
  if (TTiffRecItem* e = ifd0.FindEntry(tagStripOffsets)) e->RelocateValues(layout.End);
  if (TTiffRecItem* e = ifd1.FindEntry(tagStripOffsets)) e->RelocateValues(layout.Thumbnail);
  SetPointer(ifd1, tagThumbOffset, layout.Thumbnail);
  SetPointer(ifd1, tagThumbLength, static_cast<uint32_t>(FThumbnail.Size()));
}

void TExifItemEx::SaveToStream(core::TMemoryStream& stream, bool allowDropThumbnail) {
  EnsureVersions(false);
  LinkPointers();
  TExifLayoutRec layout;
  if (!ComputeLayout(layout)) {
    if (!allowDropThumbnail || FThumbnail.Size() == 0)
      throw EExifWriteError(QStringLiteral("The Exif data does not fit in one APP1 segment"));
    ClearThumbnail();
    LinkPointers();
    if (!ComputeLayout(layout))
      throw EExifWriteError(
          QStringLiteral("The Exif data does not fit in one APP1 segment without thumbnail"));
  }
  WritePointers(layout);

  // Built in a stream of its own, so that the even padding of the directory writer lines up
  // with the offsets of the layout whatever the target already holds.
  core::TMemoryStream out;
  const int64_t length = layout.App1Length();
  const uint8_t head[12] = {
      0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length & 0xFF), 'E', 'x',
      'i',  'f',  0,    0};
  out.WriteBuffer(head, 12);
  const int64_t base = out.Position();
  uint8_t header[8] = {FBigEndian ? uint8_t('M') : uint8_t('I'),
                       FBigEndian ? uint8_t('M') : uint8_t('I')};
  StoreU16(header + 2, 42, FBigEndian);
  StoreU32(header + 4, 8, FBigEndian);
  out.WriteBuffer(header, 8);
  auto write = [&](D slot, uint32_t next) {
    const auto n = static_cast<size_t>(slot);
    if (out.Size() - base != layout.Dir[n])
      throw EExifLayoutError(QStringLiteral("The Exif layout does not match what was written"));
    Dir(slot).WriteTo(out, base, next);
  };
  TIFDItem& ifd1 = Dir(D::edIfd1);
  write(D::edIfd0, ifd1.Count() > 0 ? layout.Dir[static_cast<size_t>(D::edIfd1)] : 0);
  write(D::edExif, 0);
  write(D::edGps, 0);
  write(D::edInterop, 0);
  write(D::edIfd1, 0);
  if (layout.ThumbnailSize > 0) {
    out.WriteBuffer(FThumbnail.Data().constData(), FThumbnail.Size());
    if (FThumbnail.Size() % 2 != 0) out.WriteBuffer("", 1);
  }
  write(D::edIfd1Exif, 0);
  write(D::edIfd1Gps, 0);
  write(D::edIfd1Interop, 0);
  if (out.Size() - base != layout.End)
    throw EExifLayoutError(QStringLiteral("The Exif layout does not match what was written"));
  out.WriteBuffer(FRest.Data().constData(), FRest.Size());
  stream.Seek(0, core::TSeekOrigin::soEnd);
  stream.WriteBuffer(out.Data().constData(), out.Size());
}

int64_t TExifItemEx::SaveToFile(const QString& path, bool allowDropThumbnail) {
  if (IsRawFileName(path))
    throw EExifWriteError(QStringLiteral("A RAW file is never replaced: %1").arg(path));
  core::TMemoryStream out;
  SaveToStream(out, allowDropThumbnail);
  if (out.Size() < MinPhotoFileSize)
    throw EExifWriteError(QStringLiteral("The photo to be written is too short (%1 bytes): %2")
                              .arg(out.Size())
                              .arg(path));
  WritePhotoFile(path, out.Data());
  return out.Size();
}

int64_t FindAppSegmentEnd(core::TStream& stream) {
  TByteReader r(stream);
  const int64_t start = FindJpegStart(stream);
  r.Seek(start);
  uint8_t b[2];
  r.Read(b, 2);
  if (b[0] != 0xFF || b[1] != 0xD8) ExifAbort("no SOI");
  for (;;) {
    const int64_t at = r.Position();
    r.Read(b, 2);
    if (b[0] == 0xFF && b[1] >= 0xE0 && b[1] <= 0xEF) {
      const uint16_t length = r.ReadU16BE();
      if (length < 2) ExifAbort("bad segment length");
      r.Seek(at + 2 + length);
      continue;
    }
    if (b[0] == 0xFF && b[1] >= 0x01 && b[1] <= 0xFE) return at;
    // A few stray bytes behind the last segment are tolerated.
    r.Seek(at + 6);
    r.Read(b, 2);
    if (b[0] == 0xFF && b[1] >= 0x01 && b[1] <= 0xFE) return at + 6;
    ExifAbort("no marker behind the APPn segments");
  }
}

bool IsRawFileName(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0) return false;
  static const TExtItems* const Raw = [] {
    auto* items = new TExtItems();
    items->Build(TFileKindSet(1u << fkRaw));
    return items;
  }();
  return Raw->Find(name.mid(dot)) != nullptr;
}

}  // namespace marlo::imaging
