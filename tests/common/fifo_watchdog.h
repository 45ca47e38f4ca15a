#pragma once

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace marlo::test {

#ifdef _WIN32
// Windows has no FIFOs, so there is nothing to guard: the watchdog never steps in.
class TFifoWatchdog {
 public:
  explicit TFifoWatchdog(std::vector<QByteArray>) {}
  bool Fired() const { return false; }
};
#else

// Keeps a test from hanging on a FIFO (a guard against hangs, not a measure of speed): after a
// generous grace time it records that it had to step in and keeps opening the FIFOs for writing,
// which releases any reader blocked in open() or read().
class TFifoWatchdog {
 public:
  explicit TFifoWatchdog(std::vector<QByteArray> fifos) : FFifos(std::move(fifos)) {
    FThread = std::thread([this] { Watch(); });
  }
  ~TFifoWatchdog() {
    {
      std::lock_guard guard(FLock);
      FDone = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  bool Fired() const { return FFired.load(); }

 private:
  void Watch() {
    std::unique_lock guard(FLock);
    if (FWake.wait_for(guard, std::chrono::seconds(30), [this] { return FDone; })) return;
    FFired = true;
    while (!FDone) {
      guard.unlock();
      for (const QByteArray& fifo : FFifos) {
        const int fd = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (fd >= 0) ::close(fd);
      }
      guard.lock();
    }
  }

  std::vector<QByteArray> FFifos;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FDone = false;
  std::atomic<bool> FFired{false};
  std::thread FThread;
};

#endif

}  // namespace marlo::test
