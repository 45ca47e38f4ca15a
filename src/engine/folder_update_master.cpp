/*
 * Keeps a list of event subscriptions and delivers each folder event to them, newest first, under
 * one recursive lock. Unsubscribing only marks an item as dropped. Compact erases marked items,
 * but only when no delivery is running on this thread, so a callback that subscribes or
 * unsubscribes never shifts the entries a running loop is indexing. DoEvent turns the program's
 * own exceptions into EFolderUpdatedEventError, which lets Dispatch tell a failing subscriber
 * apart and drop it.
 */
#include "engine/folder_update_master.h"

#include <algorithm>

#include "core/errors.h"

namespace marlo::engine {

TFolderUpdatedEventItem::TFolderUpdatedEventItem(const void* owner, QString ownerClassName,
                                                 TFolderEventProc callback, void* context)
    : FOwner(owner),
      FOwnerClassName(std::move(ownerClassName)),
      FCallback(callback),
      FContext(context) {}

void TFolderUpdatedEventItem::DoEvent(TCustomFolder* folder, TFolderUpdateType code,
                                      intptr_t argument) {
  try {
    // Only ENorkaException is rewrapped; any other exception leaves DoEvent unchanged and reaches
    // the catch-all in Dispatch.
    FCallback(FContext, folder, code, argument);
  } catch (const ENorkaException& e) {
    throw EFolderUpdatedEventError(
        core::FormatDoEventError(ClassName(), FOwnerClassName, QString(), e.Message()));
  }
}

void TFolderUpdateMaster::Subscribe(const void* owner, const QString& ownerClassName,
                                    TFolderEventProc callback, void* context) {
  if (owner == nullptr || callback == nullptr) return;
  std::lock_guard guard(FLock);
  FItems.push_back(
      std::make_unique<TFolderUpdatedEventItem>(owner, ownerClassName, callback, context));
}

void TFolderUpdateMaster::Unsubscribe(const void* owner, TFolderEventProc callback, void*) {
  std::lock_guard guard(FLock);
  // Marks rather than erases, so a call made from inside a callback leaves the indices of a
  // running Dispatch intact.
  for (auto i = FItems.size(); i-- > 0;) {
    TFolderUpdatedEventItem& item = *FItems[i];
    if (item.FOwner == owner && item.FCallback == callback) item.FDropped = true;
  }
  Compact();
}

void TFolderUpdateMaster::Compact() {
  // While a delivery runs on this thread the list stays as it is; the outermost one compacts.
  if (FDispatchDepth > 0) return;
  std::erase_if(FItems, [](const auto& item) { return item->FDropped; });
}

void TFolderUpdateMaster::Dispatch(TCustomFolder* folder, TFolderUpdateType code,
                                   intptr_t argument) {
  std::lock_guard guard(FLock);
  ++FDispatchDepth;
  try {
    // Indexed from the back, so an item subscribed during delivery lands past the index and first
    // receives the next event. The unique_ptr keeps each item's address fixed when the vector
    // grows.
    for (auto i = FItems.size(); i-- > 0;) {
      if (i >= FItems.size()) continue;
      TFolderUpdatedEventItem& item = *FItems[i];
      if (item.FDropped) continue;
      try {
        item.DoEvent(folder, code, argument);
      } catch (const EFolderUpdatedEventError&) {
        item.FDropped = true;  // a failing subscriber is dropped; the others still receive
      }
    }
  } catch (...) {
    // The depth is restored before compacting; otherwise Compact would see a delivery still
    // running and leave the dropped items in place.
    --FDispatchDepth;
    Compact();
    throw;
  }
  --FDispatchDepth;
  Compact();
}

void TFolderUpdateMaster::DispatchProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                                       intptr_t argument) {
  static_cast<TFolderUpdateMaster*>(context)->Dispatch(folder, code, argument);
}

int TFolderUpdateMaster::Count() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(
      std::count_if(FItems.begin(), FItems.end(), [](const auto& i) { return !i->FDropped; }));
}

}  // namespace marlo::engine
