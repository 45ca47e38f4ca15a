#include "ui/catalog/frame_catalog_dg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/thread_master.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/custom_folder.h"
#include "engine/history_list.h"
#include "engine/image_cache_ex.h"
#include "engine/listup_items_thread.h"
#include "engine/make_catalog_thread.h"
#include "engine/norka_engine.h"
#include "engine/norka_sort_list.h"
#include "platform/exception.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

using engine::TCatalogItem;

// Thumbnail reports cross from the worker to the UI thread through this box: the worker appends
// the photo and posts one wake-up while none is pending.
struct TFrameCatalogDG::TThumbMailbox {
  std::mutex Lock;
  std::vector<TCatalogItem*> Photos;
  bool Posted = false;
};

namespace {

bool IsCalendarNode(const engine::TCustomFolder* folder) {
  const int kind = folder->FolderKind();
  return kind >= engine::fkCalendarDay && kind <= engine::fkCalendarRoot;
}

bool IsAlbum(const engine::TCustomFolder* folder) {
  const int kind = folder->FolderKind();
  return kind == engine::fkAlbum || kind == engine::fkAlbumType1or3;
}

}  // namespace

TFrameCatalogDG::TFrameCatalogDG(QWidget* parent)
    : QFrame(parent), FMailbox(std::make_shared<TThumbMailbox>()) {
  setObjectName(QStringLiteral("FrameCatalogDG"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  DGCatalog = new TCatalogDrawGrid(this);
  DGCatalog->setObjectName(QStringLiteral("DGCatalog"));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setMaximumHeight(12);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  SBar = new QStatusBar(this);
  SBar->setObjectName(QStringLiteral("SBar"));
  SBar->setSizeGripEnabled(false);
  FCountPanel = new QLabel(SBar);
  FCountPanel->setObjectName(QStringLiteral("SBarCount"));
  FCountPanel->setFixedWidth(80);
  FPathPanel = new QLabel(SBar);
  FPathPanel->setObjectName(QStringLiteral("SBarPath"));
  FPathPanel->setMinimumWidth(10);
  TBar = new QSlider(Qt::Horizontal, SBar);
  TBar->setObjectName(QStringLiteral("TBar"));
  TBar->setRange(0, engine::kThumbnailSizeCount - 1);
  TBar->setPageStep(1);
  TBar->setFixedWidth(160);
  TBar->setValue(FSizeIndex);
  SBar->addWidget(FCountPanel);
  SBar->addWidget(FPathPanel, 1);
  SBar->addPermanentWidget(TBar);
  layout->addWidget(DGCatalog, 1);
  layout->addWidget(ProgressBar);
  layout->addWidget(SBar);
  connect(TBar, &QSlider::valueChanged, this, [this](int value) { TBarChange(value); });
  FUpdateTimer = new QTimer(this);
  FUpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
  FUpdateTimer->setInterval(200);
  connect(FUpdateTimer, &QTimer::timeout, this,
          [this] { GuardedCall(this, [this] { UpdateTimerTick(); }); });
  ResetQuery(FFilter);
  RelayOut();
  UpdateStatus();
}

TFrameCatalogDG::~TFrameCatalogDG() {
  StopCatalog();
  // A listing cut short never reports its end: the busy cursor it pushed goes with the frame.
  if (FBusyCursor) {
    FBusyCursor = false;
    QGuiApplication::restoreOverrideCursor();
  }
  // Workers first: their reports must not reach a half-destroyed frame.
  FListup.reset();
  FRetiredListups.clear();
  StopThumbnails();
}

void TFrameCatalogDG::StartCatalog() {
  if (FActive) return;
  FActive = true;
  engine::RegisterCatalogUpdateEvent(
      this, true, engine::MakeCatalogUpdateHandler<&TFrameCatalogDG::CatalogItemUpdated>(this));
}

void TFrameCatalogDG::StopCatalog() {
  if (!FActive) return;
  FActive = false;
  FPending.clear();
  FUpdateTimer->stop();
  try {
    engine::UnRegisterCatalogUpdateEvent(
        this, engine::MakeCatalogUpdateHandler<&TFrameCatalogDG::CatalogItemUpdated>(this));
  } catch (const ENorkaException&) {
    // The bus is already gone (engine stopped first): nothing is registered any more.
  }
}

// ---- loading ------------------------------------------------------------------------------

void TFrameCatalogDG::ShowNotice(const QString& notice) {
  ShowFolder(nullptr);
  FNotice = notice;
  DGCatalog->viewport()->update();
}

void TFrameCatalogDG::ShowFolder(engine::TCustomFolder* folder) {
  FNotice.clear();
  FFolder = folder;
  const bool hadFocus = FocusedItem() != nullptr;
  FFocus = -1;
  FAnchor = -1;
  FSelection.clear();
  FSelected.clear();
  // The owner's panels let go of the photo at once: it is not shown any more.
  if (hadFocus) FocusChanged();
  if (folder != nullptr && engine::NorkaHistorys() != nullptr) engine::NorkaHistorys()->Add(folder);
  if (OnFolderChanged) OnFolderChanged(folder);
  ReloadItems();
}

void TFrameCatalogDG::StopListing() {
  if (FListup) {
    FListup->Terminate();
    FRetiredListups.push_back(std::move(FListup));
  }
  // Finished listings are freed here; running ones stay until they end.
  std::erase_if(FRetiredListups, [](const auto& t) { return t->Finished(); });
  if (!FRetiredListups.empty())
    QTimer::singleShot(50, this, [this] {
      std::erase_if(FRetiredListups, [](const auto& t) { return t->Finished(); });
    });
  if (FBusyCursor) {
    FBusyCursor = false;
    QGuiApplication::restoreOverrideCursor();
  }
}

bool TFrameCatalogDG::ListingsEnded() const {
  if (FListup && !FListup->Finished()) return false;
  return std::all_of(FRetiredListups.begin(), FRetiredListups.end(),
                     [](const auto& t) { return t->Finished(); });
}

void TFrameCatalogDG::ReloadItems() {
  StopListing();
  StopThumbnails();
  // Nothing of the previous listing stays on screen: its records may belong to another folder.
  FListed.clear();
  FListedSet.Clear();
  FAutoFocus = nullptr;
  FFirstPagePainted = false;
  // What is shown above the grid follows the reload as well (a calendar node's counts change
  // when the updater files or takes out photos, or the project changes).
  FolderShown();
  FDateMode = FFolder != nullptr && IsCalendarNode(FFolder);
  RebuildDisplayed();
  SetFocusIndex(-1, false);
  FAnchor = -1;
  DGCatalog->verticalScrollBar()->setValue(0);
  if (FFolder == nullptr) return;
  auto thread = std::make_unique<engine::TListupItemsThreadEx>();
  thread->SetTarget(FFolder);
  thread->SetDepth(IsAlbum(FFolder) ? 0 : (FDateMode ? 3 : FRecursion));
  thread->SetKinds(imaging::fksJpegOnly);
  thread->SetSynchronise(true);
  // The first page is shown as soon as the listing knows a page of photos.
  // No report brings more than kListingMaxBatch photos: this thread takes each in one go.
  thread->SetBatching(PageCellCount(), kListingBatchMs, kListingMaxBatch);
  // The worker sorts each batch, so that a large one does not hold this thread up.
  thread->SetBatchOrder(FSortKey, FAscending, FDateMode);
  thread->SetFocusItem(FRestorePhoto);
  thread->SetFocusRowOffset(FRestoreRowOffset);
  thread->SetCallback([this](engine::TListupItemsThreadEx* t, const TPhotoList* list, uint8_t stage,
                             int32_t newCount) {
    // Runs on the UI thread (synchronised; the worker waits); a replaced listing's reports are
    // dropped here, so its photos never reach the grid.
    if (t != FListup.get() || list == nullptr) return;
    const bool append = t->Appended() && newCount >= 0 &&
                        static_cast<size_t>(newCount) <= list->size() && !FListed.empty();
    const TPhotoList photos = append ? TPhotoList(list->end() - newCount, list->end()) : *list;
    GuardedCall(this, [&] { ListingReport(t, photos, stage, append); });
  });
  FListup = std::move(thread);
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  FBusyCursor = true;
  ProgressBar->setRange(0, 0);
  ProgressBar->show();
  FListup->Start();
}

int TFrameCatalogDG::PageCellCount() const {
  const int rows = DGCatalog->viewport()->height() / std::max(1, FMetrics.CellHeight) + 1;
  return std::max(1, rows * std::max(1, FLayout.Columns()));
}

void TFrameCatalogDG::RefreshItems() {
  FRestorePhoto = FocusedItem();
  int column = 0, row = 0;
  FRestoreRowOffset = FLayout.CellOf(FFocus, column, row) ? row - TopRow() : 0;
  ReloadItems();
}

void TFrameCatalogDG::RestorePlace(TCatalogItem* photo, engine::TCustomFolder* folder,
                                   int rowOffset) {
  FRestorePhoto = photo;
  FRestoreRowOffset = rowOffset;
  if (folder != FFolder)
    ShowFolder(folder);
  else
    ReloadItems();
}

void TFrameCatalogDG::ListingReport(engine::TListupItemsThreadEx* thread, const TPhotoList& photos,
                                    uint8_t stage, bool append) {
  const bool final = stage != engine::lsStarted && stage != engine::lsPartial;
  if (append) {
    if (!photos.empty())
      AppendListed(photos, thread->BatchesSortedAs(FSortKey, FAscending, FDateMode));
  } else if (stage != engine::lsStarted || !photos.empty()) {
    ReplaceListed(photos);
  }
  if (!FDisplayed.empty()) {
    RefocusAfterListing(thread->FocusItem(), thread->FocusRowOffset());
    StartThumbnails(append ? photos : FDisplayed);
  }
  if (OnListingProgress) OnListingProgress(stage, static_cast<int>(FListed.size()));
  if (thread != FListup.get()) return;  // the owner showed another folder meanwhile
  // The first page is painted now, while the worker waits for this report, rather than after
  // the whole listing.
  if (!FFirstPagePainted && !FDisplayed.empty() && DGCatalog->viewport()->isVisible()) {
    FFirstPagePainted = true;
    DGCatalog->viewport()->repaint();
  }
  if (final) {
    FRestorePhoto = nullptr;
    FRestoreRowOffset = 0;
    FAutoFocus = nullptr;
    StopListing();  // retires the finished thread; frees it once it has ended
    ProgressBar->hide();
  }
}

void TFrameCatalogDG::ReplaceListed(const TPhotoList& photos) {
  TCatalogItem* anchor = PhotoAtIndex(FAnchor);
  TCatalogItem* focus = FocusedItem();
  FListed = photos;
  FListedSet.Clear();
  FListedSet.Insert(photos.begin(), photos.end());
  RebuildDisplayed();
  FAnchor = IndexOf(anchor);
  FFocus = IndexOf(focus);
  if (focus != nullptr && FFocus < 0) FocusChanged();
}

void TFrameCatalogDG::AppendListed(const TPhotoList& photos, bool presorted) {
  TCatalogItem* anchor = PhotoAtIndex(FAnchor);
  TCatalogItem* focus = FocusedItem();
  // The photo at the top of the view stays where it is when photos arrive above it.
  QScrollBar* bar = DGCatalog->verticalScrollBar();
  TCatalogItem* top = nullptr;
  int topOffset = 0;
  if (bar->value() > 0) {
    const int row = TopRow();
    top = PhotoAtIndex(FLayout.PhotoAt(0, row));
    topOffset = bar->value() - FLayout.RowTop(row);
  }
  FListed.insert(FListed.end(), photos.begin(), photos.end());
  FListedSet.Insert(photos.begin(), photos.end());
  TPhotoList fresh = photos;
  if (FFilterEnabled) engine::ApplyQuery(FFilter, fresh);  // keeps the order
  if (!presorted) engine::SortItems(fresh, FSortKey, FAscending, FDateMode);
  const engine::TCatalogCompare compare =
      engine::SelectCatalogComparator(FSortKey, FAscending, FDateMode);
  const size_t shownBefore = FDisplayed.size();
  bool appendedAtEnd = false;
  if (compare == nullptr || FDisplayed.empty() ||
      (!fresh.empty() && compare(FDisplayed.back(), fresh.front()) < 0)) {
    // In order after everything shown (a calendar lists its days in order): a plain append.
    FDisplayed.insert(FDisplayed.end(), fresh.begin(), fresh.end());
    appendedAtEnd = true;
  } else if (fresh.size() > FDisplayed.size() / 16) {
    // Many new photos: one sort of everything costs less than a search for each of them.
    FDisplayed.insert(FDisplayed.end(), fresh.begin(), fresh.end());
    engine::SortItems(FDisplayed, FSortKey, FAscending, FDateMode);
  } else {
    // Merge: each new photo goes after the shown ones that sort before it.
    TPhotoList merged;
    merged.reserve(FDisplayed.size() + fresh.size());
    auto from = FDisplayed.begin();
    for (TCatalogItem* photo : fresh) {
      auto at = from == FDisplayed.end()
                    ? from
                    : std::upper_bound(from, FDisplayed.end(), photo,
                                       [compare](TCatalogItem* a, TCatalogItem* b) {
                                         return compare(a, b) < 0;
                                       });
      merged.insert(merged.end(), from, at);
      merged.push_back(photo);
      from = at;
    }
    merged.insert(merged.end(), from, FDisplayed.end());
    FDisplayed.swap(merged);
  }
  // A plain append leaves the shown photos at their indexes and cells: only the new ones are
  // indexed and laid out, so a batch late in a long listing costs no more than an early one.
  const size_t firstMoved = appendedAtEnd ? shownBefore : 0;
  FIndexOf.Reserve(FDisplayed.size());
  for (size_t i = firstMoved; i < FDisplayed.size(); ++i)
    FIndexOf.Set(FDisplayed[i], static_cast<int>(i));
  FAnchor = IndexOf(anchor);
  FFocus = IndexOf(focus);
  if (appendedAtEnd && shownBefore > 0 && FLayout.PhotoCount() == shownBefore)
    ExtendLayout(shownBefore);
  else
    RelayOut();
  int column = 0, row = 0;
  if (top != nullptr && FLayout.CellOf(IndexOf(top), column, row))
    bar->setValue(FLayout.RowTop(row) + topOffset);
  UpdateStatus();
  if (OnCountChanged) OnCountChanged(static_cast<int>(FDisplayed.size()));
}

void TFrameCatalogDG::RefocusAfterListing(TCatalogItem* restore, int rowOffset) {
  const int restoreIndex = IndexOf(restore);
  auto scrollToRestored = [&] {
    int column = 0, row = 0;
    if (FLayout.CellOf(FFocus, column, row)) ScrollToRow(std::max(0, row - rowOffset));
  };
  if (FFocus < 0) {
    // Nothing focused yet (or the focused photo went): the place to restore, else the first.
    SetFocusIndex(restoreIndex >= 0 ? restoreIndex : 0, false);
    FAutoFocus = FocusedItem();
    if (restoreIndex >= 0) scrollToRestored();
    if (FSelection.empty() && FFocus >= 0) SetSelection({FocusedItem()});
    if (FAnchor < 0) FAnchor = FFocus;
    return;
  }
  // A later batch brought the place to restore, or photos that sort before the first one: the
  // focus the listing chose itself follows, unless the user has moved it meanwhile.
  const int wanted = restoreIndex >= 0 ? restoreIndex : 0;
  if (FAutoFocus != nullptr && FocusedItem() == FAutoFocus && FFocus != wanted) {
    const bool selectionWasAuto = FSelection.size() == 1 && FSelection.front() == FAutoFocus;
    SetFocusIndex(wanted, false);
    FAutoFocus = FocusedItem();
    if (selectionWasAuto) SetSelection({FAutoFocus});
    FAnchor = FFocus;
    if (restoreIndex >= 0) scrollToRestored();
  }
}

TCatalogItem* TFrameCatalogDG::PhotoAtIndex(int index) const {
  if (index < 0 || index >= static_cast<int>(FDisplayed.size())) return nullptr;
  return FDisplayed[static_cast<size_t>(index)];
}

void TFrameCatalogDG::RebuildDisplayed() {
  FDisplayed = FListed;
  if (FFilterEnabled) engine::ApplyQuery(FFilter, FDisplayed);
  const engine::TCatalogCompare compare =
      engine::SelectCatalogComparator(FSortKey, FAscending, FDateMode);
  if (compare == nullptr ||
      !std::is_sorted(FDisplayed.begin(), FDisplayed.end(),
                      [compare](TCatalogItem* a, TCatalogItem* b) { return compare(a, b) < 0; }))
    engine::SortItems(FDisplayed, FSortKey, FAscending, FDateMode);
  DisplayedChanged();
}

void TFrameCatalogDG::PlaceAgain(const std::unordered_set<TCatalogItem*>& removed,
                                 const std::vector<TCatalogItem*>& moved) {
  const engine::TCatalogCompare compare =
      engine::SelectCatalogComparator(FSortKey, FAscending, FDateMode);
  if (compare == nullptr || moved.size() > FDisplayed.size() / 16 + 1) {
    RebuildDisplayed();  // many moved: one sort costs less than a search for each
    return;
  }
  std::unordered_set<TCatalogItem*> out(removed);
  std::vector<TCatalogItem*> back;
  for (TCatalogItem* photo : moved)
    if (removed.count(photo) == 0 && out.insert(photo).second) back.push_back(photo);
  std::erase_if(FDisplayed, [&](TCatalogItem* p) { return out.count(p) != 0; });
  // A moved photo may pass the filter now, or no longer.
  if (FFilterEnabled) engine::ApplyQuery(FFilter, back);
  const auto before = [compare](TCatalogItem* a, TCatalogItem* b) { return compare(a, b) < 0; };
  for (TCatalogItem* photo : back)
    FDisplayed.insert(std::upper_bound(FDisplayed.begin(), FDisplayed.end(), photo, before), photo);
  DisplayedChanged();
}

void TFrameCatalogDG::DisplayedChanged() {
  FIndexOf.Clear();
  FIndexOf.Reserve(FDisplayed.size());
  for (size_t i = 0; i < FDisplayed.size(); ++i) FIndexOf.Set(FDisplayed[i], static_cast<int>(i));
  // Selection keeps only photos still displayed.
  const size_t selected = FSelection.size();
  std::erase_if(FSelection, [&](TCatalogItem* p) { return FIndexOf.Find(p) < 0; });
  if (FSelection.size() != selected)
    FSelected = std::unordered_set<TCatalogItem*>(FSelection.begin(), FSelection.end());
  RelayOut();
  UpdateStatus();
  if (OnCountChanged) OnCountChanged(static_cast<int>(FDisplayed.size()));
}

int TFrameCatalogDG::IndexOf(TCatalogItem* photo) const {
  return FIndexOf.Find(photo);
}

QString FormatPhotoCount(int64_t count) {
  // Thousands separators even where the locale leaves them out by default (the C locale).
  QLocale locale = QLocale::system();
  locale.setNumberOptions(QLocale::DefaultNumberOptions);
  return locale.toString(static_cast<qlonglong>(count)) + QStringLiteral(" 枚");
}

TCatalogItem* TFrameCatalogDG::FocusedItem() const {
  if (FFocus < 0 || FFocus >= static_cast<int>(FDisplayed.size())) return nullptr;
  return FDisplayed[static_cast<size_t>(FFocus)];
}

// ---- thumbnails ---------------------------------------------------------------------------

void TFrameCatalogDG::StopThumbnails() {
  FThumbs.reset();  // stops and joins the worker
}

void TFrameCatalogDG::StartThumbnails() {
  StartThumbnails(FDisplayed);
}

void TFrameCatalogDG::StartThumbnails(const TPhotoList& added) {
  if (!FCache || FDisplayed.empty()) return;
  // A running worker at the right size takes the new photos; one that has run dry is replaced
  // by a worker for everything shown.
  if (FThumbs && !FThumbs->Finished() && FThumbs->SizeIndex() == FSizeIndex &&
      FThumbs->TryAddItems(added)) {
    RequestVisibleThumbnails();
    return;
  }
  StopThumbnails();
  FThumbs = std::make_unique<engine::TMakeCatalogThread>(FCache, FDisplayed);
  FThumbs->SetSizeIndex(FSizeIndex);
  FThumbs->SetNotifySynchronously(false);
  std::weak_ptr<TThumbMailbox> weakBox = FMailbox;
  TFrameCatalogDG* self = this;
  FThumbs->SetOnNotify([weakBox, self](TCatalogItem* photo, uint8_t) {
    // Worker thread. The frame joins the worker before it dies, so self is alive here.
    auto box = weakBox.lock();
    if (!box) return;
    std::lock_guard<std::mutex> lock(box->Lock);
    box->Photos.push_back(photo);
    if (box->Posted) return;
    box->Posted = true;
    QMetaObject::invokeMethod(
        self, [self] { self->ThumbnailsReady(); }, Qt::QueuedConnection);
  });
  // Progress goes to the program's thread master while the engine runs; the worker leaves it
  // when it is destroyed.
  if (core::TThreadMaster* master = engine::NorkaThreadMaster())
    master->RegisterThread(FThumbs.get());
  RequestVisibleThumbnails();
  FThumbs->Start();
}

void TFrameCatalogDG::ThumbnailsReady() {
  std::vector<TCatalogItem*> photos;
  {
    std::lock_guard<std::mutex> lock(FMailbox->Lock);
    photos.swap(FMailbox->Photos);
    FMailbox->Posted = false;
  }
  // Many reports at once: one repaint of the viewport is cheaper than one per cell.
  if (photos.size() > 8) {
    DGCatalog->viewport()->update();
    return;
  }
  for (TCatalogItem* photo : photos) RepaintPhoto(photo);
}

void TFrameCatalogDG::RequestVisibleThumbnails() {
  if (!FThumbs || FDisplayed.empty()) return;
  const int top = TopRow();
  const int bottom = FLayout.RowAtY(TopRow() >= 0 ? DGCatalog->verticalScrollBar()->value() +
                                                        DGCatalog->viewport()->height()
                                                  : 0);
  TPhotoList visible;
  for (int row = top; row <= bottom; ++row)
    for (int column = 0; column < FLayout.Columns(); ++column) {
      const int index = FLayout.PhotoAt(column, row);
      if (index >= 0) visible.push_back(FDisplayed[static_cast<size_t>(index)]);
    }
  FThumbs->SetPriorityPhotos(visible);
}

// ---- layout -------------------------------------------------------------------------------

void TFrameCatalogDG::RelayOut() {
  const int border = std::max(1, style()->pixelMetric(QStyle::PM_DefaultFrameWidth) / 2);
  int box = engine::ThumbnailBox(FSizeIndex);
  if (FCompact) box /= 2;
  const int lines = (FCaptionAlbum ? 1 : 0) + (FCaptionFile ? 1 : 0);
  FMetrics = ComputeCellMetrics(border, box, QFontMetrics(DGCatalog->font()).height(), lines);
  const int scrollWidth = DGCatalog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int usable = std::max(1, DGCatalog->width() - 2 * DGCatalog->frameWidth() - scrollWidth);
  const int columns = std::max(1, usable / FMetrics.CellWidth);
  FColumnWidth = std::max(FMetrics.CellWidth, usable / columns);
  std::vector<double> days;
  if (FDateMode) {
    days.reserve(FDisplayed.size());
    for (TCatalogItem* p : FDisplayed) days.push_back(p->ShootingDate());
  } else {
    days.assign(FDisplayed.size(), 0.0);
  }
  FLayout.Build(days, FDateMode, columns, FMetrics.CellHeight);
  LayoutChanged();
}

void TFrameCatalogDG::ExtendLayout(size_t from) {
  std::vector<double> days;
  days.reserve(FDisplayed.size() - from);
  for (size_t i = from; i < FDisplayed.size(); ++i)
    days.push_back(FDateMode ? FDisplayed[i]->ShootingDate() : 0.0);
  FLayout.Extend(days);
  LayoutChanged();
}

void TFrameCatalogDG::LayoutChanged() {
  QScrollBar* bar = DGCatalog->verticalScrollBar();
  const int page = DGCatalog->viewport()->height();
  bar->setRange(0, std::max(0, FLayout.TotalHeight() - page));
  bar->setPageStep(std::max(1, page));
  bar->setSingleStep(std::max(1, FMetrics.CellHeight / 4));
  DGCatalog->viewport()->update();
}

int TFrameCatalogDG::TopRow() const {
  return FLayout.RowAtY(DGCatalog->verticalScrollBar()->value());
}

void TFrameCatalogDG::ScrollToRow(int row) {
  if (row < 0 || row >= FLayout.RowCount()) return;
  DGCatalog->verticalScrollBar()->setValue(FLayout.RowTop(row));
}

QRect TFrameCatalogDG::CellRect(int column, int row) const {
  const int y = FLayout.RowTop(row) - DGCatalog->verticalScrollBar()->value();
  return QRect(column * FColumnWidth, y, FColumnWidth, FLayout.RowHeight(row));
}

bool TFrameCatalogDG::CellAtPoint(const QPoint& pos, int& column, int& row) const {
  const int y = pos.y() + DGCatalog->verticalScrollBar()->value();
  if (pos.x() < 0 || y < 0 || y >= FLayout.TotalHeight()) return false;
  column = pos.x() / FColumnWidth;
  row = FLayout.RowAtY(y);
  return column < FLayout.Columns();
}

void TFrameCatalogDG::DGCatalogResized() {
  const int top = TopRow();
  TCatalogItem* topPhoto = nullptr;
  if (top < FLayout.RowCount()) {
    const int index = FLayout.PhotoAt(0, top);
    if (index >= 0) topPhoto = FDisplayed[static_cast<size_t>(index)];
  }
  RelayOut();
  int column = 0, row = 0;
  if (topPhoto != nullptr && FLayout.CellOf(IndexOf(topPhoto), column, row)) ScrollToRow(row);
  RequestVisibleThumbnails();
}

void TFrameCatalogDG::DGCatalogScrolled() {
  RequestVisibleThumbnails();
}

// ---- settings -----------------------------------------------------------------------------

void TFrameCatalogDG::TBarChange(int value) {
  SetThumbnailSize(value);
}

void TFrameCatalogDG::SetThumbnailSize(int index) {
  index = std::clamp(index, 0, engine::kThumbnailSizeCount - 1);
  if (TBar->value() != index) TBar->setValue(index);  // comes back through TBarChange
  if (index == FSizeIndex) return;
  FSizeIndex = index;
  DGCatalogResized();
  if (FCache && !FDisplayed.empty()) {
    StopThumbnails();
    StartThumbnails();
  }
}

void TFrameCatalogDG::SetCompact(bool compact) {
  FCompact = compact;
  DGCatalogResized();
}

void TFrameCatalogDG::SetSort(uint8_t key, bool ascending) {
  FSortKey = key;
  FAscending = ascending;
  TCatalogItem* keep = FocusedItem();
  RebuildDisplayed();
  SetFocusIndex(IndexOf(keep), true);
}

void TFrameCatalogDG::SetFilter(const engine::TQueryInfoRecord& filter, bool enabled) {
  FFilter = filter;
  FFilterEnabled = enabled;
  TCatalogItem* keep = FocusedItem();
  RebuildDisplayed();
  const int index = IndexOf(keep);
  SetFocusIndex(index >= 0 ? index : (FDisplayed.empty() ? -1 : 0), true);
}

void TFrameCatalogDG::SetCaptions(bool album, bool fileName) {
  FCaptionAlbum = album;
  FCaptionFile = fileName;
  DGCatalogResized();
}

void TFrameCatalogDG::SetOverlayFlags(int flags) {
  FOverlayFlags = flags;
  DGCatalog->viewport()->update();
}

void TFrameCatalogDG::SetEmptyPicture(const QString& resource, const QString& text) {
  FEmptyPicture = resource;
  FEmptyText = text;
  DGCatalog->viewport()->update();
}

// ---- status -------------------------------------------------------------------------------

void TFrameCatalogDG::UpdateStatus() {
  FCountPanel->setText(FormatPhotoCount(static_cast<int64_t>(FDisplayed.size())));
  TCatalogItem* photo = FocusedItem();
  const QString path = photo != nullptr ? photo->FullPath() : QString();
  FPathPanel->setText(QFontMetrics(FPathPanel->font())
                          .elidedText(path, Qt::ElideMiddle, std::max(20, SBar->width() - 240)));
  FPathPanel->setToolTip(path);
}

void TFrameCatalogDG::RepaintPhoto(TCatalogItem* photo) {
  int column = 0, row = 0;
  if (FLayout.CellOf(IndexOf(photo), column, row))
    DGCatalog->viewport()->update(CellRect(column, row));
}

}  // namespace marlo::ui
