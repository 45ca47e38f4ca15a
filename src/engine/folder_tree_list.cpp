#include "engine/folder_tree_list.h"

#include <QStringList>
#include <QtDebug>
#include <algorithm>

#include "core/errors.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_master.h"
#include "engine/folder_root.h"
#include "imaging/ext_items.h"

namespace marlo::engine {

namespace {

core::TDriveInfoRec RecordOf(const TFolderRoot* root) {
  core::TDriveInfoRec record;
  root->GetVolumeRecord(record);
  return record;
}

// The components of a disk path; empty and "." components do not count.
QStringList PathComponents(const QString& path) {
  QStringList parts = path.split(core::kPathDelimiter, Qt::SkipEmptyParts);
  parts.removeAll(QStringLiteral("."));
  return parts;
}

// Every folder below (and including) the given tops, in pre-order. Iterative, so that no tree
// is too deep for the stack.
std::vector<TFolder*> PreOrder(const std::vector<TFolderRoot*>& tops) {
  std::vector<TFolder*> result;
  std::vector<TFolder*> pending(tops.rbegin(), tops.rend());
  while (!pending.empty()) {
    TFolder* folder = pending.back();
    pending.pop_back();
    result.push_back(folder);
    const std::vector<TFolder*> children = folder->ChildrenCopy();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return result;
}

}  // namespace

int CompareVolumeRecords(const core::TDriveInfoRec& a, const core::TDriveInfoRec& b) {
  if (const int c = core::CompareFileNames(a.RootPath, b.RootPath); c != 0) return c;
  if (a.DriveType != b.DriveType) return a.DriveType < b.DriveType ? -1 : 1;
  if (a.VolumeSerial != b.VolumeSerial) return a.VolumeSerial < b.VolumeSerial ? -1 : 1;
  return core::CompareText(a.VolumeName, b.VolumeName);
}

TCatalogItem* TItemArray::ItemByID(int32_t id) const {
  if (id < 0 || id >= Count || size_t(id) + 1 >= Entries.size()) return nullptr;
  return Entries[size_t(id) + 1];
}

TFolderTreeList::TFolderTreeList() {
  CreateFolderMaster();
}

TFolderTreeList::~TFolderTreeList() {
  try {
    SetChangeHandler(TFolderChangeHandler());
  } catch (const ENorkaException& e) {
    qWarning("%s: %s", qUtf8Printable(ClassName()), e.what());
  }
  // The master's queue and its watcher refer to folders without owning them: they go first.
  FreeFolderMaster();
  std::lock_guard guard(FRootsLock);
  for (TFolderRoot* root : FRoots) delete root;
  for (TFolderRoot* root : FDeletedRoots) delete root;
  FRoots.clear();
  FDeletedRoots.clear();
}

int TFolderTreeList::RootCount() const {
  std::lock_guard guard(FRootsLock);
  return static_cast<int>(FRoots.size());
}

TFolderRoot* TFolderTreeList::RootAt(int index) const {
  std::lock_guard guard(FRootsLock);
  if (index < 0 || size_t(index) >= FRoots.size()) return nullptr;
  return FRoots[size_t(index)];
}

void TFolderTreeList::GetRoots(std::vector<TFolderRoot*>& list) const {
  std::lock_guard guard(FRootsLock);
  list = FRoots;
}

std::vector<TFolderRoot*> TFolderTreeList::DeletedRoots() const {
  std::lock_guard guard(FRootsLock);
  return FDeletedRoots;
}

void TFolderTreeList::SortRoots() {
  // Each root's facts are taken once: the roots' own locks are not held while comparing.
  std::vector<std::pair<core::TDriveInfoRec, TFolderRoot*>> keyed;
  keyed.reserve(FRoots.size());
  for (TFolderRoot* root : FRoots) keyed.emplace_back(RecordOf(root), root);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return CompareVolumeRecords(a.first, b.first) < 0;
  });
  for (size_t i = 0; i < keyed.size(); ++i) FRoots[i] = keyed[i].second;
}

