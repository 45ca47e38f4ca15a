/*
 * Keeps one TIFF/Exif directory entry as its raw 12 bytes in file byte order: a tag, a type, a
 * count, and a value field that holds up to four bytes of values inline or else an offset to
 * external data, which is copied into FData. ReadFrom and LoadData fill the entry from a
 * TByteReader, and WriteTo puts the 12 bytes at the stream position and appends any external data
 * at the stream's end. The typed getters all read through ValueBytes. SetText, SetComment,
 * SetValue, SetRational and SetData store through SetBytes, which chooses between inline and
 * external storage. Comment values carry an 8-byte character-code prefix, written by EncodeComment
 * and read by DecodeComment.
 */
#include "imaging/tiff_rec_item.h"

#include <cmath>
#include <cstring>

#include "core/ansi.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_types.h"
#include "imaging/jis_text.h"

namespace marlo::imaging {

namespace {

// These are compared and written as whole 8-byte blocks, so the trailing zeros are part of each
// code.
const char CodeAscii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
const char CodeJis[8] = {'J', 'I', 'S', 0, 0, 0, 0, 0};
const char CodeUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
const char CodeUndefined[8] = {0, 0, 0, 0, 0, 0, 0, 0};

// Reads 16-bit units in pairs starting at from, stopping at a zero unit or when fewer than two
// bytes remain, so an odd trailing byte is dropped.
QString Utf16ToText(const QByteArray& bytes, qsizetype from, bool bigEndian) {
  QString text;
  for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
    const char16_t c = LoadU16(bytes.constData() + i, bigEndian);
    if (c == 0) break;
    text += QChar(c);
  }
  return text;
}

// Writes an optional byte order mark, each UTF-16 unit, then a zero unit; for example "A"
// big-endian with the mark gives FE FF 00 41 00 00.
QByteArray TextToUtf16(const QString& text, bool bigEndian, bool withMark) {
  QByteArray out;
  auto put = [&](char16_t c) {
    uint8_t b[2];
    StoreU16(b, c, bigEndian);
    out.append(reinterpret_cast<const char*>(b), 2);
  };
  if (withMark) put(0xFEFF);
  for (QChar c : text) put(c.unicode());
  put(0);
  return out;
}

QByteArray CutAtZero(const QByteArray& bytes) {
  const qsizetype zero = bytes.indexOf('\0');
  return zero >= 0 ? bytes.left(zero) : bytes;
}

}  // namespace

// Indexed by type number. For example ttRational (5) gives 8, two 32-bit words. Type 0 and numbers
// above 12 give 0, which callers treat as invalid.
int TiffTypeSize(uint16_t type) {
  static constexpr int Sizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type <= 12 ? Sizes[type] : 0;
}

// Data of 8 bytes or fewer has no text and gives an empty string with ccUndefined. For Unicode,
// old-writer data is read little-endian; otherwise a leading FF FE or FE FF picks the byte order
// and is skipped, and with no mark the file order is used. JIS text goes through JisToSjis. Any
// other code is cut at the first zero and read as ANSI, and only the exact ASCII code reports
// ccAscii.
QString DecodeComment(const QByteArray& data, bool bigEndian, bool oldUnicode, uint8_t& code) {
  code = ccUndefined;
  if (data.size() < 9) return QString();
  const QByteArray text = data.mid(8);
  if (std::memcmp(data.constData(), CodeUnicode, 8) == 0) {
    if (oldUnicode) {
      code = ccUnicode;
      return Utf16ToText(text, 0, false);
    }
    // The text holds at least one byte here because data had 9 or more, and b1 falls back to 0
    // when only one byte follows the code.
    const auto b0 = static_cast<uint8_t>(text[0]);
    const auto b1 = text.size() > 1 ? static_cast<uint8_t>(text[1]) : 0;
    if (b0 == 0xFF && b1 == 0xFE) {
      code = ccUnicodeBom;
      return Utf16ToText(text, 2, false);
    }
    if (b0 == 0xFE && b1 == 0xFF) {
      code = ccUnicodeBom;
      return Utf16ToText(text, 2, true);
    }
    code = ccUnicode;
    return Utf16ToText(text, 0, bigEndian);
  }
  if (std::memcmp(data.constData(), CodeJis, 8) == 0) {
    code = ccJis;
    return JisToSjis(text);
  }
  if (std::memcmp(data.constData(), CodeAscii, 8) == 0) code = ccAscii;
  return core::AnsiToString(CutAtZero(text));
}

