// The main window's action list: creating the actions with their captions and shortcuts,
// connecting them to their handlers, and the enabled rules evaluated on idle.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "core/config_item.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/custom_folder.h"
#include "engine/norka_engine.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/error_box.h"
#include "ui/main/marlo_main_form.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/panels/frame_info_panels.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {

namespace {

// One row of the action table: which TMainFormActions pointer receives the new action, its object
// name, its UTF-8 caption, its shortcut and whether it toggles.
struct TActionDef {
  // A pointer to a data member, so one loop can create every action and store each in its own
  // field of the form.
  QAction* TMainFormActions::*Member;
  const char* Name;
  const char* Caption;
  // Qt::Key_unknown (kNoKey) marks a row without a shortcut.
  QKeyCombination Key;
  bool Checkable;
};

constexpr QKeyCombination kNoKey = QKeyCombination(Qt::Key_unknown);

// Rows are created in this order. Where two rows name the same key, the comments below say which
// one holds it. The two F3 rows share their key, but only one of them is visible at a time.
const TActionDef kActions[] = {
    {&TMainFormActions::AcFileRename, "AcFileRename", "名前の変更", Qt::Key_F2, false},
    {&TMainFormActions::AcFileTrash, "AcFileTrash", "削除", Qt::Key_Delete, false},
    // Shift+Del belongs to the first action that names it: the permanent delete.
    {&TMainFormActions::AcFileDelete, "AcFileDelete", "削除", Qt::SHIFT | Qt::Key_Delete, false},
    {&TMainFormActions::AcFileProperty, "AcFileProperty", "写真情報の表示",
     Qt::ALT | Qt::Key_Return, false},
    {&TMainFormActions::AcFilePhotographer, "AcFilePhotographer", "撮影者の設定", kNoKey, false},
    {&TMainFormActions::AcFileChangeExifDate, "AcFileChangeExifDate", "撮影日の変更", kNoKey,
     false},
    {&TMainFormActions::AcFileClose, "AcFileClose", "閉じる", kNoKey, false},
    {&TMainFormActions::AcEditCopy, "AcEditCopy", "コピー", kNoKey, false},
    {&TMainFormActions::AcEditMove, "AcEditMove", "移動", Qt::CTRL | Qt::Key_L, false},
    {&TMainFormActions::AcEditRotateR, "AcEditRotateR", "右に回転", kNoKey, false},
    {&TMainFormActions::AcEditRotateL, "AcEditRotateL", "左に回転", kNoKey, false},
    {&TMainFormActions::AcEditRotateNon, "AcEditRotateNon", "回転取り消し", Qt::CTRL | Qt::Key_B,
     false},
    {&TMainFormActions::AcEditMark, "AcEditMark", "再撮依頼", Qt::Key_F9, false},
    {&TMainFormActions::AcEditMarkNo, "AcEditMarkNo", "再撮取消", Qt::Key_F10, false},
    {&TMainFormActions::AcEditSelectMark, "AcEditSelectMark", "再撮選択", Qt::CTRL | Qt::Key_M,
     false},
    {&TMainFormActions::AcEditIncStar, "AcEditIncStar", "☆マーク", Qt::Key_F11, false},
    {&TMainFormActions::AcEditDecStar, "AcEditDecStar", "☆マーク解除", Qt::Key_F12, false},
    {&TMainFormActions::AcEditSelectStar, "AcEditSelectStar", "☆マーク選択", Qt::CTRL | Qt::Key_D,
     false},
    {&TMainFormActions::AcEditSelectAll, "AcEditSelectAll", "全てを選択", Qt::CTRL | Qt::Key_A,
     false},
    // The menu shows Shift+Del beside it, but the key belongs to AcFileDelete.
    {&TMainFormActions::AcEditUnRegistAlbum, "AcEditUnRegistAlbum", "仕分けを解除する", kNoKey,
     false},
    {&TMainFormActions::AcToolMain, "AcToolMain", "写真一覧(&M)", Qt::Key_F6, false},
    {&TMainFormActions::AcToolViewer, "AcToolViewer", "写真の拡大表示(&V)", Qt::Key_F7, false},
    {&TMainFormActions::AcShowSidePanel, "AcShowSidePanel", "仕分け先の表示／非表示", Qt::Key_F3,
     true},
    {&TMainFormActions::AcImageSelect, "AcImageSelect", "仕分け先の表示／非表示", Qt::Key_F3, true},
    {&TMainFormActions::AcShowNotCopiedOnly, "AcShowNotCopiedOnly",
     "コピー済みの写真を表示しない。", kNoKey, true},
    {&TMainFormActions::AcShowUpdate, "AcShowUpdate", "更新", Qt::Key_F5, false},
    {&TMainFormActions::AcSortName, "AcSortName", "ファイル名", kNoKey, true},
    {&TMainFormActions::AcSortFileDate, "AcSortFileDate", "更新日時", kNoKey, true},
    {&TMainFormActions::AcSortExifDate, "AcSortExifDate", "撮影日時", kNoKey, true},
    {&TMainFormActions::AcSortUp, "AcSortUp", "昇順", kNoKey, true},
    {&TMainFormActions::AcSortDown, "AcSortDown", "降順", kNoKey, true},
    {&TMainFormActions::AcCsSmall2, "AcCsSmall2", "80 x 80", kNoKey, true},
    {&TMainFormActions::AcCsSmall, "AcCsSmall", "96 x 96", kNoKey, true},
    {&TMainFormActions::AcCsMiddle, "AcCsMiddle", "128 x 128", kNoKey, true},
    {&TMainFormActions::AcCsLarge, "AcCsLarge", "160 x 160", kNoKey, true},
    {&TMainFormActions::AcCsLarge2, "AcCsLarge2", "196 x 196", kNoKey, true},
    {&TMainFormActions::AcImageAutoCont, "AcImageAutoCont", "自動補正", kNoKey, true},
    {&TMainFormActions::AcImageMouseZoom, "AcImageMouseZoom", "ズーム", kNoKey, true},
    {&TMainFormActions::AcImageMouseDrag, "AcImageMouseDrag", "ドラッグ", kNoKey, true},
    {&TMainFormActions::AcImageFitWindow, "AcImageFitWindow", "画面に合わせる", kNoKey, true},
    {&TMainFormActions::AcImageOriginalSize, "AcImageOriginalSize", "等倍表示", kNoKey, true},
    {&TMainFormActions::AcImageZoomIn, "AcImageZoomIn", "拡大", kNoKey, false},
    {&TMainFormActions::AcImageZoomOut, "AcImageZoomOut", "縮小", kNoKey, false},
    {&TMainFormActions::AcImageComment, "AcImageComment", "コメント", kNoKey, true},
    {&TMainFormActions::AcImageEffect, "AcImageEffect", "写真の補正", kNoKey, true},
    {&TMainFormActions::AcImageExif, "AcImageExif", "Exif情報", kNoKey, true},
    {&TMainFormActions::AcImagePrev, "AcImagePrev", "前の画像", kNoKey, false},
    {&TMainFormActions::AcImageNext, "AcImageNext", "次の画像", kNoKey, false},
    {&TMainFormActions::AcJumpExportedFolder, "AcJumpExportedFolder", "仕分け写真を確認する",
     kNoKey, false},
    {&TMainFormActions::AcJumpInportedCalendar, "AcJumpInportedCalendar", "仕分け元へ戻る", kNoKey,
     false},
    {&TMainFormActions::ACServerSelect, "ACServerSelect", "工事管理", kNoKey, false},
    {&TMainFormActions::AcToolCreateAlbum, "AcToolCreateAlbum", "工事写真台帳を作成", kNoKey,
     false},
    {&TMainFormActions::AcToolBootTesmaro, "AcToolBootTesmaro", "ヴァントレルテスマロ７の起動",
     kNoKey, false},
    {&TMainFormActions::AcToolSelectTesmaro, "AcToolSelectTesmaro", "テスマロの切り替え", kNoKey,
     false},
    {&TMainFormActions::AcToolUpdate, "AcToolUpdate", "アップデート", kNoKey, false},
    {&TMainFormActions::AcOptionConfirmCopy, "AcOptionConfirmCopy", "仕分けるときに確認する",
     kNoKey, true},
    {&TMainFormActions::AcOptionFullExpand, "AcOptionFullExpand",
     "仕分け先のフォルダは全て表示する", kNoKey, true},
    {&TMainFormActions::AcOptionPhotographer, "AcOptionPhotographer", "撮影者名を変更する", kNoKey,
     false},
    {&TMainFormActions::AcHelpShow, "AcHelpShow", "ヘルプ", kNoKey, false},
    {&TMainFormActions::AcHelpShowVersion, "AcHelpShowVersion", "バージョン情報...", kNoKey, false},
    {&TMainFormActions::AcToolPrint, "AcToolPrint", "写真の印刷(&P)", Qt::Key_F8, false},
    {&TMainFormActions::AcToolAbortPrint, "AcToolAbortPrint", "印刷中止", kNoKey, false},
    {&TMainFormActions::AcServerFolderOption, "AcServerFolderOption", "写真フォルダの管理...",
     kNoKey, false},
    {&TMainFormActions::AcServerExport, "AcServerExport", "仕分け先へコピーする", kNoKey, false},
};

// The catalog shows a disk folder or a calendar node (not an album).
bool ShowsFolderOrCalendar(const engine::TCustomFolder* folder) {
  // A null folder counts as neither, so actions that need a folder or calendar stay disabled when
  // nothing is shown.
  if (folder == nullptr) return false;
  const int kind = folder->FolderKind();
  return kind != engine::fkAlbum && kind != engine::fkAlbumType1or3;
}

bool IsDestinationAlbum(const engine::TCustomFolder* folder) {
  // Only a TAlbum of album type 9 passes. Another folder kind, another album type or null gives
  // false.
  const auto* album = dynamic_cast<const engine::TAlbum*>(folder);
  return album != nullptr && album->AlbumType() == 9;
}

}  // namespace

