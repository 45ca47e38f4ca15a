/*
 * Hosts the destination folder tree. Rebuild finds one root album by path, adds only its node and
 * subscribes to the album update master. Each expansion loads children through TVFolderExpanding,
 * and every node stores its folder pointer in kFolderNodeRole. Album events reach FolderUpdated
 * through FolderEventProc and become node additions, removals and repaints. Activate and
 * Deactivate switch dragging, dropping and the periodic count refresh, while FMuted keeps
 * rebuild-time selection changes from reaching OnChangeFolder.
 */
#include "ui/tree/target_folder_frame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "core/errors.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/folder_update_master.h"
#include "engine/history_list.h"
#include "engine/norka_engine.h"
#include "ui/common/error_box.h"
#include "ui/tree/folder_node_delegate.h"

namespace marlo::ui {

using engine::TAlbum;
using engine::TCustomFolder;
using engine::TFolderUpdateType;

namespace {

// Both overloads wrap the exception into ECustomFrameTargetError headed by the operation name.
// Being noreturn, they let value-returning catch blocks end without a return.
[[noreturn]] void RaiseFrameError(const QString& operation, const ENorkaException& e) {
  throw ECustomFrameTargetError(core::FormatErrorOccurred(operation, e));
}
[[noreturn]] void RaiseFrameError(const QString& operation, const std::exception& e) {
  throw ECustomFrameTargetError(
      QStringLiteral("%1\r\n\r\n%2\r\n%3\r\n")
          .arg(operation, QStringLiteral("Exception"), QString::fromUtf8(e.what())));
}

}  // namespace

// Red sits in the low byte, then green, then blue: 0x0000FF is red and 0xFF0000 is blue.
QColor FolderColourToQColor(uint32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Returns background, then text. A folder colour wins over selection and pairs with black text. An
// unselected node gets an invalid background and normal text. A selected node uses highlight
// colours when focused and button colours otherwise.
TNodeColours NodeColoursFor(uint32_t folderColour, bool selected, bool focused,
                            const QPalette& palette) {
  if (folderColour != engine::kNoFolderColour)
    return {FolderColourToQColor(folderColour), QColor(Qt::black)};
  if (!selected) return {QColor(), palette.color(QPalette::Active, QPalette::Text)};
  if (focused)
    return {palette.color(QPalette::Active, QPalette::Highlight),
            palette.color(QPalette::Active, QPalette::HighlightedText)};
  return {palette.color(QPalette::Active, QPalette::Button),
          palette.color(QPalette::Active, QPalette::ButtonText)};
}

TFrameTargetFolder::TFrameTargetFolder(QWidget* parent) : TCustomFrameBase(parent) {
  SetDefaultTitle("TFrameTargetFolder");
  SetCollapsible(true);
  auto* layout = new QVBoxLayout(PanelBase);
  layout->setContentsMargins(2, 2, 2, 2);
  TVFolder = new TFolderTreeWidget(this);
  TVFolder->setObjectName(QStringLiteral("TVFolder"));
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
  font.setPixelSize(13);
  TVFolder->setFont(font);
  TVFolder->setHeaderHidden(true);
  TVFolder->setColumnCount(1);
  TVFolder->setIndentation(19);
  TVFolder->setRootIsDecorated(true);
  TVFolder->setUniformRowHeights(true);
  TVFolder->setMouseTracking(true);
  TVFolder->setAllColumnsShowFocus(true);
  TVFolder->setSelectionBehavior(QAbstractItemView::SelectRows);
  // No user gesture opens the editor; only StartEditing does.
  TVFolder->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TVFolder->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FDelegate = new TFolderNodeDelegate(this);
  TVFolder->setItemDelegate(FDelegate);
  layout->addWidget(TVFolder);

  Animate1 = new QLabel(TVFolder);
  Animate1->setObjectName(QStringLiteral("Animate1"));
  Animate1->setText(QStringLiteral("…"));
  Animate1->hide();

  UpdateTimer = new QTimer(this);
  UpdateTimer->setObjectName(QStringLiteral("UpdateTimer"));
  // Counts refresh every 200 ms once Activate starts the timer.
  UpdateTimer->setInterval(200);
  QObject::connect(UpdateTimer, &QTimer::timeout, this, [this] { UpdateTimerTimer(); });
  // Qt reports a drag only when the pointer moves; a resting pointer is re-examined on ticks.
  DragOverTimer = new QTimer(this);
  DragOverTimer->setObjectName(QStringLiteral("DragOverTimer"));
  DragOverTimer->setInterval(kDragOverTickMs);
  QObject::connect(DragOverTimer, &QTimer::timeout, this, [this] { DragOverTimerTimer(); });

  BuildActions();
  QObject::connect(TVFolder, &QTreeWidget::itemExpanded, this,
                   [this](QTreeWidgetItem* node) { TVFolderExpanding(node); });
  QObject::connect(TVFolder, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* current) { CurrentChanged(current); });
  QObject::connect(TVFolder, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
    // Only the node this frame put into editing is handled. The marker is cleared first so later
    // label changes are not taken for another commit.
    if (node != nullptr && node == FEditingNode) {
      FEditingNode = nullptr;
      TVFolderEdited(node, node->text(0));
    }
  });
  QObject::connect(FDelegate, &QAbstractItemDelegate::closeEditor, this, [this] {
    // An edit ended without a change: the tree is read-only again.
    if (FEditingNode != nullptr) {
      QTreeWidgetItem* node = FEditingNode;
      FEditingNode = nullptr;
      QSignalBlocker block(TVFolder);
      node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    }
  });
  // Room for three digits, each the width of "8" plus 2 pixels; a 7-pixel digit gives 27.
  FColumnWidth = (TVFolder->fontMetrics().horizontalAdvance(QStringLiteral("8")) + 2) * 3;
}