// ASCII-kind text with a double-byte character gets the undefined code but is still stored as
// ANSI. Any kind not listed also gets the undefined code. Only the UTF-16 forms gain a zero
// terminator.
QByteArray EncodeComment(int kind, const QString& text, bool bigEndian) {
  QByteArray out;
  switch (kind) {
    case ccAscii:
      out.append(HasDoubleByteChar(text) ? CodeUndefined : CodeAscii, 8);
      out += core::StringToAnsi(text);
      break;
    case ccJis:
      out.append(CodeJis, 8);
      out += SjisToJis(text);
      break;
    case ccUnicode:
    case ccUnicodeBom:
      out.append(CodeUnicode, 8);
      out += TextToUtf16(text, bigEndian, kind == ccUnicodeBom);
      break;
    default:
      out.append(CodeUndefined, 8);
      out += core::StringToAnsi(text);
      break;
  }
  return out;
}

TTiffRecItem::TTiffRecItem(bool bigEndian) : FBigEndian(bigEndian) {}

// The field layout is bytes 0-1 tag, 2-3 type, 4-7 count and 8-11 value or offset, converted from
// file byte order on every call.
uint16_t TTiffRecItem::Tag() const {
  return LoadU16(FEntry, FBigEndian);
}
void TTiffRecItem::SetTag(uint16_t value) {
  StoreU16(FEntry, value, FBigEndian);
}
uint16_t TTiffRecItem::DataType() const {
  return LoadU16(FEntry + 2, FBigEndian);
}
void TTiffRecItem::SetDataType(uint16_t value) {
  StoreU16(FEntry + 2, value, FBigEndian);
}
uint32_t TTiffRecItem::Count() const {
  return LoadU32(FEntry + 4, FBigEndian);
}
void TTiffRecItem::SetCount(uint32_t value) {
  StoreU32(FEntry + 4, value, FBigEndian);
}
uint32_t TTiffRecItem::ValueOffset() const {
  return LoadU32(FEntry + 8, FBigEndian);
}
void TTiffRecItem::SetValueOffset(uint32_t value) {
  StoreU32(FEntry + 8, value, FBigEndian);
}

// FreeData runs first so no old external data survives a failed read. A zero-size type aborts
// before any data is read.
void TTiffRecItem::ReadFrom(TByteReader& reader, int64_t base, bool readData) {
  FreeData();
  reader.Read(FEntry, 12);
  const int size = TiffTypeSize(DataType());
  if (size == 0) ExifAbort("invalid entry type");
  if (readData) LoadData(reader, base);
}

void TTiffRecItem::LoadData(TByteReader& reader, int64_t base) {
  FreeData();
  // The product is taken in 64 bits so a large count cannot wrap. Four bytes or fewer sit inline;
  // for example 3 SHORTs make 6 bytes, loaded from base + offset.
  const int64_t bytes = int64_t(Count()) * TiffTypeSize(DataType());
  if (bytes <= 4) return;
  const int64_t after = reader.Position();
  // On a failed seek or read, the partial data is dropped and the reader is put back after the
  // entry before the exception goes on.
  try {
    reader.Seek(base + ValueOffset());
    FData = reader.ReadBytes(bytes);
    FDataSize = static_cast<uint32_t>(bytes);
    reader.Seek(after);
  } catch (...) {
    FreeData();
    reader.Seek(after);
    throw;
  }
}

void TTiffRecItem::ReadFrom(core::TStream& stream, int64_t base) {
  TByteReader reader(stream, FBigEndian);
  ReadFrom(reader, base);
}

// With external data, the offset is the stream size before the entry is written, taken relative to
// base. The data is then appended at the end, and the stream position is left there.
void TTiffRecItem::WriteTo(core::TMemoryStream& stream, int64_t base) {
  if (FDataSize == 0) {
    stream.WriteBuffer(FEntry, 12);
    return;
  }
  SetValueOffset(static_cast<uint32_t>(stream.Size() - base));
  stream.WriteBuffer(FEntry, 12);
  stream.Seek(0, core::TSeekOrigin::soEnd);
  stream.WriteBuffer(FData.constData(), FData.size());
}

// Without external data, this returns min(count x size, 4) bytes of the value field; for example
// one SHORT gives 2 bytes, and an invalid type gives none.
QByteArray TTiffRecItem::ValueBytes() const {
  if (FDataSize > 0) return FData;
  const int64_t bytes = int64_t(Count()) * TiffTypeSize(DataType());
  return QByteArray(reinterpret_cast<const char*>(FEntry + 8),
                    static_cast<qsizetype>(std::min<int64_t>(bytes, 4)));
}

