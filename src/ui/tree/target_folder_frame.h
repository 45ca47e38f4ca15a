#pragma once

#include <QColor>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "engine/custom_folder.h"
#include "ui/panels/custom_frame_base.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QTimer;
class QTreeWidgetItem;

namespace marlo::engine {
class TAlbum;
class TCatalogItem;
}  // namespace marlo::engine

namespace marlo::ui {

class TFolderTreeWidget;
class TFolderNodeDelegate;

// Tree kinds of the folder frame: disk folders, albums (the only kind any window uses), the
// calendar. 0 is none (an empty tree).
inline constexpr int tkNone = 0, tkDiskFolders = 1, tkAlbums = 2, tkCalendar = 3;
inline constexpr int kNoAlbumKind = 13;
inline constexpr int kDestinationAlbumKind = 9;
// Deepest level below the root at which a new folder may still be created under a node.
inline constexpr int kMaxFolderLevel = 5;

// The two colours a node is painted with.
struct TNodeColours {
  QColor Background;  // invalid: the tree's own background
  QColor Text;
};
// The colour rule of the nodes: a folder with a colour is painted on it in black; a folder
// without keeps the normal colours, highlighted when selected (highlight colours with the
// focus, face colours without).
TNodeColours NodeColoursFor(uint32_t folderColour, bool selected, bool focused,
                            const QPalette& palette);
// The folder colour as a screen colour (stored as 0x00BBGGRR).
QColor FolderColourToQColor(uint32_t colour);

// The sort-destination tree: the destination root album and the albums below it, with the
// folder colours and the two counts (registered / planned) at each row's right edge; creating,
// renaming and deleting folders, setting the planned count. Folders are not owned; the tree
// follows the album events while active. UI thread only.
class TFrameTargetFolder : public TCustomFrameBase {
 public:
  using TCustomFolder = engine::TCustomFolder;

  explicit TFrameTargetFolder(QWidget* parent = nullptr);
  ~TFrameTargetFolder() override;

  virtual void Activate();
  virtual void Deactivate();
  bool Active() const { return FActive; }
  // Empties the tree and shows root (found by path in the album list) with its children.
  void Rebuild(int treeKind, const QString& rootPath, int albumKind);
  virtual void Refresh();

  TCustomFolder* RootFolder() const { return FRootFolder; }
  TCustomFolder* SelectedFolder() const;
  void SelectFolder(TCustomFolder* folder);
  QString RelativePath(TCustomFolder* folder, bool withRoot) const;
  int TreeKind() const { return FTreeKind; }
  int AlbumKind() const { return FAlbumKind; }
  bool DragOutAllowed() const { return FDragOutAllowed; }
  bool DropAccepted() const { return FDropAccepted; }

  // The album event handler (UI thread; the album master delivers there).
  void FolderUpdated(TCustomFolder* folder, engine::TFolderUpdateType code, intptr_t argument);

  // The node of a folder; with expand the ancestors are expanded on the way. None when the
  // folder is not in the tree. Raises ECustomFrameTargetError on failure.
  QTreeWidgetItem* GetNodeFromFolder(TCustomFolder* folder, bool expand);
  static TCustomFolder* FolderOf(const QTreeWidgetItem* node);
  static int NodeLevel(const QTreeWidgetItem* node);

  // Menu commands; from the popup they work on the captured folder, otherwise on the selected.
  void CreateNewFolder();
  void RenameFolder();
  void TrashFolder();
  void ExpandAll();
  void CollapseAll();
  // Opens the planned-count dialog for folder; on OK sets its planned count (event 11).
  void EditMaxCount(TCustomFolder* folder);
  // Updates the action states as the popup does when it opens (captures the selected node).
  void PreparePopup();

  // Count columns: width of one box, and the whole area at the row's right edge.
  int CountColumnWidth() const { return FColumnWidth; }
  int CountAreaWidth() const { return 2 * FColumnWidth + 12; }
  static constexpr int kCountMargin = 8;
  // The texts of the two boxes of a node: the icon markers for the root, else the counts.
  QStringList CountTexts(const QTreeWidgetItem* node) const { return CountTexts(FolderOf(node)); }
  QStringList CountTexts(TCustomFolder* folder) const;
  // Per-node state image (0 none); overridden by the main window's instance.
  virtual int StateImageOf(TCustomFolder* folder) const;

