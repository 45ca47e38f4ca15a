#include "engine/listup_items_thread.h"

#include <QFileInfo>
#include <algorithm>
#include <unordered_set>

#include "core/errors.h"
#include "engine/catalog_item.h"
#include "engine/custom_folder.h"
#include "engine/folder.h"
#include "engine/norka_sort_list.h"

namespace marlo::engine {

namespace {

// The level count that stands for "all levels".
constexpr int kAllLevels = 65535;

}  // namespace

TListupItemsThreadEx::TListupItemsThreadEx() = default;

TListupItemsThreadEx::~TListupItemsThreadEx() {
  // An owner that deletes its thread must not free the list and callback under a running
  // listing: stop it and join it here (the base would too, but only after these members are
  // gone). A thread freeing itself gets here from its own run, after everything.
  if (Started() && !FreeOnTerminate()) {
    Terminate();
    WaitFor();
  }
}

void TListupItemsThreadEx::Execute() {
  NameThread();
  try {
    FClock.start();
    Report(lsStarted);
    FFilters = mfsAllFiles;
    FAllMustMatch = false;
    CollectItems();
    Report(Terminated() ? lsCancelled : lsCompleted);
  } catch (const ENorkaException& e) {
    FErrorMessage = e.Message();
    Report(lsFailed);
  } catch (...) {
    // Anything else ends the listing without a report; the owner learns of the end through the
    // termination handler.
  }
}

void TListupItemsThreadEx::Report(uint8_t stage) {
  if (!FCallback) return;
  const auto previous = static_cast<size_t>(std::max(0, FPreviousCount));
  if (FSortBatches && FItemList.size() > previous + 1) {
    // Only the new entries: what was reported before keeps its place.
    std::vector<TCatalogItem*> fresh(FItemList.begin() + static_cast<std::ptrdiff_t>(previous),
                                     FItemList.end());
    SortItems(fresh, FBatchKey, FBatchAscending, FBatchByDay);
    std::copy(fresh.begin(), fresh.end(),
              FItemList.begin() + static_cast<std::ptrdiff_t>(previous));
  }
  FReportedList = &FItemList;
  FNewCount = static_cast<int32_t>(FItemList.size()) - FPreviousCount;
  FStage = stage;
  const int32_t newCount = FNewCount;
  if (FSynchronise)
    Synchronize([&] { FCallback(this, &FItemList, stage, newCount); });
  else
    FCallback(this, &FItemList, stage, newCount);
  FPreviousCount = static_cast<int32_t>(FItemList.size());
  FAppended = true;
  FLastReportMs = FClock.isValid() ? FClock.elapsed() : 0;
}

void TListupItemsThreadEx::ReportPartial() {
  if (FFirstBatch <= 0 || !FCallback || Terminated()) return;
  const auto size = static_cast<int32_t>(FItemList.size());
  if (size <= FPreviousCount) return;
  const bool due = FClock.elapsed() - FLastReportMs >= FBatchInterval ||
                   (FMaxBatch > 0 && size - FPreviousCount >= FMaxBatch);
  if (FPartialSent ? !due : (size < FFirstBatch && !due)) return;
  FPartialSent = true;
  Report(lsPartial);
}

int TListupItemsThreadEx::Levels() const {
  return FDepth >= 3 ? kAllLevels : FDepth;
}

void TListupItemsThreadEx::CollectItems() {
  FItemList.clear();
  TCustomFolder* target = FTarget;
  if (target == nullptr)
    throw EListupItemsError(QStringLiteral("ターゲットが指定されていません。"));
  const int kind = target->FolderKind();
  if (auto* folder = dynamic_cast<TFolder*>(target))
    CollectDiskFolder(folder);
  else if (kind == fkAlbum || kind == fkAlbumType1or3)
    CollectAlbum(target);
  else if (kind >= fkCalendarDay && kind <= fkCalendarRoot)
    CollectCalendarFolder(target);
  else
    throw EListupItemsError(QStringLiteral("ターゲットは不明な形式です。(") + target->ClassName() +
                            QStringLiteral(")"));
  if (FDropUnavailable) RemoveUnavailable();
  if (FFilters != mfsAllFiles || !FAllMustMatch) {
    const size_t before = FItemList.size();
    SelectTargetItems(FFilters, FAllMustMatch, FItemList);
    if (FItemList.size() != before) FAppended = false;
  }
}

void TListupItemsThreadEx::CollectDiskFolder(TFolder* folder) {
  FItemList.clear();
  if (FKinds == 0 || Terminated()) return;
  if (!QFileInfo(folder->Path()).isDir()) return;
  // Depth first, each folder's files before its subfolders, without recursion so that no disk
  // tree is too deep for the stack.
  struct TPending {
    TFolder* Folder;
    int Levels;
  };
  std::vector<TPending> pending{{folder, Levels()}};
  while (!pending.empty()) {
    if (Terminated()) return;
    const TPending next = pending.back();
    pending.pop_back();
    const size_t before = FItemList.size();
    next.Folder->SearchFilesEx(FKinds, FItemList);
    // Unavailable files go before the items are shown, so that a partial list never loses
    // entries afterwards.
    if (FDropUnavailable)
      FItemList.erase(
          std::remove_if(
              FItemList.begin() + static_cast<std::ptrdiff_t>(before), FItemList.end(),
              [](TCatalogItem* item) { return item == nullptr || item->IsUnavailable(); }),
          FItemList.end());
    ReportPartial();
    if (next.Levels <= 0 || Terminated()) continue;
    std::vector<TFolder*> found;
    next.Folder->ScanSubfolders(&found);
    // The disk lists subfolders in no particular order; the tree's order keeps listings stable.
    std::stable_sort(found.begin(), found.end(),
                     [](const TFolder* a, const TFolder* b) { return a->CompareByName(b) < 0; });
    for (auto it = found.rbegin(); it != found.rend(); ++it)
      pending.push_back({*it, next.Levels - 1});
  }
}

void TListupItemsThreadEx::CollectAlbum(TCustomFolder* album) {
  FItemList.clear();
  // An album answers its members of the kinds in album order, including missing files.
  album->GetItemsOfKinds(FKinds, FItemList);
}

void TListupItemsThreadEx::CollectCalendarFolder(TCustomFolder* node) {
  FItemList.clear();
  const int levels = Levels();
  // The calendar watcher moves photos between days while this walks: a photo taken from a day
  // already listed and filed in one still to come is listed once.
  std::unordered_set<TCatalogItem*> listed;
  std::vector<TCustomFolder*> level{node};
  for (int depth = 0; !level.empty(); ++depth) {
    std::vector<TCustomFolder*> below;
    for (TCustomFolder* folder : level) {
      if (Terminated()) return;
      std::vector<TCatalogItem*> items;
      folder->GetItemsOfKinds(FKinds, items);
      for (TCatalogItem* item : items) {
        if (Terminated()) return;
        if (item != nullptr && !item->IsUnavailable() && listed.insert(item).second)
          FItemList.push_back(item);
      }
      ReportPartial();
      if (depth < levels) folder->GetChildren(below);
    }
    level.swap(below);
  }
}

void TListupItemsThreadEx::RemoveUnavailable() {
  for (TCatalogItem*& item : FItemList) {
    if (Terminated()) break;
    if (item != nullptr && item->IsUnavailable()) item = nullptr;
  }
  const size_t before = FItemList.size();
  FItemList.erase(std::remove(FItemList.begin(), FItemList.end(), nullptr), FItemList.end());
  if (FItemList.size() != before) FAppended = false;
}

}  // namespace marlo::engine
