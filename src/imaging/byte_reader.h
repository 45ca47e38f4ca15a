#pragma once

#include <QByteArray>
#include <cstdint>

#include "core/stream.h"
#include "platform/exception.h"

namespace marlo::imaging {

// Silent abort of a metadata reader: damaged or unexpected data. Readers catch it and fall back;
// it never reaches the user.
MARLO_DECLARE_EXCEPTION(EExifAbort, ENorkaException);

[[noreturn]] void ExifAbort(const char* what);

// The one way photo metadata is read from outside bytes. Every read and seek is checked against
// the stream size (taken once when the reader is made), so damaged offsets and counts raise
// EExifAbort instead of reading garbage or allocating without limit. Does not own the stream.
class TByteReader {
 public:
  explicit TByteReader(core::TStream& stream, bool bigEndian = false);

  core::TStream& Stream() { return FStream; }
  bool BigEndian() const { return FBigEndian; }
  void SetBigEndian(bool value) { FBigEndian = value; }
  int64_t Size() const { return FSize; }
  int64_t Position() { return FStream.Position(); }
  int64_t Remaining() { return FSize - Position(); }

  // Seeks to an absolute position inside [0, size]; raises otherwise.
  void Seek(int64_t position);
  void Skip(int64_t count) { Seek(Position() + count); }
  // Moves forward to position. Short distances are read and dropped rather than sought, so that
  // a buffered stream keeps its buffer instead of reading the same block again.
  void SkipTo(int64_t position);

  void Read(void* buffer, int64_t count);
  // Reads count bytes after checking that they exist (so a bogus count cannot allocate).
  QByteArray ReadBytes(int64_t count);
  uint8_t ReadU8();
  uint16_t ReadU16();  // in the reader's byte order
  uint32_t ReadU32();
  uint16_t ReadU16BE();  // JPEG marker lengths

  // Byte-order conversion of numbers held in memory in file order.
  uint16_t U16(const void* p) const;
  uint32_t U32(const void* p) const;

 private:
  core::TStream& FStream;
  bool FBigEndian;
  int64_t FSize;
};

uint16_t LoadU16(const void* p, bool bigEndian);
uint32_t LoadU32(const void* p, bool bigEndian);
void StoreU16(void* p, uint16_t value, bool bigEndian);
void StoreU32(void* p, uint32_t value, bool bigEndian);

}  // namespace marlo::imaging
