#pragma once

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/stream.h"
#include "core/thread_base.h"
#include "engine/photo_marks.h"
#include "imaging/bitmap24.h"
#include "imaging/ext_items.h"

namespace marlo::imaging {
struct TJpegInfoExRec;
}

namespace marlo::engine {

class TCatalogItem;
class TImageCacheEX;

// Per-photo report of the catalog worker: the photo and 1 when its work succeeded, 0 when not.
using TMakeCatalogNotify = std::function<void(TCatalogItem* photo, uint8_t success)>;

// Makes the missing thumbnails of one size for a list of photos and fills each photo's facts
// (pixel format, size, Exif state, orientation, shooting date) on its own thread. A thumbnail
// comes from the photo's Exif thumbnail when that is usable, else from a DCT-scaled decode of the
// photo; it is stored as a JPEG record in the cache file and, decoded, in the memory ring.
//
// Photos are made in batches: the photos at the front of the queue are read and decoded at once,
// one on this worker's thread and the others on helper threads (as many in all as SetDecodeThreads
// says, the cores by default); then this thread alone writes their records to the cache file, puts
// them in the ring and reports them, in the order they were taken.
//
// Life cycle: the creator (UI thread) makes it with the cache and the photos, sets the size
// index, make-thumbnails, require-full-size, file kinds, the notification handler and whether it
// runs on the UI thread, usually SetFreeOnTerminate(true) and registration with the thread
// master, then Start. Nothing but SetPriorityPhotos and AddItems may be called after Start. The
// photos must outlive the worker; the cache is shared with it. A free-on-terminate worker frees
// itself after its termination handler; otherwise the owner deletes it (which stops and joins).
//
// Progress: begin with the number of photos, one step per photo (those with a thumbnail already
// counted at once), end with 2 (done), 3 (terminated) or 4 (an unexpected failure).
class TMakeCatalogThread : public core::TNorkaThreadBase {
 public:
  // Photos of file kind 6 (not an image) and null entries are left out.
  TMakeCatalogThread(std::shared_ptr<TImageCacheEX> cache,
                     const std::vector<TCatalogItem*>& photos);
  ~TMakeCatalogThread() override;

  int32_t ThreadKind() const override { return core::tkMakeCatalogThread; }
  QString ThreadClassName() const override { return QStringLiteral("TMakeCatalogThread"); }

  // Parameters; set before Start.
  int SizeIndex() const { return FSizeIndex; }
  void SetSizeIndex(int sizeIndex);  // also sets the box size
  int32_t BoxSize() const { return FBoxSize; }
  bool MakeThumbnails() const { return FMakeThumbnails; }
  void SetMakeThumbnails(bool value) { FMakeThumbnails = value; }
  // An Exif thumbnail smaller than the box on both sides is then not used.
  bool RequireFullSize() const { return FRequireFullSize; }
  void SetRequireFullSize(bool value) { FRequireFullSize = value; }
  imaging::TFileKindSet FileKinds() const { return FFileKinds; }
  void SetFileKinds(imaging::TFileKindSet kinds) { FFileKinds = kinds; }
  void SetOnNotify(TMakeCatalogNotify handler) { FOnNotify = std::move(handler); }
  bool NotifySynchronously() const { return FNotifySynchronously; }
  void SetNotifySynchronously(bool value) { FNotifySynchronously = value; }
  // How many photos are decoded at once (at least 1); set before Start.
  int DecodeThreads() const { return FDecodeThreads; }
  void SetDecodeThreads(int count) { FDecodeThreads = std::max(1, count); }

  // Moves the given photos to the front of the queue, the first one first, before the next photo
  // is taken (a batch being decoded is finished first). Those of them that already have a record
  // but are not in the memory ring any more are decoded into the ring again and reported through
  // the handler, so that the UI thread, which draws from the ring only, can show them. Only copies
  // the list; any thread, any time.
  void SetPriorityPhotos(const std::vector<TCatalogItem*>& photos);
  // More photos for a running (or not yet started) worker, sorted as at the start. Photos handed
  // in after the worker has run out of work are ignored. Any thread.
  void AddItems(const std::vector<TCatalogItem*>& items) override;
  // AddItems that tells whether the worker took the photos: false once it has run out of work
  // (it is ending), when the owner has to start a new worker for them. Any thread.
  bool TryAddItems(const std::vector<TCatalogItem*>& items);

