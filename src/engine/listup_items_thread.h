#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/thread_base.h"
#include "engine/select_target_items.h"
#include "imaging/ext_items.h"

namespace marlo::engine {

class TCatalogItem;
class TCustomFolder;
class TFolder;
class TListupItemsThreadEx;

// Stages a listing reports through its callback. lsPartial carries the items found so far
// while the listing goes on (only when batching is set, see SetBatching).
inline constexpr uint8_t lsStarted = 0, lsPartial = 1, lsCompleted = 2, lsCancelled = 3,
                         lsFailed = 4;

// The listing handler: (thread, list, stage, entries added since the previous report). The
// list is the thread's own; copy what is needed before returning. Runs on the UI thread when
// the thread's synchronise flag is set (the worker waits for it), else on the worker.
using TListupItemsCallback =
    std::function<void(TListupItemsThreadEx* thread, const std::vector<TCatalogItem*>* list,
                       uint8_t stage, int32_t newCount)>;

class TListupItemsThreadBase : public core::TNorkaThreadBase {
 public:
  QString ThreadClassName() const override { return QStringLiteral("TListupItemsThreadBase"); }
};

class TListupItemsThread : public TListupItemsThreadBase {
 public:
  QString ThreadClassName() const override { return QStringLiteral("TListupItemsThread"); }
};

// Gathers the photos of a disk folder (scanning the disk, with the chosen depth of subfolders),
// an album or a calendar folder on a worker thread and hands the list to its owner in stages:
// started, with batching set partial reports of the items found so far, then completed,
// cancelled (terminated) or failed.
//
// Life cycle: the owner (the catalog grid, on the UI thread) creates it, sets target, depth,
// kinds, drop-unavailable, callback and synchronise flag, usually SetFreeOnTerminate(true), and
// starts it; nothing may be changed after Start. To abandon a listing the owner calls Terminate
// while it still holds the thread: the thread then stops at the next folder or item and reports
// stage 3. A free-on-terminate thread deletes itself after its last report and its termination
// handler; the owner must drop its reference in the last report (stage 2, 3 or 4) or, since an
// unexpected failure ends the thread without a report, in the termination handler (UI thread).
class TListupItemsThreadEx : public TListupItemsThread {
 public:
  TListupItemsThreadEx();
  ~TListupItemsThreadEx() override;

  int32_t ThreadKind() const override { return core::tkListupItemsThreadEx; }
  QString ThreadClassName() const override { return QStringLiteral("TListupItemsThreadEx"); }

  // Parameters; set before Start.
  TCustomFolder* Target() const { return FTarget; }
  void SetTarget(TCustomFolder* target) { FTarget = target; }
  // 0..3 levels of subfolders below a disk folder or calendar folder; 3 means all levels.
  uint8_t Depth() const { return FDepth; }
  void SetDepth(uint8_t depth) { FDepth = depth; }
  imaging::TFileKindSet Kinds() const { return FKinds; }
  void SetKinds(imaging::TFileKindSet kinds) { FKinds = kinds; }
  bool DropUnavailable() const { return FDropUnavailable; }
  void SetDropUnavailable(bool drop) { FDropUnavailable = drop; }
  void SetCallback(TListupItemsCallback callback) { FCallback = std::move(callback); }
  bool Synchronise() const { return FSynchronise; }
  void SetSynchronise(bool value) { FSynchronise = value; }
  // Partial reports (stage lsPartial) while collecting: the first one as soon as firstBatch
  // items are known (or intervalMs has passed with at least one), then one every intervalMs
  // while the list grows. firstBatch 0 (the default) reports no partial lists. A partial list
  // only ever grows at its end: an owner may take the last NewCount entries as the new ones.
  // maxBatch above 0 also sends a report as soon as that many new items are known, so that no
  // report brings the owner more than about that many at once.
  void SetBatching(int32_t firstBatch, int32_t intervalMs, int32_t maxBatch = 0) {
    FFirstBatch = firstBatch;
    FBatchInterval = intervalMs;
    FMaxBatch = maxBatch;
  }
  int32_t FirstBatch() const { return FFirstBatch; }
  int32_t BatchInterval() const { return FBatchInterval; }
  int32_t MaxBatch() const { return FMaxBatch; }
  // Sorts the new entries of each report in this catalog order (norka_sort_list.h) on the worker
  // thread before reporting them, so that an owner showing them in that order need not sort them
  // on its own thread. Off by default: the entries come in the order they were found.
  void SetBatchOrder(uint8_t key, bool ascending, bool byDay) {
    FSortBatches = true;
    FBatchKey = key;
    FBatchAscending = ascending;
    FBatchByDay = byDay;
  }
  // Whether the new entries of each report are sorted in this order.
  bool BatchesSortedAs(uint8_t key, bool ascending, bool byDay) const {
    return FSortBatches && key == FBatchKey && ascending == FBatchAscending && byDay == FBatchByDay;
  }

