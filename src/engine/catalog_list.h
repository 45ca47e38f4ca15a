#pragma once

#include <QString>
#include <cstddef>
#include <vector>

namespace marlo::engine {

class TCatalogItem;

// A list of photo records sorted by file name (core::CompareFileNames: locale ignoring case,
// identity exact), used to match many records by name. Entries are not owned. One thread at a
// time; the records' names must not change while they are listed.
class TCatalogList {
 public:
  // Inserts at the sorted place (beside an equal name, after it).
  void Add(TCatalogItem* item);
  // Appends without sorting; call Sort before searching.
  void Append(TCatalogItem* item) { FItems.push_back(item); }
  void Sort();
  // True when a record of exactly this name is listed; index is its place, or where it would go.
  bool Find(const QString& name, int& index) const;
  TCatalogItem* FindItem(const QString& name) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TCatalogItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TCatalogItem*> FItems;
};

}  // namespace marlo::engine
