#include "core/long_path_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>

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

int OpenLongPath(const QString& path, int flags, int permissions) {
  const QByteArray bytes = StringToAnsi(path);
  if (bytes.isEmpty()) {
    errno = ENOENT;
    return -1;
  }
  if (bytes.size() < PATH_MAX) {
    const int fd = ::open(bytes.constData(), flags | O_CLOEXEC, permissions);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  }
  // Too long for one call: walk down the folders, each step a short relative name.
  const QList<QByteArray> parts = bytes.split('/');
  int dir = ::open(bytes.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  qsizetype last = parts.size() - 1;
  while (last >= 0 && parts[last].isEmpty()) --last;
  if (last < 0) {
    ::close(dir);
    errno = ENOENT;
    return -1;
  }
  for (qsizetype i = 0; i < last; ++i) {
    if (parts[i].isEmpty() || parts[i] == ".") continue;
    const int next = ::openat(dir, parts[i].constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int saved = errno;
    ::close(dir);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    dir = next;
  }
  const int fd = ::openat(dir, parts[last].constData(), flags | O_CLOEXEC, permissions);
  const int saved = errno;
  ::close(dir);
  errno = saved;
  return fd;
}

TFileStream::TFileStream(const QString& fileName, uint16_t mode) : FFileName(fileName) {
  const QString full = FullPath(fileName);
  if (mode == fmCreate) {
    FHandle = OpenRegularFile(full, O_RDWR | O_CREAT | O_TRUNC);
    if (FHandle < 0)
      throw EFCreateError(
          QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(full, SystemMessage(errno)));
    return;
  }
  const int access = mode & 0x3;
  const int sharing = (mode >> 4) & 0xF;
  int error = ENOENT;
  if (access != 3 && sharing <= 4) {
    const int flags = access == 0 ? O_RDONLY : (access == 1 ? O_WRONLY : O_RDWR);
    // Folders are not files, as on the original platform, and neither are FIFOs or devices,
    // which could block the reader for good.
    FHandle = OpenRegularFile(full, flags);
    error = errno;
  }
  if (FHandle < 0)
    throw EFOpenError(
        QStringLiteral("ファイル %1 は開けません。 %2 ").arg(full, SystemMessage(error)));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t total = 0;
  while (total < count) {
    const ssize_t n = ::read(FHandle, out + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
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
    const ssize_t n = ::write(FHandle, in + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::soBeginning
                         ? SEEK_SET
                         : (origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END);
  const off_t pos = ::lseek(FHandle, offset, whence);
  if (pos >= 0) return pos;
  return ::lseek(FHandle, 0, SEEK_CUR);
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(FHandle, size) != 0)
    throw EStreamError(
        QStringLiteral("ストリームのサイズ変更エラー ( %1 )").arg(SystemMessage(errno)));
  if (Seek(0, TSeekOrigin::soCurrent) > size) Seek(size, TSeekOrigin::soBeginning);
}

int64_t TFileStream::Size() {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) return 0;
  return st.st_size;
}

}  // namespace marlo::core::longpath
