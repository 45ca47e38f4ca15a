#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace marlo::platform {

// A worker thread in the style the program is written in: created suspended, started with
// Start(), asked to stop with Terminate() (a flag that Execute polls), optionally freeing itself
// when Execute ends, and running its termination handler on the UI thread.
//
// Ownership: a free-on-terminate thread deletes itself after the termination handler ran; nobody
// else may delete it once started. Otherwise the owner deletes it; the destructor terminates and
// waits for it.
class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute on a new thread. Calling it twice does nothing.
  void Start();
  // Asks Execute to finish; does not wait.
  void Terminate();
  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  bool Started() const { return FStarted; }
  // Waits until Execute and the termination handler have run. On the UI thread the event queue
  // keeps running while waiting, so workers that hand work to the UI thread can finish.
  // Must not be called for a free-on-terminate thread.
  void WaitFor();

  void SetFreeOnTerminate(bool value) { FFreeOnTerminate = value; }
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  // Runs on the UI thread after Execute has returned (blocking the worker until done).
  void SetOnTerminate(std::function<void(TThread*)> handler) { FOnTerminate = std::move(handler); }
  // The message of an exception that left Execute, empty when none did.
  QString FatalError() const { return FFatalError; }

  // Runs the call on the UI thread and waits for it. Runs it directly when called on the UI
  // thread or when there is no application object.
  static void Synchronize(const std::function<void()>& call);
  // Queues the call for the UI thread without waiting.
  static void Queue(std::function<void()> call);
  static bool IsMainThread();
  // Names the calling thread for debuggers and system tools.
  static void NameThreadForDebugging(const QString& name);

 protected:
  virtual void Execute() = 0;
  // Called on the worker thread after Execute; the base runs the termination handler.
  virtual void DoTerminate();
  // Sleeps for the time or until Terminate is called, whichever comes first; true when the
  // whole time passed. For polling loops, so that an owner waiting for the thread to end does
  // not wait out the poll interval. Worker thread.
  bool SleepUnlessTerminated(int milliseconds);

 private:
  void Run();

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FStarted = false;
  bool FFreeOnTerminate = false;
  std::function<void(TThread*)> FOnTerminate;
  QString FFatalError;
  std::mutex FDoneLock;
  std::condition_variable FDoneCond;
  std::mutex FWakeLock;
  std::condition_variable FWakeCond;  // notified by Terminate
};

}  // namespace marlo::platform
