#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "engine/catalog_item.h"
#include "engine/custom_folder.h"

namespace marlo::test {

// A folder of any kind that is not a disk folder (album, calendar node, something unknown),
// with its items and children given by the test. Owns nothing.
class TFakeFolder : public engine::TCustomFolder {
 public:
  TFakeFolder(int kind, QString path, QString className = QStringLiteral("TFakeFolder"))
      : FKind(kind), FPath(std::move(path)), FClassName(std::move(className)) {}

  QString ClassName() const override { return FClassName; }
  int FolderKind() const override { return FKind; }
  QString GetDisplayName() const override { return FPath; }
  QString GetPath() const override { return FPath; }
  bool HasChildren() const override { return !Children.empty(); }
  engine::TCustomFolder* GetParent() const override { return Parent; }
  int ItemCount() const override { return static_cast<int>(Items.size()); }
  // Counts by running the same filter as GetItemsOfKinds, so the count and the list always agree.
  int CountOfKinds(imaging::TFileKindSet kinds) const override {
    std::vector<engine::TCatalogItem*> list;
    GetItemsOfKinds(kinds, list);
    return static_cast<int>(list.size());
  }
  int NewCount() const override { return 0; }
  int RetakeCount() const override { return 0; }
  int CopiedCount() const override { return 0; }
  int VisibleCount() const override { return 0; }
  // Starts at the parent, so a folder is never its own descendant; a null folder is never matched
  // because the walk stops at the first null parent.
  bool IsDescendantOf(const engine::TCustomFolder* folder) const override {
    for (engine::TCustomFolder* p = Parent; p != nullptr; p = p->GetParent())
      if (p == folder) return true;
    return false;
  }
  void GetChildren(std::vector<engine::TCustomFolder*>& list) const override {
    list.insert(list.end(), Children.begin(), Children.end());
  }
  void GetDetachedChildren(std::vector<engine::TCustomFolder*>&) const override {}
  void GetItems(std::vector<engine::TCatalogItem*>& list) const override {
    list.insert(list.end(), Items.begin(), Items.end());
  }
  // Like an album: the members of the kinds, in the folder's own order.
  void GetItemsOfKinds(imaging::TFileKindSet kinds,
                       std::vector<engine::TCatalogItem*>& list) const override {
    // The kind is used as a bit index into kinds, and kinds of 8 or more are never listed; for
    // example, an item of kind 1 is listed only when bit 1 of kinds is set.
    for (engine::TCatalogItem* item : Items)
      if (item->FileKind() < 8 && ((kinds >> item->FileKind()) & 1u)) list.push_back(item);
  }
  void ClearNewFlags() override {}

  // Sets the back pointer before appending, so the child's ancestry is already complete once it
  // appears in Children.
  void AddChild(TFakeFolder* child) {
    child->Parent = this;
    Children.push_back(child);
  }

  // Public so that each test can place its items and children directly; the folder frees none of
  // them.
  std::vector<engine::TCatalogItem*> Items;
  std::vector<engine::TCustomFolder*> Children;
  engine::TCustomFolder* Parent = nullptr;

 private:
  int FKind;
  QString FPath;
  QString FClassName;
};

}  // namespace marlo::test
