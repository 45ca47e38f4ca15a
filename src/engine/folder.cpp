/*
 * Each TFolder owns four lists and frees all four on destruction: its catalog items, its removed
 * items, its children kept sorted by CompareFileNames, and its detached children, which are
 * deleted but still owned. FLock guards the lists and the parent, FNameLock the name and path, and
 * FTreeNumberLock the tree number. Most readers copy a list under FLock and then work outside the
 * lock. Volume facts are asked up the parent chain. Creation, renames and moves keep the sibling
 * order, rebuild descendant paths and raise change events.
 */
#include "engine/folder.h"

#include <algorithm>
#include <memory>

#include "core/errors.h"
#include "core/file_access.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

TFolder::TFolder(const QString& name) : FName(name), FPath(name) {}

TFolder::~TFolder() {
  // Items, removed items, children, detached children, in this order.
  for (auto* list : {&FItems, &FRemovedItems}) {
    for (TCatalogItem* item : *list) delete item;
    list->clear();
  }
  for (auto* list : {&FChildren, &FDetachedChildren}) {
    for (TFolder* child : *list) delete child;
    list->clear();
  }
}

QString TFolder::Name() const {
  std::lock_guard guard(FNameLock);
  return FName;
}

QString TFolder::Path() const {
  std::lock_guard guard(FNameLock);
  return FPath;
}

TFolder* TFolder::Parent() const {
  std::lock_guard guard(FLock);
  return FParent;
}

int32_t TFolder::TreeNumber() const {
  std::lock_guard guard(FTreeNumberLock);
  return FTreeNumber;
}

void TFolder::SetTreeNumber(int32_t number) {
  std::lock_guard guard(FTreeNumberLock);
  FTreeNumber = number;
}

// This returns a snapshot. The pointers stay owned by the folder, and later list changes do not
// alter the copy.
std::vector<TCatalogItem*> TFolder::ItemsCopy() const {
  std::lock_guard guard(FLock);
  return FItems;
}

std::vector<TFolder*> TFolder::ChildrenCopy() const {
  std::lock_guard guard(FLock);
  return FChildren;
}

bool TFolder::HasChildren() const {
  std::lock_guard guard(FLock);
  return !FChildren.empty();
}

bool TFolder::HasItems() const {
  std::lock_guard guard(FLock);
  return !FItems.empty();
}

template <class Pred>
int TFolder::CountItems(Pred pred) const {
  // Item locks come before the folder's: count over a copy of the list.
  int count = 0;
  for (TCatalogItem* item : ItemsCopy())
    if (pred(item)) ++count;
  return count;
}

int TFolder::ItemCount() const {
  std::lock_guard guard(FLock);
  return static_cast<int>(FItems.size());
}

// kinds is a bit set indexed by file kind, and kinds of 8 or more never count. Example: kinds
// 0b101 counts items of kind 0 and kind 2 only.
int TFolder::CountOfKinds(imaging::TFileKindSet kinds) const {
  return CountItems([kinds](TCatalogItem* i) {
    const uint8_t k = i->FileKind();
    return k < 8 && ((kinds >> k) & 1u);
  });
}

int TFolder::NewCount() const {
  return CountItems([](TCatalogItem* i) { return i->IsNew(); });
}

int TFolder::RetakeCount() const {
  return CountItems([](TCatalogItem* i) { return i->RetakeRequest(); });
}

int TFolder::CopiedCount() const {
  return CountItems([](TCatalogItem* i) { return i->IsCopied(); });
}

// In display state 2 the count is 0 whatever the items say.
int TFolder::VisibleCount() const {
  if (GetDisplayState() == 2) return 0;
  return CountItems([](TCatalogItem* i) { return !i->IsHidden(); });
}

// This walks up the parent chain. A folder is not its own descendant, and null gives false.
bool TFolder::IsDescendantOf(const TCustomFolder* folder) const {
  if (folder == nullptr) return false;
  for (TFolder* p = Parent(); p != nullptr; p = p->Parent())
    if (p == folder) return true;
  return false;
}

// Like the other Get methods, this appends to list instead of clearing it, so several folders can
// be gathered into one vector.
void TFolder::GetChildren(std::vector<TCustomFolder*>& list) const {
  std::lock_guard guard(FLock);
  list.insert(list.end(), FChildren.begin(), FChildren.end());
}

void TFolder::GetDetachedChildren(std::vector<TCustomFolder*>& list) const {
  std::lock_guard guard(FLock);
  list.insert(list.end(), FDetachedChildren.begin(), FDetachedChildren.end());
}

