#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/custom_folder.h"
#include "platform/thread.h"

namespace marlo::platform {
class TNamedEvent;
}

namespace marlo::engine {

class TCalendar;
class TCalendarRoot;
class TCatalogItem;

// Signalled while date changes wait to be filed; other workers wait for it to clear.
QString ExifDateChangingEventName();  // "NORKA-ExifDateChanging-EventName"

// One queued change of a photo record's filing: the watcher files the record under the date it
// has when filed (or takes it out), and also clears the day of the date it was filed under before
// (0 = none).
struct TCalendarDateChange {
  TCatalogItem* Item = nullptr;
  double OldDate = 0;
};

// One queued folder event of a calendar node.
struct TCalendarEventRec {
  TCustomFolder* Node = nullptr;
  TFolderUpdateType Code = TFolderUpdateType::futCreated;
};

// A callback of the watcher: a plain function with its context.
template <class TProc>
struct TCalendarCallback {
  TProc Proc = nullptr;
  void* Context = nullptr;
  bool Assigned() const { return Proc != nullptr; }
};
// Takes every pending change into the batch to be filed and returns how many there are.
using TTakeDateChangesProc = int (*)(void* context);
// Hands out up to max next changes of the batch and marks their photos as being filed; returns
// how many (0 when the batch is empty: its records may have been dropped meanwhile).
using TNextDateChangeProc = int (*)(void* context, TCalendarDateChange* changes, int max);
// The changes handed out last have been filed.
using TDateChangeFiledProc = void (*)(void* context);
using TFindCalendarNodeProc = TCalendar* (*)(void* context, bool create, double date);
using TTakeCalendarEventsProc = void (*)(void* context, std::vector<TCalendarEventRec>& events);

// The calendar's background thread: every 100 ms, or soon after a change arrives after a quiet
// spell, it files the queued date changes into the days and delivers the nodes' queued events to
// the real handler, on this thread, in queue order. Owned by its master, which stops and awaits it.
// The callbacks are set before Start.
class TCalendarWatcher : public platform::TThread {
 public:
  TCalendarWatcher();
  ~TCalendarWatcher() override;

  void SetTakeDateChanges(TCalendarCallback<TTakeDateChangesProc> callback);
  void SetNextDateChange(TCalendarCallback<TNextDateChangeProc> callback);
  void SetDateChangeFiled(TCalendarCallback<TDateChangeFiledProc> callback);
  void SetFindNode(TCalendarCallback<TFindCalendarNodeProc> callback);
  void SetTakeEvents(TCalendarCallback<TTakeCalendarEventsProc> callback);
  // The real handler is called under the watcher's lock, so once this returns no delivery to the
  // previous handler is running. On the UI thread the event loop keeps running while waiting for
  // a delivery, so a handler may hand its work to the UI thread and wait for it.
  void SetRealHandler(const TFolderChangeHandler& handler);
  TFolderChangeHandler RealHandler() const;
  // Asks the thread to end and wakes it.
  void Stop();
  // Wakes the thread before its next poll (after a short pause that gathers a batch). Any thread.
  void Nudge();
  static constexpr int kBatchGatherMs = 10;

 protected:
  void Execute() override;

 private:
  // Files one batch; returns how many changes it took.
  int ProcessDateChanges();
  void FileDateChange(const TCalendarDateChange& change);
  void DeliverEvents();
  std::unique_lock<std::recursive_mutex> LockForChange() const;

