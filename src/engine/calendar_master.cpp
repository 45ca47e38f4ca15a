#include "engine/calendar_master.h"

#include <QCoreApplication>
#include <QtDebug>
#include <algorithm>
#include <chrono>
#include <exception>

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

void TCalendarWatcher::SetTakeDateChange(TCalendarCallback<TTakeDateChangeProc> callback) {
  std::lock_guard guard(FLock);
  FTakeDateChange = callback;
}

void TCalendarWatcher::SetDateChangeFiled(TCalendarCallback<TDateChangeFiledProc> callback) {
  std::lock_guard guard(FLock);
  FDateChangeFiled = callback;
}

void TCalendarWatcher::SetFindNode(TCalendarCallback<TFindCalendarNodeProc> callback) {
  std::lock_guard guard(FLock);
  FFindNode = callback;
}

void TCalendarWatcher::SetTakeEvents(TCalendarCallback<TTakeCalendarEventsProc> callback) {
  std::lock_guard guard(FLock);
  FTakeEvents = callback;
}

std::unique_lock<std::recursive_timed_mutex> TCalendarWatcher::LockForChange() const {
  std::unique_lock lock(FLock, std::defer_lock);
  if (IsMainThread()) {
    // A delivery may be waiting for the UI thread: keep its event loop going meanwhile.
    while (!lock.try_lock_for(std::chrono::milliseconds(5)))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
    if (!FTakeDateChange.Assigned() || !FFindNode.Assigned()) return;
  }
  while (!Terminated()) {
    FWake->Wait(100);
    if (Terminated()) break;
    ProcessDateChanges();
    DeliverEvents();
  }
}

void TCalendarWatcher::ProcessDateChanges() {
  TCalendarDateChange change;
  while (!Terminated() && FTakeDateChange.Proc(FTakeDateChange.Context, change)) {
    try {
      FileDateChange(change);
    } catch (const std::exception& e) {
      qWarning("TCalendarWatcher: %s", e.what());
    }
    if (FDateChangeFiled.Assigned()) FDateChangeFiled.Proc(FDateChangeFiled.Context);
  }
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
  TCalendar* target = nullptr;
  if (change.NewDate > 0) {
    // A date outside the calendar's years stops above the days and is not filed.
    TCalendar* node = FFindNode.Proc(FFindNode.Context, true, change.NewDate);
    if (node != nullptr && node->IsLeaf()) target = node;
  }
  // The day the record is linked to is the one that holds it, whatever the old date says; the
  // old date's day is asked too, so that no stale entry survives a link changed by hand.
  if (linked != nullptr && linked != target) linked->DetachItem(item);
  if (change.OldDate > 0) {
    TCalendar* old = FFindNode.Proc(FFindNode.Context, false, change.OldDate);
    if (old != nullptr && old != target && old != linked) old->DetachItem(item);
  }
  if (target != nullptr) target->AddItem(item, change.NewDate);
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
    }
  }
}

// ---- Master

TCalendarMaster::TCalendarMaster(TCalendarRoot* root)
    : FRoot(root),
      FChangingEvent(platform::TNamedEvent::Create(ExifDateChangingEventName(), true, false)) {
  FWatcher = std::make_unique<TCalendarWatcher>();
  FWatcher->SetTakeDateChange({[](void* context, TCalendarDateChange& change) {
                                 return static_cast<TCalendarMaster*>(context)->TakeDateChange(
                                     change);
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
  FWatcher.reset();
}

void TCalendarMaster::QueueDateChange(TCatalogItem* item, double newDate, double oldDate) {
  if (item == nullptr) return;
  std::lock_guard guard(FPendingLock);
  FPending.push_back({item, oldDate, newDate});
  FChangingEvent->Set();
}

bool TCalendarMaster::TakeDateChange(TCalendarDateChange& change) {
  std::lock_guard guard(FPendingLock);
  if (FPending.empty()) {
    FChangingEvent->Reset();
    return false;
  }
  change = FPending.front();
  FPending.pop_front();
  FFiling = change.Item;
  return true;
}

void TCalendarMaster::DateChangeFiled() {
  {
    std::lock_guard guard(FPendingLock);
    FFiling = nullptr;
  }
  FFiledCond.notify_all();
}

void TCalendarMaster::ForgetItem(TCatalogItem* item) {
  std::unique_lock lock(FPendingLock);
  std::erase_if(FPending, [item](const TCalendarDateChange& c) { return c.Item == item; });
  FFiledCond.wait(lock, [this, item] { return FFiling != item; });
}

int TCalendarMaster::PendingCount() const {
  std::lock_guard guard(FPendingLock);
  return static_cast<int>(FPending.size());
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
std::mutex& RootLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& MasterLock() {
  static std::mutex lock;
  return lock;
}

TCalendarRoot* GSharedRoot = nullptr;
int GSharedRootCount = 0;
TCalendarMaster* GMaster = nullptr;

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
    std::lock_guard masterGuard(MasterLock());
    GMaster = nullptr;
  }
  given->SetMaster(nullptr);
  delete master;
  GSharedRoot = nullptr;
  delete given;
}

void QueueCalendarDateChange(TCatalogItem* item, double newDate, double oldDate) {
  if (item == nullptr) return;
  std::lock_guard guard(MasterLock());
  if (GMaster != nullptr) GMaster->QueueDateChange(item, newDate, oldDate);
}

void ForgetCalendarItem(TCatalogItem* item) {
  if (item == nullptr) return;
  {
    std::lock_guard guard(MasterLock());
    if (GMaster != nullptr) GMaster->ForgetItem(item);
  }
  // Nothing files this record any more: take it out of its day for good.
  item->Lock();
  auto* day = dynamic_cast<TCalendar*>(item->CalendarDay());
  if (day != nullptr) day->DetachItem(item);
  item->Unlock();
}

}  // namespace marlo::engine
