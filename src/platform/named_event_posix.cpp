/*
 * Gives each name in this process one shared event: Create and Open look the name up in a
 * process-wide table of weak pointers under one lock, so every holder of a name gets the same
 * object, and its entry goes once the last holder lets go. An event's state is a flag guarded by
 * its own mutex. Set raises the flag and wakes every waiter on the condition variable. Wait sleeps
 * until the flag is up, and for an auto-reset event it clears the flag again, so one waiter passes
 * per Set.
 */
#include "platform/named_event.h"

#include <QHash>
#include <chrono>

namespace marlo::platform {

namespace {

// A function-local static is built on its first call, so code that runs during static
// initialization still finds the lock ready.
std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

// Name -> event; entries whose event has died are dropped by the event's destructor.
QHash<QString, std::weak_ptr<TNamedEvent>>& Table() {
  static QHash<QString, std::weak_ptr<TNamedEvent>> table;
  return table;
}

}  // namespace

TNamedEvent::TNamedEvent(QString name, bool manualReset, bool initialState)
    : FName(std::move(name)), FManualReset(manualReset), FSignalled(initialState) {}

// Unnamed events were never put in the table, so they have nothing to remove.
TNamedEvent::~TNamedEvent() {
  if (FName.isEmpty()) return;
  std::lock_guard lock(TableLock());
  auto it = Table().find(FName);
  // A new event of the same name may already have taken the slot.
  if (it != Table().end() && it->expired()) Table().erase(it);
}

std::shared_ptr<TNamedEvent> TNamedEvent::Create(const QString& name, bool manualReset,
                                                 bool initialState) {
  if (name.isEmpty())
    return std::shared_ptr<TNamedEvent>(new TNamedEvent(QString(), manualReset, initialState));
  std::lock_guard lock(TableLock());
  // value() gives an empty weak pointer for an unknown name, and lock() gives null for that or for
  // a dead event; in both cases a new event is made and its insert overwrites any stale slot.
  if (auto existing = Table().value(name).lock()) return existing;
  std::shared_ptr<TNamedEvent> made(new TNamedEvent(name, manualReset, initialState));
  Table().insert(name, made);
  return made;
}

std::shared_ptr<TNamedEvent> TNamedEvent::Open(const QString& name) {
  if (name.isEmpty()) return nullptr;
  std::lock_guard lock(TableLock());
  return Table().value(name).lock();
}

void TNamedEvent::Set() {
  {
    std::lock_guard lock(FLock);
    FSignalled = true;
  }
  // The waiters are woken after the lock is released; each one checks the flag again under the
  // lock before it returns.
  FChanged.notify_all();
}

void TNamedEvent::Reset() {
  std::lock_guard lock(FLock);
  FSignalled = false;
}

bool TNamedEvent::IsSet() const {
  std::lock_guard lock(FLock);
  return FSignalled;
}

bool TNamedEvent::Wait(int timeoutMs) {
  std::unique_lock lock(FLock);
  // The predicate guards against spurious wakeups and against a flag that another waiter has
  // already cleared.
  const auto ready = [this] { return FSignalled; };
  bool ok;
  if (timeoutMs < 0) {
    FChanged.wait(lock, ready);
    ok = true;
  } else {
    ok = FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }
  // Set wakes all waiters, but only the first to take the lock sees the flag and clears it; the
  // others go back to waiting or time out.
  if (ok && !FManualReset) FSignalled = false;
  return ok;
}

}  // namespace marlo::platform
