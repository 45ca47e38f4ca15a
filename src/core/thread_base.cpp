/*
 * Implements the worker base. The progress calls update counters under FLock and then call the
 * sink outside it, so each report carries the failed count and total as they stood at that moment.
 * Named events are created on first use and kept in a map for the thread's life, so later waits
 * and signals reuse the same object. The destructor leaves the master through a shared block
 * copied out under FLock, so a thread that outlives its master does nothing there.
 */
#include "core/thread_base.h"

#include <chrono>

#include "core/thread_master.h"

namespace marlo::core {

TNorkaThreadBase::TNorkaThreadBase() = default;

TNorkaThreadBase::~TNorkaThreadBase() {
  // Copied under FLock and used after releasing it, because UnregisterThread takes the master's
  // lock first and then this thread's FLock.
  std::shared_ptr<TThreadMasterShared> master;
  {
    std::lock_guard lock(FLock);
    master = FMaster;
  }
  if (master) {
    std::lock_guard lock(master->Lock);
    if (master->Master != nullptr) master->Master->UnregisterThread(this);
  }
}

void TNorkaThreadBase::SetProgressSink(TProgressSink sink) {
  std::lock_guard lock(FLock);
  FProgressSink = std::move(sink);
}

void TNorkaThreadBase::Report(int32_t kind, int32_t units) {
  TProgressSink sink;
  int32_t failed, total;
  {
    std::lock_guard lock(FLock);
    sink = FProgressSink;
    failed = FFailedCount;
    total = FProgressTotal;
  }
  // Called outside the lock: the master takes its own lock and then this one on registration.
  if (sink) sink(this, kind, failed, units, total);
}

void TNorkaThreadBase::BeginProgress(int32_t total) {
  {
    std::lock_guard lock(FLock);
    // Without a sink no totals are kept and nothing is reported. StepProgress and EndProgress
    // behave the same way.
    if (!FProgressSink) return;
    FProgressTotal = total;
    FProgressDone = 0;
  }
  Report(pkBegin, 0);
}

void TNorkaThreadBase::StepProgress(int32_t n) {
  // Steps after a termination request are dropped, so the done count stays where it was.
  if (IsTerminated()) return;
  {
    std::lock_guard lock(FLock);
    if (!FProgressSink) return;
    FProgressDone += n;
  }
  Report(pkStep, n);
}

void TNorkaThreadBase::EndProgress(int32_t kind) {
  int32_t done;
  {
    std::lock_guard lock(FLock);
    if (!FProgressSink) return;
    done = FProgressDone;
  }
  // The end report carries the units done so far, which the master subtracts from its own sum.
  Report(kind, done);
}

bool TNorkaThreadBase::IsTerminated() const {
  return Terminated();
}

std::shared_ptr<platform::TNamedEvent> TNorkaThreadBase::EventByName(const QString& name) {
  std::lock_guard lock(FLock);
  auto& held = FEvents[name];
  // Manual-reset and initially unsignalled. A failed creation leaves a null entry that the next
  // call tries to create again.
  if (!held) held = platform::TNamedEvent::Create(name, true, false);
  return held;
}

void TNorkaThreadBase::CreateNamedEvent(const QString& name) {
  if (name.isEmpty()) return;
  EventByName(name);
}

bool TNorkaThreadBase::WaitNamedEvent(const QString& name) {
  if (name.isEmpty()) return true;
  try {
    const auto event = EventByName(name);
    if (!event) return false;
    while (!IsTerminated()) {
      // Each wait is bounded by 100 ms, so a termination request is noticed within that time.
      if (event->Wait(100)) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

void TNorkaThreadBase::SignalNamedEvent(const QString& name) {
  if (name.isEmpty()) return;
  if (const auto event = EventByName(name)) event->Set();
}

void TNorkaThreadBase::AddItems(const std::vector<engine::TCatalogItem*>& items) {}

void TNorkaThreadBase::IncSucceeded() {
  std::lock_guard lock(FLock);
  ++FSucceededCount;
}

void TNorkaThreadBase::IncFailed() {
  std::lock_guard lock(FLock);
  ++FFailedCount;
}

int32_t TNorkaThreadBase::SucceededCount() const {
  std::lock_guard lock(FLock);
  return FSucceededCount;
}

int32_t TNorkaThreadBase::FailedCount() const {
  std::lock_guard lock(FLock);
  return FFailedCount;
}

int32_t TNorkaThreadBase::ProgressTotal() const {
  std::lock_guard lock(FLock);
  return FProgressTotal;
}

int32_t TNorkaThreadBase::ProgressDone() const {
  std::lock_guard lock(FLock);
  return FProgressDone;
}

void TNorkaThreadBase::NameThread() {
  NameThreadForDebugging(ThreadClassName());
}

}  // namespace marlo::core
