#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "imaging/exif_types.h"
#include "imaging/tiff_rec_item.h"

namespace marlo::imaging {

// The kinds of a SubjectArea value.
inline constexpr uint8_t saPoint = 0;
inline constexpr uint8_t saCircle = 1;
inline constexpr uint8_t saRectangle = 2;
inline constexpr uint8_t saNone = 3;

struct TSubjectAreaRec {
  uint8_t Kind = saNone;
  uint16_t Values[4] = {};
};

// One TIFF directory held as editable entries with their raw data, so that it can be changed and
// written back with every offset recomputed. The Exif writer and the project marker build on it.
// Keeps no shared state; one thread at a time.
class TIFDItem {
 public:
  TIFDItem();
  virtual ~TIFDItem();
  TIFDItem(const TIFDItem&) = delete;
  TIFDItem& operator=(const TIFDItem&) = delete;

  void Clear();
  // Reads the directory at the stream position; offsets are relative to base. Raises EExifAbort
  // when the directory is damaged (more than 200 entries, table outside the data); single
  // damaged entries are dropped.
  virtual void ReadFrom(core::TStream& stream, int64_t base, bool bigEndian);
  // Writes the directory at the stream position, its data at the end of the stream; entries
  // sorted by tag. Returns the stream size.
  virtual int64_t WriteTo(core::TMemoryStream& stream, int64_t base, uint32_t nextOffset);
  virtual uint32_t GetSize();

  TTiffRecItem* FindEntry(uint16_t tag, uint16_t type, bool create, uint32_t count);
  TTiffRecItem* FindEntry(uint16_t tag) { return FindEntry(tag, 0, false, 0); }
  void DeleteTag(uint16_t tag);
  // Keeps the first entry of each tag and drops later ones: a written directory must not name
  // a tag twice, since readers disagree on which of two pointers counts.
  void RemoveDuplicateTags();
  // Parses the maker note of the camera make into its own directory; any maker note we cannot
  // parse safely is kept as plain bytes. Never raises.
  void ReadMakerNote(core::TStream& stream, const QString& make);

  int32_t GetInteger(uint16_t tag);
  void SetInteger(uint16_t tag, int32_t value, uint16_t type = ttShort);
  QString GetText(uint16_t tag);
  void SetText(uint16_t tag, const QString& text);
  QString GetComment(uint16_t tag, bool oldUnicode, uint8_t* code = nullptr);
  void SetComment(uint16_t tag, int kind, const QString& text);
  void SetRational(uint16_t tag, int32_t numerator, int32_t denominator);
  TSubjectAreaRec GetSubjectArea(uint16_t tag);
  void SetSubjectArea(uint16_t tag, const TSubjectAreaRec& area);
  QByteArray GetData(uint16_t tag);
  void SetData(uint16_t tag, uint16_t type, const QByteArray& data);
  double GetDateTime(uint16_t tag);
  void SetDateTime(uint16_t tag, double value);

  // The same accessors by Exif item.
  int32_t GetInteger(TExifInfoType item) { return GetInteger(ExifInfoToTag(item)); }
  void SetInteger(TExifInfoType item, int32_t value);
  QString GetText(TExifInfoType item) { return GetText(ExifInfoToTag(item)); }
  void SetText(TExifInfoType item, const QString& text) { SetText(ExifInfoToTag(item), text); }
  QString GetComment(TExifInfoType item, bool oldUnicode, uint8_t* code = nullptr) {
    return GetComment(ExifInfoToTag(item), oldUnicode, code);
  }
  void SetComment(TExifInfoType item, int kind, const QString& text) {
    SetComment(ExifInfoToTag(item), kind, text);
  }
  void SetRational(TExifInfoType item, int32_t numerator, int32_t denominator);
  TSubjectAreaRec GetSubjectArea() {
    return GetSubjectArea(ExifInfoToTag(TExifInfoType::eiSubjectArea));
  }
  void SetSubjectArea(const TSubjectAreaRec& area) {
    SetSubjectArea(ExifInfoToTag(TExifInfoType::eiSubjectArea), area);
  }
  QByteArray GetData(TExifInfoType item) { return GetData(ExifInfoToTag(item)); }
  void SetData(TExifInfoType item, uint16_t type, const QByteArray& data) {
    SetData(ExifInfoToTag(item), type, data);
  }
  double GetDateTime(TExifInfoType item) { return GetDateTime(ExifInfoToTag(item)); }
  void SetDateTime(TExifInfoType item, double value) { SetDateTime(ExifInfoToTag(item), value); }

  bool BigEndian() const { return FBigEndian; }
  void SetBigEndian(bool value) { FBigEndian = value; }
  int64_t Base() const { return FBase; }
  uint16_t Count() const { return static_cast<uint16_t>(FEntries.size()); }
  TTiffRecItem* Entry(int index) { return FEntries[static_cast<size_t>(index)].get(); }
  uint32_t NextOffset() const { return FNextOffset; }
  uint32_t ExifPointer() const { return FExifPointer; }
  uint32_t GpsPointer() const { return FGpsPointer; }
  uint32_t InteropPointer() const { return FInteropPointer; }
  uint32_t ImageDataOffset() const { return FImageDataOffset; }
  uint32_t ImageDataLength() const { return FImageDataLength; }
  TTiffRecItem* MakerNoteEntry() const { return FMakerNoteEntry; }
  TIFDItem* MakerNoteDir() const { return FMakerNoteDir.get(); }
  const QByteArray& MakerNoteHeader() const { return FMakerNoteHeader; }

 protected:
  bool FBigEndian = false;
  int64_t FBase = 0;
  uint32_t FNextOffset = 0;
  uint32_t FExifPointer = 0;
  uint32_t FGpsPointer = 0;
  uint32_t FInteropPointer = 0;
  uint32_t FImageDataOffset = 0;
  uint32_t FImageDataLength = 0;
  QByteArray FMakerNoteHeader;
  TTiffRecItem* FMakerNoteEntry = nullptr;
  std::unique_ptr<TIFDItem> FMakerNoteDir;
  std::vector<std::unique_ptr<TTiffRecItem>> FEntries;

 private:
  void DropMakerNote();
  int64_t MakerNoteSize();
};

}  // namespace marlo::imaging
