/*
 * Keeps the catalog's focus, anchor and selection and turns clicks, keys, wheel steps and drops
 * into changes of them. The selection is held twice, as the ordered FSelection and the set
 * FSelected, and both are replaced only through SetSelection. FFocus indexes FDisplayed and is
 * moved through SetFocusIndex, which repaints and scrolls; FAnchor is where Shift ranges start.
 * Each user choice clears FAutoFocus. The same state serves collecting photos by mark and the
 * command menu, whose commands run on the selection.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/custom_folder.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_dg.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

using engine::TCatalogItem;

// ---- focus and selection ------------------------------------------------------------------

void TFrameCatalogDG::FocusChanged() {
  UpdateStatus();
  if (OnFocusChanged) OnFocusChanged(FocusedItem());
}

void TFrameCatalogDG::SetFocusIndex(int index, bool scroll) {
  // Only the upper end is clamped. Example: with 10 photos, 12 becomes 9; with none, any index
  // becomes -1, which means no focus.
  if (index >= static_cast<int>(FDisplayed.size())) index = static_cast<int>(FDisplayed.size()) - 1;
  const int old = FFocus;
  FFocus = index;
  // The old focus is repainted only if it still indexes a displayed photo, since the list may have
  // shrunk.
  if (old >= 0 && old < static_cast<int>(FDisplayed.size()))
    RepaintPhoto(FDisplayed[static_cast<size_t>(old)]);
  if (FFocus >= 0) {
    RepaintPhoto(FDisplayed[static_cast<size_t>(FFocus)]);
    int column = 0, row = 0;
    if (scroll && FLayout.CellOf(FFocus, column, row)) {
      QScrollBar* bar = DGCatalog->verticalScrollBar();
      const int top = FLayout.RowTop(row);
      const int bottom = top + FLayout.RowHeight(row);
      // The view scrolls as little as possible. Example: a row spanning y 400 to 600, at scroll 0
      // in a 500-pixel viewport, sets the value to 100 so the row's bottom lines up with the
      // view's.
      if (top < bar->value())
        bar->setValue(top);
      else if (bottom > bar->value() + DGCatalog->viewport()->height())
        bar->setValue(bottom - DGCatalog->viewport()->height());
    }
  }
  // The status and the callback run only when the focus index actually changed.
  if (old != FFocus) FocusChanged();
}

void TFrameCatalogDG::SetSelection(const TPhotoList& photos) {
  FSelection = photos;
  // The set is rebuilt from the same photos so the two views never differ. A duplicate in the list
  // collapses to one entry in the set.
  FSelected = std::unordered_set<TCatalogItem*>(photos.begin(), photos.end());
  DGCatalog->viewport()->update();
}

void TFrameCatalogDG::SelectAll() {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  SetSelection(FDisplayed);
}

void TFrameCatalogDG::DGCatalogSelectCell(int column, int row, Qt::KeyboardModifiers modifiers) {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  const int index = FLayout.PhotoAt(column, row);
  if (index < 0) return;  // an empty cell selects nothing
  TCatalogItem* photo = FDisplayed[static_cast<size_t>(index)];
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
  const bool shift = (modifiers & Qt::ShiftModifier) != 0;
  // A Shift range runs from the anchor to the clicked photo; anchor 2 and click 5 give photos 2 to
  // 5. Without a valid anchor the click falls through to the Ctrl or plain handling.
  if (shift && FAnchor >= 0 && FAnchor < static_cast<int>(FDisplayed.size())) {
    const int from = std::min(FAnchor, index), to = std::max(FAnchor, index);
    TPhotoList selection = ctrl ? FSelection : TPhotoList{};
    for (int i = from; i <= to; ++i) {
      TCatalogItem* p = FDisplayed[static_cast<size_t>(i)];
      // With Ctrl, the range is appended to the existing selection, skipping photos already in it.
      if (!ctrl || FSelected.count(p) == 0) selection.push_back(p);
    }
    SetSelection(selection);
    SetFocusIndex(index, true);
    return;
  }
  if (ctrl) {
    auto it = std::find(FSelection.begin(), FSelection.end(), photo);
    if (it == FSelection.end()) {
      TPhotoList selection = FSelection;
      selection.push_back(photo);
      SetSelection(selection);
      SetFocusIndex(index, true);
    } else {
      const size_t position = static_cast<size_t>(it - FSelection.begin());
      TPhotoList selection = FSelection;
      selection.erase(selection.begin() + static_cast<std::ptrdiff_t>(position));
      SetSelection(selection);
      // The focus follows to the photo now at the same place of the selection list; with none
      // left it stays where it was.
      if (!selection.empty())
        SetFocusIndex(IndexOf(selection[std::min(position, selection.size() - 1)]), true);
    }
    // After a Ctrl toggle, the next Shift range starts from wherever the focus ended up.
    FAnchor = FFocus;
    return;
  }
  // A plain click on an already selected photo keeps the whole selection, so a multi-photo drag
  // can start from it.
  if (!IsSelected(photo)) SetSelection({photo});
  FAnchor = index;
  SetFocusIndex(index, true);
}

void TFrameCatalogDG::DGCatalogMouseDown(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
  int column = 0, row = 0;
  if (!CellAtPoint(pos, column, row)) return;
  if (FLayout.RowHasBand(row)) {
    const QRect cell = CellRect(column, row);
    const QRect band(cell.left(), cell.top(), cell.width(), TCatalogLayout::kBandHeight);
    // A press anywhere in the band acts only on the select-day button; the rest of the band
    // ignores it.
    if (pos.y() < band.bottom()) {
      const int first = FLayout.PhotoAt(0, row);
      if (first >= 0 && SelectDayButtonRect(band).contains(pos))
        SelectDay(FDisplayed[static_cast<size_t>(first)]->ShootingDate());
      return;
    }
  }
  DGCatalogSelectCell(column, row, modifiers);
}

void TFrameCatalogDG::DGCatalogRightDown(const QPoint& pos) {
  int column = 0, row = 0;
  if (!CellAtPoint(pos, column, row)) return;
  if (FLayout.RowHasBand(row) &&
      pos.y() < CellRect(column, row).top() + TCatalogLayout::kBandHeight)
    return;  // the date band
  // As a plain click: an unselected photo becomes the selection, a selected one keeps it.
  DGCatalogSelectCell(column, row, Qt::NoModifier);
}

void TFrameCatalogDG::DGCatalogDblClick(const QPoint& pos) {
  int column = 0, row = 0;
  if (!CellAtPoint(pos, column, row)) return;
  const int index = FLayout.PhotoAt(column, row);
  if (index >= 0 && OnDoubleClick) OnDoubleClick(FDisplayed[static_cast<size_t>(index)]);
}

void TFrameCatalogDG::DGCatalogWheel(int steps) {
  if (FViewerLayout) {
    // In the viewer layout, wheel steps move the single selected photo instead of scrolling.
    // Example: -2 steps call NextItem twice.
    for (int i = 0; i < std::abs(steps); ++i) steps < 0 ? NextItem() : PrevItem();
    return;
  }
  QScrollBar* bar = DGCatalog->verticalScrollBar();
  // Each notch scrolls three single steps, and a positive step (wheel up) decreases the value.
  bar->setValue(bar->value() - steps * 3 * bar->singleStep());
}

void TFrameCatalogDG::NextItem() {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  // With no focus (-1), this selects the first photo.
  if (FFocus + 1 >= static_cast<int>(FDisplayed.size())) return;
  SetSelection({FDisplayed[static_cast<size_t>(FFocus + 1)]});
  FAnchor = FFocus + 1;
  SetFocusIndex(FFocus + 1, true);
}

void TFrameCatalogDG::PrevItem() {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  if (FFocus <= 0) return;
  SetSelection({FDisplayed[static_cast<size_t>(FFocus - 1)]});
  FAnchor = FFocus - 1;
  SetFocusIndex(FFocus - 1, true);
}

void TFrameCatalogDG::DGCatalogKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  if (FDisplayed.empty()) return;
  const bool shift = (modifiers & Qt::ShiftModifier) != 0;
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
  int column = 0, row = 0;
  // With no focus, moves are computed from the first photo's cell. Left and Up then give -1 and
  // are ignored.
  FLayout.CellOf(std::max(FFocus, 0), column, row);
  int target = -1;
  switch (key) {
    case Qt::Key_Left:
      target = FFocus - 1;
      break;
    case Qt::Key_Right:
      target = FFocus + 1;
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      // Example: a 600-pixel viewport with rows 180 high gives 3 rows per page. A page is at least
      // one row.
      const int rowsPerPage =
          std::max(1, DGCatalog->viewport()->height() / std::max(1, FLayout.RowHeight(0)));
      const int delta = key == Qt::Key_Up       ? -1
                        : key == Qt::Key_Down   ? 1
                        : key == Qt::Key_PageUp ? -rowsPerPage
                                                : rowsPerPage;
      // The nearest photo in the same column, searching towards the start of the row when the
      // cell there is a padding cell.
      int r = std::clamp(row + delta, 0, FLayout.RowCount() - 1);
      // The search walks left from the current column and finds no photo only when the whole row
      // is padding.
      for (int c = column; c >= 0; --c)
        if (FLayout.PhotoAt(c, r) >= 0) {
          target = FLayout.PhotoAt(c, r);
          break;
        }
      break;
    }
    case Qt::Key_Home:
      target = 0;
      break;
    case Qt::Key_End:
      target = static_cast<int>(FDisplayed.size()) - 1;
      break;
    case Qt::Key_A:
      if (ctrl) SelectAll();
      return;
    case Qt::Key_Space:
      // Space toggles the focused photo exactly like a Ctrl-click on its cell.
      if (FFocus >= 0) DGCatalogSelectCell(column, row, Qt::ControlModifier);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (FocusedItem() != nullptr && OnDoubleClick) OnDoubleClick(FocusedItem());
      return;
    case Qt::Key_Delete:
      ExecuteCommand(ctSelection, ccDeleteToTrash);
      return;
    // Keys for marks the user sees and has commands for (the star, the turns). The retake,
    // delete and print reservations have no key: nothing in the window sets or clears them.
    case Qt::Key_S:
      ExecuteCommand(ctSelection, ccStarNext);
      return;
    case Qt::Key_BracketRight:
      ExecuteCommand(ctSelection, ccRotateRight);
      return;
    case Qt::Key_BracketLeft:
      ExecuteCommand(ctSelection, ccRotateLeft);
      return;
    default:
      return;
  }
  // Moves past either end, for example Right on the last photo, change nothing.
  if (target < 0 || target >= static_cast<int>(FDisplayed.size())) return;
  if (shift) {
    if (FAnchor < 0) FAnchor = std::max(FFocus, 0);
    const int from = std::min(FAnchor, target), to = std::max(FAnchor, target);
    // Shift plus arrow replaces the selection with the contiguous run between the anchor and the
    // target.
    SetSelection(TPhotoList(FDisplayed.begin() + from, FDisplayed.begin() + to + 1));
  } else {
    SetSelection({FDisplayed[static_cast<size_t>(target)]});
    FAnchor = target;
  }
  SetFocusIndex(target, true);
}

void TFrameCatalogDG::DGCatalogKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  const bool navigation = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                          key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
  if (!navigation || (modifiers & Qt::ShiftModifier) != 0) return;
  // When a navigation key is released without Shift, a selection of two or more shrinks to the
  // focused photo.
  if (FSelection.size() >= 2 && FocusedItem() != nullptr) SetSelection({FocusedItem()});
}

void TFrameCatalogDG::SelectDay(double day) {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  // Only the whole-day part of the date counts, so 45000.75 and 45000.1 fall on the same day.
  const double start = std::floor(day);
  TPhotoList photos;
  for (TCatalogItem* p : FDisplayed)
    if (std::floor(p->ShootingDate()) == start) photos.push_back(p);
  if (photos.empty()) return;
  SetSelection(photos);
  // The first photo of the day gets the anchor and focus, and the view is not scrolled.
  const int index = IndexOf(photos.front());
  FAnchor = index;
  SetFocusIndex(index, false);
}

bool TFrameCatalogDG::ShowDateSpan(double from, double to) {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  for (size_t i = 0; i < FDisplayed.size(); ++i) {
    const double day = std::floor(FDisplayed[i]->ShootingDate());
    // The range is half-open: from is included, to is not. The first match in display order wins,
    // and its row is scrolled to; no match returns false.
    if (day >= from && day < to) {
      SetSelection({FDisplayed[i]});
      FAnchor = static_cast<int>(i);
      SetFocusIndex(static_cast<int>(i), false);
      int column = 0, row = 0;
      if (FLayout.CellOf(static_cast<int>(i), column, row)) ScrollToRow(row);
      return true;
    }
  }
  return false;
}

// ---- drop target --------------------------------------------------------------------------

bool TFrameCatalogDG::DGCatalogDragOver(const QPoint& pos, Qt::KeyboardModifiers modifiers,
                                        const QMimeData* data) {
  // With Ctrl held, hovering near the top or bottom edge scrolls a line.
  if ((modifiers & Qt::ControlModifier) != 0) {
    QScrollBar* bar = DGCatalog->verticalScrollBar();
    // The edge zones are 24 pixels deep, and each move event inside one scrolls a single step.
    if (pos.y() < 24)
      bar->setValue(bar->value() - bar->singleStep());
    else if (pos.y() > DGCatalog->viewport()->height() - 24)
      bar->setValue(bar->value() + bar->singleStep());
  }
  // The result depends only on OnCanDrop and the shown folder; the position only affects
  // scrolling.
  return data != nullptr && OnCanDrop && OnCanDrop(data, FFolder);
}

void TFrameCatalogDG::DGCatalogDragDrop(const QPoint& pos, const QMimeData* data) {
  if (data == nullptr || !OnDrop || !(OnCanDrop && OnCanDrop(data, FFolder))) return;
  TPhotoList photos;
  int column = 0, row = 0;
  if (CellAtPoint(pos, column, row)) {
    const int index = FLayout.PhotoAt(column, row);
    if (index >= 0) {
      TCatalogItem* photo = FDisplayed[static_cast<size_t>(index)];
      // A drop on a selected photo passes the whole selection, a drop on an unselected photo
      // passes just that photo, and a drop on an empty area passes an empty list.
      photos = IsSelected(photo) ? FSelection : TPhotoList{photo};
    }
  }
  OnDrop(data, FFolder, photos);
}

// ---- collecting and marks -----------------------------------------------------------------

TFrameCatalogDG::TPhotoList TFrameCatalogDG::CollectItems(int type, bool excludeMissing) const {
  TPhotoList result;
  auto missing = [](const TCatalogItem* p) {
    return p->Presence() == engine::psMissing || p->Presence() == engine::psDeleted;
  };
  for (TCatalogItem* p : FDisplayed) {
    bool take = false;
    switch (type) {
      case ctSelection:
        take = IsSelected(p);
        break;
      case ctRetake:
        take = p->RetakeRequest();
        break;
      case ctStarred:
        take = p->StarLevel() > 0;
        break;
      case ctPrint:
        take = p->PrintCount() > 0;
        break;
      case ctDeleteReserve:
        take = p->DeleteReserve();
        break;
      case ctAll:
        take = true;
        break;
      // An unknown type collects nothing.
      default:
        break;
    }
    if (take && !(excludeMissing && missing(p))) result.push_back(p);
  }
  return result;
}

void TFrameCatalogDG::SelectByMark(int type) {
  FAutoFocus = nullptr;  // the user chose: a running listing leaves the focus alone
  const TPhotoList photos = CollectItems(type, false);
  if (photos.empty()) {
    QString label;
    switch (type) {
      case 0:
        label = QStringLiteral("選択");
        break;
      case 1:
        label = QStringLiteral("再撮設定");
        break;
      case 2:
        label = QStringLiteral("☆マーク");
        break;
      case 3:
        label = QStringLiteral("印刷予約");
        break;
      case 4:
        label = QStringLiteral("削除予約");
        break;
      default:
        label = QStringLiteral("指定");
        break;
    }
    const QString text = QStringLiteral("%1された写真はありません。").arg(label);
    // The message goes to OnError when one is set; otherwise it is shown in a box.
    if (OnError)
      OnError(text);
    else
      ShowErrorBox(this, text);
    return;
  }
  // The focus moves to the first match only when the focused photo is not among the collected
  // photos.
  if (std::find(photos.begin(), photos.end(), FocusedItem()) == photos.end())
    SetFocusIndex(IndexOf(photos.front()), true);
  SetSelection(photos);
}

void TFrameCatalogDG::DGCatalogContextMenu(const QPoint& globalPos) {
  QMenu menu(this);
  FillCommandMenu(&menu);
  menu.exec(globalPos);
}

void TFrameCatalogDG::FillCommandMenu(QMenu* menu) {
  struct TEntry {
    const char* Text;
    int Command;
  };
  // Entries with a null text become separators.
  static const TEntry entries[] = {
      {"コピー(&C)...", ccCopy},
      {"移動(&M)...", ccMove},
      {"削除(&D)", ccDeleteToTrash},
      {nullptr, 0},
      {"右に回転(&R)", ccRotateRight},
      {"左に回転(&L)", ccRotateLeft},
      {"回転を元に戻す", ccRotateReset},
      {nullptr, 0},
      {"再撮依頼を切り替え", ccRetakeToggle},
      {"☆マークを切り替え", ccStarNext},
      {"削除予約を切り替え", ccDeleteReserveToggle},
      {"印刷予約を増やす", ccPrintUp},
      {"印刷予約を減らす", ccPrintDown},
      {"印刷予約を解除", ccPrintClear},
  };
  for (const TEntry& entry : entries) {
    if (entry.Text == nullptr) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromUtf8(entry.Text));
    // Each action's object name carries its command number.
    action->setObjectName(QStringLiteral("CatalogCommand%1").arg(entry.Command));
    const int command = entry.Command;
    // Each action runs its command on the current selection when triggered, guarded like the
    // grid's event handlers.
    connect(action, &QAction::triggered, this,
            [this, command] { GuardedCall(this, [&] { ExecuteCommand(ctSelection, command); }); });
  }
}

}  // namespace marlo::ui
