#include "platform/termination_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <thread>

namespace marlo::platform {

namespace {

int GRequestPipe[2] = {-1, -1};  // signal handler -> UI thread
int GForcePipe[2] = {-1, -1};    // signal handler -> the thread that ends the process
std::atomic<unsigned> GSeenSignals{0};
std::atomic<int> GRequestCount{0};
std::function<void(int)> GForced;

static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

void OnSignal(int sig) {
  // Only async-signal-safe calls here: the UI thread or the forcing thread does the work.
  const int savedErrno = errno;
  const unsigned bit = 1u << (static_cast<unsigned>(sig) & 31u);
  const bool repeated = (GSeenSignals.fetch_or(bit) & bit) != 0;
  const int count = GRequestCount.fetch_add(1) + 1;
  const char byte = static_cast<char>(sig);
  const int target = repeated || count >= 3 ? GForcePipe[1] : GRequestPipe[1];
  [[maybe_unused]] const auto n = ::write(target, &byte, 1);
  errno = savedErrno;
}

// Waits for a repeated request, lets the program log it, then ends the process by that signal.
void ForceWatch() {
  char byte = 0;
  for (;;) {
    const auto n = ::read(GForcePipe[0], &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  const int sig = static_cast<unsigned char>(byte);
  ::signal(SIGALRM, SIG_DFL);
  ::alarm(3);  // the callback must not keep the process alive
  if (GForced) GForced(sig);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

void InstallTerminationHandler(std::function<void()> handler, std::function<void(int)> forced) {
  if (GRequestPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GRequestPipe) != 0) return;
  if (::pipe2(GForcePipe, O_CLOEXEC) != 0) return;
  ::fcntl(GRequestPipe[1], F_SETFL, O_NONBLOCK);
  ::fcntl(GForcePipe[1], F_SETFL, O_NONBLOCK);
  GForced = std::move(forced);
  std::thread(ForceWatch).detach();
  auto* notifier =
      new QSocketNotifier(GRequestPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
    char buffer[16];
    [[maybe_unused]] const auto n = ::read(GRequestPipe[0], buffer, sizeof buffer);
    if (handler) handler();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace marlo::platform
