/*
 * Implements the byte streams. TStream builds sizing, whole-buffer reads and writes, and copying
 * on top of the Read, Write and Seek that each subclass supplies. TMemoryStream keeps its bytes in
 * a QByteArray with its own position. TFileStream opens a regular file through the platform layer
 * and then reads, writes and seeks through a QFile that adopts the handle. Short transfers come
 * back as counts from Read and Write, and only ReadBuffer and WriteBuffer turn them into
 * exceptions.
 */
#include "core/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/file_access.h"

namespace marlo::core {

// Measures by seeking to the end and back, so the position is unchanged afterwards. Subclasses
// that know their size override this.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError(QStringLiteral("ストリームの読み込みエラー"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError(QStringLiteral("ストリームの書き込みエラー"));
}

// With count 0 the source is rewound and copied whole; otherwise copying starts at the source's
// current position. A short read or write in any chunk throws, leaving the earlier chunks already
// written.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)) + 1);
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Reading at or past the end gives 0 rather than an error.
  if (count <= 0 || FPosition >= FData.size()) return 0;
  const int64_t n = std::min<int64_t>(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.constData() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end grows the block before copying into it.
  if (FPosition + count > FData.size()) FData.resize(FPosition + count);
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = FPosition + offset;
  if (origin == TSeekOrigin::soEnd) target = FData.size() + offset;
  // Seeking is clamped at 0 but not at the end. Reads beyond the size return 0, and a Write there
  // grows the data to reach it.
  FPosition = std::max<int64_t>(0, target);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  FData.resize(std::max<int64_t>(0, size));
  // Shrinking pulls the position back to the new end.
  FPosition = std::min<int64_t>(FPosition, FData.size());
}

TFileStream::TFileStream(const QString& fileName, uint16_t mode) : FFileName(fileName) {
  // The file is opened here rather than by QFile: by the exact bytes of the name, and
  // without blocking on a FIFO or device that stands where a file was expected.
  if (mode == fmCreate) {
    platform::TFileHandle fd = OpenRegularFile(
        fileName, platform::ofReadWrite | platform::ofCreate | platform::ofTruncate);
    // errno is kept before AdoptHandle runs, so the message names the error of the open itself.
    const int error = errno;
    if (AdoptHandle(std::move(fd), QIODevice::ReadWrite)) return;
    throw EFCreateError(QStringLiteral("ファイル \"%1\" を作成できません。%2")
                            .arg(fileName, qt_error_string(error)));
  }
  QIODevice::OpenMode openMode;
  platform::TOpenFlags flags = platform::ofRead;
  // The low two bits select the access, and the value 3 leaves openMode NotOpen and is refused
  // below. A sharing nibble above 4, such as 0x50, is refused as well.
  switch (mode & 0x3) {
    case 0:
      openMode = QIODevice::ReadOnly;
      flags = platform::ofRead;
      break;
    case 1:
      openMode = QIODevice::WriteOnly;
      flags = platform::ofWrite;
      break;
    case 2:
      openMode = QIODevice::ReadWrite;
      flags = platform::ofReadWrite;
      break;
    default:
      break;
  }
  const bool validSharing = ((mode >> 4) & 0xF) <= 4;
  if (openMode == QIODevice::NotOpen || !validSharing)
    throw EFOpenError(QStringLiteral("ファイル %1 は開けません。 %2 ")
                          .arg(fileName, QStringLiteral("パラメータが間違っています。")));
  platform::TFileHandle fd = OpenRegularFile(fileName, flags);
  const int error = errno;
  if (!AdoptHandle(std::move(fd), openMode))
    throw EFOpenError(
        QStringLiteral("ファイル %1 は開けません。 %2 ").arg(fileName, qt_error_string(error)));
}

bool TFileStream::AdoptHandle(platform::TFileHandle&& file, QIODevice::OpenMode mode) {
  return platform::OpenQFile(FFile, std::move(file), mode);
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const qint64 n = FFile.read(static_cast<char*>(buffer), count);
  // A QFile error reads as 0 bytes, so callers see a short count.
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const qint64 n = FFile.write(static_cast<const char*>(buffer), count);
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == TSeekOrigin::soCurrent) target = FFile.pos() + offset;
  if (origin == TSeekOrigin::soEnd) target = FFile.size() + offset;
  // Negative targets are clamped to 0, and QFile::seek runs only when the position actually
  // changes.
  if (target < 0) target = 0;
  if (target != FFile.pos()) FFile.seek(target);
  return FFile.pos();
}

void TFileStream::SetSize(int64_t size) {
  // Buffered writes are flushed first, so the resize acts on what is really in the file.
  FFile.flush();
  FFile.resize(size);
}

}  // namespace marlo::core
