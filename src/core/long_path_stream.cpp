/*
 * Implements the long-path file stream on the platform file layer: each open goes through
 * OpenRegularFile with the path made absolute and clean, and reads, writes, seeks and sizes use
 * the one handle the stream owns. Read and Write loop over partial transfers until the count is
 * reached or a call moves nothing, and answer the bytes actually moved. Open failures raise with a
 * message naming the full path and the system text for errno.
 */
#include "core/long_path_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "core/ansi.h"
#include "core/file_access.h"

namespace marlo::core::longpath {

namespace {

QString SystemMessage(int code) {
  return qt_error_string(code);
}

QString FullPath(const QString& fileName) {
  return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

}  // namespace

platform::TFileHandle OpenLongPath(const QString& path, platform::TOpenFlags flags,
                                   uint32_t permissions) {
  return platform::OpenLongPath(StringToAnsi(path), flags, permissions);
}

TFileStream::TFileStream(const QString& fileName, uint16_t mode) : FFileName(fileName) {
  const QString full = FullPath(fileName);
  if (mode == fmCreate) {
    FHandle =
        OpenRegularFile(full, platform::ofReadWrite | platform::ofCreate | platform::ofTruncate);
    if (!FHandle.Valid())
      throw EFCreateError(
          QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(full, SystemMessage(errno)));
    return;
  }
  // Example: mode 0x0022 gives access 2 (read and write) and sharing 2; mode 0x0003 gives access
  // 3, which opens nothing.
  const int access = mode & 0x3;
  const int sharing = (mode >> 4) & 0xF;
  // Stays ENOENT when the mode is refused, so an invalid mode reports like a missing file.
  int error = ENOENT;
  if (access != 3 && sharing <= 4) {
    const platform::TOpenFlags flags =
        access == 0 ? platform::ofRead : (access == 1 ? platform::ofWrite : platform::ofReadWrite);
    // Folders are not files, as on the original platform, and neither are FIFOs or devices,
    // which could block the reader for good.
    FHandle = OpenRegularFile(full, flags);
    // errno is taken straight after the open, before another call can change it.
    error = errno;
  }
  if (!FHandle.Valid())
    throw EFOpenError(
        QStringLiteral("ファイル %1 は開けません。 %2 ").arg(full, SystemMessage(error)));
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t total = 0;
  while (total < count) {
    const int64_t n = platform::ReadSome(FHandle, out + total, count - total);
    // End of file (0) or an error (negative) ends the loop, and the caller sees a short count.
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const char*>(buffer);
  int64_t total = 0;
  while (total < count) {
    const int64_t n = platform::WriteSome(FHandle, in + total, count - total);
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const platform::TSeekFrom from =
      origin == TSeekOrigin::soBeginning
          ? platform::TSeekFrom::sfStart
          : (origin == TSeekOrigin::soCurrent ? platform::TSeekFrom::sfCurrent
                                              : platform::TSeekFrom::sfEnd);
  const int64_t pos = platform::SeekTo(FHandle, offset, from);
  // A failed seek answers the unchanged current position instead of an error.
  if (pos >= 0) return pos;
  return platform::SeekTo(FHandle, 0, platform::TSeekFrom::sfCurrent);
}

void TFileStream::SetSize(int64_t size) {
  if (!platform::Resize(FHandle, size))
    throw EStreamError(
        QStringLiteral("ストリームのサイズ変更エラー ( %1 )").arg(SystemMessage(errno)));
  // A position past the new end is pulled back to it; a position inside is kept.
  if (Seek(0, TSeekOrigin::soCurrent) > size) Seek(size, TSeekOrigin::soBeginning);
}

int64_t TFileStream::Size() {
  platform::TFileFacts facts;
  // 0 when the facts cannot be read.
  if (!platform::FactsOf(FHandle, facts)) return 0;
  return facts.Size;
}

}  // namespace marlo::core::longpath
