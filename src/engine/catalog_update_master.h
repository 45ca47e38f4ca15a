#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/class_name.h"
#include "platform/thread.h"

namespace marlo::engine {

class TCatalogItem;

// Photo update event codes (who raises them is noted at the raisers).
inline constexpr uint8_t cuRenamed = 1, cuFileDeleted = 2, cuCopiedOrMoved = 3, cuAlbumChanged = 4,
                         cuRetakeChanged = 6, cuStarChanged = 7, cuPrintCountChanged = 8,
                         cuDeleteReserveChanged = 9, cuShootingDateEdited = 10,
                         cuShootingDateEdited2 = 11, cuTurned = 12, cuCommentChanged = 13,
                         cuCorrectionChanged = 14, cuThumbnailDone = 15, cuPhotographerChanged = 16,
                         cuImageSaved = 17, cuRegistrationTexts = 18;

// A handler: a method of its owner, as a function with the owner as context.
using TCatalogUpdateProc = void (*)(void* self, TCatalogItem* item, uint8_t code);
struct TCatalogUpdateHandler {
  TCatalogUpdateProc Proc = nullptr;
  void* Self = nullptr;
  bool Assigned() const { return Proc != nullptr; }
  bool operator==(const TCatalogUpdateHandler&) const = default;
};

// Binds a member function void T::Method(TCatalogItem*, uint8_t) as a handler.
template <auto Method, class T>
TCatalogUpdateHandler MakeCatalogUpdateHandler(T* self) {
  return {
      [](void* s, TCatalogItem* item, uint8_t code) { (static_cast<T*>(s)->*Method)(item, code); },
      self};
}

struct TCatalogUpdateEventRec {
  TCatalogItem* Item = nullptr;
  uint8_t Code = 0;
};

// One registration of a window for photo update events.
class TCatalogUpdateEventItem {
 public:
  TCatalogUpdateEventItem(const void* owner, QString ownerClassName, bool synchronous,
                          const TCatalogUpdateHandler& handler);
  QString ClassName() const { return QStringLiteral("TCatalogUpdateEventItem"); }
  const void* Owner() const { return FOwner; }
  QString OwnerClassName() const { return FOwnerClassName; }
  bool Synchronous() const { return FSynchronous; }
  const TCatalogUpdateHandler& Handler() const { return FHandler; }
  bool Removed() const { return FRemoved.load(std::memory_order_acquire); }
  void MarkRemoved() { FRemoved.store(true, std::memory_order_release); }
  // Calls the handler; a failure of the program's own kind is raised again as
  // ECatalogUpdaterError naming the owner and the event code.
  void DoEvent(TCatalogItem* item, uint8_t code);

 private:
  const void* FOwner;
  QString FOwnerClassName;
  bool FSynchronous;
  TCatalogUpdateHandler FHandler;
  std::atomic<bool> FRemoved{false};
};

// The queue of raised photo events; one from program start to end.
class TCatalogUpdateMaster {
 public:
  void Append(TCatalogItem* item, uint8_t code);
  std::vector<TCatalogUpdateEventRec> Take();
  void Clear();
  // Events are queued only while a watcher is there to deliver them.
  void SetWatching(bool watching) { FWatching.store(watching, std::memory_order_release); }
  bool Watching() const { return FWatching.load(std::memory_order_acquire); }

 private:
  std::mutex FLock;
  std::vector<TCatalogUpdateEventRec> FQueue;
  std::atomic<bool> FWatching{false};
};

// Delivers the master's events every 100 ms to every registration, last registered first, on
// the UI thread for synchronous registrations. Exists while registrations exist.
class TCatalogUpdateWatcher : public platform::TThread {
 public:
  explicit TCatalogUpdateWatcher(TCatalogUpdateMaster* master);
  ~TCatalogUpdateWatcher() override;
  void AddRegistration(std::shared_ptr<TCatalogUpdateEventItem> registration);
  // Moves the matching registrations to the removed list; returns how many are left. After it
  // returns no asynchronous handler of them is running, and no synchronous one will start.
  int RemoveRegistrations(const void* owner, const TCatalogUpdateHandler& handler);
  // True on the UI thread while it runs one of this watcher's deliveries.
  bool DeliveringOnUiThread() const { return FDeliveringOnUi.load() > 0; }
  bool OnOwnThread() const { return FThreadId.load() == std::this_thread::get_id(); }

 protected:
  void Execute() override;

 private:
  void Deliver(TCatalogUpdateEventItem& registration, const TCatalogUpdateEventRec& event);

  std::mutex FLock;
  std::recursive_mutex FAsyncDeliveryLock;
  TCatalogUpdateMaster* FMaster;
  std::vector<std::shared_ptr<TCatalogUpdateEventItem>> FRegistrations;
  std::vector<std::shared_ptr<TCatalogUpdateEventItem>> FRemoved;
  std::atomic<int> FDeliveringOnUi{0};
  std::atomic<std::thread::id> FThreadId{};
};

// Process-wide bus. The master is created at program start and freed at its end.
void CreateCatalogUpdateMaster();
void FreeCatalogUpdateMaster();
// Any thread; dropped when no photo is given or nobody is registered.
void RaiseCatalogUpdateEvent(TCatalogItem* item, uint8_t code);
// UI thread. Starts the watcher with the first registration.
void RegisterCatalogUpdateEvent(const void* owner, const QString& ownerClassName, bool synchronous,
                                const TCatalogUpdateHandler& handler);
template <class T>
void RegisterCatalogUpdateEvent(const T* owner, bool synchronous,
                                const TCatalogUpdateHandler& handler) {
  RegisterCatalogUpdateEvent(static_cast<const void*>(owner), ClassNameOf(owner), synchronous,
                             handler);
}
// UI thread. Stops and frees the watcher with the last registration.
void UnRegisterCatalogUpdateEvent(const void* owner, const TCatalogUpdateHandler& handler);
// UI thread. Drops the queued events and stops the watcher with every registration left; the
// engine calls it before it frees the photo records that queued events refer to.
void StopCatalogUpdateDelivery();
bool CatalogUpdateWatcherRunning();

}  // namespace marlo::engine