std::vector<TFolderRoot*>::const_iterator TFolderTreeList::RootLowerBound(
    const core::TDriveInfoRec& record) const {
  return std::lower_bound(FRoots.begin(), FRoots.end(), record,
                          [](const TFolderRoot* root, const core::TDriveInfoRec& key) {
                            return CompareVolumeRecords(RecordOf(root), key) < 0;
                          });
}

void TFolderTreeList::AddRoot(TFolderRoot* root) {
  if (root == nullptr) return;
  std::lock_guard guard(FRootsLock);
  try {
    FRoots.push_back(root);
    SortRoots();
    Renumber();
  } catch (...) {
    root->SetChangeHandler(DispatchHandler());
    throw;
  }
  root->SetChangeHandler(DispatchHandler());
}

TFolderRoot* TFolderTreeList::CreateRoot(const core::TDriveInfoRec& record) {
  auto* root = new TFolderRoot(record);
  AddRoot(root);
  return root;
}

TFolderRoot* TFolderTreeList::FindRoot(const core::TDriveInfoRec& record) const {
  std::lock_guard guard(FRootsLock);
  const auto it = RootLowerBound(record);
  if (it == FRoots.end() || CompareVolumeRecords(RecordOf(*it), record) != 0) return nullptr;
  return *it;
}

TFolderRoot* TFolderTreeList::FindOrCreateRoot(const core::TDriveInfoRec& record) {
  std::lock_guard guard(FRootsLock);
  if (TFolderRoot* root = FindRoot(record)) return root;
  return CreateRoot(record);
}

TFolder* TFolderTreeList::FindFolder(const core::TDriveInfoRec& record, const QString& path) {
  try {
    // Only absolute disk paths on an absolute root have a place in the tree ("/..." here, a drive
    // or a share on Windows).
    if (!core::IsAbsoluteDiskPath(record.RootPath) || !core::IsAbsoluteDiskPath(path))
      return nullptr;
    TFolder* folder = FindOrCreateRoot(record);
    const QStringList rootParts = PathComponents(folder->Path());
    const QStringList parts = PathComponents(path);
    // Disk names are identified exactly on this platform, so the root's components must match
    // exactly; a path elsewhere has no folder below this root.
    if (parts.size() < rootParts.size()) return nullptr;
    for (qsizetype i = 0; i < rootParts.size(); ++i)
      if (parts[i] != rootParts[i]) return nullptr;
    for (qsizetype i = rootParts.size(); i < parts.size(); ++i) {
      if (parts[i] == QLatin1String("..")) return nullptr;
      folder = folder->FindOrCreateChild(parts[i]);
    }
    return folder;
  } catch (...) {
    return nullptr;
  }
}

TFolder* TFolderTreeList::FindFolderByPath(const QString& path) {
  core::TDriveInfoRec record;
  if (!core::GetVolumeRecord(path, record)) return nullptr;
  return FindFolder(record, path);
}

std::vector<TFolder*> TFolderTreeList::AllFolders() const {
  std::vector<TFolderRoot*> roots;
  GetRoots(roots);
  // Roots are never freed before the list, so the walk needs no roots lock.
  return PreOrder(roots);
}

int TFolderTreeList::TotalItemCount() const {
  int total = 0;
  for (TFolder* folder : AllFolders()) total += folder->ItemCount();
  return total;
}

std::unique_ptr<TItemArray> TFolderTreeList::BuildItemArray() const {
  try {
    auto array = std::make_unique<TItemArray>();
    const std::vector<TFolder*> folders = AllFolders();
    int32_t count = 0;
    for (TFolder* folder : folders) count += folder->ItemCount();
    array->Count = count;
    array->Entries.assign(size_t(count) + 1, nullptr);
    for (TFolder* folder : folders) {
      std::vector<TCatalogItem*> items;
      folder->GetItems(items);
      for (TCatalogItem* item : items) {
        const int32_t id = item->ItemID();
        if (id >= 0 && id < count) array->Entries[size_t(id) + 1] = item;
      }
    }
    return array;
  } catch (...) {
    return nullptr;
  }
}

