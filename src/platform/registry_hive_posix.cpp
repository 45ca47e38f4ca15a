// The hive file's entry on Linux: lstat for its facts, a read that neither follows a link nor
// waits on a FIFO, and rename(2) to set it aside.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "platform/registry_hive.h"

namespace marlo::platform {

THiveEntryFacts HiveEntryFacts(const QString& fileName) {
  THiveEntryFacts facts;
  struct stat st;
  if (::lstat(QFile::encodeName(fileName).constData(), &st) != 0) return facts;
  facts.Exists = true;
  facts.Regular = S_ISREG(st.st_mode);
  facts.Stamp = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                               st.st_mtim.tv_nsec / 1000000);
  facts.Size = st.st_size;
  return facts;
}

// O_NONBLOCK keeps a FIFO from blocking the open; fstat then decides.
bool ReadHiveBytes(const QString& fileName, QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(fileName).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxHiveBytes;
  bytes.clear();
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, n);
    if (bytes.size() > kMaxHiveBytes) ok = false;
  }
  ::close(fd);
  return ok;
}

bool MoveHiveEntry(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace marlo::platform