  // Carried for the grid, untouched by the listing.
  TCatalogItem* FocusItem() const { return FFocusItem; }
  void SetFocusItem(TCatalogItem* item) { FFocusItem = item; }
  int32_t FocusRowOffset() const { return FFocusRowOffset; }
  void SetFocusRowOffset(int32_t offset) { FFocusRowOffset = offset; }
  double FocusDate() const { return FFocusDate; }
  void SetFocusDate(double date) { FFocusDate = date; }

  // What the last report carried; read them inside the callback.
  const std::vector<TCatalogItem*>* ReportedList() const { return FReportedList; }
  int32_t NewCount() const { return FNewCount; }
  // True when the reported list is the previous report's list with NewCount entries added at
  // its end; false when entries were removed since (unavailable items dropped at the end).
  bool Appended() const { return FAppended; }
  uint8_t Stage() const { return FStage; }
  // The message of the failure reported as stage 4.
  QString ErrorMessage() const { return FErrorMessage; }
  // Fixed by the thread to {0} and false before collecting.
  TMarkFilterSet Filters() const { return FFilters; }
  bool AllMustMatch() const { return FAllMustMatch; }
  // The thread's result list (owned by the thread; valid while it lives).
  const std::vector<TCatalogItem*>& ItemList() const { return FItemList; }

 protected:
  void Execute() override;

 private:
  void Report(uint8_t stage);
  // Reports the items found so far when the batching rules say it is time. Worker thread.
  void ReportPartial();
  void CollectItems();
  void CollectDiskFolder(TFolder* folder);
  void CollectAlbum(TCustomFolder* album);
  void CollectCalendarFolder(TCustomFolder* node);
  int Levels() const;
  void RemoveUnavailable();

  TListupItemsCallback FCallback;
  bool FSynchronise = false;
  const std::vector<TCatalogItem*>* FReportedList = nullptr;
  int32_t FNewCount = 0;
  uint8_t FStage = lsStarted;
  int32_t FPreviousCount = 0;
  bool FAppended = true;
  int32_t FFirstBatch = 0;
  int32_t FBatchInterval = 100;
  int32_t FMaxBatch = 0;
  bool FPartialSent = false;
  bool FSortBatches = false;
  uint8_t FBatchKey = 0;
  bool FBatchAscending = true;
  bool FBatchByDay = false;
  int64_t FLastReportMs = 0;  // on FClock
  QElapsedTimer FClock;
  TCustomFolder* FTarget = nullptr;
  uint8_t FDepth = 0;
  imaging::TFileKindSet FKinds = imaging::fksJpegOnly;
  TMarkFilterSet FFilters = mfsAllFiles;
  bool FAllMustMatch = false;
  bool FDropUnavailable = false;
  std::vector<TCatalogItem*> FItemList;
  TCatalogItem* FFocusItem = nullptr;
  int32_t FFocusRowOffset = 0;
  double FFocusDate = 0.0;
  QString FErrorMessage;
};

}  // namespace marlo::engine
