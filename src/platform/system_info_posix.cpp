/*
 * Answers facts about this host, user and process and about the local clock, from the C library
 * and /proc. Each function stands alone and shares no state.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

#include <QFile>
#include <csignal>
#include <ctime>
#include <vector>

namespace marlo::platform {

QString ComputerName() {
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  return QString::fromLocal8Bit(name).left(15);
}

QString CurrentUserName() {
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
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toLongLong() != 0;
  }
  return false;
}

int64_t CurrentProcessId() {
  return int64_t(::getpid());
}

QString ProcessCommandLine() {
  QFile file(QStringLiteral("/proc/self/cmdline"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  // The file separates arguments with zero bytes and ends with one. Trailing zeros are cut and the
  // rest become spaces, so "ls", zero, "-l", zero gives "ls -l". At most 64 KiB is read.
  QByteArray raw = file.read(64 * 1024);
  while (raw.endsWith('\0')) raw.chop(1);
  raw.replace('\0', ' ');
  return QString::fromUtf8(raw);
}

// SIGKILL cannot be caught, so no handler runs; _exit with 137, which is 128 + 9, is reached only
// if raise returns.
void KillCurrentProcess() {
  ::raise(SIGKILL);
  ::_exit(137);
}

TWallClock LocalWallClockNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm parts{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &parts);
  TWallClock clock;
  // tm counts years from 1900 and months from 0, so tm_mon 0 gives Month 1.
  clock.Year = parts.tm_year + 1900;
  clock.Month = parts.tm_mon + 1;
  clock.Day = parts.tm_mday;
  clock.Hour = parts.tm_hour;
  clock.Minute = parts.tm_min;
  clock.Second = parts.tm_sec;
  // Microseconds become milliseconds by truncation: 999999 gives 999.
  clock.Millisecond = static_cast<int>(now.tv_usec / 1000);
  return clock;
}

bool LocalTimeOffset(int64_t utcSeconds, int64_t& offsetSeconds) {
  const time_t t = static_cast<time_t>(utcSeconds);
  std::tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return false;
  // tm_gmtoff is the offset east of UTC with daylight saving included, for example 3600 for a zone
  // one hour ahead.
  offsetSeconds = int64_t(parts.tm_gmtoff);
  return true;
}

}  // namespace marlo::platform
