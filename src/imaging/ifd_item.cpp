/*
 * Reads one TIFF directory from a stream into owned entry objects and keeps the pointer and
 * image-data values the rest of the Exif code needs. It writes the directory back with its data
 * appended and every offset recomputed. ReadFrom fills the entries and may mark one as the maker
 * note. ReadMakerNote, called afterwards with the camera make, tries to turn that entry's data
 * into a nested TIFDItem, which WriteTo then writes in place of the entry's raw bytes. The typed
 * getters and setters all go through FindEntry, which can create a missing entry on demand.
 */
#include "imaging/ifd_item.h"

#include <algorithm>
#include <cstring>

#include "imaging/byte_reader.h"

namespace marlo::imaging {

namespace {

// A directory announcing more entries than this is treated as damaged rather than read.
constexpr int MaxDirectoryEntries = 200;

// Case-insensitive prefix test; false when bytes is shorter than text, so a truncated header never
// matches.
bool StartsWithNoCase(const QByteArray& bytes, const char* text) {
  const qsizetype n = static_cast<qsizetype>(std::strlen(text));
  return bytes.size() >= n && bytes.left(n).toUpper() == QByteArray(text).toUpper();
}

bool StartsWith(const QByteArray& bytes, const char* text) {
  return bytes.startsWith(QByteArray(text));
}

}  // namespace

TIFDItem::TIFDItem() = default;
TIFDItem::~TIFDItem() = default;

// Leaves FBigEndian and FBase alone; ReadFrom sets them right after calling this.
void TIFDItem::Clear() {
  DropMakerNote();
  FEntries.clear();
  FNextOffset = 0;
  FExifPointer = FGpsPointer = FInteropPointer = 0;
  FImageDataOffset = FImageDataLength = 0;
}

// FMakerNoteEntry points into FEntries, so this must run before that entry is erased. The entry
// itself stays, so a dropped maker note is still written as raw bytes.
void TIFDItem::DropMakerNote() {
  FMakerNoteDir.reset();
  FMakerNoteHeader.clear();
  FMakerNoteEntry = nullptr;
}

void TIFDItem::ReadFrom(core::TStream& stream, int64_t base, bool bigEndian) {
  Clear();
  FBigEndian = bigEndian;
  FBase = base;
  TByteReader r(stream, bigEndian);
  // The count comes first, then count 12-byte entries and a 4-byte next-directory offset, all in
  // the given byte order.
  const uint16_t count = r.ReadU16();
  if (count > MaxDirectoryEntries) ExifAbort("too many directory entries");
  for (int i = 0; i < count; ++i) {
    // A missing entry aborts the whole directory, while a damaged entry's contents only drop that
    // entry.
    if (r.Remaining() < 12) ExifAbort("directory table past the end");
    auto entry = std::make_unique<TTiffRecItem>(bigEndian);
    try {
      entry->ReadFrom(r, base);
    } catch (const EExifAbort&) {
      continue;  // a damaged entry is dropped, the others stay
    }
    // A failure while reading a pointer value is swallowed and the entry is still kept; the
    // pointer just stays 0.
    try {
      switch (entry->Tag()) {
        case 0x0111:
          FImageDataOffset = entry->FirstValue();
          break;
        case 0x0117:
          FImageDataLength = entry->FirstValue();
          break;
        case 0x0201:
          FImageDataOffset = entry->ValueOffset();
          break;
        case 0x0202:
          FImageDataLength = entry->FirstValue();
          break;
        case 0x8769:
          FExifPointer = entry->FirstValue();
          break;
        case 0x8825:
          FGpsPointer = entry->FirstValue();
          break;
        case 0xA005:
          FInteropPointer = entry->FirstValue();
          break;
        case 0x927C:
          // Only a maker note with data is remembered. The raw pointer stays valid after the
          // unique_ptr moves into FEntries, because the entry object itself does not move.
          if (entry->DataSize() > 0) FMakerNoteEntry = entry.get();
          break;
        default:
          break;
      }
    } catch (const EExifAbort&) {
    }
    FEntries.push_back(std::move(entry));
  }
  // A table cut short before its next-directory offset still gives its entries.
  FNextOffset = r.Remaining() >= 4 ? r.ReadU32() : 0;
}

void TIFDItem::ReadMakerNote(core::TStream& stream, const QString& make) {
  // Does nothing unless ReadFrom marked a maker note entry. The stream position is saved here and
  // restored at the end.
  if (!FMakerNoteEntry) return;
  int64_t pos = 0;
  try {
    pos = stream.Position();
  } catch (...) {
    DropMakerNote();
    return;
  }
  // Any std::exception below, from a short read to an unknown make, ends in DropMakerNote, leaving
  // the entry as plain bytes.
  try {
    TByteReader r(stream, FBigEndian);
    r.Seek(FBase + FMakerNoteEntry->ValueOffset());
    FMakerNoteDir = std::make_unique<TIFDItem>();
    if (IsOwnMakerNote(stream)) ExifAbort("own maker note");
    const QString m = make.toUpper();
    bool bigEndian = FBigEndian;
    std::vector<uint16_t> dropTags;
    // Reads a fixed-size header that must start with the given text; for example, PENTAX reads 6
    // bytes starting with AOC.
    auto header = [&](int size, const char* must) {
      FMakerNoteHeader = r.ReadBytes(size);
      if (!StartsWith(FMakerNoteHeader, must)) ExifAbort("unknown maker note header");
    };
    // Each branch leaves r at the nested directory and keeps any skipped header so WriteTo can
    // emit it again; CANON and CASIO notes start directly with the directory.
    if (m.startsWith(QLatin1String("NIKON"))) {
      const int64_t start = r.Position();
      // Peeks 14 bytes. If they start with NIKON and the 16-bit word at 12, read in the byte order
      // named by bytes 10-11, equals 42, the note is left unparsed.
      if (r.Remaining() >= 14) {
        const QByteArray head = r.ReadBytes(14);
        const uint16_t magic = LoadU16(head.constData() + 12, head.mid(10, 2) == "MM");
        if (StartsWithNoCase(head, "NIKON") && magic == 42) ExifAbort("maker note with own header");
        r.Seek(start);
      }
      // Otherwise an 8-byte NIKON prefix is skipped when present; without it the directory is read
      // from the note's first byte.
      FMakerNoteHeader = r.ReadBytes(8);
      if (!StartsWithNoCase(FMakerNoteHeader, "NIKON")) {
        FMakerNoteHeader.clear();
        r.Seek(start);
      }
    } else if (m.startsWith(QLatin1String("OLYMP"))) {
      header(8, "OLYMP");
    } else if (m.startsWith(QLatin1String("SEIKO"))) {
      header(8, "EPSON");
    } else if (m.startsWith(QLatin1String("CANON")) || m.startsWith(QLatin1String("CASIO"))) {
    } else if (m.startsWith(QLatin1String("SONY"))) {
      header(12, "SONY DSC");
    } else if (m.startsWith(QLatin1String("MINOL"))) {
      dropTags = {0x0081, 0x0010};
    } else if (m.startsWith(QLatin1String("PENTAX"))) {
      header(6, "AOC");
      // Bytes 4-5 of the header choose the nested directory's byte order, independently of the
      // outer one.
      bigEndian = FMakerNoteHeader.mid(4, 2) == "MM";
      dropTags = {0x0002, 0x0003, 0x0004};
    } else if (m.startsWith(QLatin1String("PANASONIC"))) {
      header(12, "Panasonic");
    } else {
      ExifAbort("maker note of an unknown make");
    }
    // Nested offsets use the outer base, the same base WriteTo later passes to the nested
    // directory.
    FMakerNoteDir->ReadFrom(stream, FBase, bigEndian);
    for (uint16_t tag : dropTags) FMakerNoteDir->DeleteTag(tag);
    auto& entries = FMakerNoteDir->FEntries;
    // Entries with this tag survive only when their data is a PrintIM block.
    std::erase_if(entries, [](const std::unique_ptr<TTiffRecItem>& e) {
      return e->Tag() == 0x0E00 && !IsPrintIMBlock(e->GetData());
    });
  } catch (const std::exception&) {
    DropMakerNote();
  }
  // Restoring the position is best effort; a failure here is ignored.
  try {
    stream.SetPosition(pos);
  } catch (...) {
  }
}

int64_t TIFDItem::MakerNoteSize() {
  // Needs FMakerNoteDir, which both callers check before calling.
  return int64_t(FMakerNoteDir->GetSize()) + FMakerNoteHeader.size();
}

int64_t TIFDItem::WriteTo(core::TMemoryStream& stream, int64_t base, uint32_t nextOffset) {
  // Null slots are removed before sorting; stable_sort keeps duplicate tags in their read order.
  std::erase_if(FEntries, [](const std::unique_ptr<TTiffRecItem>& e) { return !e; });
  std::stable_sort(FEntries.begin(), FEntries.end(),
                   [](const auto& a, const auto& b) { return a->Tag() < b->Tag(); });
  const size_t n = FEntries.size();
  // An empty directory writes nothing, not even a count.
  if (n == 0) return stream.Size();
  const int64_t start = stream.Position();
  uint8_t word[4];
  StoreU16(word, static_cast<uint16_t>(n), FBigEndian);
  stream.WriteBuffer(word, 2);
  // Reserves the entry table and the next-directory offset as zeros. With n = 3 and start = 100,
  // the slots begin at 102, 114 and 126, and the next offset is at 138.
  const QByteArray table(static_cast<qsizetype>(n * 12 + 4), '\0');
  stream.WriteBuffer(table.constData(), table.size());
  // Keeps each appended data block on an even offset, matching the rounding in GetSize.
  auto padToEven = [&stream] {
    if (stream.Size() % 2 != 0) {
      stream.Seek(0, core::TSeekOrigin::soEnd);
      const char zero = 0;
      stream.WriteBuffer(&zero, 1);
    }
  };
  for (size_t i = 0; i < n; ++i) {
    TTiffRecItem* e = FEntries[i].get();
    const int64_t slot = start + 2 + 12 * int64_t(i);
    // The header and nested directory are appended first. The entry then becomes an undefined-type
    // block whose count is the bytes just appended and whose offset is relative to base.
    if (e == FMakerNoteEntry && FMakerNoteDir) {
      const int64_t at = stream.Size();
      stream.Seek(0, core::TSeekOrigin::soEnd);
      stream.WriteBuffer(FMakerNoteHeader.constData(), FMakerNoteHeader.size());
      FMakerNoteDir->WriteTo(stream, base, 0);
      e->FreeData();
      e->SetDataType(ttUndefined);
      e->SetCount(static_cast<uint32_t>(stream.Size() - at));
      e->SetValueOffset(static_cast<uint32_t>(at - base));
      stream.SetPosition(slot);
      e->WriteTo(stream, base);
    } else {
      stream.SetPosition(slot);
      e->WriteTo(stream, base);
    }
    padToEven();
  }
  stream.SetPosition(start + 2 + 12 * int64_t(n));
  StoreU32(word, nextOffset, FBigEndian);
  stream.WriteBuffer(word, 4);
  stream.Seek(0, core::TSeekOrigin::soEnd);
  return stream.Size();
}

// Predicts the written size: 2 bytes of count, 12 per entry and 4 of next offset, plus each
// entry's data rounded up to even. For example, two entries with 5 and 8 data bytes give 30 + 6 +
// 8 = 44.
uint32_t TIFDItem::GetSize() {
  if (FEntries.empty()) return 0;
  int64_t size = int64_t(FEntries.size()) * 12 + 6;
  for (const auto& e : FEntries) {
    int64_t data = e->DataSize();
    if (e.get() == FMakerNoteEntry && FMakerNoteDir) data = MakerNoteSize();
    size += (data + 1) & ~int64_t(1);
  }
  return static_cast<uint32_t>(size);
}

// Returns the first entry with the tag. With create set, a missing entry is appended with the
// given type and count, so the result is then non-null; ordering by tag happens only in WriteTo.
TTiffRecItem* TIFDItem::FindEntry(uint16_t tag, uint16_t type, bool create, uint32_t count) {
  for (const auto& e : FEntries)
    if (e && e->Tag() == tag) return e.get();
  if (!create) return nullptr;
  auto entry = std::make_unique<TTiffRecItem>(FBigEndian);
  entry->SetTag(tag);
  entry->SetDataType(type);
  entry->SetCount(count);
  FEntries.push_back(std::move(entry));
  return FEntries.back().get();
}

void TIFDItem::DeleteTag(uint16_t tag) {
  // Drops the maker note first so FMakerNoteEntry never outlives its entry.
  if (FMakerNoteEntry && FMakerNoteEntry->Tag() == tag) DropMakerNote();
  std::erase_if(FEntries,
                [tag](const std::unique_ptr<TTiffRecItem>& e) { return e->Tag() == tag; });
}

void TIFDItem::RemoveDuplicateTags() {
  std::vector<uint16_t> seen;
  std::erase_if(FEntries, [&](const std::unique_ptr<TTiffRecItem>& e) {
    if (std::find(seen.begin(), seen.end(), e->Tag()) == seen.end()) {
      seen.push_back(e->Tag());
      return false;
    }
    // A later duplicate that is the maker note entry loses its parsed directory before it is
    // erased.
    if (e.get() == FMakerNoteEntry) DropMakerNote();
    return true;
  });
}

int32_t TIFDItem::GetInteger(uint16_t tag) {
  TTiffRecItem* e = FindEntry(tag);
  // A missing tag reads as 0, the same as a stored 0.
  return e ? e->GetValue() : 0;
}

void TIFDItem::SetInteger(uint16_t tag, int32_t value, uint16_t type) {
  FindEntry(tag, type, true, 1)->SetValue(value);
}

void TIFDItem::SetInteger(TExifInfoType item, int32_t value) {
  // Picks the type: long for the pixel dimensions, undefined for file source and scene type, byte
  // for the GPS altitude reference, short otherwise. FindEntry does not change an existing entry's
  // type.
  uint16_t type = ttShort;
  switch (item) {
    case TExifInfoType::eiPixelXDimension:
    case TExifInfoType::eiPixelYDimension:
      type = ttLong;
      break;
    case TExifInfoType::eiFileSource:
    case TExifInfoType::eiSceneType:
      type = ttUndefined;
      break;
    case TExifInfoType::eiGPSAltitudeRef:
      type = ttByte;
      break;
    default:
      break;
  }
  SetInteger(ExifInfoToTag(item), value, type);
}

QString TIFDItem::GetText(uint16_t tag) {
  TTiffRecItem* e = FindEntry(tag);
  return e ? e->GetText() : QString();
}

void TIFDItem::SetText(uint16_t tag, const QString& text) {
  FindEntry(tag, ttAscii, true, 0)->SetText(text);
}

QString TIFDItem::GetComment(uint16_t tag, bool oldUnicode, uint8_t* code) {
  TTiffRecItem* e = FindEntry(tag);
  if (!e) {
    // With no entry, code reports ccUndefined and the text is empty.
    if (code) *code = ccUndefined;
    return QString();
  }
  return e->GetComment(oldUnicode, code);
}

void TIFDItem::SetComment(uint16_t tag, int kind, const QString& text) {
  FindEntry(tag, ttUndefined, true, 0)->SetComment(kind, text);
}

void TIFDItem::SetRational(uint16_t tag, int32_t numerator, int32_t denominator) {
  FindEntry(tag, ttRational, true, 1)->SetRational(numerator, denominator);
}

void TIFDItem::SetRational(TExifInfoType item, int32_t numerator, int32_t denominator) {
  // These three items are signed rationals; every other item uses the unsigned type.
  const bool isSigned = item == TExifInfoType::eiShutterSpeedValue ||
                        item == TExifInfoType::eiBrightnessValue ||
                        item == TExifInfoType::eiExposureBiasValue;
  FindEntry(ExifInfoToTag(item), isSigned ? ttSRational : ttRational, true, 1)
      ->SetRational(numerator, denominator);
}

TSubjectAreaRec TIFDItem::GetSubjectArea(uint16_t tag) {
  TSubjectAreaRec area;
  TTiffRecItem* e = FindEntry(tag);
  if (!e) return area;
  try {
    const uint32_t count = e->Count();
    // A count of 2, 3 or 4 maps to point, circle or rectangle (Kind = count - 2), so 3 values give
    // Kind 1. Any other count, or a read failure, returns the default saNone record.
    if (count < 2 || count > 4) return area;
    for (uint32_t i = 0; i < count; ++i) area.Values[i] = static_cast<uint16_t>(e->ValueAt(i));
    area.Kind = static_cast<uint8_t>(count - 2);
  } catch (const EExifAbort&) {
    area = TSubjectAreaRec();
  }
  return area;
}

void TIFDItem::SetSubjectArea(uint16_t tag, const TSubjectAreaRec& area) {
  // saNone, or any larger kind, removes the tag instead of writing it.
  if (area.Kind > saRectangle) {
    DeleteTag(tag);
    return;
  }
  QByteArray data;
  // Writes Kind + 2 shorts in the directory's byte order: 2 for a point, up to 4 for a rectangle.
  for (int i = 0; i < area.Kind + 2; ++i) {
    uint8_t b[2];
    StoreU16(b, area.Values[i], FBigEndian);
    data.append(reinterpret_cast<const char*>(b), 2);
  }
  SetData(tag, ttShort, data);
}

QByteArray TIFDItem::GetData(uint16_t tag) {
  TTiffRecItem* e = FindEntry(tag);
  return e ? e->GetData() : QByteArray();
}

void TIFDItem::SetData(uint16_t tag, uint16_t type, const QByteArray& data) {
  TTiffRecItem* e = FindEntry(tag, type, true, 0);
  // A type whose TiffTypeSize is 0 leaves an existing entry's type unchanged.
  if (TiffTypeSize(type) != 0) e->SetDataType(type);
  e->SetData(data);
}

double TIFDItem::GetDateTime(uint16_t tag) {
  TTiffRecItem* e = FindEntry(tag);
  return e ? e->GetDateTime() : 0;
}

void TIFDItem::SetDateTime(uint16_t tag, double value) {
  FindEntry(tag, ttAscii, true, 0)->SetDateTime(value);
}

}  // namespace marlo::imaging
