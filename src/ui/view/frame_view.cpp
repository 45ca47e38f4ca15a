/*
 * Shows one photo in a black scroll area, decoding it on a worker, fitting it to the zoom mode and
 * correcting it for display. SetItem only records the photo and restarts a 50 ms timer, so a quick
 * run of changes loads only the last one. Load increments FGeneration and hands a request to
 * TViewDecodeChannel, and DecodeDone drops any result whose generation is stale. The bitmaps pass
 * FDecoded → FFitted → FDisplayed (or FFitted itself when nothing is to be applied) → PBox->Image,
 * which TViewPaintBox paints. Zoom, resize and catalog updates re-enter at the earliest stage they
 * invalidate; Deactivate also abandons pending work and frees the buffers.
 */
#include "ui/view/frame_view.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <cmath>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "imaging/image_correction.h"
#include "imaging/resample.h"
#include "ui/view/bitmap_image.h"
#include "ui/view/view_cursors.h"
#include "ui/view/view_decoder.h"

namespace marlo::ui {

// The paint box: forwards painting and the mouse to its view.
class TViewPaintBox : public QWidget {
 public:
  TViewPaintBox(TFrameView* view, QWidget* parent) : QWidget(parent), FView(view) {
    setObjectName(QStringLiteral("PBox"));
    // Qt does not erase the box before painting; PBoxPaint fills every clip itself, with the
    // picture or with black.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // The displayed bitmap in the screen's pixel format; its memory is kept from photo to photo.
  QImage Image;
  bool Shown = false;  // Image holds the displayed bitmap (else the box paints black)

 protected:
  // All input goes to the view; a double click only emits the view's signal.
  void paintEvent(QPaintEvent* event) override { FView->PBoxPaint(this, event->rect()); }
  void mousePressEvent(QMouseEvent* event) override { FView->PBoxMouseDown(event); }
  void mouseMoveEvent(QMouseEvent* event) override { FView->PBoxMouseMove(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { FView->PBoxMouseUp(event); }
  void mouseDoubleClickEvent(QMouseEvent*) override { Q_EMIT FView->PBoxDblClick(); }

 private:
  TFrameView* FView;
};

namespace {

// Runs a handler without letting an exception reach the event loop. The view reports nothing:
// a photo it cannot show simply stays blank (or shows the load notice).
template <class F>
void Quietly(F&& handler) {
  // Every exception is swallowed, so a handler that fails part-way leaves whatever state it had
  // reached.
  try {
    handler();
  } catch (...) {
  }
}

// Restores the cursor even when an exception leaves the scope. Qt keeps override cursors on a
// stack, so nested waits balance.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TFrameView::TFrameView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TFrameView"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PanelBase = new QWidget(this);
  PanelBase->setObjectName(QStringLiteral("PanelBase"));
  layout->addWidget(PanelBase, 1);
  auto* baseLayout = new QHBoxLayout(PanelBase);
  baseLayout->setContentsMargins(0, 0, 0, 0);
  SBox = new QScrollArea(PanelBase);
  SBox->setObjectName(QStringLiteral("SBox"));
  SBox->setFrameShape(QFrame::NoFrame);
  // The content keeps the size LayoutAndFit gives it, rather than following the scroll area.
  SBox->setWidgetResizable(false);
  SBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SBox->setStyleSheet(
      QStringLiteral("QScrollArea#SBox, QWidget#SBoxContent { background: black; }"));
  // LayoutAndFit switches the bars on and off itself, and the rest of the view tests these
  // policies to find out whether an axis scrolls.
  SBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  baseLayout->addWidget(SBox);
  SBoxContent = new QWidget;
  SBoxContent->setObjectName(QStringLiteral("SBoxContent"));
  SBoxContent->setAutoFillBackground(true);
  QPalette black = SBoxContent->palette();
  black.setColor(QPalette::Window, Qt::black);
  SBoxContent->setPalette(black);
  SBox->viewport()->setPalette(black);
  SBox->viewport()->setAutoFillBackground(true);
  SBox->setWidget(SBoxContent);
  // The paint box is placed inside the content by setGeometry and stays hidden until the timer
  // first fires.
  PBox = new TViewPaintBox(this, SBoxContent);
  PBox->hide();
  PBox->setCursor(ViewCursor(crZoom));
  // As a child of SBox rather than of the content, the notice covers the scroll area whatever the
  // scroll position.
  LabelLoadError = new QLabel(SBox);
  LabelLoadError->setObjectName(QStringLiteral("LabelLoadError"));
  LabelLoadError->setText(QStringLiteral("写真を読み込めませんでした。"));
  LabelLoadError->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  LabelLoadError->setAlignment(Qt::AlignCenter);
  LabelLoadError->hide();
  // Lets eventFilter see the scroll area's resizes.
  SBox->installEventFilter(this);
  ViewTimer = new QTimer(this);
  ViewTimer->setObjectName(QStringLiteral("ViewTimer"));
  ViewTimer->setInterval(50);
  connect(ViewTimer, &QTimer::timeout, this, [this] { Quietly([this] { ViewTimerTimer(); }); });
  // The callback carries the generation its decode was started with, which DecodeDone compares
  // against FGeneration.
  FChannel = std::make_shared<TViewDecodeChannel>(
      this, [this](int generation, std::shared_ptr<TViewDecodeResult> result) {
        Quietly([&] { DecodeDone(generation, result); });
      });
}

TFrameView::~TFrameView() {
  // The channel is detached before anything else. A busy cursor still set is restored, and a
  // subscribed view unsubscribes through Deactivate, called non-virtually because the object is
  // being destroyed.
  FChannel->Detach();
  if (FLoading) QApplication::restoreOverrideCursor();
  if (FSubscribed) Quietly([this] { TFrameView::Deactivate(); });
}

TViewMetricsRec TFrameView::Metrics() const {
  TViewMetricsRec m;
  // Only the scroll bar sizes are filled in; BorderX and BorderY keep the record's defaults.
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SBox);
  m.VScrollWidth = extent;
  m.HScrollHeight = extent;
  return m;
}

void TFrameView::SetItem(engine::TCatalogItem* photo) {
  // The same photo as the shown one: nothing, unless another one is waiting (focus went away and
  // came back within the pause), which the timer then drops.
  if (photo == FItem && !ViewTimer->isActive()) return;
  // The zoom mode falls back to the one the user chose, because ZoomAt changes only FZoomMode.
  FZoomMode = FChosenZoomMode;
  ViewTimer->stop();
  FPending = photo;
  // Each call within the 50 ms pause postpones the load again.
  ViewTimer->start();
}

void TFrameView::ViewTimerTimer() {
  ViewTimer->stop();
  // Loads only a different photo, or the same one after Reload. After SetItem(B) and then
  // SetItem(A) within the pause while A is shown, nothing is loaded.
  if (FForced || FPending != FItem) {
    PBox->setVisible(FForced || FPending != nullptr);
    Load(FPending);
  }
  FForced = false;
}

void TFrameView::Reload() {
  FForced = true;
  ViewTimer->start();
}

// For rotation 1 or 3 the sides are swapped, so 4000×3000 becomes 3000×4000.
void TFrameView::DisplayedWidthHeight(int& width, int& height) const {
  width = height = 0;
  if (FItem == nullptr) return;
  width = FItem->Width();
  height = FItem->Height();
  const int rotation = FItem->GetRotation();
  if (rotation == 1 || rotation == 3) std::swap(width, height);
}

void TFrameView::Load(engine::TCatalogItem* photo) {
  // FItem changes at once, while FDecoded still holds the previous picture until DecodeDone. The
  // increment below makes any decode still running stale.
  FItem = photo;
  FPending = photo;
  int w = 0;
  int h = 0;
  DisplayedWidthHeight(w, h);
  const QSize client = SBox->size();
  FDecodeScale = photo == nullptr ? 0
                                  : DecodeScaleFor(FZoomMode, photo->FileKind(), w, h,
                                                   client.width(), client.height());
  ++FGeneration;
  // Without a photo nothing is decoded; the view clears and reports the load finished at once.
  if (photo == nullptr) {
    FLoading = false;
    Clear();
    LayoutAndFit();
    Q_EMIT LoadFinished();
    return;
  }
  TViewDecodeRequest request;
  request.Path = photo->FullPath();
  request.Kind = photo->FileKind();
  request.Scale = FDecodeScale;
  request.Turn = photo->GetRotation();
  request.MirrorA = photo->GetMirrorA();
  request.MirrorB = photo->GetMirrorB();
  // The busy cursor is set once per run of loads, matching the single restore in DecodeDone or
  // Deactivate.
  if (!FLoading) QApplication::setOverrideCursor(Qt::BusyCursor);
  FLoading = true;
  // The spare buffer goes with the request; clearing it afterwards gives the moved-from bitmap a
  // defined empty state.
  FChannel->Start(FGeneration, request, std::move(FSpare));
  FSpare.Clear();
}

void TFrameView::DecodeDone(int generation, const std::shared_ptr<TViewDecodeResult>& result) {
  if (generation != FGeneration) return;  // a later load replaced this one
  if (FLoading) QApplication::restoreOverrideCursor();
  FLoading = false;
  if (result->Kind == TViewDecodeResult::drDecoded) {
    imaging::TBitmap24 previous;
    // The new bitmap goes into FDecoded and the old one is offered as the spare. Bumping the stamp
    // tells LayoutAndFit that FFitted is out of date.
    previous.Swap(FDecoded);
    FDecoded.Swap(result->Bitmap);
    ++FDecodedStamp;
    KeepSpare(previous);
    LabelLoadError->hide();
  } else {
    // Clear also sets FItem to nullptr. The notice shows only for drFailed; any other kind leaves
    // plain black.
    Clear();
    LabelLoadError->setVisible(result->Kind == TViewDecodeResult::drFailed);
    PlaceLoadError();
  }
  LayoutAndFit();
  // The scroll chosen by ZoomAt is applied once the new layout exists, and only on axes that have
  // a bar.
  if (FPendingScroll) {
    if (SBox->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      SBox->horizontalScrollBar()->setValue(FPendingScroll->x());
    if (SBox->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      SBox->verticalScrollBar()->setValue(FPendingScroll->y());
    FPendingScroll.reset();
  }
  Q_EMIT LoadFinished();
}

void TFrameView::PlaceLoadError() {
  LabelLoadError->setGeometry(0, 0, SBox->width(), SBox->height());
  LabelLoadError->raise();
}

void TFrameView::LayoutAndFit() {
  if (FDecoded.Empty()) {
    // Nothing to lay out; only an area larger than the window (left by a zoomed photo) shrinks,
    // so that there is nothing to scroll. Otherwise the area keeps its size: resizing it would
    // repaint the whole black background once more when the next photo comes.
    const QSize viewport = SBox->viewport()->size();
    if (SBoxContent->width() > viewport.width() || SBoxContent->height() > viewport.height())
      SBoxContent->resize(viewport);
    return;
  }
  TWaitCursor wait;
  // Changing the scroll bar policies resizes SBox; this flag keeps eventFilter from running the
  // layout again inside itself.
  FInLayout = true;
  const TViewLayoutRec r = ComputeViewLayout(FZoomMode, SBox->width(), SBox->height(),
                                             FDecoded.Width(), FDecoded.Height(), Metrics());
  const TViewMetricsRec m = Metrics();
  SBox->setHorizontalScrollBarPolicy(r.HBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  SBox->setVerticalScrollBarPolicy(r.VBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // On an axis with a bar the content takes the box's size. Otherwise it fills the scroll area
  // less the border and the other axis's bar, never below 0.
  const int contentW =
      r.HBar ? r.BoxWidth : std::max(SBox->width() - m.BorderX - (r.VBar ? m.VScrollWidth : 0), 0);
  const int contentH =
      r.VBar ? r.BoxHeight
             : std::max(SBox->height() - m.BorderY - (r.HBar ? m.HScrollHeight : 0), 0);
  SBoxContent->resize(contentW, contentH);
  PBox->setGeometry(r.Left, r.Top, r.BoxWidth, r.BoxHeight);
  FInLayout = false;
  // The same bitmap in a box of the same size (a resize that only moves the photo, or any resize
  // above the fit modes): what is displayed stays right, without a copy, resample or correction
  // of a possibly full-size bitmap.
  const QSize box(r.BoxWidth, r.BoxHeight);
  // With no photo the fit is always redone.
  if (FItem != nullptr && FFittedStamp == FDecodedStamp && FFittedSize == box) return;
  FFittedStamp = FDecodedStamp;
  FFittedSize = box;
  ++FFitCount;
  // Fit.
  if (FItem == nullptr) {
    FFitted.Clear();
  } else if (FZoomMode > zmFitHeight) {
    FFitted = FDecoded;
  } else if (FDecoded.Width() == r.BoxWidth && FDecoded.Height() == r.BoxHeight) {
    FFitted = FDecoded;
  } else if (r.BoxWidth > 0 && r.BoxHeight > 0) {
    FFitted.SetSize(r.BoxWidth, r.BoxHeight);
    imaging::Resample(FDecoded, FFitted, imaging::rmSinc);
  } else {
    // A box with a zero side shows nothing.
    FFitted.Clear();
  }
  // Corrections are redone on every refit, since they work on FFitted.
  ApplyCorrections();
}

void TFrameView::ApplyCorrections() {
  TWaitCursor wait;
  FDisplayedIsFitted = false;
  // The record is read from the photo on each call, so cuCorrectionChanged needs no decode.
  // Applied == 0 counts as nothing to apply.
  const imaging::TImageCorrectionRec record =
      FItem != nullptr ? imaging::TImageCorrectionRec::FromBytes(FItem->Correction())
                       : imaging::TImageCorrectionRec::Neutral();
  if (FItem != nullptr && record.Applied != 0 && !FFitted.Empty()) {
    FDisplayed = FFitted;
    imaging::ApplyCorrectionRecord(FDisplayed, record);
  } else {
    // Nothing to apply: showing the fitted bitmap itself saves a copy per photo.
    FDisplayed.SetSize(0, 0);
    // FDisplayedIsFitted is set only with a photo, so an empty view shows nothing.
    FDisplayedIsFitted = FItem != nullptr;
  }
  UpdateDisplayedImage();
  PBox->update();
}

void TFrameView::UpdateDisplayedImage() {
  const imaging::TBitmap24& displayed = DisplayedBitmap();
  PBox->Shown = !displayed.Empty();
  // PBox->Image is converted in place, reusing its memory from photo to photo.
  if (PBox->Shown) BitmapToScreenImage(displayed, PBox->Image);
}

void TFrameView::KeepSpare(imaging::TBitmap24& bitmap) {
  // Up to a full-size camera photo; anything larger is given back at once.
  constexpr int64_t MaxSpareBytes = 64LL * 1024 * 1024;
  // Keeps one spare at most. A stride of 15000 bytes by 3500 rows (52,500,000 bytes) is kept;
  // 18000 by 4000 (72,000,000) is freed, being above 67,108,864.
  if (FSpare.Empty() && bitmap.Stride() * bitmap.Height() <= MaxSpareBytes) FSpare.Swap(bitmap);
  // The argument is always empty afterwards, whether or not it was kept.
  bitmap.Clear();
}

void TFrameView::Clear() {
  FItem = nullptr;
  KeepSpare(FDecoded);
  // Forces the next LayoutAndFit to refit, even into a box of the same size.
  ++FDecodedStamp;
  // Emptied but with their memory kept for the next photo.
  FFitted.SetSize(0, 0);
  FDisplayed.SetSize(0, 0);
  FDisplayedIsFitted = false;
  UpdateDisplayedImage();
  PBox->update();
}

void TFrameView::SetZoomMode(int mode) {
  if (mode == FZoomMode || mode < 0 || mode >= ZoomModeCount) return;
  // Both modes are set, so the next photo keeps this one; unknown or unchanged modes are ignored.
  FZoomMode = FChosenZoomMode = mode;
  Refresh();
}

void TFrameView::Refresh() {
  if (FItem == nullptr) return;
  int w = 0;
  int h = 0;
  DisplayedWidthHeight(w, h);
  const int scale =
      DecodeScaleFor(FZoomMode, FItem->FileKind(), w, h, SBox->width(), SBox->height());
  // A new decode scale needs a new decode. A decode still running was started with the old scale,
  // so it is replaced too.
  if (scale == FDecodeScale && !FLoading)
    LayoutAndFit();
  else
    Load(FItem);
}

void TFrameView::SetMouseMode(int mode) {
  if (mode == FMouseMode) return;
  FMouseMode = mode;
  // Mode 1 zooms on release; any other mode shows the flat hand, and mode 0 drags.
  PBox->setCursor(ViewCursor(mode == 1 ? crZoom : crHandFlat));
}

void TFrameView::ZoomIn() {
  // The centre of the visible part of the box, in box coordinates, is the point the zoom keeps in
  // place.
  const QRect visible = PBox->geometry().intersected(
      QRect(SBox->horizontalScrollBar()->value(), SBox->verticalScrollBar()->value(),
            SBox->viewport()->width(), SBox->viewport()->height()));
  const QPoint centre = visible.center() - PBox->pos();
  ZoomAt(true, centre.x(), centre.y());
}

void TFrameView::ZoomOut() {
  const QRect visible = PBox->geometry().intersected(
      QRect(SBox->horizontalScrollBar()->value(), SBox->verticalScrollBar()->value(),
            SBox->viewport()->width(), SBox->viewport()->height()));
  const QPoint centre = visible.center() - PBox->pos();
  ZoomAt(false, centre.x(), centre.y());
}

void TFrameView::ZoomAt(bool zoomIn, int x, int y) {
  if (FItem == nullptr) return;
  int w = 0;
  int h = 0;
  DisplayedWidthHeight(w, h);
  // x and y are box pixels. Dividing by the current factor s gives photo pixels, and px * s2 is
  // where that pixel lands after the change.
  const double s = ZoomStepFactor(FZoomMode, PBox->width(), w);
  const int px = static_cast<int>(std::trunc(x / s + 0.5));
  const int py = static_cast<int>(std::trunc(y / s + 0.5));
  const int mode = NextZoomMode(zoomIn, s);
  const double s2 = ZoomStepFactor(mode, 0, w);
  // The box position as seen in the viewport, before the change.
  const int boxLeft = PBox->x() - SBox->horizontalScrollBar()->value();
  const int boxTop = PBox->y() - SBox->verticalScrollBar()->value();
  // The scroll keeps the pixel under the same viewport spot. With s = 0.5, x = 200, s2 = 1 and
  // boxLeft 0: px = 400 and sx = 400 - 0 - 200 = 200.
  const int sx = static_cast<int>(std::trunc(px * s2 - boxLeft - x + 0.5));
  const int sy = static_cast<int>(std::trunc(py * s2 - boxTop - y + 0.5));
  FZoomMode = mode;
  // Stored because Refresh may start a decode, in which case DecodeDone applies it; otherwise it
  // is applied just below.
  FPendingScroll = QPoint(sx, sy);
  Quietly([this] { Refresh(); });
  if (!FLoading && FPendingScroll) {
    if (SBox->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      SBox->horizontalScrollBar()->setValue(sx);
    if (SBox->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      SBox->verticalScrollBar()->setValue(sy);
    FPendingScroll.reset();
  }
}

void TFrameView::Activate() {
  engine::RegisterCatalogUpdateEvent(
      this, QStringLiteral("TFrameView"), true,
      engine::MakeCatalogUpdateHandler<&TFrameView::UpdateHandler>(this));
  // UpdateHandler ignores events until this flag is set.
  FSubscribed = true;
}

void TFrameView::Deactivate() {
  FSubscribed = false;
  // The engine may free every photo after this: a photo still waiting for the timer is never
  // loaded, and a decode still under way has its result dropped.
  ViewTimer->stop();
  FPending = nullptr;
  FForced = false;
  FPendingScroll.reset();
  // Any decode still running now has a stale generation, so its result is dropped.
  ++FGeneration;
  if (FLoading) QApplication::restoreOverrideCursor();
  FLoading = false;
  Clear();
  // An inactive view keeps no memory for later photos.
  PBox->Image = QImage();
  FSpare.Clear();
  FFitted.Clear();
  FDisplayed.Clear();
  engine::UnRegisterCatalogUpdateEvent(
      this, engine::MakeCatalogUpdateHandler<&TFrameView::UpdateHandler>(this));
}

void TFrameView::UpdateHandler(engine::TCatalogItem* photo, uint8_t reason) {
  if (!FSubscribed || photo == nullptr || photo != FItem) return;
  // A turn or a save changes the file or its orientation, so the photo is decoded again. A
  // correction change only reruns ApplyCorrections on FFitted, and other reasons are ignored.
  if (reason == engine::cuTurned || reason == engine::cuImageSaved)
    Load(FItem);
  else if (reason == engine::cuCorrectionChanged)
    ApplyCorrections();
}

void TFrameView::SBoxResize() {
  // The notice is resized to follow the area; a refit happens only while a photo is shown.
  if (LabelLoadError->isVisible()) PlaceLoadError();
  if (FItem != nullptr) LayoutAndFit();
}

bool TFrameView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SBox && event->type() == QEvent::Resize && !FInLayout)
    Quietly([this] { SBoxResize(); });
  return QWidget::eventFilter(watched, event);
}

void TFrameView::PBoxPaint(QWidget* box, const QRect& clip) {
  QPainter painter(box);
  const QImage& image = PBox->Image;
  // The picture covers the whole box; black shows only without one.
  if (!PBox->Shown || image.isNull()) {
    painter.fillRect(clip, Qt::black);
    return;
  }
  // In these modes the box is 1/k times the image. With k = 0.5, clip (10,10)-(19,19) widens to
  // (9,9)-(20,20), its source is (4,4)-(10,10), and that is drawn to (8,8) with size 14×14. The
  // one-pixel widening covers the smoothed edges.
  if (FZoomMode >= 8 && FZoomMode <= zmLargest) {
    static constexpr double KInverse[] = {2.0 / 3, 0.5, 1.0 / 3, 0.25, 0.125};
    const double k = KInverse[FZoomMode - 8];
    const QRect dest = clip.adjusted(-1, -1, 1, 1);
    const QRect source(QPoint(static_cast<int>(std::trunc(dest.left() * k)),
                              static_cast<int>(std::trunc(dest.top() * k))),
                       QPoint(static_cast<int>(std::trunc(dest.right() * k)),
                              static_cast<int>(std::trunc(dest.bottom() * k))));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Map the source rectangle exactly onto the destination so neighbouring clip areas meet.
    const QRectF exactDest(source.left() / k, source.top() / k, source.width() / k,
                           source.height() / k);
    painter.drawImage(exactDest, image, QRectF(source));
  } else {
    // In the other modes the image matches the box pixel for pixel, so only the clip is copied.
    painter.drawImage(clip.topLeft(), image, clip);
  }
}

void TFrameView::PBoxMouseDown(QMouseEvent* event) {
  if (FMouseMode == 0 && event->button() == Qt::LeftButton) {
    FDragging = true;
    // Global positions are used so that scrolling the box under the cursor does not feed back into
    // the next delta.
    FDragPos = event->globalPosition().toPoint();
    PBox->setCursor(ViewCursor(crHandGrab));
  }
}

void TFrameView::PBoxMouseMove(QMouseEvent* event) {
  if (!FDragging) return;
  const QPoint now = event->globalPosition().toPoint();
  if (SBox->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    QScrollBar* bar = SBox->horizontalScrollBar();
    // The bar moves against the mouse, so the picture follows the hand; axes without a bar do not
    // move.
    bar->setValue(bar->value() + FDragPos.x() - now.x());
  }
  if (SBox->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
    QScrollBar* bar = SBox->verticalScrollBar();
    bar->setValue(bar->value() + FDragPos.y() - now.y());
  }
  FDragPos = now;
}

void TFrameView::PBoxMouseUp(QMouseEvent* event) {
  if (FMouseMode == 1) {
    const QPoint at = event->position().toPoint();
    // In zoom mode the left button zooms in and any other button zooms out, around the release
    // point.
    Quietly([&] { ZoomAt(event->button() == Qt::LeftButton, at.x(), at.y()); });
  } else if (FDragging) {
    FDragging = false;
    PBox->setCursor(ViewCursor(crHandFlat));
  }
}

}  // namespace marlo::ui
