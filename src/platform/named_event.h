#pragma once

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace marlo::platform {

// An event object found by name, in the manner of named kernel events: whoever creates or opens
// the same name shares one object, which lives as long as anyone holds it. On POSIX the names are
// those of this process (named_event_posix.cpp); on Windows an event is the system's named event
// in the session's local namespace (named_event_win.cpp), so other processes of the session that
// use the name share it, and within this process one name is still one object. A manual-reset
// event stays signalled until reset; an auto-reset event lets one waiter through and resets. All
// operations are thread-safe.
class TNamedEvent {
 public:
  // Creates the event, or opens it when the name exists already (then manualReset and
  // initialState are ignored). An empty name makes a private unnamed event.
  static std::shared_ptr<TNamedEvent> Create(const QString& name, bool manualReset = true,
                                             bool initialState = false);
  // The existing event of that name, or null.
  static std::shared_ptr<TNamedEvent> Open(const QString& name);

  ~TNamedEvent();
  TNamedEvent(const TNamedEvent&) = delete;
  TNamedEvent& operator=(const TNamedEvent&) = delete;

  void Set();
  void Reset();
  // The state without waiting (and without consuming an auto-reset signal).
  bool IsSet() const;
  // Waits until signalled or timeoutMs has passed (negative: no limit); true when signalled.
  bool Wait(int timeoutMs);
  const QString& Name() const { return FName; }

 private:
  TNamedEvent(QString name, bool manualReset, bool initialState);

  const QString FName;
  const bool FManualReset;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FSignalled;
  void* FHandle = nullptr;  // Windows: the system's event object, which holds the state
};

}  // namespace marlo::platform
