/*
 * Provides bounds-checked reading of metadata bytes from a stream, plus free helpers that load and
 * store 16- and 32-bit numbers in either byte order. TByteReader passes every read through Read,
 * which aborts with EExifAbort on a short read. Every seek goes through Seek, which checks the
 * target against the size captured when the reader was built. That size is not refreshed, so
 * checks assume the stream does not change length while the reader is in use.
 */
#include "imaging/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace marlo::imaging {

void ExifAbort(const char* what) {
  throw EExifAbort(QString::fromLatin1(what));
}

uint16_t LoadU16(const void* p, bool bigEndian) {
  const auto* b = static_cast<const uint8_t*>(p);
  // Example: bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
  return bigEndian ? static_cast<uint16_t>(b[0] << 8 | b[1])
                   : static_cast<uint16_t>(b[1] << 8 | b[0]);
}

uint32_t LoadU32(const void* p, bool bigEndian) {
  const auto* b = static_cast<const uint8_t*>(p);
  if (bigEndian)
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | uint32_t(b[0]);
}

void StoreU16(void* p, uint16_t value, bool bigEndian) {
  auto* b = static_cast<uint8_t*>(p);
  b[bigEndian ? 0 : 1] = static_cast<uint8_t>(value >> 8);
  b[bigEndian ? 1 : 0] = static_cast<uint8_t>(value);
}

void StoreU32(void* p, uint32_t value, bool bigEndian) {
  auto* b = static_cast<uint8_t*>(p);
  for (int i = 0; i < 4; ++i) {
    const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    // Byte i carries bits 8i to 8i+7; big-endian places it from the end, so 0x11223344 is stored
    // as 11 22 33 44, little-endian as 44 33 22 11.
    b[bigEndian ? 3 - i : i] = byte;
  }
}

TByteReader::TByteReader(core::TStream& stream, bool bigEndian)
    : FStream(stream), FBigEndian(bigEndian), FSize(stream.Size()) {}

void TByteReader::Seek(int64_t position) {
  if (position < 0 || position > FSize) ExifAbort("seek outside the data");
  FStream.SetPosition(position);
}

void TByteReader::SkipTo(int64_t position) {
  const int64_t ahead = position - Position();
  // Backward moves, jumps of more than 16384 bytes and targets past the end go through Seek, which
  // checks the range and aborts on the last case.
  if (ahead < 0 || ahead > 16384 || position > FSize) {
    Seek(position);
    return;
  }
  // Dropped bytes are read in 4096-byte pieces, so a 10000-byte skip reads 4096, 4096 and 1808.
  char scratch[4096];
  for (int64_t left = ahead; left > 0;) {
    const int64_t n = std::min<int64_t>(left, sizeof scratch);
    Read(scratch, n);
    left -= n;
  }
}

void TByteReader::Read(void* buffer, int64_t count) {
  if (count < 0) ExifAbort("negative count");
  if (count == 0) return;
  // Any result other than count aborts, including a partial read; the bytes already placed in
  // buffer are not reported.
  if (FStream.Read(buffer, count) != count) ExifAbort("short read");
}

QByteArray TByteReader::ReadBytes(int64_t count) {
  // Checked against the remaining data before allocating, so a huge count from damaged data raises
  // instead of reserving memory.
  if (count < 0 || count > Remaining()) ExifAbort("count beyond the data");
  QByteArray bytes(static_cast<qsizetype>(count), Qt::Uninitialized);
  Read(bytes.data(), count);
  return bytes;
}

uint8_t TByteReader::ReadU8() {
  uint8_t b = 0;
  Read(&b, 1);
  return b;
}

uint16_t TByteReader::ReadU16() {
  uint8_t b[2];
  Read(b, 2);
  return LoadU16(b, FBigEndian);
}

uint32_t TByteReader::ReadU32() {
  uint8_t b[4];
  Read(b, 4);
  return LoadU32(b, FBigEndian);
}

uint16_t TByteReader::ReadU16BE() {
  uint8_t b[2];
  Read(b, 2);
  return LoadU16(b, true);
}

uint16_t TByteReader::U16(const void* p) const {
  return LoadU16(p, FBigEndian);
}

uint32_t TByteReader::U32(const void* p) const {
  return LoadU32(p, FBigEndian);
}

}  // namespace marlo::imaging
