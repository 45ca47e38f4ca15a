/*
 * Implements the photo items of a copy or move run and their list. The list stays sorted in its
 * current order: Add inserts at the binary-search position, and SetSortOrder re-sorts stably after
 * waiting until no walk is in progress. Compare breaks ties by index, so items differ unless their
 * keys and indexes are equal.
 */
#include "projects/copy_move_item.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/file_functions.h"
#include "engine/catalog_item.h"

namespace marlo::projects {

TCopyMoveItem::TCopyMoveItem(engine::TCatalogItem* photo, int32_t index)
    : FPhoto(photo), FIndex(index), FDestName(photo != nullptr ? photo->FileName() : QString()) {}

// A photo that is null compares as an empty file name. The index order compares only Index.
int TCopyMoveItemList::Compare(uint8_t order, const TCopyMoveItem& a, const TCopyMoveItem& b) {
  int result = 0;
  if (order == csoFileName) {
    const QString nameA = a.Photo() != nullptr ? a.Photo()->FileName() : QString();
    const QString nameB = b.Photo() != nullptr ? b.Photo()->FileName() : QString();
    result = core::CompareText(nameA, nameB);
  } else if (order == csoDestName) {
    result = core::CompareText(a.DestName(), b.DestName());
  }
  if (result != 0) return result;
  return a.Index() < b.Index() ? -1 : (a.Index() > b.Index() ? 1 : 0);
}

void TCopyMoveItemList::SetSortOrder(uint8_t order) {
  // An out-of-range order such as 7 falls back to csoIndex before the no-change check.
  if (order > csoDestName) order = csoIndex;
  if (order == FSortOrder) return;
  while (Busy() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  FSortOrder = order;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [order](const auto& a, const auto& b) { return Compare(order, *a, *b) < 0; });
}

int TCopyMoveItemList::Add(std::unique_ptr<TCopyMoveItem> item) {
  if (!item) return -1;
  const uint8_t order = FSortOrder;
  auto at = std::lower_bound(
      FItems.begin(), FItems.end(), item,
      [order](const auto& a, const auto& b) { return Compare(order, *a, *b) < 0; });
  // lower_bound stops at the first item not less than the new one, so an equal key can only sit
  // there. On rejection the unique_ptr frees the item when it goes out of scope.
  if (at != FItems.end() && Compare(order, **at, *item) == 0) return -1;
  at = FItems.insert(at, std::move(item));
  return static_cast<int>(at - FItems.begin());
}

TCopyMoveItem* TCopyMoveItemList::At(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

int TCopyMoveItemList::RemoveDropped() {
  const auto before = FItems.size();
  // Counts by size difference: for example, 5 items with 2 flagged leave 3, and the call returns
  // 2.
  std::erase_if(FItems, [](const auto& item) { return item->DropFlag() != 0; });
  return static_cast<int>(before - FItems.size());
}

}  // namespace marlo::projects
