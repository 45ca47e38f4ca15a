/*
 * Carries photo-record change events from any thread to registered windows. Raisers append (item,
 * code) pairs to the master's locked queue, but only while a watcher exists. Every 100 ms the
 * watcher thread takes the whole queue and hands each event to a snapshot of the registrations:
 * synchronous ones run on the UI thread, the others under the asynchronous delivery lock. The
 * first registration creates and starts the watcher. Removing the last registration, stopping
 * delivery or freeing the master tears it down through StopWatcher, which chooses how to free the
 * watcher from the thread it is called on. GBusLock serialises all of these global operations.
 */
#include "engine/catalog_update_master.h"

#include <QtDebug>

#include "core/errors.h"
#include "engine/text_format.h"

namespace marlo::engine {

TCatalogUpdateEventItem::TCatalogUpdateEventItem(const void* owner, QString ownerClassName,
                                                 bool synchronous,
                                                 const TCatalogUpdateHandler& handler)
    : FOwner(owner),
      FOwnerClassName(std::move(ownerClassName)),
      FSynchronous(synchronous),
      FHandler(handler) {}

void TCatalogUpdateEventItem::DoEvent(TCatalogItem* item, uint8_t code) {
  try {
    // Only the program's own exception type is rewrapped; any other exception passes through
    // unchanged.
    FHandler.Proc(FHandler.Self, item, code);
  } catch (const ENorkaException&) {
    throw ECatalogUpdaterError(core::FormatDoEventErrorNumber(ClassName(), FOwnerClassName, code));
  }
}

void TCatalogUpdateMaster::Append(TCatalogItem* item, uint8_t code) {
  std::lock_guard guard(FLock);
  FQueue.push_back({item, code});
}

std::vector<TCatalogUpdateEventRec> TCatalogUpdateMaster::Take() {
  std::lock_guard guard(FLock);
  std::vector<TCatalogUpdateEventRec> taken;
  // Swapping hands over the whole batch and leaves the queue empty, so events raised during
  // delivery go into the next batch.
  taken.swap(FQueue);
  return taken;
}

void TCatalogUpdateMaster::Clear() {
  std::lock_guard guard(FLock);
  FQueue.clear();
}

TCatalogUpdateWatcher::TCatalogUpdateWatcher(TCatalogUpdateMaster* master) : FMaster(master) {}

TCatalogUpdateWatcher::~TCatalogUpdateWatcher() {
  // The thread reads this object's lists: it must end before they go.
  Terminate();
  WaitFor();
}

void TCatalogUpdateWatcher::AddRegistration(std::shared_ptr<TCatalogUpdateEventItem> registration) {
  std::lock_guard guard(FLock);
  FRegistrations.push_back(std::move(registration));
}

int TCatalogUpdateWatcher::RemoveRegistrations(const void* owner,
                                               const TCatalogUpdateHandler& handler) {
  int left = 0;
  {
    std::lock_guard guard(FLock);
    for (auto it = FRegistrations.begin(); it != FRegistrations.end();) {
      if ((*it)->Owner() == owner && (*it)->Handler() == handler) {
        (*it)->MarkRemoved();
        // Removed registrations stay alive here until the watcher is destroyed.
        FRemoved.push_back(std::move(*it));
        it = FRegistrations.erase(it);
      } else {
        ++it;
      }
    }
    // The count covers every owner, so zero means the very last registration has gone.
    left = static_cast<int>(FRegistrations.size());
  }
  // Waits for an asynchronous delivery that may still be running for a removed registration.
  std::lock_guard wait(FAsyncDeliveryLock);
  return left;
}

void TCatalogUpdateWatcher::Deliver(TCatalogUpdateEventItem& registration,
                                    const TCatalogUpdateEventRec& event) {
  if (registration.Synchronous()) {
    // Removal happens on the UI thread too, so this check there cannot race with it.
    Synchronize([&] {
      // A registration removed after the snapshot was taken is skipped.
      if (registration.Removed()) return;
      ++FDeliveringOnUi;
      // The guard decrements the counter even when DoEvent throws. StopWatcher reads this counter
      // to detect that it is being called from inside a synchronous delivery.
      struct TLeave {
        std::atomic<int>& Counter;
        ~TLeave() { --Counter; }
      } leave{FDeliveringOnUi};
      registration.DoEvent(event.Item, event.Code);
    });
  } else {
    // Holding this lock makes RemoveRegistrations wait until the running handler returns.
    std::lock_guard guard(FAsyncDeliveryLock);
    if (!registration.Removed()) registration.DoEvent(event.Item, event.Code);
  }
}

void TCatalogUpdateWatcher::Execute() {
  // The thread id is recorded so that StopWatcher can tell, through OnOwnThread, when an
  // asynchronous handler is the caller.
  FThreadId.store(std::this_thread::get_id());
  NameThreadForDebugging(QStringLiteral("TCatalogUpdateWatcher"));
  while (!Terminated()) {
    // Woken early by Terminate: the owner waits for this thread when it stops watching.
    SleepUnlessTerminated(100);
    const std::vector<TCatalogUpdateEventRec> events = FMaster->Take();
    if (events.empty()) continue;
    std::vector<std::shared_ptr<TCatalogUpdateEventItem>> registrations;
    {
      std::lock_guard guard(FLock);
      // The copy lets handlers register or unregister during delivery without disturbing this
      // loop.
      registrations = FRegistrations;
    }
    // Failure flags are indexed by snapshot position and start clear for every batch.
    std::vector<bool> failed(registrations.size(), false);
    for (const TCatalogUpdateEventRec& event : events) {
      // Once termination is requested, the rest of the batch is dropped.
      if (Terminated()) break;
      // The loop counts down, so the most recently registered handler receives each event first.
      for (size_t i = registrations.size(); i-- > 0;) {
        if (failed[i]) continue;
        try {
          Deliver(*registrations[i], event);
        } catch (const std::exception& e) {
          // Skipped for the rest of this batch; the others still receive every event.
          failed[i] = true;
          qDebug("%s", e.what());
        }
      }
    }
  }
}

namespace {

std::recursive_mutex GBusLock;
std::unique_ptr<TCatalogUpdateMaster> GMasterOwner;
// This atomic copy lets RaiseCatalogUpdateEvent find the master without taking GBusLock.
std::atomic<TCatalogUpdateMaster*> GMaster{nullptr};
TCatalogUpdateWatcher* GWatcher = nullptr;

const QString kNoMaster = QStringLiteral("CatalogUpdateRecordMaster が初期化されていません。");
const QString kNoWatcher = QStringLiteral("CatalogUpdateWatcher が初期化されていません。");

[[noreturn]] void RaiseWrapped(const QString& operation, const ENorkaException& e) {
  // The message is the operation name, a blank line, then the exception's class name and its
  // message.
  throw ECatalogUpdaterError(FormatText(QStringLiteral("%s\r\n\r\n%s\r\n%s\r\n"),
                                        {operation, e.ClassName(), e.Message()}));
}

// Caller holds GBusLock.
void StopWatcher() {
  TCatalogUpdateWatcher* watcher = GWatcher;
  if (watcher == nullptr) return;
  // GWatcher is cleared first, so any call made during the teardown already sees no watcher.
  GWatcher = nullptr;
  if (TCatalogUpdateMaster* master = GMaster.load()) {
    master->SetWatching(false);
    // Queuing stops and pending events, which point at photo records, are dropped.
    master->Clear();
  }
  watcher->Terminate();
  if (platform::TThread::IsMainThread() && watcher->DeliveringOnUiThread()) {
    // Unregistered from inside one of its own deliveries: the watcher waits for this very call
    // to return, so it is awaited and freed once the UI thread is back in its event loop.
    platform::TThread::Queue([watcher] { delete watcher; });
  } else if (watcher->OnOwnThread()) {
    // Unregistered by an asynchronous handler: the thread frees itself when its loop ends.
    watcher->SetFreeOnTerminate(true);
  } else {
    // The watcher's destructor waits for its thread to finish.
    delete watcher;
  }
}

}  // namespace

void CreateCatalogUpdateMaster() {
  std::lock_guard guard(GBusLock);
  // Calling this a second time keeps the existing master.
  if (GMasterOwner) return;
  GMasterOwner = std::make_unique<TCatalogUpdateMaster>();
  GMaster.store(GMasterOwner.get());
}

void FreeCatalogUpdateMaster() {
  std::lock_guard guard(GBusLock);
  // The watcher is stopped first because its thread reads the master.
  StopWatcher();
  GMaster.store(nullptr);
  GMasterOwner.reset();
}

void RaiseCatalogUpdateEvent(TCatalogItem* item, uint8_t code) {
  try {
    TCatalogUpdateMaster* master = GMaster.load();
    // Events for a null item, or raised while there is no master or no watcher, are dropped
    // silently.
    if (item == nullptr || master == nullptr || !master->Watching()) return;
    master->Append(item, code);
  } catch (const ENorkaException& e) {
    RaiseWrapped(QStringLiteral("RaiseCatalogUpdateEvent"), e);
  }
}

void RegisterCatalogUpdateEvent(const void* owner, const QString& ownerClassName, bool synchronous,
                                const TCatalogUpdateHandler& handler) {
  std::lock_guard guard(GBusLock);
  TCatalogUpdateMaster* master = GMaster.load();
  // This check sits outside the try, so the error is thrown as is rather than wrapped.
  if (master == nullptr) throw ECatalogUpdaterError(kNoMaster);
  try {
    // A null owner or an unassigned handler is ignored and does not start the watcher.
    if (owner == nullptr || !handler.Assigned()) return;
    if (GWatcher == nullptr) {
      GWatcher = new TCatalogUpdateWatcher(master);
      // Watching is switched on before the thread starts, so events raised from now on are queued
      // for it.
      master->SetWatching(true);
      GWatcher->Start();
    }
    GWatcher->AddRegistration(
        std::make_shared<TCatalogUpdateEventItem>(owner, ownerClassName, synchronous, handler));
  } catch (const ENorkaException& e) {
    RaiseWrapped(QStringLiteral("RegisterCatalogUpdateEvent"), e);
  }
}

void UnRegisterCatalogUpdateEvent(const void* owner, const TCatalogUpdateHandler& handler) {
  std::lock_guard guard(GBusLock);
  if (GMaster.load() == nullptr) throw ECatalogUpdaterError(kNoMaster);
  if (GWatcher == nullptr) throw ECatalogUpdaterError(kNoWatcher);
  try {
    // When no registration matched but others remain, nothing changes.
    if (GWatcher->RemoveRegistrations(owner, handler) == 0) StopWatcher();
  } catch (const ENorkaException& e) {
    RaiseWrapped(QStringLiteral("UnRegisterCatalogUpdateEvent"), e);
  }
}

void StopCatalogUpdateDelivery() {
  std::lock_guard guard(GBusLock);
  StopWatcher();
}

bool CatalogUpdateWatcherRunning() {
  std::lock_guard guard(GBusLock);
  return GWatcher != nullptr;
}

}  // namespace marlo::engine