void TFolder::GetItems(std::vector<TCatalogItem*>& list) const {
  std::lock_guard guard(FLock);
  list.insert(list.end(), FItems.begin(), FItems.end());
}

void TFolder::GetItemsOfKinds(imaging::TFileKindSet kinds, std::vector<TCatalogItem*>& list) const {
  for (TCatalogItem* item : ItemsCopy()) {
    const uint8_t k = item->FileKind();
    if (k < 8 && ((kinds >> k) & 1u)) list.push_back(item);
  }
}

void TFolder::GetRemovedItems(std::vector<TCatalogItem*>& list) const {
  std::lock_guard guard(FLock);
  list.insert(list.end(), FRemovedItems.begin(), FRemovedItems.end());
}

void TFolder::SearchFiles(std::vector<TCatalogItem*>& list) {
  SearchFilesEx(imaging::fksJpegOnly, list);
}

// The extension set is built from kinds, then handed with list to ScanFiles.
void TFolder::SearchFilesEx(imaging::TFileKindSet kinds, std::vector<TCatalogItem*>& list) {
  imaging::TExtItems extensions;
  extensions.Build(kinds);
  ScanFiles(extensions, &list);
}

void TFolder::ClearNewFlags() {
  for (TCatalogItem* item : ItemsCopy()) item->SetIsNew(false);
}

// FindOrCreateChild uses this factory and then sets the parent, path and change handler itself.
TFolder* TFolder::CreateChild(const QString& name) {
  return new TFolder(name);
}

// This and the volume methods below delegate to the parent. With no parent they give 0, false,
// empty strings or a default record.
int32_t TFolder::DriveType() const {
  TFolder* p = Parent();
  return p ? p->DriveType() : 0;
}

bool TFolder::IsCDROM() const {
  TFolder* p = Parent();
  return p ? p->IsCDROM() : false;
}

int32_t TFolder::VolumeSerial() const {
  TFolder* p = Parent();
  return p ? p->VolumeSerial() : 0;
}

QString TFolder::RootPath() const {
  TFolder* p = Parent();
  return p ? p->RootPath() : QString();
}

QString TFolder::VolumeName() const {
  TFolder* p = Parent();
  return p ? p->VolumeName() : QString();
}

void TFolder::GetVolumeRecord(core::TDriveInfoRec& record) const {
  if (TFolder* p = Parent())
    p->GetVolumeRecord(record);
  else
    record = core::TDriveInfoRec();
}

// A folder counts as deleted when it has no parent, when an ancestor is deleted, or when its
// parent holds it among the detached children. So any folder without a parent reports true.
bool TFolder::IsDeleted() const {
  TFolder* p = Parent();
  if (p == nullptr || p->IsDeleted()) return true;
  std::lock_guard guard(p->FLock);
  return std::find(p->FDetachedChildren.begin(), p->FDetachedChildren.end(), this) !=
         p->FDetachedChildren.end();
}

// Items go first, then the children from last to first, each recursively. Finally the folder moves
// into its parent's detached list, so the parent still owns it and frees it later. The result sums
// RemoveAllItems over the sub-tree.
int TFolder::Delete() {
  int count = RemoveAllItems();
  std::vector<TFolder*> children = ChildrenCopy();
  for (auto it = children.rbegin(); it != children.rend(); ++it) count += (*it)->Delete();
  if (TFolder* p = Parent()) p->DetachChild(this);
  DoChanged(TFolderUpdateType::futDeleted, 0);
  return count;
}

// A child that is not listed is left alone, so a second Delete does not add it to the detached
// list twice.
void TFolder::DetachChild(TFolder* child) {
  std::lock_guard guard(FLock);
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end()) return;
  FChildren.erase(it);
  FDetachedChildren.push_back(child);
}

// Unlike DetachChild, this leaves the child in neither list of this folder, so the caller must
// give it another owner.
bool TFolder::RemoveChild(TFolder* child) {
  std::lock_guard guard(FLock);
  auto it = std::find(FChildren.begin(), FChildren.end(), child);
  if (it == FChildren.end()) return false;
  FChildren.erase(it);
  return true;
}

