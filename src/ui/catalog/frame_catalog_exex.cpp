/*
 * Turns the catalog frame into a horizontal splitter, with the grid and gauge in the left pane and
 * an image view page on the right. SetViewerLayout switches between two layouts. In the list
 * layout the view is hidden and the grid takes the whole width. In the viewer layout the grid
 * shrinks to a black strip of FStripColumns cells, and the page shows the focused photo. Resizes
 * keep the strip's width, and splitter drags reset its column count. Navigation and item
 * collection go to the page or the owner's collector only while the viewer layout is on.
 */
#include "ui/catalog/frame_catalog_exex.h"

#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/catalog_item.h"
#include "engine/image_cache_ex.h"
#include "ui/catalog/catalog_draw_grid.h"

namespace marlo::ui {

namespace {

// Stands in for the image view: shows the focused photo's name.
class TPlaceholderViewPage : public TCatalogViewPage {
 public:
  TPlaceholderViewPage() : FLabel(new QLabel) {
    FLabel->setObjectName(QStringLiteral("FrameViewPlaceholder"));
    FLabel->setAlignment(Qt::AlignCenter);
    FLabel->setAutoFillBackground(true);
  }
  QWidget* Widget() override { return FLabel; }
  void ShowPhoto(engine::TCatalogItem* photo) override {
    FLabel->setText(photo != nullptr ? photo->FileName() : QString());
  }

