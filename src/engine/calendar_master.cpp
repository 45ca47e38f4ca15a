#include "engine/calendar_master.h"

#include <cmath>

#include <QCoreApplication>
#include <QtDebug>
#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "platform/named_event.h"

namespace marlo::engine {

QString ExifDateChangingEventName() {
  return QStringLiteral("NORKA-ExifDateChanging-EventName");
}

// ---- Watcher

TCalendarWatcher::TCalendarWatcher() : FWake(platform::TNamedEvent::Create(QString())) {}

TCalendarWatcher::~TCalendarWatcher() {
  Stop();
}

void TCalendarWatcher::SetTakeDateChanges(TCalendarCallback<TTakeDateChangesProc> callback) {
  std::lock_guard guard(FLock);
  FTakeDateChanges = callback;
}

void TCalendarWatcher::SetNextDateChange(TCalendarCallback<TNextDateChangeProc> callback) {
  std::lock_guard guard(FLock);
  FNextDateChange = callback;
}

void TCalendarWatcher::SetDateChangeFiled(TCalendarCallback<TDateChangeFiledProc> callback) {
  std::lock_guard guard(FLock);
  FDateChangeFiled = callback;
}

void TCalendarWatcher::SetFindNode(TCalendarCallback<TFindCalendarNodeProc> callback) {
  std::lock_guard guard(FLock);
  FFindNode = callback;
  FLastDay = nullptr;  // set before the watcher runs: another root has other days
}

void TCalendarWatcher::SetTakeEvents(TCalendarCallback<TTakeCalendarEventsProc> callback) {
  std::lock_guard guard(FLock);
  FTakeEvents = callback;
}

std::unique_lock<std::recursive_mutex> TCalendarWatcher::LockForChange() const {
  std::unique_lock lock(FLock, std::defer_lock);
  if (IsMainThread()) {
    // A delivery may be waiting for the UI thread: keep its event loop going meanwhile. (A plain
    // try-lock: the thread checker does not follow timed locks of recursive mutexes.)
    while (!lock.try_lock()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    lock.lock();
  }
  return lock;
}

void TCalendarWatcher::SetRealHandler(const TFolderChangeHandler& handler) {
  const auto lock = LockForChange();
  FRealHandler = handler;
}

TFolderChangeHandler TCalendarWatcher::RealHandler() const {
  const auto lock = LockForChange();
  return FRealHandler;
}

void TCalendarWatcher::Stop() {
  Terminate();
  FWake->Set();
}

void TCalendarWatcher::Execute() {
  NameThreadForDebugging(QStringLiteral("TCalendarWatcher"));
  {
    std::lock_guard guard(FLock);
    if (!FTakeDateChanges.Assigned() || !FNextDateChange.Assigned() ||
        !FDateChangeFiled.Assigned() || !FFindNode.Assigned())
      return;
  }
  while (!Terminated()) {
    if (FWake->Wait(100)) {
      // Nudged by the first change after a quiet spell (or stopped): let a batch gather rather
      // than waking for every single change. Stop sets the event again, so this wait ends at once.
      FWake->Reset();
      if (Terminated()) break;
      FWake->Wait(kBatchGatherMs);
    }
    if (Terminated()) break;
    // File until nothing is left, so that the date-changing event clears as soon as the calendar
    // is up to date; events are delivered between batches.
    bool more = true;
    while (more && !Terminated()) {
      more = ProcessDateChanges() > 0;
      DeliverEvents();
    }
  }
}

void TCalendarWatcher::Nudge() {
  FWake->Set();
}

int TCalendarWatcher::ProcessDateChanges() {
  // One batch per pass, so that events are delivered between batches however busy the queue.
  const int count = FTakeDateChanges.Proc(FTakeDateChanges.Context);
  // Handed out a few at a time: one look at the queue per chunk rather than per change, while a
  // record being destroyed waits for at most one chunk.
  constexpr int kChunk = 64;
  TCalendarDateChange chunk[kChunk];
  for (int done = 0; done < count && !Terminated();) {
    const int taken =
        FNextDateChange.Proc(FNextDateChange.Context, chunk, std::min(kChunk, count - done));
    if (taken <= 0) break;
    for (int i = 0; i < taken; ++i) {
      try {
        FileDateChange(chunk[i]);
      } catch (const std::exception& e) {
        qWarning("TCalendarWatcher: %s", e.what());
      } catch (...) {
        qWarning("TCalendarWatcher: unknown failure while filing a date change");
      }
    }
    // Always, or a record being destroyed would wait for this filing for ever.
    FDateChangeFiled.Proc(FDateChangeFiled.Context);
    done += taken;
  }
  return count;
}

void TCalendarWatcher::FileDateChange(const TCalendarDateChange& change) {
  TCatalogItem* item = change.Item;
  if (item == nullptr) return;
  // The record's lock first, the nodes' after it; no other change of this record is filed
  // meanwhile, so the day link read here stays true.
  item->Lock();
  struct TUnlock {
    TCatalogItem* Item;
    ~TUnlock() { Item->Unlock(); }
  } unlock{item};
  auto* linked = dynamic_cast<TCalendar*>(item->CalendarDay());
  // Filed as the record stands now, which its last queued change tells too: changes that were
  // queued out of order, or a run of them, end with the record in the right day.
  const double newDate = item->InCalendar() ? item->ShootingDate() : 0.0;
  TCalendar* target = nullptr;
  if (newDate > 0) {
    const double dayNumber = std::floor(newDate);
    if (FLastDay != nullptr && dayNumber == FLastDayNumber) {
      target = FLastDay;
    } else {
      // A date outside the calendar's years stops above the days and is not filed.
      TCalendar* node = FFindNode.Proc(FFindNode.Context, true, newDate);
      if (node != nullptr && node->IsLeaf()) {
        target = node;
        FLastDay = node;
        FLastDayNumber = dayNumber;
      }
    }
  }
  // The day the record is linked to is the one that holds it, whatever the old date says;
  // AddItem moves the record out of it after filing it in the new day.
  if (target != nullptr)
    target->AddItem(item, newDate);
  else if (linked != nullptr)
    linked->DetachItem(item);
  if (change.OldDate > 0) {
    // The old date's day is asked too, so that no stale entry survives a link changed by hand.
    TCalendar* old = FFindNode.Proc(FFindNode.Context, false, change.OldDate);
    if (old != nullptr && old != target) old->DetachItem(item);
  }
}

void TCalendarWatcher::DeliverEvents() {
  if (!FTakeEvents.Assigned()) return;
  std::vector<TCalendarEventRec> events;
  FTakeEvents.Proc(FTakeEvents.Context, events);
  for (const TCalendarEventRec& event : events) {
    if (Terminated()) break;
    // No node lock is held here; the watcher's lock keeps the handler from being replaced while
    // it runs.
    std::lock_guard guard(FLock);
    if (!FRealHandler.Assigned()) continue;
    try {
      FRealHandler.Proc(FRealHandler.Context, event.Node, event.Code, 0);
    } catch (const std::exception& e) {
      // One failing delivery must not end the watching.
      qWarning("TCalendarWatcher: %s", e.what());
    } catch (...) {
      qWarning("TCalendarWatcher: unknown failure of the event handler");
    }
  }
}

// ---- Master

TCalendarMaster::TCalendarMaster(TCalendarRoot* root)
    : FRoot(root),
      FChangingEvent(platform::TNamedEvent::Create(ExifDateChangingEventName(), true, false)) {
  FWatcher = std::make_unique<TCalendarWatcher>();
  FWatcher->SetTakeDateChanges(
      {[](void* context) { return static_cast<TCalendarMaster*>(context)->TakeDateChanges(); },
       this});
  FWatcher->SetNextDateChange({[](void* context, TCalendarDateChange* changes, int max) {
                                 return static_cast<TCalendarMaster*>(context)->NextDateChanges(
                                     changes, max);
                               },
                               this});
  FWatcher->SetDateChangeFiled(
      {[](void* context) { static_cast<TCalendarMaster*>(context)->DateChangeFiled(); }, this});
  FWatcher->SetFindNode({[](void* context, bool create, double date) {
                           return static_cast<TCalendarMaster*>(context)->FRoot->FindNode(create,
                                                                                          date);
                         },
                         this});
  FWatcher->SetTakeEvents({[](void* context, std::vector<TCalendarEventRec>& events) {
                             events = static_cast<TCalendarMaster*>(context)->TakeEvents();
                           },
                           this});
  FWatcher->Start();
}

TCalendarMaster::~TCalendarMaster() {
  Shutdown();
  FChangingEvent->Reset();
}

void TCalendarMaster::Shutdown() {
  if (!FWatcher) return;
  FWatcher->Stop();
  FWatcher->WaitFor();
  // Queueing threads may still nudge it: it leaves under the pending lock.
  std::unique_ptr<TCalendarWatcher> watcher;
  {
    std::lock_guard guard(FPendingLock);
    watcher = std::move(FWatcher);
  }
}

void TCalendarMaster::QueueDateChange(TCatalogItem* item, double oldDate) {
  if (item == nullptr) return;
  std::lock_guard guard(FPendingLock);
  const bool quiet = FPending.empty();
  FPending.push_back({item, oldDate});
  // A queue with entries has had the event set since it last ran dry (the reset happens under
  // this lock, only once everything is taken).
  if (quiet) FChangingEvent->Set();
  // The watcher sleeps between polls; the first change after a quiet spell wakes it early.
  if (quiet && FWatcher) FWatcher->Nudge();
}

void TCalendarMaster::QueueDateChanges(const std::vector<TCalendarDateChange>& changes) {
  if (changes.empty()) return;
  std::lock_guard guard(FPendingLock);
  const bool quiet = FPending.empty();
  FPending.insert(FPending.end(), changes.begin(), changes.end());
  if (quiet) FChangingEvent->Set();
  if (quiet && FWatcher) FWatcher->Nudge();
}

int TCalendarMaster::TakeDateChanges() {
  std::lock_guard guard(FPendingLock);
  FBatch.insert(FBatch.end(), FPending.begin(), FPending.end());
  FPending.clear();
  if (FBatch.empty()) FChangingEvent->Reset();
  return static_cast<int>(FBatch.size());
}

int TCalendarMaster::NextDateChanges(TCalendarDateChange* changes, int max) {
  std::lock_guard guard(FPendingLock);
  FFiling.clear();
  int taken = 0;
  while (taken < max && !FBatch.empty()) {
    changes[taken] = FBatch.front();
    FBatch.pop_front();
    FFiling.push_back(changes[taken].Item);
    ++taken;
  }
  return taken;
}

void TCalendarMaster::DateChangeFiled() {
  bool waited = false;
  {
    std::lock_guard guard(FPendingLock);
    FFiling.clear();
    waited = FFilingWaiters > 0;
  }
  if (waited) FFiledCond.notify_all();
}

void TCalendarMaster::ForgetItem(TCatalogItem* item) {
  std::unique_lock lock(FPendingLock);
  const auto ofItem = [item](const TCalendarDateChange& c) { return c.Item == item; };
  std::erase_if(FPending, ofItem);
  std::erase_if(FBatch, ofItem);
  ++FFilingWaiters;
  FFiledCond.wait(lock, [this, item] {
    return std::find(FFiling.begin(), FFiling.end(), item) == FFiling.end();
  });
  --FFilingWaiters;
}

int TCalendarMaster::PendingCount() const {
  std::lock_guard guard(FPendingLock);
  return static_cast<int>(FPending.size() + FBatch.size());
}

void TCalendarMaster::QueueEvent(TCustomFolder* node, TFolderUpdateType code) {
  std::lock_guard guard(FEventLock);
  FEvents.push_back({node, code});
}

void TCalendarMaster::QueueEventProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                                     intptr_t) {
  static_cast<TCalendarMaster*>(context)->QueueEvent(folder, code);
}

std::vector<TCalendarEventRec> TCalendarMaster::TakeEvents() {
  std::lock_guard guard(FEventLock);
  std::vector<TCalendarEventRec> taken;
  taken.swap(FEvents);
  return taken;
}

TFolderChangeHandler TCalendarMaster::InstallRealHandler(const TFolderChangeHandler& handler) {
  if (!FWatcher) return handler;
  // Detaching also clears the real handler: whoever detaches may free it right after.
  FWatcher->SetRealHandler(handler);
  return handler.Assigned() ? QueueHandler() : TFolderChangeHandler{};
}

// ---- Shared root and queueing

namespace {

// Lock order: the root lock before the master lock; a photo record's lock before the master
// lock; the master's pending lock after both.
// Never freed: photo records may still be destroyed while static objects are torn down.
std::mutex& RootLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::mutex& MasterLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

TCalendarRoot* GSharedRoot = nullptr;
int GSharedRootCount = 0;
TCalendarMaster* GMaster = nullptr;
// Callers that use GMaster outside the master lock (ForgetCalendarItem waits there for the
// watcher); the master is freed only when none is left. Guarded by MasterLock().
int GMasterUsers = 0;
std::condition_variable& MasterUsersGone() {
  static auto* cond = new std::condition_variable;
  return *cond;
}

}  // namespace

TCalendarRoot* AcquireCalendarRoot(const TFolderChangeHandler& handler, double date) {
  std::lock_guard guard(RootLock());
  if (GSharedRoot == nullptr) {
    auto root = std::make_unique<TCalendarRoot>(TFolderChangeHandler{}, date);
    auto master = std::make_unique<TCalendarMaster>(root.get());
    root->SetMaster(master.get());
    {
      std::lock_guard masterGuard(MasterLock());
      GMaster = master.release();
    }
    GSharedRoot = root.release();
    if (handler.Assigned()) GSharedRoot->SetChangeHandler(handler);
  }
  ++GSharedRootCount;
  return GSharedRoot;
}

void ReleaseCalendarRoot(TCalendarRoot*& root) {
  std::lock_guard guard(RootLock());
  TCalendarRoot* given = root;
  root = nullptr;
  if (given == nullptr) return;
  if (given != GSharedRoot) {
    delete given;
    return;
  }
  if (--GSharedRootCount > 0) return;
  given->SetChangeHandler({});
  TCalendarMaster* master = nullptr;
  {
    std::lock_guard masterGuard(MasterLock());
    master = GMaster;
  }
  // The watcher stops first, while records being destroyed can still reach the master to wait
  // for a filing of theirs; only then does the master leave and go.
  if (master != nullptr) master->Shutdown();
  {
    std::unique_lock masterGuard(MasterLock());
    GMaster = nullptr;
    // A record still waiting in ForgetItem is released by the stopped watcher at once.
    MasterUsersGone().wait(masterGuard, [] { return GMasterUsers == 0; });
  }
  given->SetMaster(nullptr);
  delete master;
  GSharedRoot = nullptr;
  delete given;
}

int FileKnownItemsInCalendar(const std::vector<TCatalogItem*>& items) {
  std::vector<TCalendarDateChange> changes;
  for (TCatalogItem* item : items) {
    if (item != nullptr && item->MarkInCalendarIfKnown()) changes.push_back({item, 0.0});
  }
  if (changes.empty()) return 0;
  std::lock_guard guard(MasterLock());
  if (GMaster != nullptr) GMaster->QueueDateChanges(changes);
  return static_cast<int>(changes.size());
}

void QueueCalendarDateChange(TCatalogItem* item, double oldDate) {
  if (item == nullptr) return;
  std::lock_guard guard(MasterLock());
  if (GMaster != nullptr) GMaster->QueueDateChange(item, oldDate);
}

void ForgetCalendarItem(TCatalogItem* item) {
  if (item == nullptr) return;
  // The wait for the watcher happens outside the master lock: the watcher may be waiting for a
  // photo lock whose holder is queueing a date change, which takes the master lock.
  TCalendarMaster* master = nullptr;
  {
    std::lock_guard guard(MasterLock());
    master = GMaster;
    if (master != nullptr) ++GMasterUsers;
  }
  if (master != nullptr) {
    struct TRelease {
      ~TRelease() {
        std::lock_guard guard(MasterLock());
        if (--GMasterUsers == 0) MasterUsersGone().notify_all();
      }
    } release;
    master->ForgetItem(item);
  }
  // Nothing files this record any more: take it out of its day for good.
  item->Lock();
  auto* day = dynamic_cast<TCalendar*>(item->CalendarDay());
  if (day != nullptr) day->DetachItem(item);
  item->Unlock();
}

}  // namespace marlo::engine
