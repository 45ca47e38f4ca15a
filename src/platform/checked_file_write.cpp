#include "platform/checked_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace marlo::platform {

namespace {

constexpr qsizetype kWriteChunk = 1 << 20;

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

TCheckedWriteStepHook& Hook() {
  static TCheckedWriteStepHook hook;
  return hook;
}

void Step(const char* step, const QByteArray& path) {
  TCheckedWriteStepHook hook;
  {
    std::lock_guard guard(HookLock());
    hook = Hook();
  }
  if (hook) hook(step, path);
}

QString Reason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

void SetCheckedWriteStepHook(TCheckedWriteStepHook hook) {
  std::lock_guard guard(HookLock());
  Hook() = std::move(hook);
}

void WriteFileChecked(const QString& path, const QByteArray& data) {
  WriteFileChecked(QFile::encodeName(path), data);
}

void WriteFileChecked(const QByteArray& target, const QByteArray& data) {
  const QString path = QFile::decodeName(target);
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
  const QByteArray stem = target.mid(slash + 1).left(100);

  // lstat: a link at the path is replaced, never written through.
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat st;
  if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
    keepMode = true;
  }

  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + '.' + stem + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    throw ECheckedWriteError(
        QStringLiteral("Cannot create a file beside %1: %2").arg(path, Reason(error)));
  }
  Step("create", temp);
  const auto fail = [&](const char* what) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.constData());
    throw ECheckedWriteError(
        QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path, Reason(error)));
  };
  // The creation mode went through the umask; a replaced file keeps exactly its old bits.
  if (keepMode && ::fchmod(fd, mode) != 0) fail("Cannot set the permissions of");
  for (qsizetype done = 0; done < data.size();) {
    const qsizetype part = std::min(kWriteChunk, data.size() - done);
    const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(part));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      fail("Cannot write");
    }
    done += n;
    Step("write", temp);
  }
  if (::fsync(fd) != 0) fail("Cannot flush");
  Step("fsync", temp);
  const int closing = fd;
  fd = -1;
  if (::close(closing) != 0) fail("Cannot close");
  Step("close", temp);
  if (::rename(temp.constData(), target.constData()) != 0) fail("Cannot replace");
  Step("rename", target);
  // The new name's durability; the replacement itself has happened already.
  const int dir =
      ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  Step("sync folder", folder);
}

}  // namespace marlo::platform