// Values of up to four bytes go inline with the rest of the field zeroed. Longer values become
// external with offset 0 until WriteTo sets the real offset. The count is stored as given.
void TTiffRecItem::SetBytes(uint16_t type, uint32_t count, const QByteArray& bytes) {
  FreeData();
  SetDataType(type);
  SetCount(count);
  if (bytes.size() <= 4) {
    std::memset(FEntry + 8, 0, 4);
    std::memcpy(FEntry + 8, bytes.constData(), static_cast<size_t>(bytes.size()));
  } else {
    FData = bytes;
    FDataSize = static_cast<uint32_t>(bytes.size());
    SetValueOffset(0);
  }
}

QString TTiffRecItem::GetText() const {
  return core::AnsiToString(CleanAsciiBytes(ValueBytes()));
}

// The terminating zero is part of the count, so "ab" gives count 3.
void TTiffRecItem::SetText(const QString& text) {
  QByteArray bytes = core::StringToAnsi(text);
  bytes.append('\0');
  SetBytes(ttAscii, static_cast<uint32_t>(bytes.size()), bytes);
}

QString TTiffRecItem::GetComment(bool oldUnicode, uint8_t* code) const {
  uint8_t c = ccUndefined;
  const QString text = DecodeComment(ValueBytes(), FBigEndian, oldUnicode, c);
  if (code) *code = c;
  return text;
}

// Stored as UNDEFINED, with the count equal to the byte length including the 8-byte code.
void TTiffRecItem::SetComment(int kind, const QString& text) {
  const QByteArray bytes = EncodeComment(kind, text, FBigEndian);
  SetBytes(ttUndefined, static_cast<uint32_t>(bytes.size()), bytes);
}

// The element starts at index x size. One-byte types are zero-extended, two-byte types are loaded
// as 16 bits, and 4- or 8-byte types give their first 32 bits.
uint32_t TTiffRecItem::ValueAt(uint32_t index) const {
  const QByteArray bytes = ValueBytes();
  const int size = TiffTypeSize(DataType());
  if (size == 0 || int64_t(index + 1) * size > bytes.size()) ExifAbort("value past the end");
  const char* p = bytes.constData() + int64_t(index) * size;
  switch (size) {
    case 1:
      return static_cast<uint8_t>(*p);
    case 2:
      return LoadU16(p, FBigEndian);
    default:
      return LoadU32(p, FBigEndian);
  }
}

// Non-rational types fall back to GetValue, which reads the first value whatever the index. A
// signed rational reads both words as int32, so FFFFFFFF / 00000002 gives -0.5.
double TTiffRecItem::RationalAt(uint32_t index, bool* zeroDenominator) const {
  const uint16_t type = DataType();
  if (type != ttRational && type != ttSRational) {
    if (zeroDenominator) *zeroDenominator = false;
    return GetValue();
  }
  const QByteArray bytes = ValueBytes();
  if (int64_t(index + 1) * 8 > bytes.size()) ExifAbort("rational past the end");
  const char* p = bytes.constData() + int64_t(index) * 8;
  const uint32_t n = LoadU32(p, FBigEndian);
  const uint32_t d = LoadU32(p + 4, FBigEndian);
  if (zeroDenominator) *zeroDenominator = d == 0;
  if (d == 0) return 0;
  if (type == ttSRational) return double(int32_t(n)) / double(int32_t(d));
  return double(n) / double(d);
}

// Only the first value is read, and too few bytes give 0. Rationals are truncated toward zero (7/2
// gives 3), magnitudes of 2147483647 and above give 0, and FLOAT, DOUBLE and invalid types give 0.
int32_t TTiffRecItem::GetValue() const {
  const QByteArray bytes = ValueBytes();
  const char* p = bytes.constData();
  switch (DataType()) {
    case ttByte:
    case ttAscii:
    case ttUndefined:
      return bytes.size() >= 1 ? static_cast<uint8_t>(p[0]) : 0;
    case ttSByte:
      return bytes.size() >= 1 ? static_cast<int8_t>(p[0]) : 0;
    case ttShort:
      return bytes.size() >= 2 ? LoadU16(p, FBigEndian) : 0;
    case ttSShort:
      return bytes.size() >= 2 ? static_cast<int16_t>(LoadU16(p, FBigEndian)) : 0;
    case ttLong:
    case ttSLong:
      return bytes.size() >= 4 ? static_cast<int32_t>(LoadU32(p, FBigEndian)) : 0;
    case ttRational:
    case ttSRational: {
      if (bytes.size() < 8) return 0;
      const double v = RationalAt(0);
      return std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0;
    }
    default:
      return 0;
  }
}