 private:
  QLabel* FLabel;  // owned by the splitter once placed
};

}  // namespace

TFrameCatalogExEx::TFrameCatalogExEx(QWidget* parent) : TFrameCatalogEx(parent) {
  setObjectName(QStringLiteral("FrameCatalog"));
  // Move the frame's own contents into the left pane of a splitter.
  auto* outer = qobject_cast<QVBoxLayout*>(layout());
  FGridPane = new QWidget(this);
  FGridPane->setObjectName(QStringLiteral("PanelGrid"));
  auto* paneLayout = new QVBoxLayout(FGridPane);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  paneLayout->setSpacing(0);
  // Each item taken from the outer layout moves to the grid pane in order. Only DGCatalog gets
  // stretch 1, so it takes the pane's spare height. The emptied layout items are deleted, but
  // their widgets live on.
  while (outer->count() > 0) {
    QLayoutItem* item = outer->takeAt(0);
    if (item->widget() != nullptr)
      paneLayout->addWidget(item->widget(), item->widget() == DGCatalog ? 1 : 0);
    delete item;
  }
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter1"));
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(FGridPane);
  // A wider or narrower frame changes the view, never the strip.
  Splitter->setStretchFactor(0, 0);
  // The splitter becomes the only item in the emptied outer layout.
  outer->addWidget(Splitter);
  // Installing the placeholder here means FPage and FrameView are never null after construction.
  // FViewerLayout is still false, so the view starts hidden.
  FPlaceholder = std::make_unique<TPlaceholderViewPage>();
  SetViewPage(FPlaceholder.get());
  connect(Splitter, &QSplitter::splitterMoved, this, [this] { SplitterMoved(); });
}

TFrameCatalogExEx::~TFrameCatalogExEx() = default;

void TFrameCatalogExEx::SetViewPage(TCatalogViewPage* page) {
  if (FrameView != nullptr) FrameView->hide();
  // A null page falls back to the placeholder. The previous widget is only hidden and stays in the
  // splitter.
  FPage = page != nullptr ? page : FPlaceholder.get();
  FrameView = FPage->Widget();
  if (FrameView->objectName().isEmpty() || FPage != FPlaceholder.get())
    FrameView->setObjectName(QStringLiteral("FrameView"));
  else
    FrameView->setObjectName(QStringLiteral("FrameView"));
  // A widget already in the splitter is not added twice. Its stretch of 1, against the grid pane's
  // 0, gives it all of any change in width.
  if (Splitter->indexOf(FrameView) < 0) Splitter->addWidget(FrameView);
  Splitter->setStretchFactor(Splitter->indexOf(FrameView), 1);
  FrameView->setVisible(FViewerLayout);
}

int TFrameCatalogExEx::StripWidth(int columns) const {
  // The width is the scroll bar's extent, plus both frame borders, plus whole cells. For example,
  // a 17-pixel scroll bar, a 1-pixel frame and 120-pixel cells give two columns 17 + 2 + 240 = 259
  // pixels.
  const int scroll = DGCatalog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return scroll + 2 * DGCatalog->frameWidth() + columns * Metrics().CellWidth;
}

void TFrameCatalogExEx::SetViewerLayout(bool viewer) {
  if (viewer == FViewerLayout) return;
  // Keep the top row's photo in sight across the switch.
  engine::TCatalogItem* top = nullptr;
  // The photo at column 0 of the top visible row is kept as a pointer, not an index, because the
  // relayout can move it to another row.
  const int topIndex = Layout().PhotoAt(0, TopRow());
  if (topIndex >= 0) top = DisplayedItems()[static_cast<size_t>(topIndex)];
  FViewerLayout = viewer;
  QPalette pal = DGCatalog->palette();
  if (viewer) {
    // The list's column count is saved before the grid narrows.
    FListColumns = Layout().Columns();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    DGCatalog->setPalette(pal);
    SBar->hide();
    FrameView->show();
    FPage->EnterViewerLayout();
    // This minimum stops a splitter drag from squeezing the strip below one column.
    FGridPane->setMinimumWidth(StripWidth(1));
    PlaceStrip();
    FPage->ShowPhoto(FocusedItem());
  } else {
    DGCatalog->setPalette(QPalette());
    FrameView->hide();
    SBar->show();
    FGridPane->setMinimumWidth(0);
    Splitter->setSizes({width(), 0});
  }
  RelayOut();
  // After RelayOut, the kept photo's new cell is looked up and that row is scrolled to. If the
  // photo is no longer shown, the scroll is left as it is. The focus is then set again to its
  // current index.
  int column = 0, row = 0;
  if (top != nullptr) {
    const auto& shown = DisplayedItems();
    const auto it = std::find(shown.begin(), shown.end(), top);
    if (it != shown.end() && Layout().CellOf(static_cast<int>(it - shown.begin()), column, row))
      ScrollToRow(row);
  }
  SetFocusIndex(FocusIndex(), true);
}

void TFrameCatalogExEx::SetStripColumns(int columns) {
  // Values below 1 become 1. In the list layout the count is only stored for the next switch.
  FStripColumns = std::max(1, columns);
  if (FViewerLayout) {
    PlaceStrip();
    RelayOut();
  }
}

void TFrameCatalogExEx::PlaceStrip() {
  const int strip = StripWidth(std::max(1, FStripColumns));
  // The view gets at least 1 pixel, even when the splitter is narrower than the strip.
  Splitter->setSizes({strip, std::max(1, Splitter->width() - strip)});
}

void TFrameCatalogExEx::resizeEvent(QResizeEvent* event) {
  TFrameCatalogEx::resizeEvent(event);
  // The strip keeps its columns whatever the frame's width (the window's side panels come and
  // go as the viewer opens).
  if (FViewerLayout) PlaceStrip();
}

void TFrameCatalogExEx::SplitterMoved() {
  RelayOut();
  // The column count the relaid grid fits into the dragged width becomes the strip's count, so
  // later resizes keep that width.
  if (FViewerLayout) FStripColumns = Layout().Columns();
}

void TFrameCatalogExEx::FocusChanged() {
  TFrameCatalogEx::FocusChanged();
  if (FViewerLayout && FPage != nullptr) FPage->ShowPhoto(FocusedItem());
}

void TFrameCatalogExEx::NextItemEx() {
  // In the viewer layout a multi-page file turns its page first. The focus moves to the next item
  // only when there is no further page.
  if (FViewerLayout && FPage->MultiPage() && FPage->NextPage()) return;
  NextItem();
}

void TFrameCatalogExEx::PrevItemEx() {
  if (FViewerLayout && FPage->MultiPage() && FPage->PrevPage()) return;
  PrevItem();
}

TFrameCatalogDG::TPhotoList TFrameCatalogExEx::CollectItemsEx(int type, bool excludeMissing) const {
  // The owner's collector replaces the grid's own only in the viewer layout, and only when it is
  // set.
  if (FViewerLayout && OnCollectItems) return OnCollectItems(type, excludeMissing);
  return CollectItems(type, excludeMissing);
}

}  // namespace marlo::ui