void TFolderTreeList::Renumber() {
  // Under the roots lock, so that two renumberings never interleave their counters.
  std::lock_guard guard(FRootsLock);
  int32_t counter = 0;
  for (TFolder* folder : PreOrder(FRoots)) folder->SetTreeNumber(counter++);
}

void TFolderTreeList::SetChangeHandler(const TFolderChangeHandler& handler) {
  TFolderChangeHandler stored = handler;
  InstallFolderHandler(stored);
  {
    std::lock_guard guard(FHandlerLock);
    FChangeHandler = stored;
  }
  std::vector<TFolderRoot*> roots;
  GetRoots(roots);
  for (TFolderRoot* root : roots) root->SetChangeHandler(DispatchHandler());
}

TFolderChangeHandler TFolderTreeList::ChangeHandler() const {
  std::lock_guard guard(FHandlerLock);
  return FChangeHandler;
}

void TFolderTreeList::DispatchProc(void* context, TCustomFolder* folder, TFolderUpdateType code,
                                   intptr_t argument) {
  static_cast<TFolderTreeList*>(context)->DispatchChange(folder, code, argument);
}

void TFolderTreeList::DispatchChange(TCustomFolder* folder, TFolderUpdateType code,
                                     intptr_t argument) {
  auto* root = dynamic_cast<TFolderRoot*>(folder);
  // Only the codes that change the root lists take the roots lock; item and count events of a
  // root may come from threads that hold a photo record's lock.
  if (root != nullptr && code <= TFolderUpdateType::futDeleted) {
    std::lock_guard guard(FRootsLock);
    const auto listed = std::find(FRoots.begin(), FRoots.end(), root);
    const auto deleted = std::find(FDeletedRoots.begin(), FDeletedRoots.end(), root);
    switch (code) {
      case TFolderUpdateType::futCreated:
        if (deleted != FDeletedRoots.end()) FDeletedRoots.erase(deleted);
        if (listed == FRoots.end()) FRoots.push_back(root);
        SortRoots();
        break;
      case TFolderUpdateType::futRenamed:
        SortRoots();
        break;
      case TFolderUpdateType::futDeleted:
        if (listed != FRoots.end()) {
          FRoots.erase(listed);
          if (deleted == FDeletedRoots.end()) FDeletedRoots.push_back(root);
        }
        break;
      default:
        break;
    }
  }
  if (code == TFolderUpdateType::futCreated || code == TFolderUpdateType::futParentChanged)
    Renumber();
  // The stored handler only queues the event (the folder master delivers it on the UI thread),
  // so holding the handler lock while calling it cannot block for long.
  std::lock_guard guard(FHandlerLock);
  if (FChangeHandler.Assigned())
    FChangeHandler.Proc(FChangeHandler.Context, folder, code, argument);
}

void TFolderTreeList::PurgeAll(bool recurse, bool purgeItems) {
  // A root that empties itself announces its deletion, which edits the roots list: walk a copy.
  std::vector<TFolderRoot*> roots;
  GetRoots(roots);
  for (TFolderRoot* root : roots) root->PurgeDeleted(recurse, purgeItems);
}

void TFolderTreeList::CollectShownFolders(std::vector<TFolder*>& list) const {
  list.clear();
  std::vector<TFolderRoot*> roots;
  GetRoots(roots);
  std::vector<TFolder*> pending(roots.rbegin(), roots.rend());
  while (!pending.empty()) {
    TFolder* folder = pending.back();
    pending.pop_back();
    if (folder->GetDisplayState() == 1) {
      list.push_back(folder);
      continue;
    }
    const std::vector<TFolder*> children = folder->ChildrenCopy();
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void TFolderTreeList::GetAllJpegItems(std::vector<TCatalogItem*>& list) const {
  list.clear();
  for (TFolder* folder : AllFolders()) folder->GetItemsOfKinds(imaging::fksJpegOnly, list);
}

}  // namespace marlo::engine
