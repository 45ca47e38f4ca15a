#include "imaging/photo_writer.h"

#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/ansi.h"
#include "core/stream.h"
#include "platform/file_system.h"
#include "platform/system_info.h"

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
    if (FKillAt > 0 && ++FStep >= FKillAt) platform::KillCurrentProcess();
  }

 private:
  int FKillAt = 0;
  int FStep = 0;
};

// The file a path names, following symbolic links, so that replacing a linked photo replaces
// the photo and not the link.
QByteArray ResolveTarget(const QByteArray& path) {
  platform::TFileFacts facts;
  if (!platform::FactsOfPath(path, facts, false) || !facts.IsLink()) return path;
  const QByteArray resolved = platform::RealPath(path);
  return resolved.isEmpty() ? path : resolved;
}

bool WriteAll(const platform::TFileHandle& file, const char* data, int64_t size,
              TKillSwitch& kill) {
  int64_t done = 0;
  while (done < size) {
    const int64_t part = std::min(WriteChunk, size - done);
    const int64_t n = platform::WriteSome(file, data + done, part);
    if (n < 0) return false;
    done += n;
    kill.Step();
  }
  return true;
}

}  // namespace

bool IsWriteProtectedFile(const QString& path) {
  platform::TFileFacts facts;
  return platform::FactsOfPath(core::StringToAnsi(path), facts, true) &&
         platform::WriteProtectedForUs(facts);
}

void WritePhotoFile(const QString& path, const QByteArray& data) {
  TKillSwitch kill;
  const QByteArray target = ResolveTarget(core::StringToAnsi(path));
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
  // A short hidden name that no folder scan takes for a photo; the target's own name may be
  // close to the length limit.
  const QByteArray stem = target.mid(slash + 1).left(100);

  uint32_t mode = 0666;
  platform::TFileFacts facts;
  const bool exists = platform::FactsOfPath(target, facts, true);
  if (exists) mode = facts.Permissions;
  if (exists && platform::WriteProtectedForUs(facts))
    throw core::EWriteError(QStringLiteral("Cannot replace %1: the photo is read-only").arg(path));

  QByteArray temp;
  platform::TFileHandle file;
  for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
    temp = folder + '.' + stem + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    file = platform::OpenPath(temp, platform::ofWrite | platform::ofCreate | platform::ofExclusive,
                              mode);
    if (!file.Valid() && errno != EEXIST) break;
  }
  if (!file.Valid()) {
    const int error = errno;
    throw core::EFCreateError(
        QStringLiteral("Cannot create file \"%1\". %2").arg(path, SystemReason(error)));
  }
  kill.Step();
  auto fail = [&](const char* what) {
    const int error = errno;
    file = platform::TFileHandle();
    platform::RemovePath(temp);
    RaiseWrite(path, what, error);
  };
  // The creation mode went through the umask; a replaced photo keeps exactly its old bits.
  if (exists && !platform::SetPermissions(file, mode)) fail("Cannot set the permissions of");
  if (!WriteAll(file, data.constData(), data.size(), kill)) fail("Cannot write");
  if (!platform::FlushToDisk(file)) fail("Cannot flush");
  kill.Step();
  if (!file.Close()) fail("Cannot close");
  if (!platform::RenamePath(temp, target)) fail("Cannot replace");
  kill.Step();
  // The rename itself has happened; a folder that cannot be flushed only leaves its durability
  // unconfirmed.
  platform::FlushFolder(folder);
}

}  // namespace marlo::imaging
