/*
 * Answers the host name, the login name and whether a tracer is attached, from the C library and
 * /proc.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <vector>

namespace marlo::platform {

QString ComputerName() {
  char name[256] = {};
  // The last byte stays zero, so the name ends even when gethostname truncates it.
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  return QString::fromLocal8Bit(name).left(15);
}

QString CurrentUserName() {
  // 16 KiB of scratch space for getpwuid_r; the USER variable is used when no password entry is
  // found.
  std::vector<char> work(16384);
  passwd entry{};
  passwd* found = nullptr;
  QString name;
  if (getpwuid_r(geteuid(), &entry, work.data(), work.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    name = QString::fromLocal8Bit(found->pw_name);
  if (name.isEmpty()) name = qEnvironmentVariable("USER");
  return name.left(255);
}

bool IsDebuggerPresent() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return false;
  // Read the whole file: /proc files report no size, so readLine on an unbuffered read is safest.
  const QByteArray text = status.readAll();
  for (const QByteArray& line : text.split('\n')) {
    // "TracerPid:" is 10 characters long; the rest is the tracer's process id, which is 0 when
    // nothing is attached.
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toLongLong() != 0;
  }
  return false;
}

}  // namespace marlo::platform