// Index 0 to 4 runs from the 80 x 80 action to the 196 x 196 one. Any other index returns null, so
// callers must check the result.
QAction* TMainFormActions::CatalogSizeAction(int index) const {
  QAction* const sizes[] = {AcCsSmall2, AcCsSmall, AcCsMiddle, AcCsLarge, AcCsLarge2};
  return index >= 0 && index < 5 ? sizes[index] : nullptr;
}

// Key 0 is file name, 1 is modified date and 2 is shooting date. Other keys return null.
QAction* TMainFormActions::SortKeyAction(int key) const {
  QAction* const keys[] = {AcSortName, AcSortFileDate, AcSortExifDate};
  return key >= 0 && key < 3 ? keys[key] : nullptr;
}

// Must run before ConnectActions and before any code that reads the action fields, because those
// pointers are null until the loop fills them.
void TMarloMainForm::CreateActions() {
  for (const TActionDef& def : kActions) {
    auto* action = new QAction(QString::fromUtf8(def.Caption), this);
    action->setObjectName(QString::fromLatin1(def.Name));
    action->setCheckable(def.Checkable);
    // Rows marked kNoKey get no shortcut at all, not an empty sequence.
    if (def.Key != kNoKey) action->setShortcut(QKeySequence(def.Key));
    // The action is parented to the window, which owns it.
    addAction(action);  // the window's shortcuts work whether or not a menu shows the action
    // Stores the action through the row's member pointer, e.g. the AcFileRename row fills
    // this->AcFileRename.
    this->*def.Member = action;
  }
  // Replaces the single F6 key from the table, so both F6 and Escape return to the list. This only
  // works after the loop has created AcToolMain.
  AcToolMain->setShortcuts({QKeySequence(Qt::Key_F6), QKeySequence(Qt::Key_Escape)});
  // Radio groups: the catalog size, the sort key and direction, the mouse and the zoom modes.
  for (const auto& group :
       {std::initializer_list<QAction*>{AcCsSmall2, AcCsSmall, AcCsMiddle, AcCsLarge, AcCsLarge2},
        std::initializer_list<QAction*>{AcSortName, AcSortFileDate, AcSortExifDate},
        std::initializer_list<QAction*>{AcSortUp, AcSortDown}}) {
    // A QActionGroup is exclusive by default: checking one size or sort action unchecks the others
    // in the same group.
    auto* actionGroup = new QActionGroup(this);
    for (QAction* action : group) actionGroup->addAction(action);
  }
  // These are the starting check states. The sort checks are later overwritten from the
  // configuration by SetupActions.
  AcShowSidePanel->setChecked(true);
  AcImageSelect->setChecked(true);
  AcImageSelect->setVisible(false);  // F3 is AcShowSidePanel's until the viewer opens  // the
                                     // viewer opens with the destination panel beside it
  AcImageComment->setChecked(true);
  AcImageMouseZoom->setChecked(true);
  AcImageFitWindow->setChecked(true);
  // Neither visible nor usable in this system.
  for (QAction* action :
       {AcEditMark, AcEditMarkNo, AcShowNotCopiedOnly, AcOptionConfirmCopy, AcOptionPhotographer,
        AcToolPrint, AcToolAbortPrint, AcServerFolderOption, AcServerExport}) {
    // These are hidden and disabled here. SetupActions does not touch them, so they stay that way
    // on idle.
    action->setVisible(false);
    action->setEnabled(false);
  }
  ConnectActions();
}

