/*
 * Counts nested pauses of the workers in one process-wide object that holds a count and a named
 * event under a recursive mutex. The event is reset when the count rises from 0 and set again when
 * it falls back to 0, so it is set exactly while no pause is held. The object is built on first
 * use, and that first use is forced at start-up.
 */
#include "core/worker_control.h"

#include <mutex>

namespace marlo::core {

namespace {

struct TWorkerControl {
  std::recursive_mutex Lock;
  int32_t Count = 0;
  std::shared_ptr<platform::TNamedEvent> Event;

  TWorkerControl() {
    Event =
        platform::TNamedEvent::Create(QString::fromLatin1(kWorkerControlEventName), true, false);
    Event->Set();
  }
};

TWorkerControl& Control() {
  static TWorkerControl control;
  return control;
}

// Created when the program starts, as other parts may look the event up by name.
const bool GCreatedAtStart = (Control(), true);

}  // namespace

void LockWorkers() {
  TWorkerControl& c = Control();
  std::lock_guard lock(c.Lock);
  if (c.Count == 0) c.Event->Reset();
  ++c.Count;
}

void UnlockWorkers() {
  TWorkerControl& c = Control();
  std::lock_guard lock(c.Lock);
  if (c.Count > 0) {
    --c.Count;
    if (c.Count == 0) c.Event->Set();
  }
}

int32_t WorkerLockCount() {
  TWorkerControl& c = Control();
  std::lock_guard lock(c.Lock);
  return c.Count;
}

std::shared_ptr<platform::TNamedEvent> WorkerControlEvent() {
  return Control().Event;
}

}  // namespace marlo::core
