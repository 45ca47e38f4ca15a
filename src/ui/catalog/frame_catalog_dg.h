#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/query_info.h"
#include "ui/catalog/catalog_layout.h"
#include "ui/catalog/photo_index_map.h"

class QLabel;
class QProgressBar;
class QSlider;
class QStatusBar;
class QTimer;
class QPainter;
class QMenu;
class QMimeData;

namespace marlo::engine {
class TCatalogItem;
class TCustomFolder;
class TImageCacheEX;
class TListupItemsThreadEx;
class TMakeCatalogThread;
}  // namespace marlo::engine

namespace marlo::ui {

class TCatalogDrawGrid;

// Command codes of ExecuteCommand.
inline constexpr int ccCopy = 0, ccMove = 1, ccDeleteToTrash = 2, ccDeletePermanently = 3,
                     ccRotateReset = 4, ccRotateLeft = 5, ccRotateRight = 6, ccFlipA = 7,
                     ccFlipB = 8, ccRetakeOff = 9, ccRetakeOn = 10, ccRetakeToggle = 11,
                     ccStarOn = 12, ccStarOff = 13, ccStarNext = 14, ccDeleteReserveOn = 15,
                     ccDeleteReserveOff = 16, ccDeleteReserveToggle = 17, ccPrintUp = 18,
                     ccPrintDown = 19, ccPrintClear = 20;
// Interval of the listing's partial reports, in milliseconds.
inline constexpr int kListingBatchMs = 100;
// The most photos one report of the listing brings (a larger one would hold the UI thread up).
inline constexpr int kListingMaxBatch = 20000;
// Collection types of CollectItems.
inline constexpr int ctSelection = 0, ctRetake = 1, ctStarred = 2, ctPrint = 3, ctDeleteReserve = 4,
                     ctAll = 5;

// The status bar's count text: "1,234 枚".
QString FormatPhotoCount(int64_t count);
// The delete question: the first ten paths, then the dots and the total.
QString DeleteConfirmText(const std::vector<engine::TCatalogItem*>& photos);

// The catalog grid frame: the photos of one folder, calendar node or album as thumbnails, with a
// multi-selection, date bands in calendar views, the status bar with the count and the thumbnail
// size track bar, the progress bar, and the commands on the selection.
//
// Threads: every operation runs on the UI thread. The listing and the thumbnails are made by
// workers owned by this frame; their reports reach it on the UI thread, and reports of a listing
// that was replaced are ignored. Update events may be raised on any thread; they come through
// the update bus (delivered on the UI thread) and are queued for a 200 ms timer. The shown
// folder and the photo records must outlive the frame's use of them (the engine owns them).
class TFrameCatalogDG : public QFrame {
  Q_OBJECT
 public:
  using TPhotoList = std::vector<engine::TCatalogItem*>;

  explicit TFrameCatalogDG(QWidget* parent = nullptr);
  ~TFrameCatalogDG() override;

  TCatalogDrawGrid* DGCatalog = nullptr;
  QStatusBar* SBar = nullptr;
  QSlider* TBar = nullptr;
  QProgressBar* ProgressBar = nullptr;

  // The thumbnail cache the grid draws from (shared with its workers); none draws no thumbnails.
  void SetImageCache(std::shared_ptr<engine::TImageCacheEX> cache) { FCache = std::move(cache); }
  // Active between the owner's start and stop: registers for photo update events.
  void StartCatalog();
  void StopCatalog();

  void ShowFolder(engine::TCustomFolder* folder);
  // Shows no folder, with a notice in the empty grid (a chosen day without photos). Showing a
  // folder takes the notice away.
  void ShowNotice(const QString& notice);
  QString Notice() const { return FNotice; }
  engine::TCustomFolder* Folder() const { return FFolder; }
  void ReloadItems();
  void RefreshItems();
  // Restores a place: focuses the photo (or the nearest row) after showing the folder.
  void RestorePlace(engine::TCatalogItem* photo, engine::TCustomFolder* folder, int rowOffset);
  // Focuses the first photo whose shooting day lies in [from, to) and brings its band to the top.
  bool ShowDateSpan(double from, double to);
  void SelectDay(double day);
  void SelectByMark(int type);
  void SelectAll();
  TPhotoList CollectItems(int type, bool excludeMissing) const;
  void ExecuteCommand(int type, int command);
  void NextItem();
  void PrevItem();
  bool Loading() const { return FListup != nullptr; }
  // Whether every listing this frame started has ended; one replaced or stopped may still be
  // finishing its last step, reading the folder it lists. UI thread.
  bool ListingsEnded() const;

