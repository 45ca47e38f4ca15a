#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/named_event.h"
#include "platform/thread.h"

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::core {

class TNorkaThreadBase;
class TThreadMaster;
struct TThreadMasterShared;

// Kinds of progress reports.
inline constexpr int32_t pkBegin = 0;
inline constexpr int32_t pkStep = 1;
inline constexpr int32_t pkCompleted = 2;
inline constexpr int32_t pkCancelled = 3;
inline constexpr int32_t pkFailed = 4;

// Kind codes of the worker classes.
inline constexpr int32_t tkMakeCatalogThread = 0;
inline constexpr int32_t tkListupItemsThreadEx = 28;
inline constexpr int32_t tkFileUpdaterEx = 29;

// One progress report: the thread, the kind, its failed count, the units, its total. Called on
// the worker's thread.
using TProgressSink = std::function<void(TNorkaThreadBase* thread, int32_t kind, int32_t failed,
                                         int32_t units, int32_t total)>;

// Base of every worker thread: a kind code, the progress protocol (begin, steps, end), success
// and failure counts and waiting on named events. Progress goes to the sink that the thread
// master sets on registration (or that the creator sets); without a sink nothing is reported.
//
// Life cycle: create, set parameters and the termination handler, usually SetFreeOnTerminate,
// register with the thread master, Start. Execute names the thread through NameThread() first.
class TNorkaThreadBase : public platform::TThread {
 public:
  TNorkaThreadBase();
  // Unregisters from the thread master when still registered.
  ~TNorkaThreadBase() override;

  virtual int32_t ThreadKind() const = 0;
  virtual void BeginProgress(int32_t total);
  virtual void StepProgress(int32_t n);
  virtual void EndProgress(int32_t kind);
  virtual bool IsTerminated() const;
  // Creates (or opens) the manual-reset, initially unsignalled event and keeps it while this
  // thread lives. Nothing for an empty name.
  virtual void CreateNamedEvent(const QString& name);
  // Waits in slices of 100 ms until the event is signalled (true) or the thread is asked to
  // terminate (false). True at once for an empty name.
  virtual bool WaitNamedEvent(const QString& name);
  virtual void SignalNamedEvent(const QString& name);
  // Hands more work to a running worker; the base ignores it. Any thread.
  virtual void AddItems(const std::vector<engine::TCatalogItem*>& items);

  void IncSucceeded();
  void IncFailed();
  int32_t SucceededCount() const;
  int32_t FailedCount() const;
  int32_t ProgressTotal() const;
  int32_t ProgressDone() const;

  // Any thread; the sink is called on this worker's thread.
  void SetProgressSink(TProgressSink sink);

  // The class name given to the thread for debuggers.
  virtual QString ThreadClassName() const { return QStringLiteral("TNorkaThreadBase"); }

 protected:
  // Gives the running thread its class name; call at the start of Execute.
  void NameThread();

 private:
  friend class TThreadMaster;
  void Report(int32_t kind, int32_t units);
  std::shared_ptr<platform::TNamedEvent> EventByName(const QString& name);

  mutable std::mutex FLock;  // guards the fields below; never held while reporting
  int32_t FProgressTotal = 0;
  int32_t FProgressDone = 0;
  TProgressSink FProgressSink;
  int32_t FSucceededCount = 0;
  int32_t FFailedCount = 0;
  std::map<QString, std::shared_ptr<platform::TNamedEvent>> FEvents;
  // The master this thread is registered with, to leave it when freed while still registered.
  std::shared_ptr<TThreadMasterShared> FMaster;
};

}  // namespace marlo::core