// The caller must hold FLock. The binary search needs FChildren sorted by CompareFileNames, and it
// returns the index of the first child not less than name.
size_t TFolder::ChildLowerBound(const QString& name) const {
  auto it = std::lower_bound(
      FChildren.begin(), FChildren.end(), name,
      [](TFolder* c, const QString& n) { return core::CompareFileNames(c->Name(), n) < 0; });
  return static_cast<size_t>(it - FChildren.begin());
}

// Nothing is inserted, and the result is false, when a child of exactly that name sits at the
// insertion point.
bool TFolder::InsertChildSorted(TFolder* child) {
  const QString name = child->Name();
  std::lock_guard guard(FLock);
  const size_t i = ChildLowerBound(name);
  if (i < FChildren.size() && FChildren[i]->Name() == name) return false;
  FChildren.insert(FChildren.begin() + static_cast<ptrdiff_t>(i), child);
  return true;
}

TFolder* TFolder::FindChild(const QString& name) const {
  std::lock_guard guard(FLock);
  const size_t i = ChildLowerBound(name);
  return (i < FChildren.size() && FChildren[i]->Name() == name) ? FChildren[i] : nullptr;
}

TFolder* TFolder::FindOrCreateChild(const QString& name) {
  if (TFolder* existing = FindChild(name)) return existing;
  // The new child gets its parent, path and change handler while no other thread can see it:
  // once listed it may be found and raise events at once, and none of them may be lost.
  const TFolderChangeHandler handler = GetChangeHandler();
  std::unique_ptr<TFolder> made(CreateChild(name));
  made->FParent = this;
  made->UpdatePath();
  made->SetChangeHandler(handler);
  {
    std::lock_guard guard(FLock);
    const size_t i = ChildLowerBound(name);
    // Another thread may have listed this name between FindChild and here. Its folder is returned,
    // and the unique_ptr frees the unlisted one.
    if (i < FChildren.size() && FChildren[i]->Name() == name) return FChildren[i];
    FChildren.insert(FChildren.begin() + static_cast<ptrdiff_t>(i), made.get());
  }
  TFolder* child = made.release();
  // A handler replaced meanwhile was handed to the listed children only.
  if (const TFolderChangeHandler now = GetChangeHandler(); !(now == handler))
    child->SetChangeHandler(now);
  child->DoChanged(TFolderUpdateType::futCreated, 0);
  return child;
}

// The path is rebuilt from the parent's path plus the name, then again for every descendant. So
// this must follow any change of parent or name.
void TFolder::UpdatePath() {
  TFolder* p = Parent();
  const QString path = p ? core::WithTrailingDelimiter(p->Path()) + Name() : Name();
  {
    std::lock_guard guard(FNameLock);
    FPath = path;
  }
  for (TFolder* child : ChildrenCopy()) child->UpdatePath();
}

void TFolder::SetName(const QString& name) {
  TFolder* p = Parent();
  {
    // The parent's lock keeps its children's order consistent for binary searches while the
    // name changes; the name lock is a leaf, so taking it here is safe.
    std::unique_lock<std::recursive_mutex> parentGuard;
    if (p != nullptr) parentGuard = std::unique_lock(p->FLock);
    {
      std::lock_guard guard(FNameLock);
      // An unchanged name returns before any sort, path update or event.
      if (name == FName) return;
      FName = name;
    }
    if (p != nullptr)
      std::stable_sort(p->FChildren.begin(), p->FChildren.end(), [](TFolder* a, TFolder* b) {
        return core::CompareFileNames(a->Name(), b->Name()) < 0;
      });
  }
  UpdatePath();
  // The parent sorts again and renumbers its whole sub-tree starting from its own tree number.
  if (p != nullptr) p->ResortChildren();
  DoChanged(TFolderUpdateType::futRenamed, 0);
}

int TFolder::CompareByName(const TFolder* other) const {
  return core::CompareFileNames(Name(), other->Name());
}

// Numbers are handed out depth-first in pre-order from this folder's own number. Example: a folder
// numbered 10 with children A, which has one child, and B gives A 11, A's child 12 and B 13.
void TFolder::ResortChildren() {
  {
    std::lock_guard guard(FLock);
    std::stable_sort(FChildren.begin(), FChildren.end(), [](TFolder* a, TFolder* b) {
      return core::CompareFileNames(a->Name(), b->Name()) < 0;
    });
  }
  int32_t number = TreeNumber();
  Renumber(this, number);
}

void TFolder::Renumber(TFolder* folder, int32_t& number) {
  folder->SetTreeNumber(number++);
  for (TFolder* child : folder->ChildrenCopy()) Renumber(child, number);
}

