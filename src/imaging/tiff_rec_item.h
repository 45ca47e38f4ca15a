#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/stream.h"

namespace marlo::imaging {

class TByteReader;

// TIFF entry types.
inline constexpr uint16_t ttByte = 1;
inline constexpr uint16_t ttAscii = 2;
inline constexpr uint16_t ttShort = 3;
inline constexpr uint16_t ttLong = 4;
inline constexpr uint16_t ttRational = 5;
inline constexpr uint16_t ttSByte = 6;
inline constexpr uint16_t ttUndefined = 7;
inline constexpr uint16_t ttSShort = 8;
inline constexpr uint16_t ttSLong = 9;
inline constexpr uint16_t ttSRational = 10;
inline constexpr uint16_t ttFloat = 11;
inline constexpr uint16_t ttDouble = 12;

// Bytes of one value of a type; 0 for the invalid types 0 and above 12.
int TiffTypeSize(uint16_t type);

// Character code of a comment value (UserComment, GPSProcessingMethod, GPSAreaInformation).
inline constexpr uint8_t ccAscii = 0;
inline constexpr uint8_t ccUndefined = 1;
inline constexpr uint8_t ccJis = 2;
inline constexpr uint8_t ccUnicode = 3;     // without byte order mark
inline constexpr uint8_t ccUnicodeBom = 4;  // with byte order mark

// Decodes comment data (8-byte character code + text). oldUnicode: the file was written by our
// old writer, which stored Unicode little-endian whatever the byte order.
QString DecodeComment(const QByteArray& data, bool bigEndian, bool oldUnicode, uint8_t& code);
QByteArray EncodeComment(int kind, const QString& text, bool bigEndian);

// One directory entry with its raw data, kept in file byte order; every accessor converts.
// Not shared between threads.
class TTiffRecItem {
 public:
  explicit TTiffRecItem(bool bigEndian);

  bool BigEndian() const { return FBigEndian; }
  uint16_t Tag() const;
  void SetTag(uint16_t value);
  uint16_t DataType() const;
  void SetDataType(uint16_t value);
  uint32_t Count() const;
  void SetCount(uint32_t value);
  uint32_t ValueOffset() const;
  void SetValueOffset(uint32_t value);
  uint32_t DataSize() const { return FDataSize; }
  const QByteArray& ExternalData() const { return FData; }

  // Reads the 12-byte entry at the reader's position and, unless readData is false, its data
  // from base + offset. Raises EExifAbort for an invalid type or data outside the stream; the
  // reader is left after the 12 bytes.
  void ReadFrom(TByteReader& reader, int64_t base, bool readData = true);
  void ReadFrom(core::TStream& stream, int64_t base);
  // Loads the external data of an entry read without it; the reader position is kept.
  void LoadData(TByteReader& reader, int64_t base);
  // Writes the entry at the stream position; external data goes to the end of the stream and
  // the offset is set to it.
  void WriteTo(core::TMemoryStream& stream, int64_t base);

  // The entry's value bytes, inline or external (count x type size bytes, file order).
  QByteArray ValueBytes() const;

  QString GetText() const;
  void SetText(const QString& text);
  QString GetComment(bool oldUnicode, uint8_t* code = nullptr) const;
  void SetComment(int kind, const QString& text);
  int32_t GetValue() const;  // first value; rationals as numerator / denominator
  void SetValue(int32_t value);
  void SetRational(int32_t numerator, int32_t denominator);
  double GetDateTime() const;
  void SetDateTime(double value);
  QByteArray GetData() const;
  void SetData(const QByteArray& data);
  uint32_t FirstValue() const;
  // Adds (newFirst - first value) to every value: the data the entry points to has moved.
  void RelocateValues(uint32_t newFirst);
  void FreeData();

  // Number n (0-based) of a SHORT/LONG/BYTE array; raises EExifAbort past the end.
  uint32_t ValueAt(uint32_t index) const;
  // Rational n as a double; denominator 0 gives 0 and sets zeroDenominator.
  double RationalAt(uint32_t index, bool* zeroDenominator = nullptr) const;

 private:
  void SetBytes(uint16_t type, uint32_t count, const QByteArray& bytes);
  int ElementSize() const;

  bool FBigEndian;
  uint8_t FEntry[12] = {};
  uint32_t FDataSize = 0;
  QByteArray FData;
};

}  // namespace marlo::imaging
