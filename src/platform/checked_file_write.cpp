// The checked save on top of file_system.h; it needs no system calls of its own.
#include "platform/checked_file_write.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/file_system.h"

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

// The file calls take UTF-8 bytes on every system (QFile::encodeName would give the ANSI code
// page's bytes on Windows).
void WriteFileChecked(const QString& path, const QByteArray& data) {
  WriteFileChecked(path.toUtf8(), data);
}

void WriteFileChecked(const QByteArray& target, const QByteArray& data) {
  const QString path = QString::fromUtf8(target);
#ifdef _WIN32
  // Windows takes either separator; the new file must go beside the target either way.
  const qsizetype slash = std::max(target.lastIndexOf('/'), target.lastIndexOf('\\'));
#else
  const qsizetype slash = target.lastIndexOf('/');
#endif
  const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
  const QByteArray stem = target.mid(slash + 1).left(100);

  // lstat: a link at the path is replaced, never written through.
  uint32_t mode = 0666;
  bool keepMode = false;
  TFileFacts facts;
  if (FactsOfPath(target, facts, false) && facts.IsFile()) {
    mode = facts.Permissions;
    keepMode = true;
  }

  QByteArray temp;
  TFileHandle file;
  for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
    temp = folder + '.' + stem + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    file = OpenPath(temp, ofWrite | ofCreate | ofExclusive | ofNoFollow, mode);
    if (!file.Valid() && errno != EEXIST) break;
  }
  if (!file.Valid()) {
    const int error = errno;
    throw ECheckedWriteError(
        QStringLiteral("Cannot create a file beside %1: %2").arg(path, Reason(error)));
  }
  Step("create", temp);
  const auto fail = [&](const char* what) {
    const int error = errno;
    file = TFileHandle();
    RemovePath(temp);
    throw ECheckedWriteError(
        QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), path, Reason(error)));
  };
  // The creation mode went through the umask; a replaced file keeps exactly its old bits.
  if (keepMode && !SetPermissions(file, mode)) fail("Cannot set the permissions of");
  for (qsizetype done = 0; done < data.size();) {
    const qsizetype part = std::min(kWriteChunk, data.size() - done);
    const int64_t n = WriteSome(file, data.constData() + done, part);
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      fail("Cannot write");
    }
    done += n;
    Step("write", temp);
  }
  if (!FlushToDisk(file)) fail("Cannot flush");
  Step("fsync", temp);
  if (!file.Close()) fail("Cannot close");
  Step("close", temp);
  if (!RenamePath(temp, target)) fail("Cannot replace");
  Step("rename", target);
  // The new name's durability; the replacement itself has happened already.
  FlushFolder(folder);
  Step("sync folder", folder);
}

}  // namespace marlo::platform