void TTiffRecItem::SetValue(int32_t value) {
  uint16_t type = DataType();
  // An eight-byte type cannot hold one value in the value field; it becomes a 32-bit type.
  if (TiffTypeSize(type) == 8 || TiffTypeSize(type) == 0)
    type = type == ttSRational ? ttSLong : ttLong;
  // The value is cut to the type's width, so 300 stored as BYTE becomes 44.
  uint8_t b[4] = {};
  switch (TiffTypeSize(type)) {
    case 1:
      b[0] = static_cast<uint8_t>(value);
      break;
    case 2:
      StoreU16(b, static_cast<uint16_t>(value), FBigEndian);
      break;
    default:
      StoreU32(b, static_cast<uint32_t>(value), FBigEndian);
      break;
  }
  SetBytes(type, 1, QByteArray(reinterpret_cast<const char*>(b), TiffTypeSize(type)));
}

// The entry stays SRATIONAL only if it already is one; negative parts are stored as two's
// complement words.
void TTiffRecItem::SetRational(int32_t numerator, int32_t denominator) {
  const uint16_t type = DataType() == ttSRational ? ttSRational : ttRational;
  uint8_t b[8];
  StoreU32(b, static_cast<uint32_t>(numerator), FBigEndian);
  StoreU32(b + 4, static_cast<uint32_t>(denominator), FBigEndian);
  SetBytes(type, 1, QByteArray(reinterpret_cast<const char*>(b), 8));
}

double TTiffRecItem::GetDateTime() const {
  return ExifStrToDateTime(CleanAsciiBytes(ValueBytes()));
}

void TTiffRecItem::SetDateTime(double value) {
  // 2958465 is 9999-12-31, the last day the text form can hold.
  if (value > 0 && value < 2958466)
    SetText(DateTimeToExifStr(value));
  else
    SetText(QString(19, u' '));
}

// An invalid type counts as 1-byte elements so SetData still has a divisor.
int TTiffRecItem::ElementSize() const {
  const int size = TiffTypeSize(DataType());
  return size == 0 ? 1 : size;
}

QByteArray TTiffRecItem::GetData() const {
  return ValueBytes();
}

// Only whole elements are kept; for example 7 bytes of SHORT give count 3 and 6 bytes. An invalid
// type becomes UNDEFINED.
void TTiffRecItem::SetData(const QByteArray& data) {
  const int size = ElementSize();
  const uint32_t count = static_cast<uint32_t>(data.size() / size);
  uint16_t type = DataType();
  if (TiffTypeSize(type) == 0) type = ttUndefined;
  SetBytes(type, count, data.left(int64_t(count) * size));
}

// BYTE, SHORT and LONG give their first element, or 0 when the count is 0. Other types give the
// raw value field.
uint32_t TTiffRecItem::FirstValue() const {
  switch (DataType()) {
    case ttByte:
    case ttShort:
    case ttLong:
      return Count() > 0 ? ValueAt(0) : 0;
    default:
      return ValueOffset();
  }
}

// Types other than SHORT and LONG just take newFirst as their offset. The unsigned delta wraps, so
// moving backwards works: first 100 moved to 60 gives delta 2^32 - 40, and a value of 150 becomes
// 110. SHORT sums are cut to 16 bits.
void TTiffRecItem::RelocateValues(uint32_t newFirst) {
  const uint16_t type = DataType();
  if (type != ttShort && type != ttLong) {
    SetValueOffset(newFirst);
    return;
  }
  const uint32_t delta = newFirst - FirstValue();
  const int size = TiffTypeSize(type);
  uint8_t* p = FDataSize > 0 ? reinterpret_cast<uint8_t*>(FData.data()) : FEntry + 8;
  const int64_t bytes =
      FDataSize > 0 ? FData.size() : std::min<int64_t>(4, int64_t(Count()) * size);
  for (int64_t i = 0; i + size <= bytes; i += size) {
    if (size == 2)
      StoreU16(p + i, static_cast<uint16_t>(LoadU16(p + i, FBigEndian) + delta), FBigEndian);
    else
      StoreU32(p + i, LoadU32(p + i, FBigEndian) + delta, FBigEndian);
  }
}

// Only the external copy is cleared; the value field is untouched, so ValueBytes then reads it as
// inline.
void TTiffRecItem::FreeData() {
  FData.clear();
  FDataSize = 0;
}

}  // namespace marlo::imaging
