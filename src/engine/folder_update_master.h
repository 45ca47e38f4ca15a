#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/class_name.h"
#include "engine/custom_folder.h"

namespace marlo::engine {

// One subscription to folder events: the subscriber, its class name (taken when subscribing) and
// the callback with its context.
class TFolderUpdatedEventItem {
 public:
  TFolderUpdatedEventItem(const void* owner, QString ownerClassName, TFolderEventProc callback,
                          void* context);
  QString ClassName() const { return QStringLiteral("TFolderUpdatedEventItem"); }
  const void* Owner() const { return FOwner; }
  QString OwnerClassName() const { return FOwnerClassName; }
  TFolderEventProc Callback() const { return FCallback; }
  void* Context() const { return FContext; }
  // Calls the callback; a failure of the program's own kind comes back as
  // EFolderUpdatedEventError naming this item's and the owner's class.
  void DoEvent(TCustomFolder* folder, TFolderUpdateType code, intptr_t argument);

 private:
  friend class TFolderUpdateMaster;
  const void* FOwner;
  QString FOwnerClassName;
  TFolderEventProc FCallback;
  void* FContext;
  bool FDropped = false;
};

// Fans the events of one watched collection (folder tree, albums, calendar) out to its
// subscribers. Dispatch runs on the UI thread (the folder watcher delivers there) and holds the
// master's lock while delivering; a subscriber that fails is dropped and the others still
// receive the event. Subscribing or unsubscribing from inside a callback is tolerated: removals
// take effect after the delivery.
class TFolderUpdateMaster {
 public:
  TFolderUpdateMaster() = default;
  TFolderUpdateMaster(const TFolderUpdateMaster&) = delete;
  TFolderUpdateMaster& operator=(const TFolderUpdateMaster&) = delete;

  // Appends a subscription when owner and callback are given (duplicates allowed).
  void Subscribe(const void* owner, const QString& ownerClassName, TFolderEventProc callback,
                 void* context);
  template <class T>
  void Subscribe(const T* owner, TFolderEventProc callback, void* context) {
    Subscribe(static_cast<const void*>(owner), ClassNameOf(owner), callback, context);
  }
  // Removes every subscription of this owner and callback (the context is not compared).
  void Unsubscribe(const void* owner, TFolderEventProc callback, void* context = nullptr);
  // Delivers one event to the subscribers, last subscribed first.
  void Dispatch(TCustomFolder* folder, TFolderUpdateType code, intptr_t argument);
  // Dispatch as a folder change handler (the real handler of a folder master's watcher).
  TFolderChangeHandler DispatchHandler() { return {&DispatchProc, this}; }
  int Count() const;

 private:
  static void DispatchProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                           intptr_t argument);
  void Compact();

  mutable std::recursive_mutex FLock;
  std::vector<std::unique_ptr<TFolderUpdatedEventItem>> FItems;
  int FDispatchDepth = 0;
};

}  // namespace marlo::engine
