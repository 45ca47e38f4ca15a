/*
 * Extends the target-folder frame so its root is chosen by a backslash path. The root album is
 * found or created in the frame's album kind, and ExpandInitially opens it after each rebuild or
 * refresh. TFrameSendToFolder fixes the kinds to destination albums, hides the title and node
 * icons, attaches the sort-key tree, and marks folders whose photos have a retake request.
 */
#include "ui/tree/send_to_folder_frame.h"

#include <QApplication>
#include <QTreeWidgetItem>

#include "core/config_item.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "ui/tree/sort_key_tree.h"

namespace marlo::ui {

TFrameTargetFolderEx::TFrameTargetFolderEx(QWidget* parent) : TFrameTargetFolder(parent) {
  SetDefaultTitle("TFrameTargetFolderEx");
}

namespace {

// Strips every trailing backslash, so "A\B\\" and "A\B" compare equal.
QString WithoutTrailingDelimiter(const QString& path) {
  QString clean = path;
  while (clean.endsWith(u'\\')) clean.chop(1);
  return clean;
}

}  // namespace

bool TFrameTargetFolderEx::ShowsRootPath(const QString& path) const {
  const QString clean = WithoutTrailingDelimiter(path);
  // Case is ignored by lowering both sides before the locale-aware compare. An empty path, or a
  // frame with no root, never matches.
  return !clean.isEmpty() && RootFolder() != nullptr &&
         QString::localeAwareCompare(clean.toLower(), RootPath().toLower()) == 0;
}

void TFrameTargetFolderEx::ShowRootPath(const QString& path) {
  if (ShowsRootPath(path))
    Refresh();
  else
    SetRootPath(path);
}

void TFrameTargetFolderEx::SetRootPath(const QString& path) {
  const QString clean = WithoutTrailingDelimiter(path);
  if (clean.isEmpty()) return;
  if (ShowsRootPath(clean)) return;
  if (engine::NorkaAlbums() == nullptr) return;
  engine::TAlbum* album = engine::NorkaAlbums()->FindOrCreateAlbumByPath(AlbumKind(), clean);
  if (album == nullptr) return;
  // The tree is rebuilt from the album's own path, not from the text that was passed in.
  Rebuild(tkAlbums, album->GetPath(), AlbumKind());
  ExpandInitially();
}

QString TFrameTargetFolderEx::RootPath() const {
  QStringList names;
  // Walks up from the shown root through its parents and stops at the album list's root album, so
  // that album's name is left out. Without a root the result is empty.
  for (TCustomFolder* f = RootFolder(); f != nullptr; f = f->GetParent()) {
    auto* album = dynamic_cast<engine::TAlbum*>(f);
    if (album != nullptr && engine::NorkaAlbums() != nullptr &&
        engine::NorkaAlbums()->IsRootAlbum(album))
      break;
    names.prepend(f->GetDisplayName());
  }
  return names.join(u'\\');
}

void TFrameTargetFolderEx::Refresh() {
  TFrameTargetFolder::Refresh();
  ExpandInitially();
}

void TFrameTargetFolderEx::ExpandInitially() {
  if (TVFolder->topLevelItemCount() == 0) return;
  // Updates stay off while nodes open, so the tree is drawn once. The wait cursor is pushed and
  // popped within this call.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TVFolder->setUpdatesEnabled(false);
  QTreeWidgetItem* node = TVFolder->topLevelItem(0);
  TCustomFolder* folder = FolderOf(node);
  if (folder != nullptr && folder->HasChildren())
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  const bool full = engine::NorkaConfig() != nullptr && engine::NorkaConfig()->NeedFullExpand();
  if (full) {
    // A depth-first walk with an explicit stack. Each node's children are read after it is
    // expanded.
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
      QTreeWidgetItem* n = pending.back();
      pending.pop_back();
      n->setExpanded(true);
      for (int i = 0; i < n->childCount(); ++i) pending.push_back(n->child(i));
    }
  } else {
    for (QTreeWidgetItem* n = node; n != nullptr;) {
      n->setExpanded(true);
      // The walk goes on only while the expanded node has exactly one child. A root with one
      // sub-album that has three children opens two levels and stops.
      n = n->isExpanded() && n->childCount() == 1 ? n->child(0) : nullptr;
    }
  }
  if (TVFolder->currentItem() == nullptr) TVFolder->setCurrentItem(node);
  TVFolder->setUpdatesEnabled(true);
  TVFolder->scrollToItem(TVFolder->currentItem());
  QApplication::restoreOverrideCursor();
}

TFrameSendToFolder::TFrameSendToFolder(QWidget* parent) : TFrameTargetFolderEx(parent) {
  SetDefaultTitle("TFrameSendToFolder");
  SetKinds(tkAlbums, kDestinationAlbumKind);
  PaintBoxTitle->hide();
  TVFolder->setIconSize(QSize(0, 0));
  TVFolder->setToolTipDuration(0);
  SortKeys = new TSortKeyTree(this);
}

void TFrameSendToFolder::Activate() {
  TFrameTargetFolder::Activate();
  PaintBoxTitle->hide();
  Rebuild(tkAlbums, RootFolder() != nullptr ? RootFolder()->GetPath() : QString(),
          kDestinationAlbumKind);
}

int TFrameSendToFolder::StateImageOf(TCustomFolder* folder) const {
  // A folder with no items gives 0 at once. Otherwise any photo with a retake request that is not
  // unavailable gives 1.
  if (folder == nullptr || folder->ItemCount() == 0) return 0;
  std::vector<engine::TCatalogItem*> photos;
  folder->GetItems(photos);
  for (engine::TCatalogItem* photo : photos)
    if (photo != nullptr && photo->RetakeRequest() && !photo->IsUnavailable()) return 1;
  return 0;
}

}  // namespace marlo::ui
