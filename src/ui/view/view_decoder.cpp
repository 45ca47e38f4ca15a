/*
 * Runs photo decodes on the global thread pool and posts each result back. Start captures the
 * channel's shared pointer in the job, so the channel outlives every running job. The job decodes,
 * then, under the lock, posts FDone to the receiver unless Detach has cleared it. Decode reports
 * missing files and thrown errors as result kinds.
 */
#include "ui/view/view_decoder.h"

#include <QFileInfo>
#include <QObject>
#include <QThreadPool>
#include <exception>

#include "imaging/image_loader.h"
#include "imaging/image_turns.h"

namespace marlo::ui {

namespace {
// Atomic because jobs run on several pool threads; it counts only decodes whose file exists.
std::atomic<int> GDecodeCount{0};
}

TViewDecodeChannel::TViewDecodeChannel(QObject* receiver, TDone done)
    : FReceiver(receiver), FDone(std::move(done)) {}

int TViewDecodeChannel::DecodeCount() {
  return GDecodeCount.load();
}

std::shared_ptr<TViewDecodeResult> TViewDecodeChannel::Decode(const TViewDecodeRequest& request,
                                                              imaging::TBitmap24 recycled) {
  auto result = std::make_shared<TViewDecodeResult>();
  // The lent memory becomes the result's bitmap, which LoadImage then writes into.
  result->Bitmap = std::move(recycled);
  // An empty path or a path that is not a regular file gives drMissing and is not counted.
  if (request.Path.isEmpty() || !QFileInfo(request.Path).isFile()) {
    result->Bitmap.Clear();
    result->Kind = TViewDecodeResult::drMissing;
    return result;
  }
  GDecodeCount.fetch_add(1);
  try {
    imaging::LoadImage(result->Bitmap, request.Kind, request.Path, {}, request.Scale);
    imaging::ApplyTurnAndFlips(request.Turn, request.MirrorA, request.MirrorB, {}, result->Bitmap);
    // A load that returns an empty bitmap without throwing still counts as failed.
    result->Kind =
        result->Bitmap.Empty() ? TViewDecodeResult::drFailed : TViewDecodeResult::drDecoded;
  } catch (const std::exception& e) {
    result->Bitmap.Clear();
    result->Kind = TViewDecodeResult::drFailed;
    result->Message = QString::fromUtf8(e.what());
  } catch (...) {
    result->Bitmap.Clear();
    result->Kind = TViewDecodeResult::drFailed;
  }
  return result;
}

void TViewDecodeChannel::Start(int generation, const TViewDecodeRequest& request,
                               imaging::TBitmap24 recycled) {
  std::shared_ptr<TViewDecodeChannel> self = shared_from_this();
  // Wrapped in a shared pointer so the job can be copied while the bitmap is moved in only once.
  auto lent = std::make_shared<imaging::TBitmap24>(std::move(recycled));
  QThreadPool::globalInstance()->start([self, generation, request, lent] {
    std::shared_ptr<TViewDecodeResult> result = Decode(request, std::move(*lent));
    std::lock_guard guard(self->FLock);
    // Detached: the result is dropped without being posted.
    if (self->FReceiver == nullptr) return;
    // Posted while the lock keeps the receiver alive; Qt drops the call if the receiver is
    // destroyed before the event loop gets to it.
    QMetaObject::invokeMethod(
        self->FReceiver, [self, generation, result] { self->FDone(generation, result); },
        Qt::QueuedConnection);
  });
}

void TViewDecodeChannel::Detach() {
  std::lock_guard guard(FLock);
  FReceiver = nullptr;
}

}  // namespace marlo::ui
