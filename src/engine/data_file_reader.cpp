/*
 * Buffers a stream forwards in blocks of kBlockSize. The file position of the next byte is always
 * FBlockStart + FPosition. Window and Read take bytes from the block and call Refill when it runs
 * short. Seek stays inside the block when it can; otherwise it moves the inner stream and drops
 * the block.
 */
#include "engine/data_file_reader.h"

#include <algorithm>
#include <cstring>

namespace marlo::engine {

TDataFileReader::TDataFileReader(core::TStream& inner) : FInner(inner) {
  // The block begins wherever the inner stream stands, so reading can continue after bytes the
  // caller has already taken.
  FBlockStart = inner.Seek(0, core::TSeekOrigin::soCurrent);
}

void TDataFileReader::Refill(int64_t wanted) {
  // The unread bytes move to the front, then the block is filled up behind them.
  const int64_t unread = FFilled - FPosition;
  if (FBuffer.size() < size_t(kBlockSize)) FBuffer.resize(size_t(kBlockSize));
  if (unread > 0 && FPosition > 0)
    std::memmove(FBuffer.data(), FBuffer.data() + FPosition, size_t(unread));
  FBlockStart += FPosition;
  // For example, with FFilled 1000 and FPosition 900, the 100 unread bytes move to offset 0,
  // FBlockStart grows by 900, and filling resumes at offset 100.
  FFilled = std::max<int64_t>(unread, 0);
  FPosition = 0;
  while (!FEnd && FFilled < wanted) {
    const int64_t got = FInner.Read(FBuffer.data() + FFilled, kBlockSize - FFilled);
    if (got <= 0)
      FEnd = true;
    else
      FFilled += got;
  }
}

const char* TDataFileReader::Window(int64_t wanted, int64_t& count) {
  wanted = std::clamp<int64_t>(wanted, 0, kBlockSize);
  // A refill happens only when too few bytes remain and the end has not been seen. At the end, the
  // shorter rest is returned.
  if (FFilled - FPosition < wanted && !FEnd) Refill(kBlockSize);
  count = std::max<int64_t>(FFilled - FPosition, 0);
  return FBuffer.data() + FPosition;
}

int64_t TDataFileReader::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t copied = 0;
  while (copied < count) {
    if (FPosition >= FFilled) {
      if (FEnd) break;
      // A large read goes straight to the caller's memory.
      if (count - copied >= kBlockSize) {
        // The block is emptied first, so that FBlockStart still marks the next file byte after the
        // direct read.
        FBlockStart += FFilled;
        FFilled = FPosition = 0;
        const int64_t got = FInner.Read(out + copied, count - copied);
        if (got <= 0) {
          FEnd = true;
          break;
        }
        FBlockStart += got;
        copied += got;
        continue;
      }
      Refill(kBlockSize);
      if (FPosition >= FFilled) break;
    }
    const int64_t n = std::min(FFilled - FPosition, count - copied);
    std::memcpy(out + copied, FBuffer.data() + FPosition, size_t(n));
    FPosition += n;
    copied += n;
  }
  return copied;
}

int64_t TDataFileReader::Write(const void*, int64_t) {
  return 0;
}

int64_t TDataFileReader::Seek(int64_t offset, core::TSeekOrigin origin) {
  const int64_t current = FBlockStart + FPosition;
  int64_t target = offset;
  if (origin == core::TSeekOrigin::soCurrent) target = current + offset;
  if (origin == core::TSeekOrigin::soEnd) target = FInner.Size() + offset;
  if (target == current) return current;
  // A target within the block, or right at its end, only moves FPosition.
  if (target >= FBlockStart && target <= FBlockStart + FFilled) {
    FPosition = target - FBlockStart;
    return target;
  }
  FBlockStart = FInner.Seek(target, core::TSeekOrigin::soBeginning);
  FFilled = FPosition = 0;
  // FEnd is cleared so the next read tries the inner stream again.
  FEnd = false;
  return FBlockStart;
}

void TDataFileReader::SetSize(int64_t) {
  throw core::EWriteError(QStringLiteral("ストリームの書き込みエラー"));
}

int64_t TDataFileReader::Size() {
  return FInner.Size();
}

}  // namespace marlo::engine
