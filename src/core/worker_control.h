#pragma once

#include <cstdint>
#include <memory>

#include "platform/named_event.h"

namespace marlo::core {

// The name of the worker-control event: set while no modal project work is in progress.
inline constexpr char kWorkerControlEventName[] = "Marlo-Worker-Control-Event-TEST";

// Pauses workers around modal work on projects: a process-wide counter with the worker-control
// event, reset while the counter is above 0. Callers pair every LockWorkers with UnlockWorkers,
// preferably through TWorkerLock. Any thread.
void LockWorkers();
// More unlocks than locks are ignored.
void UnlockWorkers();
int32_t WorkerLockCount();
// The event (manual reset, created unsignalled and set right away at start-up).
std::shared_ptr<platform::TNamedEvent> WorkerControlEvent();

// Holds the workers paused for its scope.
class TWorkerLock {
 public:
  TWorkerLock() { LockWorkers(); }
  ~TWorkerLock() { UnlockWorkers(); }
  TWorkerLock(const TWorkerLock&) = delete;
  TWorkerLock& operator=(const TWorkerLock&) = delete;
};

}  // namespace marlo::core
