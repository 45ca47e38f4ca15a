#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "imaging/bitmap24.h"

class QObject;

namespace marlo::ui {

// What the view needs to decode one photo: plain values, read on the UI thread, so the worker
// never touches the photo record.
struct TViewDecodeRequest {
  QString Path;
  uint8_t Kind = 0;
  int Scale = 0;  // 0 full, 1 half, 2 quarter, 3 eighth
  int Turn = 0;   // quarter turns clockwise
  bool MirrorA = false;
  bool MirrorB = false;
};

// Outcome of one decode.
struct TViewDecodeResult {
  enum TKind { drDecoded, drMissing, drFailed };
  TKind Kind = drFailed;
  QString Message;  // the error's text for drFailed
  imaging::TBitmap24 Bitmap;
};

// Runs decodes on the shared worker pool and hands each result back on the receiver's (UI)
// thread. The receiver may go away while a decode runs: Detach() (called by its destructor)
// makes late results vanish. Owned by a shared pointer that the running jobs share.
class TViewDecodeChannel : public std::enable_shared_from_this<TViewDecodeChannel> {
 public:
  using TDone = std::function<void(int generation, std::shared_ptr<TViewDecodeResult>)>;
  TViewDecodeChannel(QObject* receiver, TDone done);
  // UI thread. Starts a decode tagged with a generation number. `recycled` lends its memory to
  // the decoded bitmap (a photo of the same size then needs no fresh pages); it may be empty.
  void Start(int generation, const TViewDecodeRequest& request, imaging::TBitmap24 recycled = {});
  // UI thread; after it returns no result reaches the receiver.
  void Detach();
  // Decodes done since program start, by every view (a test hook: a zoom or correction change
  // must not decode again).
  static int DecodeCount();

  // The decode itself: the file at the scale, then the orientation. Any thread.
  static std::shared_ptr<TViewDecodeResult> Decode(const TViewDecodeRequest& request,
                                                   imaging::TBitmap24 recycled = {});

 private:
  std::mutex FLock;
  QObject* FReceiver;
  TDone FDone;
};

}  // namespace marlo::ui
