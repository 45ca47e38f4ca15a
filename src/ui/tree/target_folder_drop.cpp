// The destination tree as a drag source (a destination folder) and as a drop target (photos
// dragged from the catalog are registered on the node they are dropped on).
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "projects/photo_registration.h"
#include "ui/common/drag_data_object.h"
#include "ui/common/error_box.h"
#include "ui/tree/target_folder_frame.h"

namespace marlo::ui {

using engine::TCustomFolder;

namespace {

// A node under the pointer must rest this long before it opens.
constexpr int64_t kExpandDelayMs = 700;
// Width of the edge bands that scroll the tree during a drag.
constexpr int kScrollBand = 24;

int64_t MonotonicMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace

void TFrameTargetFolder::StartFolderDrag(TCustomFolder* folder) {
  if (folder == nullptr) return;
  if (OnStartDrag) {
    OnStartDrag(folder, FRootFolder);
    return;
  }
  // The effect does not matter here: a folder drag changes nothing at its source.
  StartDrag(TVFolder, folder, FRootFolder, {});
}

Qt::DropAction TFrameTargetFolder::TVFolderDragOver(const QMimeData* data, const QPoint& point) {
  if (!FDropAccepted) {
    EndDragOver();
    return Qt::IgnoreAction;
  }
  FDragData = const_cast<QMimeData*>(data);
  FDragPoint = point;
  if (!DragOverTimer->isActive()) DragOverTimer->start();
  const int64_t now = TickCount ? TickCount() : MonotonicMs();
  QTreeWidgetItem* node = TVFolder->itemAt(point);
  TCustomFolder* folder = FolderOf(node);
  if (folder != FDropFolder) {
    FDropFolder = folder;
    FDropTime = now;
    TVFolder->viewport()->update();
  }
  Qt::DropAction effect = Qt::IgnoreAction;
  if (FDropFolder != nullptr) {
    // Folders are never dropped on destination folders; photos only where the rule allows.
    if (HasItems(data) && AcceptsPhotosOn(FDropFolder, DataObjectToFolder(data)))
      effect = Qt::CopyAction;
    if (FDropFolder->HasChildren() && now - FDropTime > kExpandDelayMs) {
      if (!node->isExpanded()) node->setExpanded(true);
      FDropFolder = nullptr;  // the next move highlights again and the wait starts over
      TVFolder->viewport()->update();
    }
  }
  const QRect area = TVFolder->viewport()->rect();
  QScrollBar* vertical = TVFolder->verticalScrollBar();
  QScrollBar* horizontal = TVFolder->horizontalScrollBar();
  if (point.y() > area.height() - kScrollBand)
    vertical->setValue(vertical->value() + vertical->singleStep());
  else if (point.y() < kScrollBand)
    vertical->setValue(vertical->value() - vertical->singleStep());
  if (point.x() > area.width() - kScrollBand)
    horizontal->setValue(horizontal->value() + horizontal->singleStep());
  else if (point.x() < kScrollBand)
    horizontal->setValue(horizontal->value() - horizontal->singleStep());
  return effect;
}

void TFrameTargetFolder::DragOverTimerTimer() {
  if (FDragData.isNull()) {
    EndDragOver();
    return;
  }
  GuardedCall(this, [this] { TVFolderDragOver(FDragData.data(), FDragPoint); });
}

void TFrameTargetFolder::EndDragOver() {
  DragOverTimer->stop();
  FDragData = nullptr;
}

Qt::DropAction TFrameTargetFolder::TVFolderDragDrop(const QMimeData* data, const QPoint& point) {
  // The highlight goes in every case.
  EndDragOver();
  FDropFolder = nullptr;
  TVFolder->viewport()->update();
  if (!FDropAccepted || !HasItems(data)) return Qt::IgnoreAction;
  TCustomFolder* target = FolderOf(TVFolder->itemAt(point));
  TCustomFolder* source = nullptr;
  std::vector<engine::TCatalogItem*> photos;
  if (DataObjectToItems(data, &source, &photos) == 0 || !AcceptsPhotosOn(target, source))
    return Qt::IgnoreAction;
  const int result =
      projects::RegisterPhotos(dynamic_cast<engine::TAlbum*>(FRootFolder), target, photos, true);
  // Registering never takes a photo from its folder: the source keeps what it shows.
  return result != projects::kRegisterNothing ? Qt::CopyAction : Qt::IgnoreAction;
}

void TFrameTargetFolder::TVFolderDragLeave() {
  EndDragOver();
  if (FDropFolder == nullptr) return;
  FDropFolder = nullptr;
  TVFolder->viewport()->update();
}

// ---- the tree widget's drag events --------------------------------------------------------

void TFolderTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void TFolderTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  Qt::DropAction effect = Qt::IgnoreAction;
  GuardedCall(this, [&] {
    effect = FFrame->TVFolderDragOver(event->mimeData(), event->position().toPoint());
  });
  if (effect != Qt::IgnoreAction && (event->possibleActions() & effect) != 0) {
    event->setDropAction(effect);
    event->accept();
  } else {
    event->ignore();
  }
}

void TFolderTreeWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  FFrame->TVFolderDragLeave();
  event->accept();
}

void TFolderTreeWidget::dropEvent(QDropEvent* event) {
  Qt::DropAction effect = Qt::IgnoreAction;
  GuardedCall(this, [&] {
    effect = FFrame->TVFolderDragDrop(event->mimeData(), event->position().toPoint());
  });
  if (effect != Qt::IgnoreAction && (event->possibleActions() & effect) != 0) {
    event->setDropAction(effect);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
}

}  // namespace marlo::ui
