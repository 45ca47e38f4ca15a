#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::projects {

// One photo of a copy or move run. Refers to the photo record without owning it. Used by the
// run's thread only.
class TCopyMoveItem {
 public:
  // The destination name starts as the photo's file name.
  TCopyMoveItem(engine::TCatalogItem* photo, int32_t index);

  engine::TCatalogItem* Photo() const { return FPhoto; }
  // Position of the photo in the caller's list: the order of processing.
  int32_t Index() const { return FIndex; }
  QString DestName() const { return FDestName; }
  void SetDestName(const QString& name) { FDestName = name; }
  // Marks an item to be taken out of the run.
  uint8_t DropFlag() const { return FDropFlag; }
  void SetDropFlag(uint8_t flag) { FDropFlag = flag; }

 private:
  engine::TCatalogItem* FPhoto;
  int32_t FIndex;
  QString FDestName;
  uint8_t FDropFlag = 0;
};

// Sort orders of TCopyMoveItemList.
inline constexpr uint8_t csoIndex = 0;     // by index
inline constexpr uint8_t csoFileName = 1;  // by the photo's file name, then index
inline constexpr uint8_t csoDestName = 2;  // by destination name, then index

// The items of a run, kept sorted in the current sort order; names are compared with the
// user's locale ignoring case. Owns its items. The busy counter marks a walk over the list in
// progress: a re-sort waits (in steps of 100 ms) until no walk is. Owned and used by one thread;
// only BeginWalk/EndWalk may come from another.
class TCopyMoveItemList {
 public:
  explicit TCopyMoveItemList(uint8_t sortOrder = csoIndex) : FSortOrder(sortOrder) {}
  TCopyMoveItemList(const TCopyMoveItemList&) = delete;
  TCopyMoveItemList& operator=(const TCopyMoveItemList&) = delete;

  uint8_t SortOrder() const { return FSortOrder; }
  // Re-sorts when the order changes (an order above 2 counts as 0).
  void SetSortOrder(uint8_t order);

  // Inserts at the sorted place (binary search) and returns the index; an item whose key
  // equals one in the list is not inserted: -1, and the item is freed.
  int Add(std::unique_ptr<TCopyMoveItem> item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TCopyMoveItem* At(int index) const;
  // Frees the items whose drop flag is set; returns how many.
  int RemoveDropped();
  void Clear() { FItems.clear(); }

  void BeginWalk() { FBusy.fetch_add(1, std::memory_order_acq_rel); }
  void EndWalk() { FBusy.fetch_sub(1, std::memory_order_acq_rel); }
  int Busy() const { return FBusy.load(std::memory_order_acquire); }

  // <0, 0, >0 in the given order.
  static int Compare(uint8_t order, const TCopyMoveItem& a, const TCopyMoveItem& b);

 private:
  uint8_t FSortOrder;
  std::atomic<int> FBusy{0};
  std::vector<std::unique_ptr<TCopyMoveItem>> FItems;
};

}  // namespace marlo::projects
