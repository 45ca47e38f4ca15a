// The walk of the source folder updater: withdrawing folders from the calendar, scanning the
// source tree, checking photos and reporting. Everything here runs on the updater's thread.

#include <vector>

#include "core/file_access.h"
#include "core/thread_base.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/kouji_item.h"
#include "imaging/image_facts.h"
#include "platform/named_event.h"
#include "platform/thread.h"
#include "projects/file_updater_ex.h"

namespace marlo::projects {

using engine::TCatalogItem;
using engine::TFolder;

namespace {

std::vector<TFolder*> ChildrenOf(const TFolder* folder) {
  std::vector<engine::TCustomFolder*> children;
  folder->GetChildren(children);
  std::vector<TFolder*> result;
  result.reserve(children.size());
  // The children of a disk folder are disk folders.
  for (engine::TCustomFolder* child : children) result.push_back(static_cast<TFolder*>(child));
  return result;
}

}  // namespace

bool TFileUpdaterEx::MayGoOn() {
  // While the workers are locked (a project is being changed or set up) the walk pauses here.
  while (!Terminated() && !Cancelled()) {
    if (!FWorkerControlEvent || FWorkerControlEvent->Wait(kWorkerWaitMs)) break;
  }
  return !Terminated() && !WalkRequested() && !Cancelled();
}

void TFileUpdaterEx::Walk() {
  try {
    if (!MayGoOn()) return;
    TakeProjectChange();

    // The previous source trees leave the calendar first. A folder stays queued until it has
    // been withdrawn by a walk that was not interrupted.
    bool taken = false;
    while (MayGoOn() && !FFolderQueue.empty()) {
      Withdraw(FFolderQueue.front(), false);
      if (!MayGoOn()) break;
      FFolderQueue.pop_front();
      taken = true;
    }
    if (taken) Report(usChangesMade);

    if (MayGoOn() && SourceRoot() == nullptr) {
      const QString path = SourcePath();
      TFolder* root = path.isEmpty() ? nullptr : FFolders.FindFolderByPath(path);
      std::lock_guard guard(FProjectLock);
      FSourceRoot = root;
    }
    TFolder* root = SourceRoot();
    if (!MayGoOn() || root == nullptr) return;
    FSourceLost = false;
    root->Verify(false, false);
    if (root->Missing()) {
      Withdraw(root, true);
    } else {
      // What the records already know is in the calendar at once; the scan then brings it in
      // step with the disk (files gone leave it again, new ones are read and filed).
      if (FileKnownPhotos(root) > 0) {
        Report(usChangesMade);
        FLastReportTick = Tick();
      }
      ScanFolder(root);
      // The source tree went away while it was walked (a card taken out): its photos become
      // missing and leave the calendar, their records stay.
      if (!FSourceLost && MayGoOn()) {
        root->Verify(false, false);
        FSourceLost = root->Missing();
      }
      if (FSourceLost) Withdraw(root, true);
    }
  } catch (...) {
    // The walk ends quietly; the next walk starts over from the source root.
  }
}

void TFileUpdaterEx::TakeProjectChange() {
  std::lock_guard guard(FProjectLock);
  if (!FProjectChanged) return;
  const QString path = FProject != nullptr ? FProject->SourcePath() : QString();
  if (path != FSourcePath) {
    FSourcePath = path;
    if (FSourceRoot != nullptr) FFolderQueue.push_back(FSourceRoot);
    FSourceRoot = nullptr;
  }
  FProjectChanged = false;
}

void TFileUpdaterEx::ScanFolder(TFolder* folder) {
  if (folder == nullptr || FSourceLost || !MayGoOn()) return;
  folder->SetDisplayState(1);

  // Photos whose files are gone are taken out by the scan, which also takes them out of the
  // calendar: each counts as a change, so that the catalog is reloaded.
  std::vector<TCatalogItem*> filed;
  {
    std::vector<TCatalogItem*> items;
    folder->GetItems(items);
    for (TCatalogItem* item : items)
      if (item->InCalendar()) filed.push_back(item);
  }
  std::vector<TCatalogItem*> files;
  folder->SearchFiles(files);
  for (TCatalogItem* item : filed)
    if (!item->InCalendar()) ++FChangeCount;
  if (folder->Missing()) {
    FolderLost(folder);
    return;
  }

  if (MayGoOn() && !files.empty()) CheckPhotos(files);

  if (Tick() - FLastReportTick > kReportIntervalMs) {
    Report(usChangesMade);
    FLastReportTick = Tick();
  }

  if (FSourceLost || !MayGoOn()) return;
  folder->ScanSubfoldersQuiet();
  // A folder that went away after its files were listed lists no subfolders either: all of them
  // are now marked missing, and the folder itself is lost.
  if (!core::IsFolder(folder->Path())) {
    FolderLost(folder);
    return;
  }
  for (TFolder* child : ChildrenOf(folder)) {
    if (FSourceLost || !MayGoOn()) break;
    if (child->Missing()) {
      // A folder removed from disk: one change more when it took photos out of the calendar
      // (a folder that has been gone for several walks changes nothing).
      if (Withdraw(child, true) > 0) ++FChangeCount;
    } else {
      ScanFolder(child);
    }
  }
}

int TFileUpdaterEx::FileKnownPhotos(TFolder* root) {
  int filed = 0;
  std::vector<TFolder*> pending{root};
  std::vector<TCatalogItem*> items;
  while (!pending.empty() && MayGoOn()) {
    TFolder* folder = pending.back();
    pending.pop_back();
    // A folder found missing by an earlier walk keeps its photos out until the disk has it again,
    // and so does one that is gone now (after a restart no record knows it went): its photos are
    // not filed only to be taken out again by the scan.
    if (folder != root && !folder->Missing() && !core::IsFolder(folder->Path()))
      folder->SetMissing(true);
    if (folder->Missing()) continue;
    folder->SetDisplayState(1);  // as the scan will
    items.clear();
    folder->GetItems(items);
    // Photos whose facts are not known yet are read and filed by the scan.
    filed += engine::FileKnownItemsInCalendar(items);
    for (TFolder* child : ChildrenOf(folder)) pending.push_back(child);
  }
  FChangeCount += filed;
  return filed;
}

void TFileUpdaterEx::FolderLost(TFolder* folder) {
  // A folder that could not be listed: either it alone went away, or the whole source tree did.
  TFolder* root = SourceRoot();
  if (root != nullptr && folder != root) {
    root->Verify(false, false);
    if (!root->Missing()) {
      if (Withdraw(folder, true) > 0) ++FChangeCount;
      return;
    }
  }
  FSourceLost = true;
}

void TFileUpdaterEx::CheckPhotos(const std::vector<TCatalogItem*>& files) {
  BeginProgress(static_cast<int32_t>(files.size()));
  try {
    for (TCatalogItem* photo : files) {
      if (FCheckHook) FCheckHook(photo);
      if (!MayGoOn()) break;
      try {
        CheckPhoto(photo);
        IncSucceeded();
      } catch (...) {
        IncFailed();
      }
      StepProgress(1);
    }
    EndProgress(Terminated() ? core::pkCancelled : core::pkCompleted);
  } catch (...) {
    EndProgress(core::pkFailed);
  }
}

void TFileUpdaterEx::CheckPhoto(TCatalogItem* photo) {
  if (photo->ExifState() == 0 || photo->ShootingDate() == 0) {
    imaging::TImageFactsRec facts;
    imaging::ReadImageFacts(photo->FullPath(), photo->FileKind(), facts);
    photo->ApplyImageFacts(facts, true);
    ++FChangeCount;
  }
  if (!photo->InCalendar()) {
    // Queues the photo for its shooting day; the calendar's watcher files it.
    photo->SetInCalendar(true);
    ++FChangeCount;
  }
}

int TFileUpdaterEx::Withdraw(TFolder* folder, bool missing) {
  if (folder == nullptr || !MayGoOn()) return 0;
  int total = 0;
  try {
    if (missing) folder->SetMissing(true);
    std::vector<TCatalogItem*> items;
    folder->GetItems(items);
    int own = 0;
    for (TCatalogItem* item : items) {
      // Missing, never deleted: the records keep their marks and registrations for the day the
      // folder comes back.
      if (missing) item->SetMissing(true);
      if (item->InCalendar()) {
        item->SetInCalendar(false);
        ++own;
      }
    }
    FChangeCount += own;
    total = own;
    for (TFolder* child : ChildrenOf(folder)) total += Withdraw(child, missing);
  } catch (...) {
    // Whatever was taken out stays out; the next walk goes on from there.
  }
  return total;
}

void TFileUpdaterEx::Report(int32_t kind) {
  if (kind == usChangesMade && FChangeCount <= 0) return;
  if (!MayGoOn()) return;
  // The calendar still has moves to file: the owner reloads only once they are in their days.
  while (FDateChangeEvent && FDateChangeEvent->IsSet() && MayGoOn())
    FIdleEvent->Wait(kCalendarWaitMs);
  if (!MayGoOn()) return;
  std::lock_guard guard(FCallbackLock);
  if (FCallback) {
    const int32_t count = FChangeCount;
    try {
      platform::TThread::Synchronize([&] { FCallback(FOwner, this, kind, count); });
    } catch (...) {
      // A failing handler must not end the updater.
    }
  }
  FChangeCount = 0;
}

}  // namespace marlo::projects
