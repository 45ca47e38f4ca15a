/*
 * Wraps a TStream with one buffer used either for reading ahead or for collecting writes; FMode
 * tells which. Read and Write switch modes through Reset, which either gives back unread
 * read-ahead by seeking the inner stream back or flushes pending writes. LogicalPosition adds or
 * subtracts the buffered bytes from the inner position, so callers see positions as if there were
 * no buffer. Seek and SetSize call Reset before touching the inner stream.
 */
#include "core/buffered_stream.h"

#include <algorithm>
#include <cstring>

namespace marlo::core {

namespace {

[[noreturn]] void RaiseBufferedError(const char* operation, const QString& text) {
  throw EBufferedSTreamError(
      QStringLiteral("TBufferedStream.%1\r\n%2").arg(QLatin1String(operation), text));
}

}  // namespace

TBufferedStream::TBufferedStream(TStream& inner, int32_t bufferSize) : FInner(inner) {
  if (bufferSize <= 0) RaiseBufferedError("Create", QStringLiteral("不正なバッファサイズ。"));
  FBufferSize = bufferSize;
  FBuffer.resize(static_cast<size_t>(bufferSize));
}

TBufferedStream::~TBufferedStream() {
  // Pending bytes must reach the inner stream; a destructor has no way to report that they did not.
  try {
    // Only a writing buffer holds bytes the inner stream lacks; read-ahead is simply dropped.
    if (FMode == TMode::bmWriting && FPosition > 0) FInner.Write(FBuffer.data(), FPosition);
  } catch (...) {
  }
}

void TBufferedStream::Fill() {
  const int64_t got = FInner.Read(FBuffer.data(), FBufferSize);
  // The clamp keeps FFilled within 0..FBufferSize whatever the inner stream returns; a fill of 0
  // ends Read's loop.
  FFilled = static_cast<int32_t>(std::clamp<int64_t>(got, 0, FBufferSize));
  FPosition = 0;
}

void TBufferedStream::Reset() {
  if (FMode == TMode::bmReading) {
    const int32_t unread = FFilled - FPosition;
    // The inner stream is ahead of the caller by the unread bytes. Seeking back by that amount
    // makes the inner position equal the logical one.
    if (unread > 0) FInner.Seek(-unread, TSeekOrigin::soCurrent);
  } else if (FMode == TMode::bmWriting) {
    if (FPosition > 0) {
      const int32_t pending = FPosition;
      // Forget the bytes first so that a failing inner write is not repeated by the destructor.
      FPosition = 0;
      FMode = TMode::bmIdle;
      FInner.WriteBuffer(FBuffer.data(), pending);
    }
  }
  FFilled = 0;
  FPosition = 0;
  FMode = TMode::bmIdle;
}

int64_t TBufferedStream::LogicalPosition() {
  const int64_t inner = FInner.Seek(0, TSeekOrigin::soCurrent);
  switch (FMode) {
    case TMode::bmReading:
      // Example: with the inner stream at 100 after a 64-byte fill of which 10 bytes were read,
      // the result is 100 - 54 = 46.
      return inner - (FFilled - FPosition);
    case TMode::bmWriting:
      return inner + FPosition;
    default:
      return inner;
  }
}

int64_t TBufferedStream::Read(void* buffer, int64_t count) {
  if (count < 0) RaiseBufferedError("Read", QStringLiteral("Countの指定が負です。"));
  if (FMode != TMode::bmReading) {
    Reset();
    FMode = TMode::bmReading;
    Fill();
  }
  auto* out = static_cast<uint8_t*>(buffer);
  int64_t copied = 0;
  while (FFilled > 0 && copied < count) {
    // A fully used buffer gives n = 0, so the loop refills. A refill of 0 ends the loop with a
    // short count.
    const int64_t n = std::min<int64_t>(FFilled - FPosition, count - copied);
    if (n > 0) {
      std::memcpy(out + copied, FBuffer.data() + FPosition, static_cast<size_t>(n));
      FPosition += static_cast<int32_t>(n);
      copied += n;
    }
    if (copied >= count) break;
    Fill();
  }
  return copied;
}

int64_t TBufferedStream::Write(const void* buffer, int64_t count) {
  if (count < 0) RaiseBufferedError("Write", QStringLiteral("Countの指定が負です。"));
  if (FMode != TMode::bmWriting) {
    Reset();
    FMode = TMode::bmWriting;
  }
  const auto* in = static_cast<const uint8_t*>(buffer);
  int64_t taken = 0;
  for (;;) {
    const int64_t n = std::min<int64_t>(FBufferSize - FPosition, count - taken);
    if (n > 0) {
      std::memcpy(FBuffer.data() + FPosition, in + taken, static_cast<size_t>(n));
      FPosition += static_cast<int32_t>(n);
      taken += n;
    }
    if (taken >= count) break;
    // The whole buffer goes out only when it is full and input remains. A final partial block
    // stays pending until Reset or the destructor.
    const int64_t written = FInner.Write(FBuffer.data(), FBufferSize);
    if (written == FBufferSize) {
      FPosition = 0;
      continue;
    }
    // The inner stream refused part of the block: drop what it took and keep the rest pending,
    // so that the caller learns how much really went through.
    if (written > 0) {
      std::memmove(FBuffer.data(), FBuffer.data() + written,
                   static_cast<size_t>(FBufferSize - written));
      // Example: with a buffer size of 8, if the inner stream takes 5 bytes, 3 bytes move to the
      // front and FPosition becomes 3.
      FPosition = FBufferSize - static_cast<int32_t>(written);
    }
    break;
  }
  return taken;
}

int64_t TBufferedStream::Seek(int64_t offset, TSeekOrigin origin) {
  // The position is taken before any Reset, because Reset changes the buffered amounts that
  // LogicalPosition counts.
  const int64_t current = LogicalPosition();
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) {
    target = current + offset;
  } else if (origin == TSeekOrigin::soEnd) {
    Reset();
    target = FInner.Seek(0, TSeekOrigin::soEnd) + offset;
    // Measuring the end moved the inner stream, so it goes back to the logical position before the
    // target is compared below.
    FInner.Seek(current, TSeekOrigin::soBeginning);
  }
  // A seek to the current position keeps the buffer, so a no-op seek neither flushes writes nor
  // drops read-ahead.
  if (target != current) {
    Reset();
    FInner.Seek(target, TSeekOrigin::soBeginning);
  }
  return LogicalPosition();
}

void TBufferedStream::SetSize(int64_t size) {
  Reset();
  FInner.SetSize(size);
}

}  // namespace marlo::core
