/*
 * TThreadMaster keeps the registered workers, gives each one a progress sink, and sums their
 * begin, step and end reports into a total and a done count under the shared block's lock. The
 * shared block outlives the master, because sinks, the watcher's progress source and each thread's
 * back reference all hold it. The destructor sets its Master to null, so any of these that runs
 * later finds no master and does nothing. TProgressWatcher is a free-on-terminate thread that
 * sleeps on a named activity event. The master sets this event when work begins and resets it when
 * the total falls back to 0. While the event is set, the watcher polls the master every 100 ms and
 * passes changed values to the callback through Synchronize.
 */
#include "core/thread_master.h"

#include <algorithm>

namespace marlo::core {

// ---- TThreadMaster ----

TThreadMaster::TThreadMaster() : FShared(std::make_shared<TThreadMasterShared>()) {
  FShared->Master = this;
}

TThreadMaster::~TThreadMaster() {
  std::lock_guard lock(FShared->Lock);
  // StopWatcher runs first, terminating the watcher and waking it through the activity event
  // before the threads are detached.
  StopWatcher();
  for (TNorkaThreadBase* thread : FThreads) {
    // Each remaining thread loses its sink and back reference, so its later reports and its
    // destructor no longer reach this master.
    std::lock_guard threadLock(thread->FLock);
    thread->FProgressSink = nullptr;
    thread->FMaster.reset();
  }
  FThreads.clear();
  FThreadNames.clear();
  FShared->Master = nullptr;
}

void TThreadMaster::RegisterThread(TNorkaThreadBase* thread) {
  if (thread == nullptr) return;
  std::lock_guard lock(FShared->Lock);
  // Registering the same thread twice does nothing. FThreadNames stays parallel to FThreads by
  // index.
  if (std::find(FThreads.begin(), FThreads.end(), thread) != FThreads.end()) return;
  FThreads.push_back(thread);
  FThreadNames.push_back(thread->ThreadClassName());
  std::lock_guard threadLock(thread->FLock);
  // Set directly, replacing any sink the creator gave the thread.
  thread->FProgressSink = GetProgressSink();
  thread->FMaster = FShared;
}

void TThreadMaster::UnregisterThread(TNorkaThreadBase* thread) {
  std::lock_guard lock(FShared->Lock);
  const auto it = std::find(FThreads.begin(), FThreads.end(), thread);
  if (it == FThreads.end()) return;
  // The name at the same index is removed first, while the iterator still marks the position.
  FThreadNames.erase(FThreadNames.begin() + (it - FThreads.begin()));
  FThreads.erase(it);
  std::lock_guard threadLock(thread->FLock);
  thread->FProgressSink = nullptr;
  thread->FMaster.reset();
}

TProgressSink TThreadMaster::GetProgressSink() {
  // The sink holds only a weak reference, so a sink that outlives the shared block does nothing.
  std::weak_ptr<TThreadMasterShared> weak = FShared;
  return
      [weak](TNorkaThreadBase* thread, int32_t kind, int32_t failed, int32_t units, int32_t total) {
        const auto shared = weak.lock();
        if (!shared) return;
        std::lock_guard lock(shared->Lock);
        if (shared->Master != nullptr)
          shared->Master->ReportProgress(thread, kind, failed, units, total);
      };
}

void TThreadMaster::ReportProgress(TNorkaThreadBase* thread, int32_t kind, int32_t failed,
                                   int32_t units, int32_t total) {
  try {
    std::lock_guard lock(FShared->Lock);
    switch (kind) {
      case pkBegin: {
        // Example: while idle, a worker begins with total 10, so the sum becomes 10 and the event
        // is set. A second worker with total 5 makes it 15 without setting the event again.
        const bool wasIdle = FTotalUnits <= 0;
        ++FActive;
        FTotalUnits += total;
        if (FActivityEvent && wasIdle && FTotalUnits > 0) FActivityEvent->Set();
        break;
      }
      case pkStep:
        FDoneUnits += units;
        break;
      case pkCompleted:
      case pkCancelled:
      case pkFailed:
        // The finished worker's total and done units are taken off, each floored at 0. For
        // example, with a total of 15 and 12 done, a worker ending with total 10 and 10 done
        // leaves 5 and 2. When the total reaches 0 the event is reset.
        FActive = std::max(0, FActive - 1);
        FTotalUnits = std::max(0, FTotalUnits - total);
        FDoneUnits = std::max(0, FDoneUnits - units);
        if (FActivityEvent && FTotalUnits == 0) FActivityEvent->Reset();
        break;
      default:
        break;
    }
  } catch (...) {
    // progress accounting must never disturb a worker
  }
}

void TThreadMaster::GetProgress(bool& active, int32_t& percent) {
  std::lock_guard lock(FShared->Lock);
  active = FTotalUnits > 0;
  // Computed in 64 bits so that done times 100 cannot overflow; 3 done of 8 gives 37.
  percent = FTotalUnits > 0 ? static_cast<int32_t>(int64_t(FDoneUnits) * 100 / FTotalUnits) : 0;
}

int32_t TThreadMaster::ThreadCount() {
  std::lock_guard lock(FShared->Lock);
  return static_cast<int32_t>(FThreads.size());
}

QStringList TThreadMaster::ThreadNames() {
  std::lock_guard lock(FShared->Lock);
  return QStringList(FThreadNames.begin(), FThreadNames.end());
}

void TThreadMaster::TerminateAll() {
  std::lock_guard lock(FShared->Lock);
  // Threads are asked to stop in reverse order of registration.
  for (auto it = FThreads.rbegin(); it != FThreads.rend(); ++it) (*it)->Terminate();
}

void TThreadMaster::StartWatcher(const QString& name, TProgressCallback callback) {
  std::lock_guard lock(FShared->Lock);
  StopWatcher();
  if (!callback) return;
  const QString eventName = QStringLiteral("ProgressWatcherActiveEvent") + name;
  // Manual-reset and initially unsignalled. The name carries the given name, so watchers with
  // different names use different events.
  FActivityEvent = platform::TNamedEvent::Create(eventName, true, false);
  // Work that is already running keeps the bar visible. A watcher still ending may have left the
  // event set (see StopWatcher).
  if (FTotalUnits > 0)
    FActivityEvent->Set();
  else
    FActivityEvent->Reset();
  std::weak_ptr<TThreadMasterShared> weak = FShared;
  TProgressSource source = [weak](bool& active, int32_t& percent) {
    active = false;
    percent = 0;
    const auto shared = weak.lock();
    if (!shared) return;
    std::lock_guard sourceLock(shared->Lock);
    if (shared->Master != nullptr) shared->Master->GetProgress(active, percent);
  };
  // The watcher frees itself on termination. FShared->Watcher is cleared either by StopWatcher or
  // by the watcher's destructor, whichever comes first.
  auto* watcher = new TProgressWatcher(eventName, std::move(source), std::move(callback), FShared);
  watcher->SetFreeOnTerminate(true);
  FShared->Watcher = watcher;
  // Counts watchers started and not yet stopped.
  ++FWatcherCount;
  watcher->Start();
}

void TThreadMaster::StopWatcher() {
  std::lock_guard lock(FShared->Lock);
  if (FShared->Watcher != nullptr) {
    FShared->Watcher->Terminate();
    FShared->Watcher = nullptr;
    --FWatcherCount;
  }
  if (FActivityEvent) {
    // Wakes a watcher that waits for work, so that it sees the stop at once rather than after
    // its next poll; nothing else waits on this watcher's event.
    FActivityEvent->Set();
    FActivityEvent.reset();
  }
}

void TThreadMaster::Shutdown() {
  TerminateAll();
  StopWatcher();
}

std::shared_ptr<platform::TNamedEvent> TThreadMaster::ActivityEvent() {
  std::lock_guard lock(FShared->Lock);
  return FActivityEvent;
}

bool TThreadMaster::HasWatcher() {
  std::lock_guard lock(FShared->Lock);
  return FShared->Watcher != nullptr;
}

int32_t TThreadMaster::WatcherCount() {
  std::lock_guard lock(FShared->Lock);
  return FWatcherCount;
}

// ---- TProgressWatcher ----

std::atomic<int> TProgressWatcher::FLiveCount{0};

TProgressWatcher::TProgressWatcher(QString eventName, TProgressSource source,
                                   TProgressCallback callback,
                                   std::shared_ptr<TThreadMasterShared> shared)
    : FEventName(std::move(eventName)),
      FSource(std::move(source)),
      FCallback(std::move(callback)),
      FShared(std::move(shared)) {
  ++FLiveCount;
}

// Clears the master's pointer only if it still names this watcher, so a newer watcher started in
// the meantime stays recorded.
TProgressWatcher::~TProgressWatcher() {
  if (FShared) {
    std::lock_guard lock(FShared->Lock);
    if (FShared->Watcher == this) FShared->Watcher = nullptr;
  }
  --FLiveCount;
}

int TProgressWatcher::LiveCount() {
  return FLiveCount.load();
}

void TProgressWatcher::Report(bool active, int32_t percent) {
  if (Terminated()) return;
  // Only changes are passed on: a second report of active at 40 percent gives no callback.
  if (FHasLast && active == FLastActive && percent == FLastPercent) return;
  FHasLast = true;
  FLastActive = active;
  FLastPercent = percent;
  // Checked again on the UI thread: a stop requested there while this call waited in the queue
  // must keep the callback from running into a window that is closing.
  Synchronize([this, active, percent] {
    if (!Terminated()) FCallback(active, percent);
  });
}

void TProgressWatcher::Execute() {
  NameThreadForDebugging(QStringLiteral("TProgressWatcher"));
  try {
    if (FEventName.isEmpty() || !FSource || !FCallback) return;
    const auto activity = platform::TNamedEvent::Create(FEventName, true, false);
    const auto sleeper = platform::TNamedEvent::Create(QString(), true, false);
    if (!activity || !sleeper) return;
    while (!Terminated()) {
      // Waits in 200 ms slices for work to appear, checking for termination between them.
      while (!Terminated() && !activity->Wait(200)) {
      }
      if (Terminated()) break;
      // Shows the bar at 0 as soon as work is seen, before the first poll.
      Report(true, 0);
      for (;;) {
        if (!activity->IsSet()) break;
        // The sleeper event is never set, so this is a plain 100 ms pause.
        sleeper->Wait(100);
        if (Terminated()) break;
        bool active = false;
        int32_t percent = 0;
        FSource(active, percent);
        // An inactive poll, such as one taken just as the total drops to 0, is not reported here.
        // The loop ends once the event is reset, and the report after the loop marks the end of
        // the work.
        if (active) Report(true, percent);
      }
      // Reports the end of a burst of work, then the outer loop goes back to waiting for the
      // event.
      Report(false, 0);
    }
  } catch (...) {
    // the watcher ends silently
  }
}

}  // namespace marlo::core