// Unsubscribing first keeps album events from arriving during teardown.
TFrameTargetFolder::~TFrameTargetFolder() {
  Unsubscribe();
  UpdateTimer->stop();
  // The tree calls back into this frame (focus, editing); it goes while the frame is whole.
  delete TVFolder;
  TVFolder = nullptr;
}

void TFrameTargetFolder::BuildActions() {
  FolderActionList = new QActionGroup(this);
  FolderActionList->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  FolderActionList->setObjectName(QStringLiteral("FolderActionList"));
  // Every action joins the non-exclusive group, so PreparePopup and the focus handlers can switch
  // them together. A given command runs through GuardedCall, then FInPopup is cleared.
  auto make = [this](QAction*& action, const char* name, const QString& caption,
                     void (TFrameTargetFolder::*command)()) {
    action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    FolderActionList->addAction(action);
    if (command != nullptr)
      QObject::connect(action, &QAction::triggered, this, [this, command] {
        GuardedCall(this, [this, command] { (this->*command)(); });
        FInPopup = false;
      });
  };
  make(AcFolderCreateNew, "AcFolderCreateNew", QStringLiteral("新規作成"),
       &TFrameTargetFolder::CreateNewFolder);
  make(AcFolderRename, "AcFolderRename", QStringLiteral("名前の変更"),
       &TFrameTargetFolder::RenameFolder);
  make(AcFolderTrash, "AcFolderTrash", QStringLiteral("ゴミ箱へ"),
       &TFrameTargetFolder::TrashFolder);
  make(AcFolderCopy, "AcFolderCopy", QStringLiteral("コピー"), nullptr);
  make(AcFolderMove, "AcFolderMove", QStringLiteral("移動"), nullptr);
  make(AcOpenExploler, "AcOpenExploler", QStringLiteral("エクスプローラの起動"), nullptr);
  make(ACFolderExpand, "ACFolderExpand", QStringLiteral("全て表示する"),
       &TFrameTargetFolder::ExpandAll);
  make(AcFolderCollapse, "AcFolderCollapse", QStringLiteral("全て表示しない"),
       &TFrameTargetFolder::CollapseAll);
  make(AcFolderUpdate, "AcFolderUpdate", QStringLiteral("更新"), &TFrameTargetFolder::Refresh);
  FolderPopupMenu = new QMenu(this);
  FolderPopupMenu->setObjectName(QStringLiteral("FolderPopupMenu"));
  FolderPopupMenu->addActions({AcFolderCreateNew, AcFolderRename, AcFolderTrash});
  FolderPopupMenu->addSeparator();
  FolderPopupMenu->addActions({AcFolderCopy, AcFolderMove});
  FolderPopupMenu->addSeparator();
  FolderPopupMenu->addAction(AcOpenExploler);
  FolderPopupMenu->addSeparator();
  FolderPopupMenu->addActions({ACFolderExpand, AcFolderCollapse});
  FolderPopupMenu->addSeparator();
  FolderPopupMenu->addAction(AcFolderUpdate);
  QObject::connect(FolderPopupMenu, &QMenu::aboutToHide, this, [this] {
    // Commands of the menu run after it hid; they still see the captured folder.
    QTimer::singleShot(0, this, [this] { FInPopup = false; });
  });
}