  // View settings.
  void SetThumbnailSize(int index);
  int ThumbnailSize() const { return FSizeIndex; }
  void SetCompact(bool compact);
  void SetSort(uint8_t key, bool ascending);
  void SetFilter(const engine::TQueryInfoRecord& filter, bool enabled);
  void SetCaptions(bool album, bool fileName);
  void SetOverlayFlags(int flags);
  void SetEmptyPicture(const QString& resource, const QString& text);
  const QString& EmptyPicture() const { return FEmptyPicture; }
  const QString& EmptyText() const { return FEmptyText; }
  // Subfolder depth for disk folders (0..3).
  void SetRecursion(uint8_t depth) { FRecursion = depth; }

  // State.
  const TPhotoList& ListedItems() const { return FListed; }
  const TPhotoList& DisplayedItems() const { return FDisplayed; }
  const TPhotoList& Selection() const { return FSelection; }
  bool IsSelected(engine::TCatalogItem* photo) const { return FSelected.count(photo) != 0; }
  engine::TCatalogItem* FocusedItem() const;
  int FocusIndex() const { return FFocus; }
  bool DateMode() const { return FDateMode; }
  const TCatalogLayout& Layout() const { return FLayout; }
  const TCatalogCellMetrics& Metrics() const { return FMetrics; }
  int ColumnWidth() const { return FColumnWidth; }
  int TopRow() const;
  void ScrollToRow(int row);

  // Callbacks to the owner.
  std::function<void(engine::TCatalogItem*)> OnFocusChanged;
  std::function<void(engine::TCustomFolder*)> OnFolderChanged;
  std::function<void(int)> OnCountChanged;
  std::function<void(engine::TCatalogItem*)> OnDoubleClick;
  std::function<void(int stage, int count)> OnListingProgress;
  // Copy or move of photos to a folder (commands 0 and 1). Unset, the grid runs the copy/move
  // worker under its progress window (CopyMovePhotos); the photos' update events then bring
  // the results into the grid.
  std::function<void(const TPhotoList&, const QString& folder, bool move)> OnCopyMovePhotos;
  // Asking for the target folder of copy/move; the default uses the folder browser.
  std::function<bool(const QString& prompt, QString& folder)> OnBrowseFolder;
  // Questions and errors: the defaults show message boxes; tests replace them.
  std::function<bool(const QString& text)> OnConfirm;
  std::function<void(const QString& text)> OnError;

  // Drop target. What a drag carries (photos of another folder, a destination folder) is read by
  // the owner: OnCanDrop answers whether the data may be dropped on this view, OnDrop acts on it
  // with the shown folder and the photos under the drop point (the whole selection when the
  // photo there is selected; none on an empty cell).
  std::function<bool(const QMimeData* data, engine::TCustomFolder* shown)> OnCanDrop;
  std::function<void(const QMimeData* data, engine::TCustomFolder* shown, const TPhotoList& photos)>
      OnDrop;
  bool DGCatalogDragOver(const QPoint& pos, Qt::KeyboardModifiers modifiers, const QMimeData* data);
  void DGCatalogDragDrop(const QPoint& pos, const QMimeData* data);
  // Drag source: a drag that begins on a selected photo carries the selection (with the shown
  // folder); a move reported by the target reloads the grid. Answers the drop effect.
  void DGCatalogStartDrag(const QPoint& pressPos);
  Qt::DropAction StartPhotoDrag();

  // Photo update bus entry (UI thread).
  void CatalogItemUpdated(engine::TCatalogItem* photo, uint8_t reason);

  // Grid entry points (called by the draw grid).
  void DGCatalogDrawCell(QPainter& painter, int column, int row, const QRect& rect);
  void DGCatalogSelectCell(int column, int row, Qt::KeyboardModifiers modifiers);
  void DGCatalogKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void DGCatalogKeyUp(int key, Qt::KeyboardModifiers modifiers);
  void DGCatalogMouseDown(const QPoint& pos, Qt::KeyboardModifiers modifiers);
  // A right button press: the photo under the pointer becomes the focused photo (selected, unless
  // it is part of the selection already), so that the popup menu acts on what the user points at.
  void DGCatalogRightDown(const QPoint& pos);
  void DGCatalogDblClick(const QPoint& pos);
  void DGCatalogWheel(int steps);
  void DGCatalogContextMenu(const QPoint& globalPos);
  // The commands on the selection as menu actions named "CatalogCommand<code>".
  void FillCommandMenu(QMenu* menu);
  void DGCatalogResized();
  void DGCatalogScrolled();
  // Cell at a viewport point; false outside the cells.
  bool CellAtPoint(const QPoint& pos, int& column, int& row) const;
  QRect CellRect(int column, int row) const;  // viewport coordinates
  // The whole file name (and the destination) of the photo at a viewport point; empty elsewhere.
  QString CellToolTip(const QPoint& pos) const;
  // The select-day button of a date band (viewport coordinates).
  QRect SelectDayButtonRect(const QRect& band) const;

