// The Windows side of termination_signal.h: the console's control events stand for the signals.
// Ctrl+C and Ctrl+Break are SIGINT, closing the console window is SIGHUP (the terminal went
// away), logoff and shutdown are SIGTERM. Windows ends the process as soon as the handler of a
// close, logoff or shutdown event returns, so for those the handler thread waits until the
// program has finished (the system's own time limit still applies).
#include "platform/termination_signal.h"

#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace marlo::platform {

namespace {

// The numbers of the signals these events stand for, as the callbacks receive them.
constexpr int kSigHup = 1;
constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;
// What the system itself gives a console program ended by Ctrl+C.
constexpr UINT kControlCExit = 0xC000013Au;

std::atomic<bool> GInstalled{false};
std::atomic<unsigned> GSeenSignals{0};
std::atomic<int> GRequestCount{0};
std::function<void()> GHandler;
std::function<void(int)> GForced;
QPointer<QCoreApplication> GApplication;

int SignalOfEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return kSigInt;
    case CTRL_CLOSE_EVENT:
      return kSigHup;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return kSigTerm;
    default:
      return 0;
  }
}

// Lets the program log the repeated request (three seconds at most), then ends the process.
[[noreturn]] void ForceQuit(int sig) {
  if (GForced) {
    struct TDone {
      std::mutex Lock;
      std::condition_variable Cond;
      bool Finished = false;
    };
    auto done = std::make_shared<TDone>();
    std::thread([done, sig] {
      GForced(sig);
      std::lock_guard lock(done->Lock);
      done->Finished = true;
      done->Cond.notify_all();
    }).detach();
    std::unique_lock lock(done->Lock);
    done->Cond.wait_for(lock, std::chrono::seconds(3), [&] { return done->Finished; });
  }
  ::TerminateProcess(::GetCurrentProcess(), sig == kSigInt ? kControlCExit : UINT(128 + sig));
  ::ExitProcess(UINT(128 + sig));
}

// Runs on a thread that the system starts for each event.
BOOL WINAPI OnControlEvent(DWORD type) {
  const int sig = SignalOfEvent(type);
  if (sig == 0) return FALSE;
  const unsigned bit = 1u << unsigned(sig);
  const bool repeated = (GSeenSignals.fetch_or(bit) & bit) != 0;
  const int count = GRequestCount.fetch_add(1) + 1;
  if (repeated || count >= 3) ForceQuit(sig);
  if (QCoreApplication* app = GApplication.data())
    QMetaObject::invokeMethod(
        app,
        [] {
          if (GHandler) GHandler();
        },
        Qt::QueuedConnection);
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
  // The process ends when this returns: keep it until the program has closed itself (its exit
  // ends this thread) or the system's limit ends it anyway.
  for (;;) ::Sleep(INFINITE);
}

}  // namespace

void InstallTerminationHandler(std::function<void()> handler, std::function<void(int)> forced) {
  if (GInstalled.exchange(true)) return;
  GHandler = std::move(handler);
  GForced = std::move(forced);
  GApplication = QCoreApplication::instance();
  ::SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

}  // namespace marlo::platform