void TFrameTargetFolder::Activate() {
  FColumnWidth = (TVFolder->fontMetrics().horizontalAdvance(QStringLiteral("8")) + 2) * 3;
  FDragOutAllowed = true;
  FDropAccepted = true;
  // Drops are enabled on the viewport as well, since item views receive drag events there.
  TVFolder->setAcceptDrops(true);
  TVFolder->viewport()->setAcceptDrops(true);
  FActive = true;
  UpdateTimer->start();
}

void TFrameTargetFolder::Deactivate() {
  UpdateTimer->stop();
  EndDragOver();
  FDragOutAllowed = false;
  FDropAccepted = false;
  FDropFolder = nullptr;
  TVFolder->setAcceptDrops(false);
  TVFolder->viewport()->setAcceptDrops(false);
  OnChangingFolder = nullptr;
  OnChangeFolder = nullptr;
  FActive = false;
  // Rebuilding with tkNone empties the tree and leaves it unsubscribed.
  Rebuild(tkNone, QString(), FAlbumKind);
}

void TFrameTargetFolder::Subscribe() {
  // Without an update master, FSubscribed stays false, so a later call tries again.
  if (FSubscribed || engine::AlbumUpdateMaster() == nullptr) return;
  engine::AlbumUpdateMaster()->Subscribe(this, &TFrameTargetFolder::FolderEventProc, this);
  FSubscribed = true;
}

void TFrameTargetFolder::Unsubscribe() {
  if (!FSubscribed) return;
  FSubscribed = false;
  if (engine::AlbumUpdateMaster() != nullptr)
    engine::AlbumUpdateMaster()->Unsubscribe(this, &TFrameTargetFolder::FolderEventProc, this);
}

void TFrameTargetFolder::FolderEventProc(void* context, TCustomFolder* folder,
                                         TFolderUpdateType code, intptr_t argument) {
  // The context is the frame itself, registered as the last argument in Subscribe.
  static_cast<TFrameTargetFolder*>(context)->FolderUpdated(folder, code, argument);
}

void TFrameTargetFolder::Rebuild(int treeKind, const QString& rootPath, int albumKind) {
  // The selection is remembered by folder, because clearing destroys every node. Events stay off
  // while the tree is empty, and FMuted hides the selection change that the clear causes.
  TCustomFolder* selected = SelectedFolder();
  Unsubscribe();
  try {
    TVFolder->setUpdatesEnabled(false);
    ++FMuted;
    TVFolder->clear();
    --FMuted;
    FEditingNode = nullptr;
    FTreeKind = treeKind;
    FAlbumKind = albumKind;
    FRootPath = rootPath;
    FRootFolder = nullptr;
    if (treeKind == tkAlbums && engine::NorkaAlbums() != nullptr && !rootPath.isEmpty())
      FRootFolder = engine::NorkaAlbums()->FindAlbumByPath(rootPath);
    // Only the root node is made here; its children load when it expands.
    if (FRootFolder != nullptr) AddFolderNode(nullptr, FRootFolder);
    TVFolder->setUpdatesEnabled(true);
  } catch (...) {
    TVFolder->setUpdatesEnabled(true);
    if (treeKind != tkNone) Subscribe();
    SelectFolder(selected);
    throw;
  }
  // A previous selection outside the new root finds no node and leaves nothing selected.
  if (selected == nullptr) selected = FRootFolder;
  if (treeKind != tkNone) Subscribe();
  SelectFolder(selected);
}

void TFrameTargetFolder::Refresh() {
  // FMuted stays raised so reselecting after the rebuild reports no folder change.
  ++FMuted;
  try {
    Rebuild(FTreeKind, FRootPath, FAlbumKind);
  } catch (...) {
    --FMuted;
    throw;
  }
  --FMuted;
}

TCustomFolder* TFrameTargetFolder::FolderOf(const QTreeWidgetItem* node) {
  if (node == nullptr) return nullptr;
  // A node without this data yields 0, which becomes null.
  return reinterpret_cast<TCustomFolder*>(node->data(0, kFolderNodeRole).value<quintptr>());
}

int TFrameTargetFolder::NodeLevel(const QTreeWidgetItem* node) {
  // The root is level 0 and its children are level 1; null also gives 0.
  int level = 0;
  for (const QTreeWidgetItem* p = node != nullptr ? node->parent() : nullptr; p != nullptr;
       p = p->parent())
    ++level;
  return level;
}

