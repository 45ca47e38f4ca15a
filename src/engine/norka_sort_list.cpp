/*
 * Orders photo records for the catalog views. Each comparison first copies a record's name, file
 * date and shooting date into a key. The key comparators fall back from day or date to name and
 * then to address, so only the same record compares equal. SortItems sorts a snapshot of all keys,
 * while the comparators from SelectCatalogComparator read the keys again on each call.
 * TNorkaSortList keeps the comparator that matches its sort and uses it for binary search.
 */
#include "engine/norka_sort_list.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/file_functions.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

namespace {

// What the comparisons look at, taken once per record.
struct TCompareKey {
  const TCatalogItem* Item = nullptr;
  QString Name;
  double FileDate = 0;
  double ShootingDate = 0;
};

// The three fields are read together under the record's lock, so one key reflects a single state
// of the record; a null record gives a key holding only the null pointer.
TCompareKey KeyOf(const TCatalogItem* item) {
  TCompareKey key;
  key.Item = item;
  if (item != nullptr) {
    item->Lock();
    key.Name = item->FileName();
    key.FileDate = item->FileDate();
    key.ShootingDate = item->ShootingDate();
    item->Unlock();
  }
  return key;
}

int Sign(double v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

int ByName(const TCompareKey& a, const TCompareKey& b) {
  // Null records sort before every record and equal each other: a null a against a record gives 0
  // - 1 = -1.
  if (a.Item == nullptr || b.Item == nullptr) return (a.Item != nullptr) - (b.Item != nullptr);
  if (const int r = core::CompareFileNames(a.Name, b.Name); r != 0) return r < 0 ? -1 : 1;
  // When names are equal the addresses decide, so two distinct records never compare equal;
  // FindSorted relies on this to find one exact record.
  if (a.Item == b.Item) return 0;
  return std::less<const TCatalogItem*>()(a.Item, b.Item) ? -1 : 1;
}

int ByFileDate(const TCompareKey& a, const TCompareKey& b) {
  if (const int r = Sign(a.FileDate - b.FileDate); r != 0) return r;
  return ByName(a, b);
}

int ByShootingDate(const TCompareKey& a, const TCompareKey& b) {
  if (const int r = Sign(a.ShootingDate - b.ShootingDate); r != 0) return r;
  return ByName(a, b);
}

// Only the whole part of each shooting date counts: 10.2 and 10.9 both truncate to 10, so they
// fall on the same day, the result is 0 and the next key decides.
int DayDifference(const TCompareKey& a, const TCompareKey& b) {
  return Sign(std::trunc(a.ShootingDate) - std::trunc(b.ShootingDate));
}

int ByDayThenName(const TCompareKey& a, const TCompareKey& b) {
  if (const int r = DayDifference(a, b); r != 0) return r;
  return ByName(a, b);
}

int ByDayThenFileDate(const TCompareKey& a, const TCompareKey& b) {
  if (const int r = DayDifference(a, b); r != 0) return r;
  return ByFileDate(a, b);
}

using TKeyCompare = int (*)(const TCompareKey&, const TCompareKey&);

TKeyCompare SelectKeyComparator(uint8_t key, bool byDay) {
  switch (key) {
    case skFileName:
      return byDay ? &ByDayThenName : &ByName;
    case skFileDate:
      return byDay ? &ByDayThenFileDate : &ByFileDate;
    // byDay is ignored here because the full shooting date already orders by day first.
    case skShootingDate:
      return &ByShootingDate;
    default:
      return nullptr;
  }
}

// The comparator is a template argument, so each instance is a plain function pointer with no
// captured state, which is what TCatalogCompare needs.
template <TKeyCompare C>
int OnItems(const TCatalogItem* a, const TCatalogItem* b) {
  return C(KeyOf(a), KeyOf(b));
}

template <TKeyCompare C>
int OnItemsReversed(const TCatalogItem* a, const TCatalogItem* b) {
  return -C(KeyOf(a), KeyOf(b));
}

}  // namespace

int CompareItemsByName(const TCatalogItem* a, const TCatalogItem* b) {
  return OnItems<&ByName>(a, b);
}
int CompareItemsByFileDate(const TCatalogItem* a, const TCatalogItem* b) {
  return OnItems<&ByFileDate>(a, b);
}
int CompareItemsByShootingDate(const TCatalogItem* a, const TCatalogItem* b) {
  return OnItems<&ByShootingDate>(a, b);
}
int CompareItemsByDayThenName(const TCatalogItem* a, const TCatalogItem* b) {
  return OnItems<&ByDayThenName>(a, b);
}
int CompareItemsByDayThenFileDate(const TCatalogItem* a, const TCatalogItem* b) {
  return OnItems<&ByDayThenFileDate>(a, b);
}

TCatalogCompare SelectCatalogComparator(uint8_t key, bool ascending, bool byDay) {
  // The comparator chosen at run time is matched against each known one to pick the template
  // instance built on it.
  const TKeyCompare c = SelectKeyComparator(key, byDay);
  if (c == &ByName) return ascending ? &OnItems<&ByName> : &OnItemsReversed<&ByName>;
  if (c == &ByDayThenName)
    return ascending ? &OnItems<&ByDayThenName> : &OnItemsReversed<&ByDayThenName>;
  if (c == &ByFileDate) return ascending ? &OnItems<&ByFileDate> : &OnItemsReversed<&ByFileDate>;
  if (c == &ByDayThenFileDate)
    return ascending ? &OnItems<&ByDayThenFileDate> : &OnItemsReversed<&ByDayThenFileDate>;
  if (c == &ByShootingDate)
    return ascending ? &OnItems<&ByShootingDate> : &OnItemsReversed<&ByShootingDate>;
  return nullptr;
}

bool SortItems(std::vector<TCatalogItem*>& list, uint8_t key, bool ascending, bool byDay) {
  const TKeyCompare compare = SelectKeyComparator(key, byDay);
  if (compare == nullptr) return false;
  std::vector<TCompareKey> keys;
  keys.reserve(list.size());
  for (TCatalogItem* item : list) keys.push_back(KeyOf(item));
  // Descending keeps the same comparator and treats r > 0 as less, which reverses the order.
  std::sort(keys.begin(), keys.end(), [compare, ascending](const auto& a, const auto& b) {
    const int r = compare(a, b);
    return ascending ? r < 0 : r > 0;
  });
  for (size_t i = 0; i < keys.size(); ++i) list[i] = const_cast<TCatalogItem*>(keys[i].Item);
  return true;
}

void TNorkaSortList::Add(TCatalogItem* item) {
  FItems.push_back(item);
  FSorted = false;
}

void TNorkaSortList::Clear() {
  FItems.clear();
  FSorted = false;
}

void TNorkaSortList::SetSort(uint8_t key, bool ascending, bool byDay) {
  FSortKey = key;
  FAscending = ascending;
  FByDay = byDay;
  Sort();
}

void TNorkaSortList::Sort() {
  FComparator = SelectCatalogComparator(FSortKey, FAscending, FByDay);
  // An unknown key leaves the entries as they are and FSorted false, so every FindSorted calls
  // Sort again and returns -1.
  if (FComparator == nullptr) {
    FSorted = false;
    return;
  }
  SortItems(FItems, FSortKey, FAscending, FByDay);
  FSorted = true;
}

int TNorkaSortList::FindSorted(const TCatalogItem* item) {
  if (item == nullptr) return -1;
  if (!FSorted) Sort();
  if (FComparator == nullptr) return -1;
  int low = 0, high = Count() - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    // FComparator already includes the direction, so the search halves the same order that the
    // sort produced.
    const int r = FComparator(FItems[static_cast<size_t>(mid)], item);
    if (r == 0) return mid;
    if (r < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

}  // namespace marlo::engine