 protected:
  // The viewer layout of the subclass changes colours and the wheel.
  bool FViewerLayout = false;
  void RelayOut();
  // Lays out the displayed photos from index from on, appended after the laid-out ones.
  void ExtendLayout(size_t from);
  // The scroll range and a repaint after the layout changed.
  void LayoutChanged();
  virtual void FolderShown() {}
  virtual void FocusChanged();
  void SetFocusIndex(int index, bool scroll);

 private:
  void StopListing();
  // A report of the current listing: photos are the new ones when append is set, else the
  // whole list so far.
  void ListingReport(engine::TListupItemsThreadEx* thread, const TPhotoList& photos, uint8_t stage,
                     bool append);
  void ReplaceListed(const TPhotoList& photos);
  // Adds photos to the listed set and merges them into the displayed order, keeping the focused
  // photo, the anchor and the photo at the top of the view.
  // presorted: the photos come sorted in the view's order already.
  void AppendListed(const TPhotoList& photos, bool presorted);
  void RefocusAfterListing(engine::TCatalogItem* restore, int rowOffset);
  engine::TCatalogItem* PhotoAtIndex(int index) const;
  int PageCellCount() const;
  // The displayed photos made again from the listed ones: filtered and sorted (a list already in
  // order, as the listing's worker sorts it, is not sorted again).
  void RebuildDisplayed();
  // After update events: the removed photos leave, the moved ones are placed again one by one;
  // the others keep their order, so a few changed photos cost no sort of everything.
  void PlaceAgain(const std::unordered_set<engine::TCatalogItem*>& removed,
                  const std::vector<engine::TCatalogItem*>& moved);
  // Index, selection, layout, count and the count callback after the displayed photos changed.
  void DisplayedChanged();
  void StartThumbnails();
  void StartThumbnails(const TPhotoList& added);
  void StopThumbnails();
  void ThumbnailsReady();
  void RequestVisibleThumbnails();
  void UpdateStatus();
  void UpdateTimerTick();
  void RepaintPhoto(engine::TCatalogItem* photo);
  void SetSelection(const TPhotoList& photos);
  void DeletePhotos(const TPhotoList& photos, bool toTrash);
  void ApplyCommand(engine::TCatalogItem* photo, int command);
  void TBarChange(int value);
  int IndexOf(engine::TCatalogItem* photo) const;
  void DrawPhotoCell(QPainter& painter, int index, const QRect& rect, bool focused);
  void DrawBand(QPainter& painter, int row, const QRect& band);

  engine::TCustomFolder* FFolder = nullptr;
  TPhotoList FListed, FDisplayed, FSelection;
  std::unordered_set<engine::TCatalogItem*> FSelected;
  TPhotoIndexMap<engine::TCatalogItem> FListedSet;  // every listed photo, shown or filtered out
  TPhotoIndexMap<engine::TCatalogItem> FIndexOf;
  int FFocus = -1;
  int FAnchor = -1;
  bool FDateMode = false;
  uint8_t FSortKey = 0;
  bool FAscending = true;
  int FSizeIndex = 1;
  bool FCompact = false;
  bool FCaptionAlbum = false, FCaptionFile = true;
  int FOverlayFlags = 0;
  engine::TQueryInfoRecord FFilter;
  bool FFilterEnabled = false;
  uint8_t FRecursion = 0;
  QString FEmptyPicture, FEmptyText;
  QString FNotice;  // drawn in the empty grid instead of the empty picture
  std::vector<std::pair<engine::TCatalogItem*, uint8_t>> FPending;
  QTimer* FUpdateTimer = nullptr;
  TCatalogLayout FLayout;
  TCatalogCellMetrics FMetrics;
  int FColumnWidth = 1;
  bool FActive = false;
  bool FBusyCursor = false;  // the busy cursor pushed for the running listing
  engine::TCatalogItem* FRestorePhoto = nullptr;
  engine::TCatalogItem* FAutoFocus = nullptr;  // the photo the listing focused by itself
  bool FFirstPagePainted = false;
  int FRestoreRowOffset = 0;
  QLabel* FCountPanel = nullptr;
  QLabel* FPathPanel = nullptr;
  std::unique_ptr<engine::TListupItemsThreadEx> FListup;
  std::vector<std::unique_ptr<engine::TListupItemsThreadEx>> FRetiredListups;
  std::unique_ptr<engine::TMakeCatalogThread> FThumbs;
  std::shared_ptr<engine::TImageCacheEX> FCache;
  struct TThumbMailbox;
  std::shared_ptr<TThumbMailbox> FMailbox;
  QString FLastCopyFolder;
};

}  // namespace marlo::ui
