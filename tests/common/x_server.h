#pragma once

// An X server for the tests that drive windows of other programs: a private Xvfb for the rest of
// the process, so that tests running side by side never see each other's windows. Header-only: only
// test executables that link the platform layer include it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>
#include <csignal>
#include <cstdlib>

#include <vector>

#include "platform/foreign_windows.h"

namespace marlo::test {

namespace x_detail {

inline std::vector<pid_t>& XvfbPids() {
  static std::vector<pid_t> pids;
  return pids;
}

inline void StopXvfb(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

inline void StopAllXvfb() {
  for (pid_t pid : XvfbPids()) StopXvfb(pid);
  XvfbPids().clear();
}

}  // namespace x_detail

// Starts a private "Xvfb -displayfd" and returns the display number it chose, -1 on failure.
// The server runs until the process ends.
inline int StartPrivateXvfb() {
  using namespace x_detail;
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(fds[0]);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 2);
    }
    const QByteArray fd = QByteArray::number(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (XvfbPids().empty()) std::atexit(StopAllXvfb);
  XvfbPids().push_back(pid);
  QByteArray number;
  char c = 0;
  // Xvfb writes the number once it accepts connections, or closes the pipe when it fails.
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number.append(c);
  ::close(fds[0]);
  bool ok = false;
  const int display = number.toInt(&ok);
  if (!ok) {
    StopXvfb(pid);
    XvfbPids().pop_back();
    return -1;
  }
  return display;
}

// True when the process can reach an X server; else *why says why, for the skip message. The
// process gets a private Xvfb when it can: the tests that use this count and drive the windows of
// other programs, and on a shared display they would also see the windows of tests running beside
// them. Without Xvfb the display DISPLAY names is used. Call from the test thread before making
// windows.
inline bool EnsureXServer(QString* why) {
  static int state = 0;  // 0 unknown, 1 usable, -1 unusable
  static QString reason;
  if (state == 0) {
    const QByteArray shared = qgetenv("DISPLAY");
    const int display = StartPrivateXvfb();
    if (display >= 0) qputenv("DISPLAY", ":" + QByteArray::number(display));
    if (!platform::TForeignWindows().IsConnected()) qputenv("DISPLAY", shared);
    state = platform::TForeignWindows().IsConnected() ? 1 : -1;
    if (state < 0)
      reason = QStringLiteral("no X server: DISPLAY is unusable and Xvfb could not start");
  }
  if (why) *why = reason;
  return state > 0;
}

}  // namespace marlo::test

// Skips the current test with a message when no X server can be had.
#define MARLO_REQUIRE_X_SERVER()                                                    \
  do {                                                                              \
    QString whyNoX;                                                                 \
    if (!marlo::test::EnsureXServer(&whyNoX)) GTEST_SKIP() << whyNoX.toStdString(); \
  } while (0)
