/*
 * Turns SIGTERM, SIGINT and SIGHUP into a handler call on the UI thread. The signal handler writes
 * one byte into a socket pair, and a notifier owned by the application object reads it and runs
 * the handler.
 */
#include "platform/termination_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace marlo::platform {

namespace {

int GSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here: the UI thread does the work.
  [[maybe_unused]] const auto n = ::write(GSignalPipe[1], &byte, 1);
}

}  // namespace

void InstallTerminationHandler(std::function<void()> handler) {
  if (GSignalPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0) return;
  ::fcntl(GSignalPipe[1], F_SETFL, O_NONBLOCK);
  auto* notifier =
      new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
    char buffer[16];
    // Up to 16 bytes are drained per wake-up, so signals that arrive together may lead to a single
    // handler call.
    [[maybe_unused]] const auto n = ::read(GSignalPipe[0], buffer, sizeof buffer);
    if (handler) handler();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace marlo::platform
