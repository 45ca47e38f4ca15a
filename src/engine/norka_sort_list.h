#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marlo::engine {

class TCatalogItem;

// Sort keys of the catalog (the codes of the configuration's sort settings).
inline constexpr uint8_t skFileName = 0, skFileDate = 1, skShootingDate = 2;

// A comparison of two photo records: negative, 0 or positive. Only the same record compares
// equal; records with equal names are ordered by identity.
using TCatalogCompare = int (*)(const TCatalogItem* a, const TCatalogItem* b);

int CompareItemsByName(const TCatalogItem* a, const TCatalogItem* b);
int CompareItemsByFileDate(const TCatalogItem* a, const TCatalogItem* b);
int CompareItemsByShootingDate(const TCatalogItem* a, const TCatalogItem* b);
int CompareItemsByDayThenName(const TCatalogItem* a, const TCatalogItem* b);
int CompareItemsByDayThenFileDate(const TCatalogItem* a, const TCatalogItem* b);
// The comparison for a sort key (descending is the ascending one reversed); null for a key
// outside 0..2.
TCatalogCompare SelectCatalogComparator(uint8_t key, bool ascending, bool byDay);

// Sorts any list of photo records for (key, ascending, byDay); a key outside 0..2 leaves it.
// The sort works on a snapshot of the records' keys, so records changed meanwhile by another
// thread cannot upset it. Returns whether it sorted.
bool SortItems(std::vector<TCatalogItem*>& list, uint8_t key, bool ascending, bool byDay);

// The photo records a catalog view shows, in the order of its sort settings. Entries are not
// owned. One thread at a time (the view's).
class TNorkaSortList {
 public:
  void Add(TCatalogItem* item);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TCatalogItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  std::vector<TCatalogItem*>& List() { return FItems; }
  const std::vector<TCatalogItem*>& List() const { return FItems; }

  uint8_t SortKey() const { return FSortKey; }
  bool Ascending() const { return FAscending; }
  bool ByDay() const { return FByDay; }
  bool Sorted() const { return FSorted; }
  TCatalogCompare Comparator() const { return FComparator; }

  void SetSort(uint8_t key, bool ascending, bool byDay);
  void Sort();
  // Index of the entry that compares equal to item, -1 when none; sorts first when needed.
  int FindSorted(const TCatalogItem* item);

 private:
  std::vector<TCatalogItem*> FItems;
  uint8_t FSortKey = skFileName;
  bool FAscending = true;
  bool FByDay = false;
  bool FSorted = false;
  TCatalogCompare FComparator = nullptr;
};

}  // namespace marlo::engine