TCustomFolder* TFrameTargetFolder::SelectedFolder() const {
  return FolderOf(TVFolder->currentItem());
}

void TFrameTargetFolder::SetNodeHasChildren(QTreeWidgetItem* node, bool value) {
  // ShowIndicator shows the expander before any children are loaded, which is what makes lazy
  // filling reachable.
  node->setChildIndicatorPolicy(value ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* TFrameTargetFolder::AddFolderNode(QTreeWidgetItem* parent, TCustomFolder* folder) {
  try {
    // An existing child for this folder is returned, so repeated expansion or a late creation
    // event adds no duplicate. New nodes are built with signals blocked, are not editable and are
    // kept sorted by label.
    const int count = parent != nullptr ? parent->childCount() : TVFolder->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
      QTreeWidgetItem* child = parent != nullptr ? parent->child(i) : TVFolder->topLevelItem(i);
      if (FolderOf(child) == folder) return child;
    }
    QSignalBlocker block(TVFolder);
    auto* node = new QTreeWidgetItem();
    node->setText(0, folder->GetDisplayName());
    node->setData(0, kFolderNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(folder)));
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    SetNodeHasChildren(node, folder->HasChildren());
    if (parent != nullptr) {
      parent->addChild(node);
      parent->sortChildren(0, Qt::AscendingOrder);
    } else {
      TVFolder->addTopLevelItem(node);
      TVFolder->sortItems(0, Qt::AscendingOrder);
    }
    return node;
  } catch (const ENorkaException& e) {
    RaiseFrameError(QStringLiteral("AddLibraryNode"), e);
  } catch (const std::exception& e) {
    RaiseFrameError(QStringLiteral("AddLibraryNode"), e);
  }
}

QTreeWidgetItem* TFrameTargetFolder::GetNodeFromFolder(TCustomFolder* folder, bool expand) {
  try {
    // Recurses up the parent chain to the root node. With expand true each ancestor opens and
    // loads its children; with false, a folder under a never-opened ancestor gives null. A folder
    // outside the root's chain also gives null.
    if (folder == nullptr || TVFolder->topLevelItemCount() == 0) return nullptr;
    if (folder == FRootFolder) return TVFolder->topLevelItem(0);
    TCustomFolder* parentFolder = folder->GetParent();
    if (parentFolder == nullptr) return nullptr;
    QTreeWidgetItem* parentNode = GetNodeFromFolder(parentFolder, expand);
    if (parentNode == nullptr) return nullptr;
    SetNodeHasChildren(parentNode, parentFolder->HasChildren());
    if (expand && !parentNode->isExpanded()) parentNode->setExpanded(true);
    for (int i = 0; i < parentNode->childCount(); ++i)
      if (FolderOf(parentNode->child(i)) == folder) return parentNode->child(i);
    return nullptr;
  } catch (const ECustomFrameTargetError&) {
    throw;
  } catch (const ENorkaException& e) {
    RaiseFrameError(QStringLiteral("GetNodeFromFolder"), e);
  } catch (const std::exception& e) {
    RaiseFrameError(QStringLiteral("GetNodeFromFolder"), e);
  }
}

void TFrameTargetFolder::DeleteChildFolderNode(QTreeWidgetItem* parent, QTreeWidgetItem* child) {
  if (parent == nullptr || child == nullptr || child->parent() != parent)
    throw ECustomFrameTargetError(
        QString::asprintf("Parent = %llx ; Child = %llx は無効です。",
                          static_cast<unsigned long long>(reinterpret_cast<quintptr>(parent)),
                          static_cast<unsigned long long>(reinterpret_cast<quintptr>(child))));
  try {
    // Cleared first so that handlers comparing with the marker never meet a deleted node.
    if (child == FEditingNode) FEditingNode = nullptr;
    delete child;
  } catch (const std::exception& e) {
    RaiseFrameError(QStringLiteral("DeleteChildFolderNode"), e);
  }
}

// AddFolderNode skips children already present, so reopening adds only new ones. A node left
// childless is closed again and loses its expander, with signals blocked.
void TFrameTargetFolder::TVFolderExpanding(QTreeWidgetItem* node) {
  TCustomFolder* folder = FolderOf(node);
  if (folder == nullptr) return;
  if (folder->HasChildren()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<TCustomFolder*> children;
    folder->GetChildren(children);
    for (TCustomFolder* child : children) AddFolderNode(node, child);
    QApplication::restoreOverrideCursor();
  }
  if (node->childCount() == 0) {
    QSignalBlocker block(TVFolder);
    node->setExpanded(false);
    SetNodeHasChildren(node, false);
  }
}

