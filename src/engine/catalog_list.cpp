/*
 * Keeps a vector of photo-record pointers it does not own, ordered by core::CompareFileNames so
 * names can be found by binary search. Add inserts each record in place. Append followed by one
 * Sort builds a large list in bulk. Find and FindItem depend on that order, so records appended
 * without a later Sort make their results unreliable.
 */
#include "engine/catalog_list.h"

#include <algorithm>

#include "core/file_functions.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

void TCatalogList::Add(TCatalogItem* item) {
  const QString name = item->FileName();
  // upper_bound places a new record after every record whose name compares equal, so equal names
  // keep the order they were added in.
  auto it =
      std::upper_bound(FItems.begin(), FItems.end(), name, [](const QString& n, TCatalogItem* i) {
        return core::CompareFileNames(n, i->FileName()) < 0;
      });
  FItems.insert(it, item);
}

void TCatalogList::Sort() {
  // Each name is read once here rather than in every comparison the sort makes.
  std::vector<std::pair<QString, TCatalogItem*>> keyed;
  keyed.reserve(FItems.size());
  for (TCatalogItem* item : FItems) keyed.emplace_back(item->FileName(), item);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return core::CompareFileNames(a.first, b.first) < 0;
  });
  for (size_t i = 0; i < keyed.size(); ++i) FItems[i] = keyed[i].second;
}

bool TCatalogList::Find(const QString& name, int& index) const {
  auto it =
      std::lower_bound(FItems.begin(), FItems.end(), name, [](TCatalogItem* i, const QString& n) {
        return core::CompareFileNames(i->FileName(), n) < 0;
      });
  index = static_cast<int>(it - FItems.begin());
  // The search stops at the first name that is not smaller. It reports a match only when that
  // record's name is exactly equal; a name that merely compares equal returns false, with index
  // pointing there.
  return it != FItems.end() && (*it)->FileName() == name;
}

TCatalogItem* TCatalogList::FindItem(const QString& name) const {
  int index = 0;
  return Find(name, index) ? FItems[static_cast<size_t>(index)] : nullptr;
}

}  // namespace marlo::engine