bool TMarloMainForm::ShortcutsAllowed() const {
  // An edit box, or a tree editing a node label, keeps F2, Del and the letters for itself.
  QWidget* focus = QApplication::focusWidget();
  // While another window of the program is active, such as a dialog, its keys are not taken by
  // this window's actions. If no window is active, the focus tests below still apply.
  if (!isActiveWindow() && QApplication::activeWindow() != nullptr) return false;
  if (qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QTextEdit*>(focus) != nullptr)
    return false;
  // A read-only plain text box does not consume typing, so shortcuts stay allowed there.
  if (auto* memo = qobject_cast<QPlainTextEdit*>(focus); memo != nullptr && !memo->isReadOnly())
    return false;
  // A tree's label editor is a line edit too, so the test above covers it.
  return true;
}

void TMarloMainForm::SetupActions() {
  // This returns at once when the form is already inside SetupActions, such as from the
  // context-menu call in the middle of an idle run. It also returns when the action list has not
  // been created yet.
  if (FInSetup || AcFileRename == nullptr) return;
  FInSetup = true;
  // Clears FInSetup on every exit, including a throw. The idle handler catches such throws, and a
  // flag left set would turn every later call into a no-op.
  struct TLeave {
    bool& Flag;
    ~TLeave() { Flag = false; }
  } leave{FInSetup};
  // Most file and edit actions need a focused photo in the catalog. Rotation is also allowed in
  // the viewer without one.
  const bool photo = FrameCatalog->FocusedItem() != nullptr;
  const bool viewer = FViewMode == 1;
  const bool list = !viewer;
  const bool source = FSide == 0;
  engine::TCustomFolder* shown = FrameCatalog->Folder();
  for (QAction* action : {AcFileRename, AcFileTrash, AcFileProperty, AcFilePhotographer,
                          AcFileChangeExifDate, AcEditCopy, AcEditSelectMark, AcEditIncStar,
                          AcEditDecStar, AcEditSelectStar, AcEditSelectAll, AcEditUnRegistAlbum})
    action->setEnabled(photo);
  // Moving is offered only from a disk folder or a calendar node. When the catalog shows an album,
  // AcEditMove is disabled even with a photo focused.
  AcEditMove->setEnabled(photo && ShowsFolderOrCalendar(shown));
  for (QAction* action : {AcEditRotateR, AcEditRotateL, AcEditRotateNon})
    action->setEnabled(photo || viewer);
  AcToolMain->setEnabled(viewer);
  AcToolViewer->setEnabled(photo && list);
  // Only one of the two F3 actions is visible at a time: AcShowSidePanel in the list,
  // AcImageSelect in the viewer. A hidden action's shortcut does not fire, so F3 never has two
  // owners.
  AcShowSidePanel->setVisible(list);
  AcShowSidePanel->setEnabled(list);
  AcImageSelect->setVisible(viewer);
  // In the viewer, a TAlbum of type 9 enables the action even if its kind counts as an album. Any
  // other album leaves it disabled.
  AcImageSelect->setEnabled(viewer && (ShowsFolderOrCalendar(shown) || IsDestinationAlbum(shown)));
  for (QAction* action : {AcImageAutoCont, AcImageMouseZoom, AcImageMouseDrag, AcImageFitWindow,
                          AcImageOriginalSize, AcImageZoomIn, AcImageZoomOut, AcImageComment,
                          AcImageEffect, AcImageExif, AcImagePrev, AcImageNext})
    action->setEnabled(viewer);
  // The jump actions are mutually exclusive by side. On the source side (FSide 0) only the jump to
  // the exported folder is enabled.
  AcJumpExportedFolder->setEnabled(source);
  AcJumpInportedCalendar->setEnabled(!source);
  AcToolCreateAlbum->setEnabled(!source);
  // The album application's entries follow what the detector found.
  const QString albumApp = AlbumApplicationName ? AlbumApplicationName() : QString();
  AcToolBootTesmaro->setEnabled(!albumApp.isEmpty());
  if (!albumApp.isEmpty()) AcToolBootTesmaro->setText(albumApp + QStringLiteral(" の起動..."));
  // A count of 2 or more shows the switch action. A count of 1, or no callback, hides and disables
  // it.
  const bool several = AlbumApplicationCount && AlbumApplicationCount() > 1;
  AcToolSelectTesmaro->setVisible(several);
  AcToolSelectTesmaro->setEnabled(several);
  AcToolUpdate->setVisible(true);
  // Sort checks follow the current side's settings.
  if (core::TNorkaConfigItem* config = engine::NorkaConfig()) {
    // The source side reads SortType and SortUp, the destination side SortType2 and SortUp2. A key
    // outside 0 to 2 gives no action, so the key group keeps its previous check.
    const uint8_t key = source ? config->SortType() : config->SortType2();
    const bool ascending = source ? config->SortUp() : config->SortUp2();
    if (QAction* keyAction = SortKeyAction(key)) keyAction->setChecked(true);
    (ascending ? AcSortUp : AcSortDown)->setChecked(true);
  }
  // The panels and the header follow the destination tree's selection.
  engine::TCustomFolder* selected = FrameSendToFolder1->SelectedFolder();
  // Both information panels get the tree's selection on every idle pass, even when it has not
  // changed.
  FrameInfoSendTo1->SetFolder(selected);
  FrameInfoKouji1->SetFolder(selected);
  // The header is repainted only when the selection changes, because SetupActions runs on nearly
  // every idle pass and the header paints its path from the selected folder.
  if (selected != FHeaderFolder) {
    FHeaderFolder = selected;
    PBoxHeader->update();
  }
}

}  // namespace marlo::ui