void TFrameTargetFolder::SelectFolder(TCustomFolder* folder) {
  QTreeWidgetItem* node = GetNodeFromFolder(folder, true);
  if (node == nullptr) return;
  TVFolder->setCurrentItem(node);
  TVFolder->scrollToItem(node);
}

QString TFrameTargetFolder::RelativePath(TCustomFolder* folder, bool withRoot) const {
  // For root R and folder R\A\B the result is A\B, or R\A\B with withRoot. The root itself gives
  // an empty string or R. A folder outside the root gives an empty string.
  if (folder == nullptr || FRootFolder == nullptr) return QString();
  if (folder != FRootFolder && !folder->IsDescendantOf(FRootFolder)) return QString();
  QStringList names;
  for (TCustomFolder* f = folder; f != nullptr && f != FRootFolder; f = f->GetParent())
    names.prepend(f->GetDisplayName());
  if (withRoot) names.prepend(FRootFolder->GetDisplayName());
  return names.join(u'\\');
}

void TFrameTargetFolder::CurrentChanged(QTreeWidgetItem* current) {
  if (!FActive || FMuted > 0) return;
  if (OnChangeFolder) OnChangeFolder(FolderOf(current));
}

bool TFrameTargetFolder::Handles(TCustomFolder* folder) const {
  // With no root loaded, every album passes; otherwise only the root and its descendants do.
  if (folder == nullptr || FTreeKind != tkAlbums || dynamic_cast<TAlbum*>(folder) == nullptr)
    return false;
  return FRootFolder == nullptr || folder == FRootFolder || folder->IsDescendantOf(FRootFolder);
}

void TFrameTargetFolder::RefreshNode(QTreeWidgetItem* node, bool children, bool text) {
  if (node == nullptr) return;
  TCustomFolder* folder = FolderOf(node);
  QSignalBlocker block(TVFolder);
  if (children) SetNodeHasChildren(node, folder->HasChildren());
  // The label is left alone while the node is being edited.
  if (text && node != FEditingNode) node->setText(0, folder->GetDisplayName());
}

void TFrameTargetFolder::FolderUpdated(TCustomFolder* folder, TFolderUpdateType code,
                                       intptr_t argument) {
  const int value = static_cast<int>(code);
  if (!Handles(folder)) return;
  if (value > 11)
    throw ECustomFrameTargetError(
        QStringLiteral("%1 : %2 → TFolderUpdatedType = %3 は未対応です。")
            .arg(QStringLiteral("TFrameTargetFolder"), QStringLiteral("FolderUpdated"))
            .arg(value));
  // A child node is added only when the parent's node exists and is expanded. Otherwise the parent
  // is just marked expandable, and the child loads when it opens.
  auto addAsCreated = [this, folder] {
    TCustomFolder* parent = folder->GetParent();
    if (parent == nullptr) {
      AddFolderNode(nullptr, folder);
      return;
    }
    if (QTreeWidgetItem* parentNode = GetNodeFromFolder(parent, false)) {
      SetNodeHasChildren(parentNode, true);
      if (parentNode->isExpanded()) AddFolderNode(parentNode, folder);
    }
  };
  auto refreshParentMark = [this, folder] {
    if (TCustomFolder* parent = folder->GetParent())
      RefreshNode(GetNodeFromFolder(parent, false), true, false);
  };
  switch (code) {
    case TFolderUpdateType::futCreated:
    case TFolderUpdateType::futActived:
      addAsCreated();
      break;
    case TFolderUpdateType::futRenamed:
      if (QTreeWidgetItem* node = GetNodeFromFolder(folder, false)) {
        RefreshNode(node, false, true);
        if (QTreeWidgetItem* parentNode = node->parent()) {
          SetNodeHasChildren(parentNode, true);
          parentNode->sortChildren(0, Qt::AscendingOrder);
        }
      }
      break;
    case TFolderUpdateType::futDeleted:
      // When the node was never loaded, only the parent's expander is updated; the folder also
      // leaves the history list.
      if (QTreeWidgetItem* node = GetNodeFromFolder(folder, false)) {
        if (node->parent() != nullptr)
          DeleteChildFolderNode(node->parent(), node);
        else
          delete node;
      } else {
        refreshParentMark();
      }
      if (engine::NorkaHistorys() != nullptr) engine::NorkaHistorys()->RemoveFolder(folder);
      break;
    case TFolderUpdateType::futParentChanging:
      if (QTreeWidgetItem* node = GetNodeFromFolder(folder, false))
        delete node;
      else
        refreshParentMark();
      break;
    case TFolderUpdateType::futParentChanged: {
      // The argument is the old parent. The folder leaves that node and is then added as if
      // created under its new parent.
      auto* oldParent = reinterpret_cast<TCustomFolder*>(argument);
      if (QTreeWidgetItem* oldNode = GetNodeFromFolder(oldParent, false)) {
        for (int i = 0; i < oldNode->childCount(); ++i)
          if (FolderOf(oldNode->child(i)) == folder) {
            DeleteChildFolderNode(oldNode, oldNode->child(i));
            break;
          }
        RefreshNode(oldNode, true, false);
      }
      addAsCreated();
      break;
    }
    case TFolderUpdateType::futLocked:
    case TFolderUpdateType::futDateChanged:
      RefreshNode(GetNodeFromFolder(folder, false), false, true);
      break;
    case TFolderUpdateType::futUnLocked:
      RefreshNode(GetNodeFromFolder(folder, false), true, true);
      break;
    case TFolderUpdateType::futDeActived:
      if (QTreeWidgetItem* node = GetNodeFromFolder(folder, false)) delete node;
      break;
    case TFolderUpdateType::futItemsChanged:
    case TFolderUpdateType::futCountsChanged:
      if (QTreeWidgetItem* node = GetNodeFromFolder(folder, false)) {
        const QRect rect = TVFolder->visualItemRect(node);
        if (rect.isValid() && TVFolder->viewport()->rect().intersects(rect))
          TVFolder->viewport()->update(rect.adjusted(-rect.left(), 0, TVFolder->width(), 0));
      }
      break;
  }
}

