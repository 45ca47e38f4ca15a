// The menu commands and the mouse handling of the destination tree: creating, renaming and
// deleting folders, expanding, the planned count and the start of a folder drag.
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include "core/config_item.h"
#include "core/errors.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/engine_folder_ops.h"
#include "engine/norka_engine.h"
#include "ui/common/error_box.h"
#include "ui/common/question_box.h"
#include "ui/tree/set_max_count_form.h"
#include "ui/tree/target_folder_frame.h"

namespace marlo::ui {

using engine::TAlbum;
using engine::TCustomFolder;

namespace {

// Base name for a new folder; CreateNewFolder adds "(2)", "(3)" and so on while a sibling already
// has the name.
const QString kNewFolderName = QStringLiteral("新しいフォルダ");

void WarnBox(QWidget* parent, const QString& text) {
  // ShowErrorBox sounds the warning itself.
  ShowErrorBox(parent, text);
}

// Appends the album's own items depth first, then those of each child album, to photos without
// clearing it; null children are skipped.
void CollectPhotos(TAlbum* album, std::vector<engine::TCatalogItem*>& photos) {
  std::vector<engine::TCatalogItem*> own;
  album->GetItems(own);
  photos.insert(photos.end(), own.begin(), own.end());
  for (int i = 0; i < album->ChildCount(); ++i)
    if (TAlbum* child = album->ChildAt(i)) CollectPhotos(child, photos);
}

}  // namespace

// While a popup is open, the folder captured by PreparePopup wins over the current selection,
// because menu commands run after the menu has hidden.
TCustomFolder* TFrameTargetFolder::CommandFolder() const {
  return FInPopup ? FPopupFolder : SelectedFolder();
}

// Captures the popup's node and folder and sets FInPopup. Every folder action is disabled unless
// the tree has focus, a folder is under the cursor and no label is being edited. For an album,
// rename and delete need a node below the root, the copy, move and explorer actions are hidden,
// and expand-all needs children.
void TFrameTargetFolder::PreparePopup() {
  FPopupNode = TVFolder->currentItem();
  FPopupFolder = FolderOf(FPopupNode);
  FInPopup = true;
  const bool usable = TVFolder->hasFocus() && FPopupFolder != nullptr && FEditingNode == nullptr;
  for (QAction* action : FolderActionList->actions()) action->setEnabled(usable);
  if (!usable) return;
  const bool belowRoot = NodeLevel(FPopupNode) > 0;
  if (dynamic_cast<TAlbum*>(FPopupFolder) != nullptr) {
    AcFolderCreateNew->setEnabled(true);
    AcFolderRename->setEnabled(belowRoot);
    AcFolderTrash->setEnabled(belowRoot);
    AcFolderTrash->setText(QStringLiteral("削除"));
    for (QAction* hidden : {AcFolderCopy, AcFolderMove, AcOpenExploler}) {
      hidden->setVisible(false);
      hidden->setEnabled(false);
    }
    ACFolderExpand->setEnabled(FPopupFolder->HasChildren());
    AcFolderUpdate->setEnabled(true);
  }
}

void TFrameTargetFolder::CreateNewFolder() {
  TCustomFolder* target = CommandFolder();
  QTreeWidgetItem* node = GetNodeFromFolder(target, true);
  if (node == nullptr) return;
  // Depth is the node's level, where the root is 0.
  if (NodeLevel(node) >= kMaxFolderLevel) {
    WarnBox(this, QStringLiteral("これ以上深いフォルダを作成することはできません。"));
    return;
  }
  // Only a destination-kind album can receive a child, and only while the album list exists. Any
  // other target, a null result or an ENorkaException ends in the same failure box.
  auto* parent = dynamic_cast<TAlbum*>(target);
  TAlbum* created = nullptr;
  try {
    if (parent != nullptr && parent->AlbumType() == kDestinationAlbumKind &&
        engine::NorkaAlbums() != nullptr) {
      QString name = kNewFolderName;
      // If the base name and "(2)" are both taken, n becomes 2 and then 3, giving "(3)"; "(1)" is
      // never produced.
      for (int n = 1; engine::TAlbumList::FindChildByName(parent, name) != nullptr;)
        name = QStringLiteral("%1(%2)").arg(kNewFolderName).arg(++n);
      created = engine::NorkaAlbums()->CreateAlbum(parent, kDestinationAlbumKind, name, QString());
      if (created != nullptr) created->SetLocation(parent->Location() + u'\\' + name);
    }
  } catch (const ENorkaException&) {
    created = nullptr;
  }
  if (created == nullptr) {
    WarnBox(this, QStringLiteral("フォルダの作成に失敗しました。"));
    return;
  }
  // The creation event arrives later through the album master; the node is made now so that
  // its label can be edited at once (the event then finds it).
  QTreeWidgetItem* parentNode = GetNodeFromFolder(parent, true);
  if (parentNode == nullptr) return;
  SetNodeHasChildren(parentNode, true);
  // Expanding the parent fills its children through TVFolderExpanding, which may already add the
  // new album; AddFolderNode then returns that node instead of making a duplicate.
  if (!parentNode->isExpanded()) parentNode->setExpanded(true);
  QTreeWidgetItem* child = AddFolderNode(parentNode, created);
  TVFolder->setCurrentItem(child);
  TVFolder->scrollToItem(child);
  StartEditing(child);
}

// The flag is set with signals blocked so itemChanged does not reach TVFolderEdited. FEditingNode
// is set before editItem so the frame's itemChanged handler recognises the commit.
void TFrameTargetFolder::StartEditing(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  {
    QSignalBlocker block(TVFolder);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
  }
  FEditingNode = node;
  TVFolder->editItem(node, 0);
}

void TFrameTargetFolder::RenameFolder() {
  QTreeWidgetItem* node = GetNodeFromFolder(CommandFolder(), true);
  if (node == nullptr || FTreeKind != tkAlbums || FAlbumKind != kDestinationAlbumKind) return;
  TVFolder->setCurrentItem(node);
  StartEditing(node);
}

// The engine returns the name it actually gave, and that replaces the typed text. For a
// destination album, the registrations of its subtree are rewritten, and renaming the root also
// replaces its old name in the configuration. On an ENorkaException the label reverts.
void TFrameTargetFolder::TVFolderEdited(QTreeWidgetItem* node, const QString& text) {
  TCustomFolder* folder = FolderOf(node);
  if (folder == nullptr) return;
  const QString oldName = folder->GetDisplayName();
  try {
    const QString given = engine::EngineRenameFolder(folder, text);
    {
      QSignalBlocker block(TVFolder);
      node->setText(0, given);
    }
    auto* album = dynamic_cast<TAlbum*>(folder);
    if (album != nullptr && album->AlbumType() == kDestinationAlbumKind) {
      if (folder == FRootFolder && engine::NorkaConfig() != nullptr)
        engine::NorkaConfig()->ReplaceServer(oldName, given);
      RefreshRegistrations(album, dynamic_cast<TAlbum*>(FRootFolder));
    }
    if (node->parent() != nullptr) node->parent()->sortChildren(0, Qt::AscendingOrder);
  } catch (const ENorkaException&) {
    {
      QSignalBlocker block(TVFolder);
      node->setText(0, folder->GetDisplayName());
    }
    ShowErrorBox(this, QStringLiteral("フォルダ名の変更に失敗しました。"));
  }
  QSignalBlocker block(TVFolder);
  node->setFlags(node->flags() & ~Qt::ItemIsEditable);
}

// Locations are set top-down: the root takes its bare name, and each child takes its parent's
// location plus a backslash and its own name, so a parent is ready before its children read it.
// Each photo then gets the root's display name and the album location as its destination
// registration.
void TFrameTargetFolder::RefreshRegistrations(TAlbum* album, TAlbum* root) {
  if (album == nullptr) return;
  if (root == nullptr) root = album;
  if (album == root || album->Parent() == nullptr)
    album->SetLocation(album->Name());
  else
    album->SetLocation(album->Parent()->Location() + u'\\' + album->Name());
  std::vector<engine::TCatalogItem*> photos;
  album->GetItems(photos);
  const QString rootName = root->GetDisplayName();
  for (engine::TCatalogItem* photo : photos) {
    photo->SetRegistrationName(kDestinationAlbumKind, rootName);
    photo->SetRegistrationPath(kDestinationAlbumKind, album->Location());
    engine::RaiseCatalogUpdateEvent(photo, 18);
  }
  for (int i = 0; i < album->ChildCount(); ++i) RefreshRegistrations(album->ChildAt(i), root);
}

// Refuses the root and non-album folders, and asks for confirmation first. The subtree's photos
// are collected before the delete so each can be announced afterwards; the cursor is restored on
// every exit.
void TFrameTargetFolder::TrashFolder() {
  TCustomFolder* folder = CommandFolder();
  auto* album = dynamic_cast<TAlbum*>(folder);
  if (album == nullptr || folder == FRootFolder) return;
  QApplication::beep();
  TQuestion question{QStringLiteral("フォルダを削除します。\r\n\r\n　　　削除対象\t：%1\r\n\r\n"
                                    "実行してよろしいですか？")
                         .arg(folder->GetPath())};
  question.ObjectName = QStringLiteral("ConfirmDeleteFolder");
  if (!AskQuestion(this, question)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    std::vector<engine::TCatalogItem*> photos;
    CollectPhotos(album, photos);
    engine::EngineDeleteFolder(album);
    for (engine::TCatalogItem* photo : photos) engine::RaiseCatalogUpdateEvent(photo, 4);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

// Expands or collapses node and every node below it in one update bracket. Expanding a node
// fills its children, so it is expanded before they are visited.
void TFrameTargetFolder::SetSubtreeExpanded(QTreeWidgetItem* node, bool expanded) {
  // Pending paints are flushed before updates are switched off for the bulk change.
  repaint();
  TVFolder->setUpdatesEnabled(false);
  std::vector<QTreeWidgetItem*> pending{node};
  while (!pending.empty()) {
    QTreeWidgetItem* n = pending.back();
    pending.pop_back();
    if (expanded) n->setExpanded(true);
    for (int i = 0; i < n->childCount(); ++i) pending.push_back(n->child(i));
    // When collapsing, the children are queued first and the node is closed after them.
    if (!expanded) n->setExpanded(false);
  }
  TVFolder->setUpdatesEnabled(true);
}

void TFrameTargetFolder::ExpandAll() {
  // Passing true opens every ancestor, so the node exists even if it was never loaded.
  QTreeWidgetItem* node = GetNodeFromFolder(CommandFolder(), true);
  if (node == nullptr) return;
  SetSubtreeExpanded(node, true);
  TVFolder->scrollToItem(node);
}

void TFrameTargetFolder::CollapseAll() {
  QTreeWidgetItem* node = GetNodeFromFolder(CommandFolder(), true);
  if (node == nullptr) return;
  SetSubtreeExpanded(node, false);
  TVFolder->scrollToItem(node);
}

// A cancelled dialog changes nothing; an accepted value becomes the planned count, and listeners
// are notified.
void TFrameTargetFolder::EditMaxCount(TCustomFolder* folder) {
  if (folder == nullptr) return;
  TSetMaxCountForm form(this, folder->GetDisplayName(), folder->MaxCount());
  if (form.exec() != QDialog::Accepted) return;
  folder->SetMaxCount(form.Value());
  folder->NotifyCountsChanged();
}

TFolderTreeWidget::TFolderTreeWidget(TFrameTargetFolder* frame)
    : QTreeWidget(frame->PanelBase), FFrame(frame) {}

// The press point and left-button state feed the drag threshold in mouseMoveEvent and the
// count-column click in mouseReleaseEvent.
void TFolderTreeWidget::mousePressEvent(QMouseEvent* event) {
  FDownPoint = event->position().toPoint();
  FLeftDown = event->button() == Qt::LeftButton;
  if (event->button() == Qt::RightButton) {
    // A right click selects the node under the pointer.
    if (QTreeWidgetItem* node = itemAt(FDownPoint)) setCurrentItem(node);
  }
  QTreeWidget::mousePressEvent(event);
}

void TFolderTreeWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const QPoint d = p - FDownPoint;
  // A drag starts beyond 10 pixels, measured as squared distance: a move of (6, 8) gives exactly
  // 100 and does not start one, while (8, 7) gives 113 and does. FDragging keeps a release during
  // StartFolderDrag from counting as a click.
  if (FLeftDown && !FDragging && FFrame->DragOutAllowed() && d.x() * d.x() + d.y() * d.y() > 100) {
    if (TCustomFolder* folder = TFrameTargetFolder::FolderOf(itemAt(FDownPoint))) {
      FLeftDown = false;
      FDragging = true;
      GuardedCall(this, [this, folder] { FFrame->StartFolderDrag(folder); });
      FDragging = false;
      setState(NoState);  // the press that began the drag is over
      return;
    }
  }
  QTreeWidget::mouseMoveEvent(event);
}

void TFolderTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
  const bool wasLeft = FLeftDown && event->button() == Qt::LeftButton;
  FLeftDown = false;
  QTreeWidget::mouseReleaseEvent(event);
  if (!wasLeft || FDragging) return;
  const QPoint p = event->position().toPoint();
  QTreeWidgetItem* node = itemAt(p);
  // The hit zone is the rightmost two count-column widths. With a 300-pixel viewport and a width
  // of 27, clicks from x 246 on open the dialog.
  if (node == nullptr || p.x() < viewport()->width() - 2 * FFrame->CountColumnWidth()) return;
  // A node without folder data gives null, and EditMaxCount then returns at once.
  TCustomFolder* folder = TFrameTargetFolder::FolderOf(node);
  // The click on the numbers opens the planned-count dialog once the event is done.
  QTimer::singleShot(0, FFrame, [frame = FFrame, folder] {
    GuardedCall(frame, [frame, folder] { frame->EditMaxCount(folder); });
  });
}

// Runs before the menu appears, so enabled states and the captured folder match the node that
// mousePressEvent selected.
void TFolderTreeWidget::contextMenuEvent(QContextMenuEvent* event) {
  FFrame->PreparePopup();
  FFrame->FolderPopupMenu->popup(event->globalPos());
}

void TFolderTreeWidget::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  FFrame->FolderActionList->setEnabled(true);
}

void TFolderTreeWidget::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  // The popup takes focus from the tree, so the actions stay enabled while it is visible.
  if (!FFrame->FolderPopupMenu->isVisible()) FFrame->FolderActionList->setEnabled(false);
}

}  // namespace marlo::ui
