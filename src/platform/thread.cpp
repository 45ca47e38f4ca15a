// The portable part of thread.h; naming a thread is in thread_posix.cpp / thread_win.cpp.
#include "platform/thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <exception>

#include "platform/exception.h"

namespace marlo::platform {

TThread::TThread() = default;

TThread::~TThread() {
  if (FThread.joinable()) {
    if (FThread.get_id() == std::this_thread::get_id()) {
      FThread.detach();  // freeing itself at the end of its own run
    } else {
      Terminate();
      WaitFor();  // joins the thread
      if (FThread.joinable()) FThread.join();
    }
  }
}

void TThread::Start() {
  if (FStarted) return;
  FStarted = true;
  FThread = std::thread([this] { Run(); });
}

void TThread::Terminate() {
  {
    // Set under the lock, so that a sleeper cannot miss it between its test and its wait.
    std::lock_guard guard(FWakeLock);
    FTerminated.store(true, std::memory_order_release);
  }
  FWakeCond.notify_all();
}

bool TThread::SleepUnlessTerminated(int milliseconds) {
  std::unique_lock lock(FWakeLock);
  return !FWakeCond.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return Terminated(); });
}

void TThread::WaitFor() {
  if (!FStarted) return;
  if (IsMainThread()) {
    while (!Finished()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::unique_lock lock(FDoneLock);
      FDoneCond.wait_for(lock, std::chrono::milliseconds(5), [this] { return Finished(); });
    }
  } else {
    std::unique_lock lock(FDoneLock);
    FDoneCond.wait(lock, [this] { return Finished(); });
  }
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TThread::DoTerminate() {
  if (FOnTerminate) Synchronize([this] { FOnTerminate(this); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (const ENorkaException& e) {
    FFatalError = e.Message();
  } catch (const std::exception& e) {
    FFatalError = QString::fromUtf8(e.what());
  } catch (...) {
    FFatalError = QStringLiteral("unknown exception");
  }
  try {
    DoTerminate();
  } catch (...) {
    // a failing termination handler must not take the process down
  }
  const bool freeIt = FFreeOnTerminate;
  {
    std::lock_guard lock(FDoneLock);
    FFinished.store(true, std::memory_order_release);
  }
  FDoneCond.notify_all();
  if (freeIt) delete this;
}

bool TThread::IsMainThread() {
  auto* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void TThread::Synchronize(const std::function<void()>& call) {
  auto* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    call();
    return;
  }
  // An exception must not unwind through the event loop: carry it back to the caller.
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      app,
      [&call, &failure] {
        try {
          call();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

void TThread::Queue(std::function<void()> call) {
  auto* app = QCoreApplication::instance();
  if (app == nullptr) {
    call();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

}  // namespace marlo::platform