QStringList TFrameTargetFolder::CountTexts(TCustomFolder* folder) const {
  if (folder == nullptr) return {};
  // The root shows two fixed texts; other folders show their visible count and their planned
  // count.
  if (folder == FRootFolder) return {QStringLiteral("#35"), QStringLiteral("#39")};
  return {QString::number(folder->VisibleCount()), QString::number(folder->MaxCount())};
}

int TFrameTargetFolder::StateImageOf(TCustomFolder*) const {
  return 0;
}

bool TFrameTargetFolder::AcceptsPhotosOn(TCustomFolder* target, TCustomFolder* source) const {
  // Refuses a null target, the source itself, the root and albums of type 8.
  if (target == nullptr || target == source || target == FRootFolder) return false;
  if (auto* album = dynamic_cast<TAlbum*>(target); album != nullptr && album->AlbumType() == 8)
    return false;
  return true;
}

void TFrameTargetFolder::UpdateTimerTimer() {
  // The timer is paused during the work and restarted only if still active. A tick that sees a new
  // viewport width only records it and repaints; the row scan waits for a steady width.
  if (!FActive || !Expanded()) return;
  UpdateTimer->stop();
  const int width = TVFolder->viewport()->width();
  if (width == FLastClientWidth) {
    // Scans visible rows until one starts below the viewport. The state image is written only when
    // it differs, and each folder's counts are refreshed.
    for (QTreeWidgetItem* node = TVFolder->itemAt(0, 0); node != nullptr;
         node = TVFolder->itemBelow(node)) {
      if (TVFolder->visualItemRect(node).top() > TVFolder->viewport()->height()) break;
      TCustomFolder* folder = FolderOf(node);
      if (folder == nullptr) continue;
      const int state = StateImageOf(folder);
      if (node->data(0, kStateImageRole).toInt() != state) {
        QSignalBlocker block(TVFolder);
        node->setData(0, kStateImageRole, state);
      }
      folder->RefreshCounts(true);
    }
  } else {
    FLastClientWidth = width;
    TVFolder->viewport()->update();
  }
  if (FActive) UpdateTimer->start();
}

void TFrameTargetFolder::PanelBaseResize() {
  Animate1->adjustSize();
  Animate1->move(TVFolder->width() - Animate1->width() - 2, 2);
}

void TFrameTargetFolder::resizeEvent(QResizeEvent* event) {
  TCustomFrameBase::resizeEvent(event);
  PanelBaseResize();
}

}  // namespace marlo::ui
