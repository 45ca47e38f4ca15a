#pragma once

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace marlo::platform {

// An event object found by name within this process, in the manner of the original platform's
// named kernel events: whoever creates or opens the same name shares one object, which lives as
// long as anyone holds it. A manual-reset event stays signalled until reset; an auto-reset event
// lets one waiter through and resets. All operations are thread-safe.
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
};

}  // namespace marlo::platform
