#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/thread_base.h"
#include "platform/named_event.h"
#include "platform/thread.h"

namespace marlo::core {

class TProgressWatcher;

// State shared between the master, its watcher and its registered workers, so that none of them
// touches the master (or the watcher) after it is gone. Lock is the master's lock.
struct TThreadMasterShared {
  std::recursive_mutex Lock;
  TThreadMaster* Master = nullptr;      // null once the master is freed
  TProgressWatcher* Watcher = nullptr;  // the running watcher; it clears this when it dies
};

// Answers whether work is outstanding and how far it is (0..100).
using TProgressSource = std::function<void(bool& active, int32_t& percent)>;
// Receives the pair on the UI thread; the closure carries its own context.
using TProgressCallback = std::function<void(bool active, int32_t percent)>;

// The registry of running workers, one per process (owned by the engine). It sums the progress
// of its workers into one percentage, carries it to the UI through its watcher and asks all
// workers to end at shutdown. It does not own the workers: they free themselves and unregister
// from their termination handlers. All operations are thread-safe.
class TThreadMaster {
 public:
  TThreadMaster();
  // Stops the watcher and detaches the workers that are still registered.
  ~TThreadMaster();
  TThreadMaster(const TThreadMaster&) = delete;
  TThreadMaster& operator=(const TThreadMaster&) = delete;

  // A null or already registered thread is ignored.
  void RegisterThread(TNorkaThreadBase* thread);
  // A thread that is not registered is ignored.
  void UnregisterThread(TNorkaThreadBase* thread);
  // ReportProgress as a closure that stays safe to call after the master is gone.
  TProgressSink GetProgressSink();
  // Sums one report into the totals; never raises. Worker thread.
  void ReportProgress(TNorkaThreadBase* thread, int32_t kind, int32_t failed, int32_t units,
                      int32_t total);
  void GetProgress(bool& active, int32_t& percent);
  int32_t ThreadCount();
  // Class names of the registered threads, in registration order (taken when they registered).
  QStringList ThreadNames();
  // Asks every registered thread to terminate, the last registered first; does not wait.
  void TerminateAll();
  // Stops the present watcher; with a callback starts a new one that watches the activity event
  // "ProgressWatcherActiveEvent" + name.
  void StartWatcher(const QString& name, TProgressCallback callback);
  void StopWatcher();
  void Shutdown();

  // For checks: the activity event while a watcher runs, and the watcher count.
  std::shared_ptr<platform::TNamedEvent> ActivityEvent();
  bool HasWatcher();
  int32_t WatcherCount();

 private:
  std::shared_ptr<TThreadMasterShared> FShared;
  std::shared_ptr<platform::TNamedEvent> FActivityEvent;
  int32_t FWatcherCount = 0;
  std::vector<TNorkaThreadBase*> FThreads;
  std::vector<QString> FThreadNames;  // parallel to FThreads
  int32_t FActive = 0;
  int32_t FTotalUnits = 0;
  int32_t FDoneUnits = 0;
};

// Carries the master's progress to the UI thread: waits for the activity event, then polls the
// progress source every 100 ms and hands changed pairs to the callback on the UI thread (waiting
// for it). Frees itself when it ends; only the master starts and stops it.
class TProgressWatcher : public platform::TThread {
 public:
  TProgressWatcher(QString eventName, TProgressSource source, TProgressCallback callback,
                   std::shared_ptr<TThreadMasterShared> shared);
  ~TProgressWatcher() override;
  // Watchers whose thread has not ended yet (process-wide), so that shutdown and tests can wait.
  static int LiveCount();

 protected:
  void Execute() override;

 private:
  void Report(bool active, int32_t percent);

  QString FEventName;
  TProgressSource FSource;
  TProgressCallback FCallback;
  std::shared_ptr<TThreadMasterShared> FShared;
  bool FHasLast = false;
  bool FLastActive = false;
  int32_t FLastPercent = 0;
  static std::atomic<int> FLiveCount;
};

}  // namespace marlo::core