  // The photo being processed and the last notification's arguments (worker thread's view).
  TCatalogItem* CurrentPhoto() const;
  TCatalogItem* LastNotifiedPhoto() const { return FLastNotifyPhoto.load(); }
  uint8_t LastNotifiedSuccess() const { return FLastNotifySuccess.load(); }
  // Photos taken out of the queue or found done, in that order. Any thread.
  std::vector<TCatalogItem*> DoneList() const;
  int QueuedCount() const;
  bool Changed() const { return FChanged; }

 protected:
  void Execute() override;

 private:
  enum class TQueueKind { qkMake, qkRingLoad };
  // What the work on one photo made, for the thread that stores it.
  struct TMadePhoto {
    bool Skipped = false;  // made meanwhile by another worker
    bool Success = false;
    bool HasThumbnail = false;
    imaging::TBitmap24 Bitmap;
    core::TMemoryStream Jpeg;
  };
  void Partition(TCatalogItem* photo);  // takes FQueueLock itself
  bool Excluded(TCatalogItem* photo) const;
  bool NeedsRingLoad(TCatalogItem* photo);
  // The next photo of the queue; nullptr when it is empty, which ends the work only when mayEnd.
  TCatalogItem* NextPhoto(TQueueKind& kind, bool mayEnd = true);
  // NextPhoto's part under the queue lock: the priority photos to the front, then the front.
  // nullptr with moreAdded when the queue is empty but photos came in since the filing.
  TCatalogItem* TakeQueued(TQueueKind& kind, bool mayEnd, bool& moreAdded);
  void ProcessPhoto(TCatalogItem* photo);
  void ProcessBatch(const std::vector<TCatalogItem*>& batch);
  // The facts and the thumbnail of one photo, without touching the cache file: any thread.
  void MakePhoto(TCatalogItem* photo, TMadePhoto& made) const;
  // The record, the ring and the report of a made photo: the worker's thread.
  void StorePhoto(TCatalogItem* photo, TMadePhoto& made);
  void LoadIntoRing(TCatalogItem* photo);
  void LoadPriorityIntoRing();
  void ReadFacts(TCatalogItem* photo, imaging::TJpegInfoExRec& info, bool& exifRead) const;
  bool ThumbnailFromExif(imaging::TJpegInfoExRec& info, imaging::TBitmap24& bitmap,
                         bool& reduced) const;
  bool DecodeIntoBox(core::TStream& stream, const QString& path, int32_t width, int32_t height,
                     imaging::TBitmap24& bitmap, bool& reduced) const;
  void Notify(TCatalogItem* photo, uint8_t success);

  mutable std::mutex FQueueLock;  // guards the lists below and FCurrentPhoto
  std::vector<TCatalogItem*> FAllPhotos;
  // Photos added after the start's filing, not filed yet (the worker files them).
  std::vector<TCatalogItem*> FUnsorted;
  // The photos to make, front first. A photo moved to the front keeps its older place too;
  // only the first of its places counts (kmQueued), so FQueuedCount is the number queued.
  std::deque<TCatalogItem*> FQueue;
  int FQueuedCount = 0;
  std::vector<TCatalogItem*> FDone;
  // Per photo: in FAllPhotos, in FQueue, queued only to be decoded into the ring, in FDone.
  static constexpr uint8_t kmAll = 1, kmQueued = 2, kmRingLoad = 4, kmDone = 8;
  TPhotoMarks FMarks;
  std::vector<TCatalogItem*> FPriority;
  bool FPriorityChanged = false;
  bool FPartitioned = false;
  // The priority list the worker has brought into the ring before the partition finished.
  std::vector<TCatalogItem*> FServedPriority;
  bool FOutOfWork = false;
  int FSizeIndex = 3;
  TCatalogItem* FCurrentPhoto = nullptr;
  int32_t FBoxSize = 160;
  bool FMakeThumbnails = true;
  bool FRequireFullSize = false;
  std::atomic<bool> FChanged{false};
  imaging::TFileKindSet FFileKinds = imaging::fksJpegOnly;
  bool FNotifySynchronously = false;
  int FDecodeThreads = 1;
  TMakeCatalogNotify FOnNotify;
  std::atomic<TCatalogItem*> FLastNotifyPhoto{nullptr};
  std::atomic<uint8_t> FLastNotifySuccess{0};
  std::shared_ptr<TImageCacheEX> FCache;
};

}  // namespace marlo::engine
