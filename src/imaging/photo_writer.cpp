#include "imaging/photo_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/ansi.h"
#include "core/stream.h"

namespace marlo::imaging {

namespace {

constexpr int64_t WriteChunk = 4096;

QString SystemReason(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void RaiseWrite(const QString& path, const char* what, int error) {
  throw core::EWriteError(
      QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path, SystemReason(error)));
}

// Counts the steps of one write for the crash-test hook.
class TKillSwitch {
 public:
  TKillSwitch() {
    const char* value = std::getenv(KillAtStepVariable);
    FKillAt = value ? std::atoi(value) : 0;
  }
  void Step() {
    if (FKillAt > 0 && ++FStep >= FKillAt) ::raise(SIGKILL);
  }

 private:
  int FKillAt = 0;
  int FStep = 0;
};

// The file a path names, following symbolic links, so that replacing a linked photo replaces
// the photo and not the link.
QByteArray ResolveTarget(const QByteArray& path) {
  struct stat st;
  if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.constData(), nullptr);
  if (!real) return path;
  QByteArray resolved(real);
  std::free(real);
  return resolved;
}

bool WriteAll(int fd, const char* data, int64_t size, TKillSwitch& kill) {
  int64_t done = 0;
  while (done < size) {
    const int64_t part = std::min(WriteChunk, size - done);
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(part));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += n;
    kill.Step();
  }
  return true;
}

bool WriteProtected(const struct stat& st) {
  const mode_t mode = st.st_mode;
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  const uid_t user = ::geteuid();
  if (user == 0) return false;
  if (st.st_uid == user) return (mode & S_IWUSR) == 0;
  if (st.st_gid == ::getegid()) return (mode & S_IWGRP) == 0;
  gid_t groups[256];
  const int count = ::getgroups(256, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] == st.st_gid) return (mode & S_IWGRP) == 0;
  return (mode & S_IWOTH) == 0;
}

void SyncFolder(const QByteArray& folder) {
  const int fd =
      ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename itself has happened; only its durability is unconfirmed
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool IsWriteProtectedFile(const QString& path) {
  struct stat st;
  return ::stat(core::StringToAnsi(path).constData(), &st) == 0 && WriteProtected(st);
}

void WritePhotoFile(const QString& path, const QByteArray& data) {
  TKillSwitch kill;
  const QByteArray target = ResolveTarget(core::StringToAnsi(path));
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
  // A short hidden name that no folder scan takes for a photo; the target's own name may be
  // close to the length limit.
  const QByteArray stem = target.mid(slash + 1).left(100);

  mode_t mode = 0666;
  struct stat st;
  const bool exists = ::stat(target.constData(), &st) == 0;
  if (exists) mode = st.st_mode & 07777;
  if (exists && WriteProtected(st))
    throw core::EWriteError(QStringLiteral("Cannot replace %1: the photo is read-only").arg(path));

  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + '.' + stem + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    throw core::EFCreateError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(path, SystemReason(error)));
  }
  kill.Step();
  auto fail = [&](const char* what) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.constData());
    RaiseWrite(path, what, error);
  };
  // The creation mode went through the umask; a replaced photo keeps exactly its old bits.
  if (exists && ::fchmod(fd, mode) != 0) fail("Cannot set the permissions of");
  if (!WriteAll(fd, data.constData(), data.size(), kill)) fail("Cannot write");
  if (::fsync(fd) != 0) fail("Cannot flush");
  kill.Step();
  if (::close(fd) != 0) {
    fd = -1;
    fail("Cannot close");
  }
  fd = -1;
  if (::rename(temp.constData(), target.constData()) != 0) fail("Cannot replace");
  kill.Step();
  SyncFolder(folder);
}

}  // namespace marlo::imaging