  mutable std::recursive_mutex FLock;
  TCalendarCallback<TTakeDateChangesProc> FTakeDateChanges;
  TCalendarCallback<TNextDateChangeProc> FNextDateChange;
  TCalendarCallback<TDateChangeFiledProc> FDateChangeFiled;
  TCalendarCallback<TFindCalendarNodeProc> FFindNode;
  TCalendarCallback<TTakeCalendarEventsProc> FTakeEvents;
  TFolderChangeHandler FRealHandler;
  std::shared_ptr<platform::TNamedEvent> FWake;
  // The day last filed into, by its day number: photos come in runs of one day, and days are
  // never freed while the calendar lives. Watcher thread only (reset with the node finder).
  double FLastDayNumber = -1;
  TCalendar* FLastDay = nullptr;
};

// The queues of the shared calendar root: date changes posted by photo records and the nodes'
// folder events, both emptied by the watcher. While changes are pending the named event
// "NORKA-ExifDateChanging-EventName" is signalled; it is reset when the watcher finds nothing
// more to file.
//
// Threads: any thread queues, possibly under a photo record's lock (the pending lock is a leaf).
// A photo record being destroyed calls ForgetItem, which drops its changes and waits while the
// watcher files one of them, so the watcher never touches a freed record.
class TCalendarMaster {
 public:
  explicit TCalendarMaster(TCalendarRoot* root);
  ~TCalendarMaster();
  TCalendarMaster(const TCalendarMaster&) = delete;
  TCalendarMaster& operator=(const TCalendarMaster&) = delete;

  TCalendarRoot* Root() const { return FRoot; }
  TCalendarWatcher* Watcher() const { return FWatcher.get(); }

  void QueueDateChange(TCatalogItem* item, double oldDate);
  // Moves the pending changes into the batch; with nothing to file the named event is reset.
  int TakeDateChanges();
  int NextDateChanges(TCalendarDateChange* changes, int max);
  void QueueDateChanges(const std::vector<TCalendarDateChange>& changes);
  void DateChangeFiled();
  void ForgetItem(TCatalogItem* item);
  // Changes queued or taken but not filed yet.
  int PendingCount() const;

  void QueueEvent(TCustomFolder* node, TFolderUpdateType code);
  std::vector<TCalendarEventRec> TakeEvents();
  // QueueEvent as the nodes' change handler.
  TFolderChangeHandler QueueHandler() { return {&QueueEventProc, this}; }
  // Makes the handler the watcher's real handler and returns the handler the nodes get: the
  // queueing handler, or none when the handler is none (then nothing is delivered any more).
  TFolderChangeHandler InstallRealHandler(const TFolderChangeHandler& handler);

  // Stops and awaits the watcher; changes still queued are dropped with the master.
  void Shutdown();

 private:
  static void QueueEventProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                             intptr_t argument);

  TCalendarRoot* const FRoot;
  std::unique_ptr<TCalendarWatcher> FWatcher;
  mutable std::mutex FPendingLock;
  std::condition_variable FFiledCond;
  std::deque<TCalendarDateChange> FPending;
  std::deque<TCalendarDateChange> FBatch;  // taken by the watcher, not filed yet
  std::vector<TCatalogItem*> FFiling;      // the photos of the changes handed out, until filed
  int FFilingWaiters = 0;                  // ForgetItem calls waiting for the filing to end
  std::mutex FEventLock;
  std::vector<TCalendarEventRec> FEvents;
  std::shared_ptr<platform::TNamedEvent> FChangingEvent;
};

// The process-wide calendar root, shared by reference count. The first call creates the root
// (for the given date, normally now) and its master; a handler given then is attached to the
// root. UI thread (engine lifecycle).
TCalendarRoot* AcquireCalendarRoot(const TFolderChangeHandler& handler, double date);
// Gives back a reference and clears the variable. The last reference of the shared root detaches
// its handler, stops the master and frees the root; any other root is simply freed. UI thread.
void ReleaseCalendarRoot(TCalendarRoot*& root);

// Posts a change of the photo record's filing (its flag or its date; oldDate: the date it was
// filed under, 0 = none) to the shared root's master; nothing without a master or an item. Any
// thread, also under the record's lock.
void QueueCalendarDateChange(TCatalogItem* item, double oldDate);
// Files the shown photos of the list whose Exif state is known and whose shooting date is set
// and that are not in the calendar yet, queueing them in one go; returns how many.
int FileKnownItemsInCalendar(const std::vector<TCatalogItem*>& items);
// Called by a photo record that is being destroyed: drops its queued changes (waiting while the
// watcher files one) and takes it out of its day. Must not be called under the record's lock.
void ForgetCalendarItem(TCatalogItem* item);

}  // namespace marlo::engine
