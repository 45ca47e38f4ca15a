// The item lists of a disk folder and the scans that fill them from the disk.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/file_access.h"
#include "engine/catalog_item.h"
#include "engine/engine_seams.h"
#include "engine/folder.h"

namespace marlo::engine {

namespace {

QString ExtensionOf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot);
}

}  // namespace

// Items in the list never change their name (see TCatalogItem), so their names are read here
// under the folder's lock without taking the items' locks.
size_t TFolder::ItemLowerBound(const QString& name) const {
  auto it =
      std::lower_bound(FItems.begin(), FItems.end(), name, [](TCatalogItem* i, const QString& n) {
        return core::CompareFileNames(i->FFileName, n) < 0;
      });
  return static_cast<size_t>(it - FItems.begin());
}

int TFolder::AddItemSorted(TCatalogItem* item) {
  std::lock_guard guard(FLock);
  const QString name = item->FFileName;
  const size_t i = ItemLowerBound(name);
  if (i < FItems.size() && FItems[i]->FFileName == name) return static_cast<int>(i);
  FItems.insert(FItems.begin() + static_cast<ptrdiff_t>(i), item);
  return -1;
}

void TFolder::InsertItemSorted(TCatalogItem* item) {
  std::lock_guard guard(FLock);
  const QString name = item->FFileName;
  auto it =
      std::upper_bound(FItems.begin(), FItems.end(), name, [](const QString& n, TCatalogItem* i) {
        return core::CompareFileNames(n, i->FFileName) < 0;
      });
  FItems.insert(it, item);
}

bool TFolder::RemoveItem(TCatalogItem* item) {
  std::lock_guard guard(FLock);
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return false;
  FItems.erase(it);
  return true;
}

bool TFolder::ContainsItem(const TCatalogItem* item) const {
  std::lock_guard guard(FLock);
  return std::find(FItems.begin(), FItems.end(), item) != FItems.end();
}

void TFolder::TakeOutItem(TCatalogItem* item) {
  std::lock_guard guard(FLock);
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  FRemovedItems.push_back(item);
}

TCatalogItem* TFolder::FindItem(const QString& name) const {
  std::lock_guard guard(FLock);
  const size_t i = ItemLowerBound(name);
  return (i < FItems.size() && FItems[i]->FFileName == name) ? FItems[i] : nullptr;
}

TCatalogItem* TFolder::FindOrCreateItem(const QString& name, bool& created) {
  std::lock_guard guard(FLock);
  created = false;
  const size_t i = ItemLowerBound(name);
  if (i < FItems.size() && FItems[i]->FFileName == name) return FItems[i];
  // Building a record takes no lock of the record, so it may happen under the folder's lock.
  auto* item = new TCatalogItem(name, this);
  FItems.insert(FItems.begin() + static_cast<ptrdiff_t>(i), item);
  created = true;
  return item;
}

int TFolder::RemoveAllItems() {
  std::vector<TCatalogItem*> moved;
  {
    std::lock_guard guard(FLock);
    moved.swap(FItems);
    FRemovedItems.insert(FRemovedItems.end(), moved.begin(), moved.end());
  }
  for (TCatalogItem* item : moved) item->SetPresence(psDeleted);
  return static_cast<int>(moved.size());
}

void TFolder::ScanFiles(const imaging::TExtItems& extensions, std::vector<TCatalogItem*>* found) {
  const QString path = Path();
  // A folder that cannot be listed (card taken out, network gone) keeps its records: taking them
  // all out would lose their marks and registrations for good. The listing reads each entry's
  // name, time and size together, so a file removed meanwhile is simply not listed (and so
  // missing) rather than seen with a blank time and size, which would pass for a change.
  std::vector<core::TFolderEntry> entries;
  // Only names with a scanned extension are looked at; subfolders and other files cost no stat.
  const auto wanted = [](void* context, const char* name, int isFolder) {
    if (isFolder == 1) return false;
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr && static_cast<const imaging::TExtItems*>(context)->Find(
                                 QString::fromLatin1(dot)) != nullptr;
  };
  if (!core::ListFolder(path, entries, wanted,
                        const_cast<void*>(static_cast<const void*>(&extensions)))) {
    SetMissing(true);
    return;
  }
  const imaging::TFileKindSet kinds = extensions.KindsPresent();
  auto ofScannedKind = [kinds](TCatalogItem* item) {
    const uint8_t k = item->FileKind();
    return k < 8 && ((kinds >> k) & 1u);
  };
  auto takeOutMissing = [&] {
    for (TCatalogItem* item : ItemsCopy())
      if (ofScannedKind(item) && item->Presence() == psMissing) item->MarkDeleted();
  };
  // Records not listed become missing only once the listing has been gone through: a record of
  // a file still there never looks missing to a listing or a view meanwhile.
  std::unordered_set<TCatalogItem*> seen;
  try {
    std::vector<TCatalogItem*> created;
    for (const core::TFolderEntry& info : entries) {
      // Only regular files (or links to them) are photos: a FIFO could never be read.
      if (info.Kind != core::TEntryKind::ekFile) continue;
      const QString& name = info.Name;
      const imaging::TExtItem* ext = extensions.Find(ExtensionOf(name));
      if (ext == nullptr) continue;
      bool isNew = false;
      TCatalogItem* item = FindOrCreateItem(name, isNew);
      TDirEntryRec entry;
      entry.Name = name;
      entry.WriteTime = info.WriteTime;
      entry.Size = info.Size;
      entry.ReadOnly = !info.OwnerWritable;
      item->UpdateFromEntry(entry, ext->Kind(), !ext->NotMedia());
      seen.insert(item);
      if (isNew) created.push_back(item);
      if (found != nullptr) found->push_back(item);
    }
    if (!created.empty())
      if (TInfoDataPacImporter importer = InfoDataPacImporter()) importer(created, this);
    for (TCatalogItem* item : ItemsCopy())
      if (ofScannedKind(item) && seen.count(item) == 0) item->SetPresence(psMissing);
  } catch (...) {
    takeOutMissing();
    throw;
  }
  takeOutMissing();
}

void TFolder::ScanSubfolders(std::vector<TFolder*>* found) {
  // Links to folders are not followed: a link back up the tree would never end. A folder that
  // cannot be listed has no subfolders to show.
  std::vector<core::TFolderEntry> entries;
  // Plain files are turned down unseen; only folders (and entries of unknown type) get a stat.
  core::ListFolder(
      Path(), entries, [](void*, const char*, int isFolder) { return isFolder != 0; }, nullptr);
  std::vector<TFolder*> seen;
  for (const core::TFolderEntry& info : entries) {
    if (info.Kind != core::TEntryKind::ekFolder || info.Link) continue;
    TFolder* child = FindOrCreateChild(info.Name);
    child->FMissing.store(false, std::memory_order_release);
    seen.push_back(child);
    if (found != nullptr) found->push_back(child);
  }
  for (TFolder* child : ChildrenCopy())
    if (std::find(seen.begin(), seen.end(), child) == seen.end()) child->SetMissing(true);
}

}  // namespace marlo::engine
