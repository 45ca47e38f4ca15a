#pragma once

#include <cstdint>
#include <vector>

#include "core/stream.h"

namespace marlo::engine {

// Reads a data file forwards in large blocks and lets a reader look at the next bytes in place
// (Window), so that records are taken apart straight from the block instead of field by field
// through the stream calls. Reading and moving forwards or backwards work as on any stream;
// writing is refused.
class TDataFileReader final : public core::TStream {
 public:
  static constexpr int64_t kBlockSize = 1 << 20;

  explicit TDataFileReader(core::TStream& inner);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, core::TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

  // The next bytes in place: at least wanted of them unless the file ends sooner; count tells
  // how many there are (fewer than wanted only at the end of the file). wanted is at most
  // kBlockSize. Skip(n) then moves past n of them.
  const char* Window(int64_t wanted, int64_t& count);
  void Skip(int64_t count) { FPosition += count; }

 private:
  void Refill(int64_t wanted);

  core::TStream& FInner;
  std::vector<char> FBuffer;
  int64_t FFilled = 0;      // bytes of the block in FBuffer
  int64_t FPosition = 0;    // next byte within FBuffer
  int64_t FBlockStart = 0;  // file position of FBuffer[0]
  bool FEnd = false;        // the inner stream had no more bytes
};

}  // namespace marlo::engine
