// The catalog worker's queues: the partition at start, priorities, added work, the run loop and
// the notifications. The work on one photo is in make_catalog_steps.cpp.
#include "engine/make_catalog_thread.h"

#include <algorithm>
#include <thread>

#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/image_cache_ex.h"
#include "imaging/image_facts.h"

namespace marlo::engine {

TMakeCatalogThread::TMakeCatalogThread(std::shared_ptr<TImageCacheEX> cache,
                                       const std::vector<TCatalogItem*>& photos)
    : FCache(std::move(cache)) {
  FDecodeThreads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  FMarks.Reserve(photos.size());
  FAllPhotos.reserve(photos.size());
  for (TCatalogItem* photo : photos) {
    if (photo == nullptr || photo->FileKind() == imaging::fkMedia) continue;
    if ((FMarks.Set(photo, kmAll) & kmAll) == 0) FAllPhotos.push_back(photo);
  }
}

TMakeCatalogThread::~TMakeCatalogThread() {
  // An owner that deletes a running worker must not free the queues under it: stop and join
  // here, before the members go. A worker freeing itself gets here after its run.
  if (Started() && !FreeOnTerminate()) {
    Terminate();
    WaitFor();
  }
}

void TMakeCatalogThread::SetSizeIndex(int sizeIndex) {
  FSizeIndex = std::clamp(sizeIndex, 0, kThumbnailSizeCount - 1);
  FBoxSize = ThumbnailBox(FSizeIndex);
}

TCatalogItem* TMakeCatalogThread::CurrentPhoto() const {
  std::lock_guard lock(FQueueLock);
  return FCurrentPhoto;
}

std::vector<TCatalogItem*> TMakeCatalogThread::DoneList() const {
  std::lock_guard lock(FQueueLock);
  return FDone;
}

int TMakeCatalogThread::QueuedCount() const {
  std::lock_guard lock(FQueueLock);
  return FQueuedCount + static_cast<int>(FUnsorted.size());
}

bool TMakeCatalogThread::Excluded(TCatalogItem* photo) const {
  const uint8_t presence = photo->Presence();
  if (presence == psMissing || presence == psDeleted) return true;
  TFolder* owner = photo->Owner();
  return owner == nullptr || owner->IsDeleted();
}

// Decides without the queue lock (it asks the photo's folder), then files the photo under it.
void TMakeCatalogThread::Partition(TCatalogItem* photo) {
  const uint8_t kind = photo->FileKind();
  bool queue = false;
  if (kind < 8 && ((FFileKinds >> kind) & 1u) != 0 && !Excluded(photo) &&
      !FCache->HasRecordPosition(photo, FSizeIndex)) {
    photo->SetThumbnailIndex(FSizeIndex, -1);
    queue = true;
  }
  std::lock_guard lock(FQueueLock);
  if (queue) {
    if ((FMarks.Set(photo, kmQueued) & kmQueued) == 0) {
      FQueue.push_back(photo);
      ++FQueuedCount;
    }
  } else if ((FMarks.Set(photo, kmDone) & kmDone) == 0) {
    FDone.push_back(photo);
  }
}

bool TMakeCatalogThread::NeedsRingLoad(TCatalogItem* photo) {
  const uint8_t kind = photo->FileKind();
  return FMakeThumbnails && kind < 8 && ((FFileKinds >> kind) & 1u) != 0 &&
         photo->Presence() < psMissing && FCache->HasRecordPosition(photo, FSizeIndex) &&
         !FCache->IsInRing(photo, FSizeIndex);
}

void TMakeCatalogThread::SetPriorityPhotos(const std::vector<TCatalogItem*>& photos) {
  std::lock_guard lock(FQueueLock);
  FPriority = photos;
  FPriorityChanged = true;
}

void TMakeCatalogThread::AddItems(const std::vector<TCatalogItem*>& items) {
  TryAddItems(items);
}

bool TMakeCatalogThread::TryAddItems(const std::vector<TCatalogItem*>& items) {
  // Only noted here: the worker files them (which asks the cache and their folders) before it
  // takes its next photo, so that the caller, often the UI thread, never waits on that.
  std::lock_guard lock(FQueueLock);
  if (FOutOfWork) return false;
  for (TCatalogItem* photo : items) {
    if (photo == nullptr || photo->FileKind() == imaging::fkMedia) continue;
    if ((FMarks.Set(photo, kmAll) & kmAll) != 0) continue;
    FAllPhotos.push_back(photo);
    if (FPartitioned) FUnsorted.push_back(photo);  // before that, the start sorts them
  }
  return true;
}

TCatalogItem* TMakeCatalogThread::NextPhoto(TQueueKind& kind, bool mayEnd) {
  for (;;) {
    // Photos added meanwhile are filed first, without the queue lock.
    std::vector<TCatalogItem*> added;
    {
      std::lock_guard lock(FQueueLock);
      added.swap(FUnsorted);
    }
    for (TCatalogItem* photo : added) Partition(photo);
    bool moreAdded = false;
    if (TCatalogItem* photo = TakeQueued(kind, mayEnd, moreAdded); photo != nullptr || !moreAdded)
      return photo;
  }
}

TCatalogItem* TMakeCatalogThread::TakeQueued(TQueueKind& kind, bool mayEnd, bool& moreAdded) {
  // The priority walk asks the cache about the ring; the photos' own locks come after it.
  std::lock_guard lock(FQueueLock);
  if (FPriorityChanged) {
    for (auto it = FPriority.rbegin(); it != FPriority.rend(); ++it) {
      TCatalogItem* photo = *it;
      if (photo == nullptr || (FMarks.Get(photo) & kmAll) == 0) continue;
      if ((FMarks.Get(photo) & kmQueued) != 0) {
        // Its place further back stays in the queue and is passed over when it comes up.
        FQueue.push_front(photo);
      } else if (NeedsRingLoad(photo)) {
        FMarks.Set(photo, kmQueued | kmRingLoad);
        FQueue.push_front(photo);
        ++FQueuedCount;
      }
    }
    FPriorityChanged = false;
  }
  while (!FQueue.empty()) {
    TCatalogItem* photo = FQueue.front();
    FQueue.pop_front();
    const uint8_t marks = FMarks.Clear(photo, kmQueued | kmRingLoad);
    if ((marks & kmQueued) == 0) continue;  // taken already from an earlier place
    --FQueuedCount;
    kind = (marks & kmRingLoad) != 0 ? TQueueKind::qkRingLoad : TQueueKind::qkMake;
    if ((FMarks.Set(photo, kmDone) & kmDone) == 0) FDone.push_back(photo);
    FCurrentPhoto = photo;
    return photo;
  }
  // Photos added since the filing above: the caller files them and asks again.
  moreAdded = !FUnsorted.empty();
  if (moreAdded) return nullptr;
  if (mayEnd) {
    FOutOfWork = true;
    FCurrentPhoto = nullptr;
  }
  return nullptr;
}

void TMakeCatalogThread::Execute() {
  NameThread();
  try {
    // The owner shows the visible photos first: sorting a long list takes a look at every
    // photo's cache record, and they must not wait for that.
    LoadPriorityIntoRing();
    std::vector<TCatalogItem*> photos;
    {
      std::lock_guard lock(FQueueLock);
      photos = FAllPhotos;
    }
    for (size_t i = 0; i < photos.size(); ++i) {
      Partition(photos[i]);
      // The visible photos may change meanwhile (the owner's view settles): those come first.
      if (i % 1024 == 1023) LoadPriorityIntoRing();
    }
    // Photos added while the partition ran are sorted now; later ones sort themselves.
    std::vector<TCatalogItem*> late;
    {
      std::lock_guard lock(FQueueLock);
      FPartitioned = true;
      late.assign(FAllPhotos.begin() + static_cast<std::ptrdiff_t>(photos.size()),
                  FAllPhotos.end());
    }
    for (TCatalogItem* photo : late) Partition(photo);
    int32_t alreadyDone = 0;
    {
      std::lock_guard lock(FQueueLock);
      alreadyDone = static_cast<int32_t>(FDone.size());
    }
    BeginProgress(static_cast<int32_t>(photos.size() + late.size()));
    if (alreadyDone > 0) StepProgress(alreadyDone);
    // The work ends only with an empty batch: photos added while a batch is made still count.
    std::vector<TCatalogItem*> batch;
    const size_t batchSize = static_cast<size_t>(std::max(1, FDecodeThreads));
    while (!Terminated()) {
      TQueueKind kind = TQueueKind::qkMake;
      TCatalogItem* photo = NextPhoto(kind, batch.empty());
      if (photo != nullptr && kind == TQueueKind::qkRingLoad) {
        LoadIntoRing(photo);
        continue;
      }
      if (photo != nullptr) {
        batch.push_back(photo);
        if (batch.size() < batchSize) continue;
      }
      if (batch.empty()) break;
      ProcessBatch(batch);
      batch.clear();
    }
    {
      std::lock_guard lock(FQueueLock);
      FOutOfWork = true;
      FCurrentPhoto = nullptr;
    }
    EndProgress(Terminated() ? core::pkCancelled : core::pkCompleted);
  } catch (...) {
    {
      std::lock_guard lock(FQueueLock);
      FOutOfWork = true;
      FCurrentPhoto = nullptr;
    }
    EndProgress(core::pkFailed);
  }
}

void TMakeCatalogThread::LoadPriorityIntoRing() {
  std::vector<TCatalogItem*> priority;
  {
    std::lock_guard lock(FQueueLock);
    if (FPriority == FServedPriority) return;
    FServedPriority = FPriority;
    for (TCatalogItem* photo : FPriority)
      if (photo != nullptr && (FMarks.Get(photo) & kmAll) != 0) priority.push_back(photo);
  }
  // Only records that are there already: a photo whose record fails to read (its position is
  // cleared then) or that has none is queued by the partition and made in its turn. The
  // priority list stays set, so the queue still looks at it; photos now in the ring are skipped.
  for (TCatalogItem* photo : priority) {
    if (Terminated()) return;
    if (!NeedsRingLoad(photo)) continue;
    imaging::TBitmap24 bitmap;
    if (FCache->LoadThumbnail(photo, FSizeIndex, bitmap, TThumbnailAccess::taFiles))
      Notify(photo, 1);
  }
}

void TMakeCatalogThread::LoadIntoRing(TCatalogItem* photo) {
  if (FCache->IsInRing(photo, FSizeIndex)) return;
  imaging::TBitmap24 bitmap;
  if (FCache->LoadThumbnail(photo, FSizeIndex, bitmap, TThumbnailAccess::taFiles)) {
    Notify(photo, 1);
    return;
  }
  // The record turned out to be damaged (its position is cleared now): make it again.
  if (!FCache->HasRecordPosition(photo, FSizeIndex)) ProcessPhoto(photo);
}

void TMakeCatalogThread::Notify(TCatalogItem* photo, uint8_t success) {
  FLastNotifyPhoto = photo;
  FLastNotifySuccess = success;
  if (!FOnNotify) return;
  try {
    if (FNotifySynchronously)
      Synchronize([this, photo, success] { FOnNotify(photo, success); });
    else
      FOnNotify(photo, success);
  } catch (...) {
    // The handler's failure is the handler's: the remaining photos are still made.
  }
}

}  // namespace marlo::engine