  // Owner callbacks (unset by the main window): the selection may be refused.
  std::function<void(TCustomFolder* folder, bool& allow)> OnChangingFolder;
  std::function<void(TCustomFolder* folder)> OnChangeFolder;
  // Drag out: a folder drag of folder with the root as context. OnStartDrag replaces it when the
  // owner sets one.
  std::function<void(TCustomFolder* folder, TCustomFolder* root)> OnStartDrag;
  void StartFolderDrag(TCustomFolder* folder);
  // The photo-drop target rule: not the source folder, not a kind-8 album, not the root.
  bool AcceptsPhotosOn(TCustomFolder* target, TCustomFolder* source) const;
  // Drop target (while drops are accepted; point in tree viewport coordinates). Only photos of
  // this program's drags are taken, on a node the rule allows, and registered there with
  // RegisterPhotos; folders and other programs' data are refused. Drag over moves the drop
  // highlight, opens a node hovered for more than 700 ms and scrolls near the edges; it answers
  // the offered effect (copy, or none). The drop answers the effect of the registration.
  Qt::DropAction TVFolderDragOver(const QMimeData* data, const QPoint& point);
  Qt::DropAction TVFolderDragDrop(const QMimeData* data, const QPoint& point);
  void TVFolderDragLeave();
  // While a drag rests over the tree, DragOverTimer repeats the drag-over step at the last point
  // every kDragOverTickMs, so that a resting pointer opens its node and scrolls at the edges.
  static constexpr int kDragOverTickMs = 100;
  // The folder of the drop-highlighted node (compared, never followed), or none.
  TCustomFolder* DropHighlightFolder() const { return FDropFolder; }
  // Milliseconds of a monotonic clock, for the hover time of the drop highlight; replaceable.
  std::function<int64_t()> TickCount;

  TFolderTreeWidget* TVFolder = nullptr;
  QLabel* Animate1 = nullptr;
  QTimer* UpdateTimer = nullptr;
  QTimer* DragOverTimer = nullptr;
  QMenu* FolderPopupMenu = nullptr;
  QActionGroup* FolderActionList = nullptr;
  QAction* AcFolderCreateNew = nullptr;
  QAction* AcFolderRename = nullptr;
  QAction* AcFolderTrash = nullptr;
  QAction* AcFolderCopy = nullptr;
  QAction* AcFolderMove = nullptr;
  QAction* AcOpenExploler = nullptr;
  QAction* ACFolderExpand = nullptr;
  QAction* AcFolderCollapse = nullptr;
  QAction* AcFolderUpdate = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Presets the kinds before the first rebuild (the instance kinds fix them).
  void SetKinds(int treeKind, int albumKind) {
    FTreeKind = treeKind;
    FAlbumKind = albumKind;
  }
  QTreeWidgetItem* AddFolderNode(QTreeWidgetItem* parent, TCustomFolder* folder);
  void DeleteChildFolderNode(QTreeWidgetItem* parent, QTreeWidgetItem* child);
  void TVFolderExpanding(QTreeWidgetItem* node);
  void TVFolderEdited(QTreeWidgetItem* node, const QString& text);
  void UpdateTimerTimer();
  void PanelBaseResize();
  bool Handles(TCustomFolder* folder) const;
  TCustomFolder* CommandFolder() const;
  void StartEditing(QTreeWidgetItem* node);
  void RefreshNode(QTreeWidgetItem* node, bool children, bool text);
  void SetNodeHasChildren(QTreeWidgetItem* node, bool value);
  static void FolderEventProc(void* context, TCustomFolder* folder, engine::TFolderUpdateType code,
                              intptr_t argument);

 private:
  void SetSubtreeExpanded(QTreeWidgetItem* node, bool expanded);
  void DragOverTimerTimer();
  void EndDragOver();
  friend class TFolderTreeWidget;
  friend class TFolderNodeDelegate;
  void BuildActions();
  void Subscribe();
  void Unsubscribe();
  void RefreshRegistrations(engine::TAlbum* album, engine::TAlbum* root);
  void CurrentChanged(QTreeWidgetItem* current);

  bool FDragOutAllowed = false;
  bool FDropAccepted = false;
  bool FLinkFolder = false;
  bool FActive = false;
  int FTreeKind = tkNone;
  int FAlbumKind = kNoAlbumKind;
  QString FRootPath;
  TCustomFolder* FRootFolder = nullptr;
  bool FSubscribed = false;
  int FMuted = 0;
  QTreeWidgetItem* FPopupNode = nullptr;
  TCustomFolder* FPopupFolder = nullptr;
  bool FInPopup = false;
  QTreeWidgetItem* FEditingNode = nullptr;
  int FColumnWidth = 0;
  int FLastClientWidth = -1;
  TCustomFolder* FDropFolder = nullptr;  // the drop highlight
  int64_t FDropTime = 0;
  // The data and the last point of the drag over the tree (the data belongs to the drag).
  QPointer<QMimeData> FDragData;
  QPoint FDragPoint;
  TFolderNodeDelegate* FDelegate = nullptr;
};

// The tree widget of the folder frame: expands on demand, reports a click on the count columns
// and forwards the drag gestures. Owned by its frame. UI thread.
class TFolderTreeWidget : public QTreeWidget {
 public:
  explicit TFolderTreeWidget(TFrameTargetFolder* frame);
  // True while a drag started from the tree is under way.
  bool Dragging() const { return FDragging; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TFrameTargetFolder* FFrame;
  bool FLeftDown = false;
  bool FDragging = false;
  QPoint FDownPoint;
};

}  // namespace marlo::ui
