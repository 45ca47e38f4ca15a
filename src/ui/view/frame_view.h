#pragma once
#include <QPoint>
#include <QWidget>
#include <memory>
#include <optional>

#include "imaging/bitmap24.h"
#include "ui/view/view_geometry.h"

class QLabel;
class QScrollArea;
class QTimer;

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::ui {

class TViewDecodeChannel;
struct TViewDecodeResult;
class TViewPaintBox;

// Screen cursor numbers of the view.
inline constexpr int crZoom = 5;
inline constexpr int crHandGrab = 6;
inline constexpr int crHandFlat = 7;

// The bare image view: a black scroll box holding a paint box that shows one photo in one of
// thirteen zoom modes, with mouse zoom and drag. A newly focused photo is decoded after a
// 50 ms pause (so that fast focus changes decode only the last photo) on a worker thread.
// Three bitmaps are kept: decoded (at the decode scale, oriented), fitted (to the paint box) and
// displayed (fitted with the photo's corrections), so a correction change never decodes again
// and a zoom change decodes again only when it needs another decode scale.
// The photo is not owned; the catalog frame keeps it alive while it is shown. UI thread only.
class TFrameView : public QWidget {
  Q_OBJECT

 public:
  explicit TFrameView(QWidget* parent = nullptr);
  ~TFrameView() override;

  // The focused photo changed (nullptr: none). Restarts the 50 ms timer.
  virtual void SetItem(engine::TCatalogItem* photo);
  // Loads the current photo again after the timer.
  void Reload();
  // Starts decoding a photo (nullptr: empties the view). The result arrives asynchronously.
  virtual void Load(engine::TCatalogItem* photo);
  virtual void LayoutAndFit();
  virtual void ApplyCorrections();
  // Empties the view: no photo, three empty bitmaps.
  void Clear();
  void SetZoomMode(int mode);
  void Refresh();
  void SetMouseMode(int mode);
  void ZoomIn();
  void ZoomOut();
  // A zoom step about a point of the paint box; the image point under it stays there when the
  // new size needs scroll bars.
  void ZoomAt(bool zoomIn, int x, int y);
  virtual void Activate();
  virtual void Deactivate();
  // Photo update events of the current photo (registered while activated).
  void UpdateHandler(engine::TCatalogItem* photo, uint8_t reason);

  engine::TCatalogItem* Item() const { return FItem; }
  int ZoomMode() const { return FZoomMode; }
  int ChosenZoomMode() const { return FChosenZoomMode; }
  int MouseMode() const { return FMouseMode; }
  int DecodeScale() const { return FDecodeScale; }
  // Fit and correction passes since the view was made (a test hook: a resize that keeps the
  // paint box's size must not run one).
  int FitCount() const { return FFitCount; }
  bool IsLoading() const { return FLoading; }
  bool Subscribed() const { return FSubscribed; }
  const imaging::TBitmap24& DecodedBitmap() const { return FDecoded; }
  const imaging::TBitmap24& FittedBitmap() const { return FFitted; }
  // The corrected bitmap; the fitted one itself when the photo has no corrections to apply.
  const imaging::TBitmap24& DisplayedBitmap() const {
    return FDisplayedIsFitted ? FFitted : FDisplayed;
  }
  // Window metrics that the layout uses.
  TViewMetricsRec Metrics() const;
  QScrollArea* ScrollBox() const { return SBox; }

 Q_SIGNALS:
  // A load finished (decoded, failed or emptied) and the view is laid out again.
  void LoadFinished();
  // The paint box was double-clicked (the main window goes back to the list).
  void PBoxDblClick();

 protected:
  virtual void SBoxResize();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void ViewTimerTimer();

  QWidget* PanelBase = nullptr;
  QScrollArea* SBox = nullptr;
  QWidget* SBoxContent = nullptr;  // the scrolled area that holds PBox
  TViewPaintBox* PBox = nullptr;
  QTimer* ViewTimer = nullptr;
  QLabel* LabelLoadError = nullptr;  // a photo that could not be decoded

 private:
  friend class TViewPaintBox;
  void PBoxPaint(QWidget* box, const QRect& clip);
  void PBoxMouseDown(QMouseEvent* event);
  void PBoxMouseMove(QMouseEvent* event);
  void PBoxMouseUp(QMouseEvent* event);
  void DecodeDone(int generation, const std::shared_ptr<TViewDecodeResult>& result);
  void DisplayedWidthHeight(int& width, int& height) const;
  void UpdateDisplayedImage();
  void PlaceLoadError();

  engine::TCatalogItem* FItem = nullptr;
  engine::TCatalogItem* FPending = nullptr;
  bool FForced = false;
  int FZoomMode = zmOriginal;
  int FChosenZoomMode = zmOriginal;
  int FMouseMode = 1;
  int FDecodeScale = 0;
  imaging::TBitmap24 FDecoded, FFitted, FDisplayed;
  // Memory of an earlier decoded bitmap, lent to the next decode so that stepping through
  // photos of one size does not fault in fresh pages for every photo.
  imaging::TBitmap24 FSpare;
  void KeepSpare(imaging::TBitmap24& bitmap);
  bool FDisplayedIsFitted = false;  // no corrections: the fitted bitmap is shown, not a copy
  bool FDragging = false;
  QPoint FDragPos;
  bool FSubscribed = false;
  bool FInLayout = false;
  bool FLoading = false;
  int FGeneration = 0;
  std::optional<QPoint> FPendingScroll;  // a zoom step's scroll target, set after the load
  // What the fitted and displayed bitmaps were made from: the decoded bitmap's stamp (changed
  // whenever it changes) and the paint box size. The same again needs no new fit.
  int FDecodedStamp = 0;
  int FFittedStamp = -1;
  QSize FFittedSize;
  int FFitCount = 0;
  std::shared_ptr<TViewDecodeChannel> FChannel;
};

}  // namespace marlo::ui
