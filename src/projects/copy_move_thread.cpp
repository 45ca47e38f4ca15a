// The worker of a photo copy or move run.
#include "projects/copy_move_thread.h"

#include <algorithm>

#include "core/file_access.h"
#include "core/file_functions.h"
#include "core/file_transfer.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"
#include "imaging/ext_items.h"

namespace marlo::projects {

using engine::TCatalogItem;
using engine::TFolder;

namespace {

// True for the two answers that hold for the rest of the run; Ask returns such an answer without
// asking again.
bool Standing(int answer) {
  return answer == caNoToAll || answer == caYesToAll;
}

// Yes and yes-to-all let the item be written; no, no-to-all and cancel all leave it.
bool Agreed(int answer) {
  return answer == caYes || answer == caYesToAll;
}

}  // namespace

TCopyMoveThread::TCopyMoveThread(const std::vector<TCatalogItem*>& photos, const QString& destPath,
                                 bool copy)
    : FDestPath(core::StripTrailingDelimitersKeepingRoot(destPath)), FCopy(copy) {
  // Null entries are dropped, so item indexes count only real photos, in their given order.
  std::copy_if(photos.begin(), photos.end(), std::back_inserter(FPhotos),
               [](TCatalogItem* photo) { return photo != nullptr; });
  // The object deletes itself when the thread ends; callers must drop their pointer by then.
  SetFreeOnTerminate(true);
}

TCopyMoveThread::~TCopyMoveThread() = default;

TFolder* TCopyMoveThread::DestFolder() const {
  // The getters run on other threads while the run goes on, so each reads under FStateLock.
  std::lock_guard guard(FStateLock);
  return FDestFolder;
}

std::vector<TCatalogItem*> TCopyMoveThread::DoneList() const {
  std::lock_guard guard(FStateLock);
  // Returns a copy, a snapshot that later Done calls do not change.
  return FDoneList;
}

int TCopyMoveThread::DoneCount() const {
  std::lock_guard guard(FStateLock);
  return FDoneCount;
}

TCopyMoveItem* TCopyMoveThread::CurrentItem() const {
  std::lock_guard guard(FStateLock);
  return FCurrentItem;
}

int TCopyMoveThread::Percent() const {
  std::lock_guard guard(FStateLock);
  return FPercent;
}

void TCopyMoveThread::Execute() {
  NameThreadForDebugging(QStringLiteral("TCopyMoveThread"));
  try {
    Run();
  } catch (...) {
    // The run ends quietly; the done count says what was achieved.
  }
  // Folders are notified even after Run threw: the destination only when something was written,
  // and each source folder that moved photos left.
  try {
    if (DoneCount() > 0 && FDestFolder != nullptr)
      FDestFolder->DoChanged(engine::TFolderUpdateType::futItemsChanged, 0);
    for (TFolder* folder : FSourceFolders)
      folder->DoChanged(engine::TFolderUpdateType::futItemsChanged, 0);
  } catch (...) {
  }
  {
    std::lock_guard guard(FStateLock);
    // Cleared before FItems frees the items, so CurrentItem never hands out a freed item.
    FCurrentItem = nullptr;
  }
  FItems.Clear();
}

void TCopyMoveThread::Run() {
  BuildItems();
  // Without a destination nothing is done, and DoneCount stays 0.
  if (!FindDestination() || Terminated()) return;
  // Photos that already lie in the destination stay out of the run, without a question.
  for (int i = 0; i < FItems.Count(); ++i)
    if (FItems.At(i)->Photo()->Owner() == FDestFolder) FItems.At(i)->SetDropFlag(1);
  FItems.RemoveDropped();
  // Both reports happen once, before any file is written; their answers are not read afterwards.
  ReportSameNameGroups();
  ReportExistingCollisions();

  // Back to index order, so photos are processed in the order they were given.
  FItems.SetSortOrder(csoIndex);
  const int count = FItems.Count();
  for (int position = 1; position <= count && !Terminated(); ++position) {
    TCopyMoveItem* item = FItems.At(position - 1);
    // The 64-bit product keeps position times 100 from overflowing. For 3 items the percents are
    // 33, 66 and 100, each reported before that item is written.
    const int percent = static_cast<int>(int64_t(position) * 100 / count);
    {
      std::lock_guard guard(FStateLock);
      FCurrentItem = item;
      FPercent = percent;
    }
    // Synchronize blocks until the handler returns on the main thread, so capturing locals by
    // reference holds.
    if (FOnProgress) Synchronize([&] { FOnProgress(this, item, percent); });
    // Only a cancel answer returns false; failed writes are reported and the run goes on.
    if (!Process(item)) break;
  }
}

void TCopyMoveThread::BuildItems() {
  FItems.SetSortOrder(csoIndex);
  // The index i is the photo's place in FPhotos, which csoIndex sorts by.
  for (size_t i = 0; i < FPhotos.size(); ++i)
    FItems.Add(std::make_unique<TCopyMoveItem>(FPhotos[i], static_cast<int32_t>(i)));
}

bool TCopyMoveThread::FindDestination() {
  engine::TFolderTreeListEx* folders = engine::NorkaFolders();
  // Only an existing disk folder is a destination; the tree would make up records for any path.
  if (folders == nullptr || FDestPath.isEmpty() || !core::IsFolder(FDestPath)) return false;
  TFolder* folder = folders->FindFolderByPath(FDestPath);
  if (folder == nullptr) return false;
  {
    std::lock_guard guard(FStateLock);
    FDestFolder = folder;
  }
  // The records of the destination's photos, of every kind that the run brings, so that each
  // namesake on the disk is met as an existing record and asked about.
  imaging::TFileKindSet kinds = imaging::fksJpegOnly;
  // The kind check keeps the shift inside the set's 8 bits; kind 3, for example, adds bit 1<<3.
  for (TCatalogItem* photo : FPhotos)
    if (photo->FileKind() < 8) kinds |= static_cast<imaging::TFileKindSet>(1u << photo->FileKind());
  std::vector<TCatalogItem*> found;
  folder->SearchFilesEx(kinds, found);
  return true;
}

void TCopyMoveThread::ReportSameNameGroups() {
  // Sorting by destination name makes names that CompareText finds equal adjacent. Each run of
  // adjacent equal names is one candidate group, spanning first up to end.
  FItems.SetSortOrder(csoDestName);
  std::vector<TCopyMoveItem*> grouped;
  int32_t group = 0;
  const int count = FItems.Count();
  for (int first = 0; first < count;) {
    int end = first + 1;
    while (end < count &&
           core::CompareText(FItems.At(first)->DestName(), FItems.At(end)->DestName()) == 0)
      ++end;
    // Sorted names X, X, Y give group 0 for both X items, while Y, alone, gets no group.
    if (end - first >= 2) {
      for (int i = first; i < end; ++i) {
        FItems.At(i)->Photo()->SetListingOrder(group);
        grouped.push_back(FItems.At(i));
      }
      ++group;
    }
    first = end;
  }
  FItems.SetSortOrder(csoIndex);
  if (grouped.empty() || !FOnCollisions) return;
  // Left as they are: the later members meet the earlier ones as existing files.
  bool apply = false;
  FCollisionAnswer = 0;
  // The member is filled so that the handler sees the items for the duration of the call; it is
  // emptied afterwards.
  FCollisionItems = grouped;
  Synchronize([&] { FOnCollisions(this, FCollisionItems, apply, FCollisionAnswer, {}); });
  FCollisionItems.clear();
}

void TCopyMoveThread::ReportExistingCollisions() {
  for (int i = 0; i < FItems.Count(); ++i) {
    // The found records line up with FCollisionItems by position, so items[i] collides with
    // records[i].
    TCatalogItem* existing = FDestFolder->FindItem(FItems.At(i)->DestName());
    if (existing == nullptr) continue;
    FCollisionItems.push_back(FItems.At(i));
    FCollisionRecords.push_back(existing);
  }
  if (!FCollisionItems.empty() && FOnCollisions) {
    bool apply = false;
    FCollisionAnswer = 0;
    Synchronize(
        [&] { FOnCollisions(this, FCollisionItems, apply, FCollisionAnswer, FCollisionRecords); });
  }
  FCollisionItems.clear();
  FCollisionRecords.clear();
}

// An answer is stored as the standing one, so a plain yes or no is asked again next time, while
// yes-to-all or no-to-all settles the rest of the run. The answer starts as caNo, so a handler
// that does not set it means no.
int TCopyMoveThread::Ask(int& standing, const std::function<void(int&)>& question) {
  if (Standing(standing)) return standing;
  int answer = caNo;
  Synchronize([&] { question(answer); });
  standing = answer;
  return answer;
}

bool TCopyMoveThread::Process(TCopyMoveItem* item) {
  TCatalogItem* photo = item->Photo();
  TCatalogItem* existing = FDestFolder->FindItem(item->DestName());
  // The photo is already the destination record under that name, so nothing is written.
  if (existing == photo) return true;
  if (existing != nullptr) {
    // Without an overwrite handler the answer stays caNo, and the existing file is kept.
    const int answer = Ask(FOverwriteAnswer, [&](int& a) {
      if (FOnOverwrite) FOnOverwrite(this, existing, a, photo);
    });
    if (answer == caCancel) {
      Terminate();
      return false;
    }
    if (!Agreed(answer)) return true;
    const QString existingPath = existing->FullPath();
    // The read-only question comes only after overwriting was agreed.
    if (core::IsReadOnlyFile(existingPath)) {
      const int readOnly = Ask(FReadOnlyAnswer, [&](int& a) {
        if (FOnReadOnly) FOnReadOnly(this, existing, a);
      });
      if (readOnly == caCancel) {
        Terminate();
        return false;
      }
      if (!Agreed(readOnly)) return true;
      // If the attribute cannot be cleared, the problem is reported and only this item is skipped.
      if (!core::ClearReadOnlyFile(existingPath)) {
        core::TShellProblem problem;
        problem.Kind = core::TShellProblemKind::spkWrite;
        problem.Path = existingPath;
        problem.Text =
            QStringLiteral("%1 の読みとり専用属性を解除できませんでした。").arg(existingPath);
        Problem(problem);
        return true;
      }
    }
  }
  // Write's result is not needed here: a failure has already gone to Problem.
  Write(item, existing);
  return true;
}

bool TCopyMoveThread::Write(TCopyMoveItem* item, TCatalogItem* existing) {
  TCatalogItem* photo = item->Photo();
  const QString name = item->DestName();
  const QString source = photo->FullPath();
  // The transfer may replace the file only when a record of that name exists.
  const bool replace = existing != nullptr;
  core::TShellProblem problem;
  if (FCopy) {
    if (!core::CopyFileTo(source, FDestPath, name, replace, problem)) {
      Problem(problem);
      return false;
    }
    TCatalogItem* record = existing;
    if (record != nullptr) {
      // The record now stands for another photo: it leaves the albums it was registered in,
      // as its registrations are cleared by taking over the source's information.
      std::vector<engine::TAlbum*> albums;
      // Registration albums of types 7 to 9 that are TAlbum objects are collected.
      for (int type = 7; type <= 9; ++type)
        if (auto* album = dynamic_cast<engine::TAlbum*>(record->RegistrationAlbum(type)))
          albums.push_back(album);
      if (!albums.empty()) {
        // Album changes run on the main thread.
        Synchronize([&] {
          for (engine::TAlbum* album : albums) {
            album->RemoveMember(record);
            album->DoChanged(engine::TFolderUpdateType::futItemsChanged, 0);
          }
        });
      }
    } else {
      bool created = false;
      // A new name gets its record in the destination folder here.
      record = FDestFolder->FindOrCreateItem(name, created);
    }
    record->CopyInfoFrom(*photo);
    // The record takes the source's information and is marked present, then is counted as done.
    record->SetPresence(engine::psPresent);
    Done(record);
    return true;
  }
  if (!core::MoveFileTo(source, FDestPath, name, replace, problem)) {
    Problem(problem);
    return false;
  }
  // The moved photo's record takes over the name, so the old record of that name is marked
  // deleted.
  if (existing != nullptr) existing->MarkDeleted();
  TFolder* oldFolder = photo->Owner();
  // The folder change and the rename happen under the record's lock as one step.
  photo->Lock();
  photo->MoveToFolder(FDestFolder, true);
  photo->SetFileName(name);
  photo->Unlock();
  // Each source folder is kept once, for Execute's notifications.
  if (oldFolder != nullptr &&
      std::find(FSourceFolders.begin(), FSourceFolders.end(), oldFolder) == FSourceFolders.end())
    FSourceFolders.push_back(oldFolder);
  Done(photo);
  return true;
}

void TCopyMoveThread::Problem(const core::TShellProblem& problem) {
  if (FOnProblem) Synchronize([&] { FOnProblem(this, problem); });
}

void TCopyMoveThread::Done(TCatalogItem* record) {
  {
    std::lock_guard guard(FStateLock);
    // The list and the count change together under the lock; the catalog event is raised after the
    // lock is released.
    FDoneList.push_back(record);
    ++FDoneCount;
  }
  engine::RaiseCatalogUpdateEvent(record, engine::cuCopiedOrMoved);
}

}  // namespace marlo::projects