// This refuses null, the folder itself, its current parent and any of its descendants.
bool TFolder::CanMoveTo(const TFolder* folder) const {
  if (folder == nullptr || folder == this || folder == Parent()) return false;
  return !folder->IsDescendantOf(this);
}

void TFolder::SetParent(TFolder* newParent) {
  TFolder* old = Parent();
  if (newParent == old) return;
  // A move that would orphan the folder, put it below itself or take a deleted folder out of its
  // parent's detached children would break the ownership of the tree: refused before any event.
  bool listed = false;
  if (old != nullptr) {
    std::lock_guard guard(old->FLock);
    listed = std::find(old->FChildren.begin(), old->FChildren.end(), this) != old->FChildren.end();
  }
  if (newParent == nullptr || newParent == this || newParent->IsDescendantOf(this) || !listed)
    throw ECustomFolderError(
        QStringLiteral("フォルダ %1 をこの場所へ移動することはできません。").arg(Name()));
  // The old parent travels in both events as an integer.
  const intptr_t oldArg = reinterpret_cast<intptr_t>(old);
  DoChanged(TFolderUpdateType::futParentChanging, oldArg);
  try {
    // old is non-null here, because listed can only be true when old was checked.
    old->RemoveChild(this);
    {
      std::lock_guard guard(FLock);
      FParent = newParent;
    }
    UpdatePath();
    if (!newParent->InsertChildSorted(this)) {
      // An equally named folder is there already: keep this one owned, as a deleted child.
      std::lock_guard guard(newParent->FLock);
      newParent->FDetachedChildren.push_back(this);
    }
  } catch (...) {
    UpdatePath();
    DoChanged(TFolderUpdateType::futParentChanged, oldArg);
    throw;
  }
  DoChanged(TFolderUpdateType::futParentChanged, oldArg);
}

// Only true propagates down. Clearing leaves the children's flags as they are.
void TFolder::SetMissing(bool missing) {
  FMissing.store(missing, std::memory_order_release);
  if (missing)
    for (TFolder* child : ChildrenCopy()) child->SetMissing(true);
}

// A folder is present only if its path is a folder and the volume record there matches the drive
// type, serial and volume name from its ancestors. So the same path on another volume counts as
// missing. With checkItems, an item is missing when the folder is, or when its file is not a
// regular file.
void TFolder::Verify(bool recurse, bool checkItems) {
  const QString path = Path();
  bool present = core::IsFolder(path);
  if (present) {
    core::TDriveInfoRec record;
    const bool known = core::GetVolumeRecord(path, record);
    present = known && record.DriveType != core::DRIVE_NO_ROOT_DIR &&
              record.DriveType == DriveType() && record.VolumeSerial == VolumeSerial() &&
              record.VolumeName == VolumeName();
  }
  SetMissing(!present);
  if (checkItems) {
    const QString folder = core::WithTrailingDelimiter(path);
    for (TCatalogItem* item : ItemsCopy())
      item->SetMissing(!(present && core::IsRegularFile(folder + item->FileName())));
  }
  if (recurse)
    for (TFolder* child : ChildrenCopy()) child->Verify(recurse, checkItems);
}

bool TFolder::PurgeDeleted(bool recurse, bool purgeItems) {
  return PurgeImpl(recurse, purgeItems, false);
}

bool TFolder::PurgeDeletedOrMissing(bool recurse, bool purgeItems) {
  return PurgeImpl(recurse, purgeItems, true);
}

// Children are purged first, so a child emptied by its own purge is already gone when this folder
// decides. This folder is kept, with true, while it has children, items, a keep flag or a display
// state other than 0. Otherwise it deletes itself and returns whether Delete gave a nonzero count.
bool TFolder::PurgeImpl(bool recurse, bool purgeItems, bool alsoMissing) {
  if (recurse) {
    for (TFolder* child : ChildrenCopy()) {
      if (alsoMissing)
        child->PurgeDeletedOrMissing(recurse, purgeItems);
      else
        child->PurgeDeleted(recurse, purgeItems);
    }
  }
  if (purgeItems) {
    for (TCatalogItem* item : ItemsCopy()) {
      const uint8_t presence = item->Presence();
      if (presence == psDeleted || (alsoMissing && presence == psMissing)) TakeOutItem(item);
    }
  }
  if (HasChildren() || HasItems() || KeepFlag() || GetDisplayState() != 0) return true;
  return Delete() != 0;
}

}  // namespace marlo::engine
