/*
 * Carries out the commands on the selection and keeps the grid in step with photo update events.
 * ExecuteCommand gathers the photos through CollectItems and sends them one of three ways:
 * copy/move through a folder question and then the owner's callback or the copy/move runner,
 * deletions through DeletePhotos, and every other code through ApplyCommand, photo by photo,
 * inside one recorded history step. ApplyCommand changes a photo, repaints its cell and raises an
 * update event. Events come back through CatalogItemUpdated, which either repaints at once or
 * queues the event in FPending for the timer. UpdateTimerTick drains that queue, drops or
 * re-places photos and restores the focus and the selection. DeletePhotos fills the queue itself
 * and runs the tick at once.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <set>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/custom_folder.h"
#include "engine/folder.h"
#include "engine/norka_sort_list.h"
#include "platform/trash.h"
#include "projects/photo_steps.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_dg.h"
#include "ui/common/error_box.h"
#include "ui/common/folder_browser.h"
#include "ui/common/question_box.h"
#include "ui/sorting/copy_move_file_frm.h"

namespace marlo::ui {

using engine::TCatalogItem;

namespace {

// The last target folder of copy/move in this process.
QString& LastCopyMoveFolder() {
  // A function-local static, so every frame in the process shares one remembered folder. It stays
  // empty until the first copy or move whose folder was chosen.
  static QString folder;
  return folder;
}

}  // namespace

QString DeleteConfirmText(const std::vector<TCatalogItem*>& photos) {
  QString list;
  // For example, 25 photos give ten tab-indented paths, then three dot lines and the total 25.
  const size_t shown = std::min<size_t>(photos.size(), 10);
  for (size_t i = 0; i < shown; ++i)
    list += QStringLiteral("\t") + photos[i]->FullPath() + QStringLiteral("\r\n");
  if (photos.size() > 10)
    list += QStringLiteral("\t\t\t・\r\n\t\t\t・\r\n\t\t\t・\r\n\t\t(合計 %1 枚の写真)\r\n")
                .arg(photos.size());
  return QStringLiteral("元の写真が削除されます。\r\n\r\n%1\r\n\r\n本当によろしいですか？")
      .arg(list);
}

// Set-type commands (retake, star on/off, delete reserve) return before the repaint when the photo
// already holds the value. Unknown codes also return early. In both cases no update event is
// raised for a change that did not happen.
void TFrameCatalogDG::ApplyCommand(TCatalogItem* photo, int command) {
  uint8_t reason = 0;
  switch (command) {
    case ccRotateReset:
      photo->SetOrientation(1);
      reason = engine::cuTurned;
      break;
    case ccRotateLeft:
      photo->RotateLeft();
      reason = engine::cuTurned;
      break;
    case ccRotateRight:
      photo->RotateRight();
      reason = engine::cuTurned;
      break;
    case ccFlipA:
      photo->FlipHorizontal();
      reason = engine::cuTurned;
      break;
    case ccFlipB:
      photo->FlipVertical();
      reason = engine::cuTurned;
      break;
    case ccRetakeOff:
    case ccRetakeOn:
    case ccRetakeToggle: {
      // On gives true and Off gives false. Toggle gives the opposite of the current flag, so
      // toggling a photo that has a retake request clears it.
      const bool value =
          command == ccRetakeOn || (command == ccRetakeToggle && !photo->RetakeRequest());
      if (photo->RetakeRequest() == value) return;
      photo->SetRetakeRequest(value);
      reason = engine::cuRetakeChanged;
      break;
    }
    case ccStarOn:
      if (photo->StarLevel() == 1) return;
      photo->SetStarLevel(1);
      reason = engine::cuStarChanged;
      break;
    case ccStarOff:
      if (photo->StarLevel() == 0) return;
      photo->SetStarLevel(0);
      reason = engine::cuStarChanged;
      break;
    case ccStarNext:
      // Cycles 0→1→2→3→0; level 3 becomes (3+1)%4 = 0.
      photo->SetStarLevel(static_cast<uint8_t>((photo->StarLevel() + 1) % 4));
      reason = engine::cuStarChanged;
      break;
    case ccDeleteReserveOn:
    case ccDeleteReserveOff:
    case ccDeleteReserveToggle: {
      const bool value = command == ccDeleteReserveOn ||
                         (command == ccDeleteReserveToggle && !photo->DeleteReserve());
      if (photo->DeleteReserve() == value) return;
      photo->SetDeleteReserve(value);
      reason = engine::cuDeleteReserveChanged;
      break;
    }
    case ccPrintUp:
      photo->IncPrintCount();
      reason = engine::cuPrintCountChanged;
      break;
    case ccPrintDown:
      photo->DecPrintCount();
      reason = engine::cuPrintCountChanged;
      break;
    case ccPrintClear:
      photo->ClearPrintCount();
      reason = engine::cuPrintCountChanged;
      break;
    default:
      return;
  }
  // The repaint serves this view at once; the raised event reaches other views and also comes back
  // to CatalogItemUpdated here.
  RepaintPhoto(photo);
  engine::RaiseCatalogUpdateEvent(photo, reason);
}

void TFrameCatalogDG::ExecuteCommand(int type, int command) {
  // Missing files are left out. An empty collection returns before the cursor is touched.
  const TPhotoList photos = CollectItems(type, true);
  if (photos.empty()) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard restores the cursor on every return. Each branch that lifts the cursor sets it again
  // before returning, so the set/restore pairs stay balanced.
  struct TRestore {
    ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
  } restore;
  switch (command) {
    case ccCopy:
    case ccMove: {
      const bool move = command == ccMove;
      QString folder = LastCopyMoveFolder();
      if (folder.isEmpty()) folder = QDir::homePath();
      const QString prompt = move ? QStringLiteral("移動先フォルダを指定してください。")
                                  : QStringLiteral("コピー先フォルダを指定してください。");
      // No wait cursor while the folder question is open.
      QGuiApplication::restoreOverrideCursor();
      const bool chosen = OnBrowseFolder
                              ? OnBrowseFolder(prompt, folder)
                              : BrowseForFolder(this, prompt, QString(), folder,
                                                BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE);
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      // A cancel or an empty answer leaves the remembered folder unchanged.
      if (!chosen || folder.isEmpty()) return;
      LastCopyMoveFolder() = folder;
      // The run has its own progress window and questions: no wait cursor over them.
      QGuiApplication::restoreOverrideCursor();
      // The runner is given !move, so true for a copy.
      if (OnCopyMovePhotos)
        OnCopyMovePhotos(photos, folder, move);
      else
        CopyMovePhotos(this, photos, folder, !move);
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      return;
    }
    case ccDeleteToTrash:
    case ccDeletePermanently:
      QGuiApplication::restoreOverrideCursor();
      DeletePhotos(photos, command == ccDeleteToTrash);
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      return;
    default:
      break;
  }
  // Turns and marks of the whole selection are one step of the history.
  const bool turn = command >= ccRotateReset && command <= ccFlipB;
  const projects::TPhotoStepRecorder step(
      turn ? projects::TPhotoStepKind::pskRotation : projects::TPhotoStepKind::pskMark, photos);
  for (TCatalogItem* photo : photos) ApplyCommand(photo, command);
  // For retake changes on the selection, the whole viewport is repainted as well as each photo's
  // own cell.
  if (type == ctSelection && command >= ccRetakeOff && command <= ccRetakeToggle)
    DGCatalog->viewport()->update();
}

void TFrameCatalogDG::DeletePhotos(const TPhotoList& photos, bool toTrash) {
  // The beep sounds before the question, which lists at most ten paths.
  QApplication::beep();
  const QString text = DeleteConfirmText(photos);
  const bool yes = OnConfirm ? OnConfirm(text) : AskYesNo(this, text);
  if (!yes) return;
  TPhotoList existing;
  // Photos whose files are already gone are dropped without notice. If none remain, nothing is
  // deleted and no event is raised.
  for (TCatalogItem* p : photos)
    if (QFileInfo::exists(p->FullPath())) existing.push_back(p);
  if (existing.empty()) return;
  for (TCatalogItem* p : existing) {
    const QString path = p->FullPath();
    if (toTrash)
      platform::MoveToTrash(path);
    else
      QFile::remove(path);
  }
  std::vector<engine::TCustomFolder*> folders;
  // Collects each non-null folder once, so that every touched folder gets a single DoChanged.
  auto remember = [&folders](engine::TCustomFolder* f) {
    if (f != nullptr && std::find(folders.begin(), folders.end(), f) == folders.end())
      folders.push_back(f);
  };
  for (TCatalogItem* p : existing) {
    if (QFileInfo::exists(p->FullPath())) continue;  // the shell left it: keep the record
    remember(p->Owner());
    remember(p->CalendarDay());
    // The same registration album kinds 7 to 9 that UpdateTimerTick checks for album views.
    for (int kind = 7; kind <= 9; ++kind) remember(p->RegistrationAlbum(kind));
    p->MarkDeleted();
    engine::RaiseCatalogUpdateEvent(p, engine::cuFileDeleted);
    // The view drops it at once; the queued event does the same for other views.
    FPending.emplace_back(p, engine::cuFileDeleted);
  }
  for (engine::TCustomFolder* f : folders)
    f->DoChanged(engine::TFolderUpdateType::futItemsChanged, 0);
  // Runs the tick now instead of waiting for the timer. It also drains any events the bus queued
  // earlier and stops the timer.
  UpdateTimerTick();
}

// ---- update events ------------------------------------------------------------------------

void TFrameCatalogDG::CatalogItemUpdated(TCatalogItem* photo, uint8_t reason) {
  // Only listed photos count, and that includes photos the filter hides, so their queued changes
  // still reach the listed set.
  if (photo == nullptr || !FListedSet.Contains(photo)) return;
  // The status bar names the focused photo by its path, which a rename or a move changes.
  if (photo == FocusedItem()) UpdateStatus();
  // The first group of codes only repaints the photo's cell. The second group may change
  // membership or order and waits for the tick. Any other code is ignored.
  switch (reason) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 18:
      RepaintPhoto(photo);
      return;
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 10:
    case 11:
    case 17:
      FPending.emplace_back(photo, reason);
      // The timer is started only when idle, so a burst of events is handled in one tick.
      if (!FUpdateTimer->isActive()) FUpdateTimer->start();
      return;
    default:
      return;
  }
}

void TFrameCatalogDG::UpdateTimerTick() {
  // Taken out first, so that events queued while the tick runs start a new queue.
  auto pending = std::move(FPending);
  FPending.clear();
  // Stopped because DeletePhotos calls the tick directly, and a pending tick would find nothing to
  // do.
  FUpdateTimer->stop();
  if (pending.empty()) return;
  bool resort = false, changed = false, thumbnails = false;
  std::unordered_set<TCatalogItem*> removed;
  // The photos whose place in the order may have changed.
  std::vector<TCatalogItem*> moved;
  // Marks a photo for re-placing only when its change matters to the order; for example, code 1
  // matters only under the file-name sort.
  const auto place = [&](TCatalogItem* photo, bool condition) {
    if (!condition) return;
    resort = true;
    moved.push_back(photo);
  };
  for (const auto& [photo, reason] : pending) {
    // An earlier event may have dropped the photo from the listed set since it was queued.
    if (!FListedSet.Contains(photo)) continue;
    switch (reason) {
      case 1:
        place(photo, FSortKey == engine::skFileName);
        break;
      case 2:
        removed.insert(photo);
        break;
      case 3:
        // A disk folder without recursion keeps only the photos it owns directly.
        if (FFolder != nullptr && dynamic_cast<engine::TFolder*>(FFolder) != nullptr &&
            photo->Owner() != FFolder && FRecursion == 0)
          removed.insert(photo);
        break;
      case 4: {
        // Album views keep a photo only while one of its albums of kinds 7 to 9 is the shown
        // folder; any other view just repaints it.
        const int kind = FFolder != nullptr ? FFolder->FolderKind() : -1;
        if (kind == engine::fkAlbum || kind == engine::fkAlbumType1or3) {
          bool registered = false;
          for (int k = 7; k <= 9; ++k)
            registered = registered || photo->RegistrationAlbum(k) == FFolder;
          if (!registered) removed.insert(photo);
        } else {
          RepaintPhoto(photo);
        }
        break;
      }
      case 5:
        // A deleted photo leaves the grid; any other photo with this code is always placed again.
        if (photo->IsDeleted())
          removed.insert(photo);
        else
          place(photo, true);
        break;
      case 10:
        place(photo, FDateMode || FSortKey == engine::skShootingDate);
        break;
      case 11:
        place(photo, FSortKey == engine::skFileDate);
        break;
      case 17:
        // The file's image changed: its facts and thumbnails are made again by the worker.
        photo->ResetFileFacts();
        thumbnails = true;
        RepaintPhoto(photo);
        break;
      default:
        break;
    }
  }
  if (!removed.empty()) {
    // Only the listed set changes here; PlaceAgain takes the same photos out of the displayed
    // order.
    std::erase_if(FListed, [&](TCatalogItem* p) { return removed.count(p) != 0; });
    for (TCatalogItem* p : removed) FListedSet.Erase(p);
    changed = true;
  }
  if (resort || changed) {
    TCatalogItem* keep = FocusedItem();
    const int oldFocus = FFocus;
    PlaceAgain(removed, moved);
    int index = IndexOf(keep);
    // When the focused photo left, the old index is clamped. For example, focus 12 with 13 photos,
    // two removed: 11 remain and the focus becomes min(12, 10) = 10.
    if (index < 0 && !FDisplayed.empty())
      index = std::min(std::max(oldFocus, 0), static_cast<int>(FDisplayed.size()) - 1);
    // Cleared first, because the same index may now point to a different photo.
    FFocus = -1;
    SetFocusIndex(index, false);
    // When none of the selection remains, the focused photo alone becomes the selection.
    if (FSelection.empty() && FFocus >= 0) SetSelection({FDisplayed[static_cast<size_t>(FFocus)]});
  }
  if (thumbnails) {
    // The whole thumbnail worker is restarted so that the changed images are made again.
    StopThumbnails();
    StartThumbnails();
  }
}

}  // namespace marlo::ui
