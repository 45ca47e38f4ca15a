#pragma once

#include <cstdint>
#include <vector>

#include "core/stream.h"
#include "platform/exception.h"

namespace marlo::core {

MARLO_DECLARE_EXCEPTION(EBufferedSTreamError, ENorkaException);

// Read-ahead and write-behind over another stream, so that parsers can take small pieces while
// the file is read or written in large blocks. The inner stream is not owned and must outlive
// this object. Position() and Seek() report the logical position (what the caller has consumed
// or produced), not the inner stream's. One thread at a time.
class TBufferedStream : public TStream {
 public:
  // Raises EBufferedSTreamError when bufferSize is 0 or less.
  TBufferedStream(TStream& inner, int32_t bufferSize);
  // Writes out buffered bytes when writing; never raises.
  ~TBufferedStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;

  // Puts the inner stream at the logical position and empties the buffer: unread bytes are given
  // back by moving the inner stream backwards, pending bytes are written out.
  void Reset();

  int32_t BufferSize() const { return FBufferSize; }

 private:
  enum class TMode : uint8_t { bmIdle = 0, bmReading = 1, bmWriting = 2 };

  void Fill();
  int64_t LogicalPosition();

  TMode FMode = TMode::bmIdle;
  std::vector<uint8_t> FBuffer;
  int32_t FBufferSize = 0;
  int32_t FFilled = 0;
  int32_t FPosition = 0;
  TStream& FInner;
};

}  // namespace marlo::core
