// The main window's action list: captions and keys, the enabled rules in the states that matter,
// the menus, the tool bar and the catalog popup, and the hooks left to the album and update
// machinery.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <map>

#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "ui/main/main_form_actions.h"
#include "ui/main_form_fixture.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {
namespace {

using test::Pump;

// Adds helpers that move the main window to its destination side and give the catalog a focused
// photo.
class MainFormActionsTest : public TMainFormFixture {
 protected:
  // The destination tree with its first folder below the root selected.
  TFrameSendToFolder* SelectDestinationFolder() {
    auto* tree = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
    EXPECT_NE(tree, nullptr);
    // Waits until the destination tree has loaded its root folder.
    EXPECT_TRUE(Pump([&] { return tree->RootFolder() != nullptr; }));
    std::vector<engine::TCustomFolder*> children;
    tree->RootFolder()->GetChildren(children);
    EXPECT_FALSE(children.empty());
    // With no child folder nothing gets selected; the EXPECT above has already recorded that.
    if (!children.empty()) tree->SelectFolder(children.front());
    return tree;
  }
  // On failure the ASSERT returns only from this helper, so the calling test goes on.
  void FocusFirstPhoto() {
    Catalog->DGCatalog->setFocus();
    Catalog->SelectAll();
    ASSERT_NE(Catalog->FocusedItem(), nullptr);
  }
};

// One action's expected caption, first key and enabled state in four window states; check picks a
// state column through a pointer to member.
struct TActionRow {
  const char* Name;
  const char* Caption;
  const char* Key;  // portable text of the first shortcut, "" for none
  // Enabled with no photo on the source side, with a photo in list mode, in viewer mode, and on
  // the destination side (an empty destination folder shown).
  bool Empty, List, Viewer, Destination;
};

// AcFileTrash and AcFileDelete share a caption and differ only by Del and Shift+Del.
// AcShowSidePanel and AcImageSelect share both caption and F3. Rows that are false in every state
// are hidden actions or need hooks that this test leaves unset (see the last test).
const TActionRow kRows[] = {
    {"AcFileRename", "名前の変更", "F2", false, true, true, false},
    {"AcFileTrash", "削除", "Del", false, true, true, false},
    {"AcFileDelete", "削除", "Shift+Del", true, true, true, true},
    {"AcFileProperty", "写真情報の表示", "Alt+Return", false, true, true, false},
    {"AcFilePhotographer", "撮影者の設定", "", false, true, true, false},
    {"AcFileChangeExifDate", "撮影日の変更", "", false, true, true, false},
    {"AcFileClose", "閉じる", "", true, true, true, true},
    {"AcEditCopy", "コピー", "", false, true, true, false},
    {"AcEditMove", "移動", "Ctrl+L", false, true, true, false},
    {"AcEditRotateR", "右に回転", "", false, true, true, false},
    {"AcEditRotateL", "左に回転", "", false, true, true, false},
    {"AcEditRotateNon", "回転取り消し", "Ctrl+B", false, true, true, false},
    {"AcEditMark", "再撮依頼", "F9", false, false, false, false},
    {"AcEditMarkNo", "再撮取消", "F10", false, false, false, false},
    {"AcEditSelectMark", "再撮選択", "Ctrl+M", false, true, true, false},
    {"AcEditIncStar", "☆マーク", "F11", false, true, true, false},
    {"AcEditDecStar", "☆マーク解除", "F12", false, true, true, false},
    {"AcEditSelectStar", "☆マーク選択", "Ctrl+D", false, true, true, false},
    {"AcEditSelectAll", "全てを選択", "Ctrl+A", false, true, true, false},
    {"AcEditUnRegistAlbum", "仕分けを解除する", "", false, true, true, false},
    {"AcToolMain", "写真一覧(&M)", "F6", false, false, true, false},
    {"AcToolViewer", "写真の拡大表示(&V)", "F7", false, true, false, false},
    {"AcShowSidePanel", "仕分け先の表示／非表示", "F3", true, true, false, true},
    {"AcImageSelect", "仕分け先の表示／非表示", "F3", false, false, true, false},
    {"AcShowNotCopiedOnly", "コピー済みの写真を表示しない。", "", false, false, false, false},
    {"AcShowUpdate", "更新", "F5", true, true, true, true},
    {"AcSortName", "ファイル名", "", true, true, true, true},
    {"AcSortFileDate", "更新日時", "", true, true, true, true},
    {"AcSortExifDate", "撮影日時", "", true, true, true, true},
    {"AcSortUp", "昇順", "", true, true, true, true},
    {"AcSortDown", "降順", "", true, true, true, true},
    {"AcCsSmall2", "80 x 80", "", true, true, true, true},
    {"AcCsSmall", "96 x 96", "", true, true, true, true},
    {"AcCsMiddle", "128 x 128", "", true, true, true, true},
    {"AcCsLarge", "160 x 160", "", true, true, true, true},
    {"AcCsLarge2", "196 x 196", "", true, true, true, true},
    {"AcImageAutoCont", "自動補正", "", false, false, true, false},
    {"AcImageMouseZoom", "ズーム", "", false, false, true, false},
    {"AcImageMouseDrag", "ドラッグ", "", false, false, true, false},
    {"AcImageFitWindow", "画面に合わせる", "", false, false, true, false},
    {"AcImageOriginalSize", "等倍表示", "", false, false, true, false},
    {"AcImageZoomIn", "拡大", "", false, false, true, false},
    {"AcImageZoomOut", "縮小", "", false, false, true, false},
    {"AcImageComment", "コメント", "", false, false, true, false},
    {"AcImageEffect", "写真の補正", "", false, false, true, false},
    {"AcImageExif", "Exif情報", "", false, false, true, false},
    {"AcImagePrev", "前の画像", "", false, false, true, false},
    {"AcImageNext", "次の画像", "", false, false, true, false},
    {"AcJumpExportedFolder", "仕分け写真を確認する", "", true, true, true, false},
    {"AcJumpInportedCalendar", "仕分け元へ戻る", "", false, false, false, true},
    {"ACServerSelect", "工事管理", "", true, true, true, true},
    {"AcToolCreateAlbum", "工事写真台帳を作成", "", false, false, false, true},
    {"AcToolBootTesmaro", "ヴァントレルテスマロ７の起動", "", false, false, false, false},
    {"AcToolSelectTesmaro", "テスマロの切り替え", "", false, false, false, false},
    {"AcToolUpdate", "アップデート", "", true, true, true, true},
    {"AcOptionConfirmCopy", "仕分けるときに確認する", "", false, false, false, false},
    {"AcOptionFullExpand", "仕分け先のフォルダは全て表示する", "", true, true, true, true},
    {"AcOptionPhotographer", "撮影者名を変更する", "", false, false, false, false},
    {"AcHelpShow", "ヘルプ", "", true, true, true, true},
    {"AcHelpShowVersion", "バージョン情報...", "", true, true, true, true},
    {"AcToolPrint", "写真の印刷(&P)", "F8", false, false, false, false},
    {"AcToolAbortPrint", "印刷中止", "", false, false, false, false},
    {"AcServerFolderOption", "写真フォルダの管理...", "", false, false, false, false},
    {"AcServerExport", "仕分け先へコピーする", "", false, false, false, false},
};

// Every action exists under its name with its caption and key, and its enabled rule gives the
// expected state with no photo, with a photo in the list, in the viewer and on the destination
// side.
TEST_F(MainFormActionsTest, EnabledRulesFollowPhotoModeAndSide) {
  StartWindow(4);
  ASSERT_TRUE(WaitForPhotos());
  for (const TActionRow& row : kRows) {
    QAction* action = Action(QString::fromLatin1(row.Name));
    ASSERT_NE(action, nullptr) << row.Name;
    EXPECT_EQ(action->text(), QString::fromUtf8(row.Caption)) << row.Name;
    // PortableText gives the same text on every platform, e.g. "Shift+Del" or "Alt+Return", and an
    // empty shortcut gives "" to match the table.
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(row.Key))
        << row.Name;
  }
  // SetupActions recomputes every enabled state, so it runs after each state change and before any
  // isEnabled is read.
  const auto check = [&](const char* state, bool TActionRow::*column) {
    Form->SetupActions();
    for (const TActionRow& row : kRows)
      EXPECT_EQ(Action(QString::fromLatin1(row.Name))->isEnabled(), row.*column)
          << row.Name << " in state " << state;
  };
  engine::TCustomFolder* shown = Catalog->Folder();
  // Showing no folder empties the source side; the folder is then restored and the test waits for
  // its photos again.
  Catalog->ShowFolder(nullptr);
  check("empty", &TActionRow::Empty);
  Catalog->ShowFolder(shown);
  ASSERT_TRUE(WaitForPhotos());
  FocusFirstPhoto();
  check("list", &TActionRow::List);
  Action(QStringLiteral("AcToolViewer"))->trigger();
  // View mode 1 is the viewer that AcToolViewer switches to.
  ASSERT_EQ(Form->ViewMode(), 1);
  check("viewer", &TActionRow::Viewer);
  Action(QStringLiteral("AcToolMain"))->trigger();
  // A destination folder must be selected before jumping to it; Side 1 is the destination side,
  // and the test waits for loading to finish before checking.
  SelectDestinationFolder();
  Action(QStringLiteral("AcJumpExportedFolder"))->trigger();
  ASSERT_EQ(Form->Side(), 1);
  ASSERT_TRUE(Pump([&] { return !Catalog->Loading(); }));
  check("destination", &TActionRow::Destination);
  // Hidden actions are neither shown nor usable; F3 belongs to one of its two actions per mode.
  for (const char* name : {"AcEditMark", "AcEditMarkNo", "AcShowNotCopiedOnly", "AcToolPrint",
                           "AcServerExport", "AcOptionConfirmCopy"})
    EXPECT_FALSE(Action(QString::fromLatin1(name))->isVisible()) << name;
  // After AcToolMain the window is back in list mode, where F3 belongs to AcShowSidePanel and
  // AcImageSelect is hidden.
  EXPECT_TRUE(Action(QStringLiteral("AcShowSidePanel"))->isVisible());
  EXPECT_FALSE(Action(QStringLiteral("AcImageSelect"))->isVisible());
}

// Without a project the band says so and the photo commands stay off.
TEST_F(MainFormActionsTest, NoProjectLeavesThePhotoCommandsOff) {
  // Without a project every action must match the table's Empty column as well.
  StartWindow(0);
  auto* notice = Form->findChild<QLabel*>(QStringLiteral("LabelSourcePathEmpty"));
  // Waits until the notice is visible within the window.
  ASSERT_TRUE(Pump([&] { return notice->isVisibleTo(Form); }));
  EXPECT_EQ(notice->text(), QStringLiteral("工事情報が設定されていません。"));
  Form->SetupActions();
  for (const TActionRow& row : kRows)
    EXPECT_EQ(Action(QString::fromLatin1(row.Name))->isEnabled(), row.Empty) << row.Name;
}

// Skips hidden entries, separators and submenus, and maps each remaining menu entry to the action
// it runs, because entries are separate actions with their own captions.
QList<QAction*> VisibleTargets(const QList<QAction*>& entries) {
  QList<QAction*> targets;
  for (QAction* entry : entries)
    if (entry->isVisible() && !entry->isSeparator() && entry->menu() == nullptr)
      targets << MenuEntryTarget(entry);
  return targets;
}

// Object names, used to compare action lists against the expected tables.
QStringList Names(const QList<QAction*>& actions) {
  QStringList names;
  for (QAction* action : actions) names << action->objectName();
  return names;
}

// The menus, the viewer tool bar and the catalog popup hold the actions in their order, with
// the entries' own captions; hidden actions have no visible entry.
TEST_F(MainFormActionsTest, MenusToolBarAndPopupHoldTheActions) {
  StartWindow(2);
  ASSERT_TRUE(WaitForPhotos());
  FocusFirstPhoto();
  Form->SetupActions();
  // Expected actions per menu in order. Undo and redo appear here although kRows does not list
  // them.
  const std::map<QString, QStringList> menus = {
      {QStringLiteral("MenuFile"),
       {"AcFileRename", "AcFileTrash", "AcFileProperty", "AcFilePhotographer",
        "AcFileChangeExifDate", "AcFileClose"}},
      {QStringLiteral("MenuEdit"),
       {"AcEditUndo", "AcEditRedo", "AcEditCopy", "AcEditMove", "AcEditRotateR", "AcEditRotateL",
        "AcEditRotateNon", "AcEditIncStar", "AcEditDecStar", "AcEditSelectStar",
        "AcEditSelectAll"}},
      {QStringLiteral("MenuView"),
       {"AcToolMain", "AcToolViewer", "AcShowSidePanel", "AcShowUpdate"}},
      {QStringLiteral("MenuSort"),
       {"AcSortName", "AcSortFileDate", "AcSortExifDate", "AcSortUp", "AcSortDown"}},
      {QStringLiteral("MenuCatalogSize"),
       {"AcCsSmall2", "AcCsSmall", "AcCsMiddle", "AcCsLarge", "AcCsLarge2"}},
      {QStringLiteral("MenuImage"),
       {"AcImageAutoCont", "AcImageMouseZoom", "AcImageMouseDrag", "AcImageOriginalSize",
        "AcImageFitWindow", "AcImageZoomIn", "AcImageZoomOut", "AcImageComment", "AcImageEffect",
        "AcImageExif", "AcImagePrev", "AcImageNext"}},
      {QStringLiteral("MenuTool"),
       {"AcToolBootTesmaro", "AcToolCreateAlbum", "AcJumpExportedFolder", "AcJumpInportedCalendar",
        "AcEditUnRegistAlbum", "AcToolUpdate"}},
      {QStringLiteral("MenuOption"), {"AcOptionFullExpand"}},
      {QStringLiteral("MenuHelp"), {"AcHelpShow", "AcHelpShowVersion"}},
  };
  // Each menu is looked up by object name, and its visible entries must map to exactly these
  // actions.
  for (const auto& [name, expected] : menus) {
    auto* menu = Form->findChild<QMenu*>(name);
    ASSERT_NE(menu, nullptr) << name.toStdString();
    EXPECT_EQ(Names(VisibleTargets(menu->actions())), expected) << name.toStdString();
  }
  // The menu bar's top-level titles, in order.
  const QStringList bar = {"ファイル(&F)", "編集(&E)",   "表示(&V)",
                           "写真表示(&Z)", "ツール(&T)", "ヘルプ(&Y)"};
  QStringList titles;
  for (QAction* a : Form->menuBar()->actions()) titles << a->text();
  EXPECT_EQ(titles, bar);
  // An entry carries its own caption and shows the key, also the one that is not its own.
  auto* tool = Form->findChild<QMenu*>(QStringLiteral("MenuTool"));
  QStringList toolTexts;
  for (QAction* entry : tool->actions())
    if (entry->isVisible() && !entry->isSeparator()) toolTexts << entry->text();
  EXPECT_TRUE(toolTexts.contains(
      QStringLiteral("仕分けを解除する(&W)\t") +
      QKeySequence(Qt::SHIFT | Qt::Key_Delete).toString(QKeySequence::NativeText)));
  // Entries follow their action's state and run it.
  auto* file = Form->findChild<QMenu*>(QStringLiteral("MenuFile"));
  // Finds the File menu entry that runs AcFileRename.
  QAction* renameEntry = nullptr;
  for (QAction* entry : file->actions())
    if (MenuEntryTarget(entry) == Action(QStringLiteral("AcFileRename"))) renameEntry = entry;
  ASSERT_NE(renameEntry, nullptr);
  EXPECT_TRUE(renameEntry->text().startsWith(QStringLiteral("名前の変更(&U)")));
  // With the source side emptied and SetupActions run again, the entry must follow its action and
  // turn disabled.
  Catalog->ShowFolder(nullptr);
  Form->SetupActions();
  EXPECT_FALSE(renameEntry->isEnabled());

  // The viewer tool bar holds the actions themselves, so object names are compared directly.
  QStringList tools;
  for (QAction* a : Form->ToolBar1->actions())
    if (!a->isSeparator()) tools << a->objectName();
  EXPECT_EQ(tools, QStringList({"AcToolMain", "AcImageAutoCont", "AcImageMouseZoom",
                                "AcImageMouseDrag", "AcImageFitWindow", "AcImageOriginalSize",
                                "AcImageZoomIn", "AcImageZoomOut", "AcEditRotateL", "AcEditRotateR",
                                "AcImagePrev", "AcImageNext", "AcImageComment", "AcImageEffect",
                                "AcImageExif", "AcImageSelect"}));
  // These named tool buttons sit on the bar as well.
  for (const char* name : {"BtnViewZoom", "BtnViewDrag", "BtnViewAutoSize", "BtnViewOriginalSize"})
    EXPECT_NE(Form->ToolBar1->findChild<QToolButton*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_FALSE(Form->ToolBar1->isVisibleTo(Form));  // list mode

  // The catalog popup lists only its visible, non-separator actions.
  QStringList popup;
  for (QAction* a : Form->PopupCatalog->actions())
    if (!a->isSeparator() && a->isVisible()) popup << a->objectName();
  EXPECT_EQ(popup,
            QStringList({"AcEditCopy", "AcEditMove", "AcFileRename", "AcFileTrash",
                         "AcEditUnRegistAlbum", "AcEditRotateR", "AcEditRotateL", "AcEditRotateNon",
                         "AcFileProperty", "AcFilePhotographer", "AcFileChangeExifDate",
                         "AcEditIncStar", "AcEditDecStar", "AcEditSelectStar", "AcShowUpdate"}));
}

// The album and update commands reach the hooks the start-up connects; the album
// application's entries follow what the hooks report.
TEST_F(MainFormActionsTest, AlbumAndUpdateCommandsGoThroughTheHooks) {
  // The hooks are set before SetupActions because they decide the album application entries'
  // captions and visibility.
  StartWindow(2);
  ASSERT_TRUE(WaitForPhotos());
  int boots = 0, selects = 0, updates = 0;
  engine::TCustomFolder *root = nullptr, *folder = nullptr;
  Form->AlbumApplicationName = [] { return QStringLiteral("アルバム８"); };
  // A count of 2 makes the switch entry visible; the count of 1 at the end hides it.
  Form->AlbumApplicationCount = [] { return 2; };
  Form->OnBootAlbumApplication = [&] { ++boots; };
  Form->OnSelectAlbumApplication = [&] { ++selects; };
  Form->OnCheckUpdate = [&] {
    ++updates;
    return false;
  };
  Form->OnCreateAlbum = [&](engine::TCustomFolder* r, engine::TCustomFolder* f, uint8_t, bool) {
    root = r;
    folder = f;
  };
  Form->SetupActions();
  QAction* boot = Action(QStringLiteral("AcToolBootTesmaro"));
  EXPECT_TRUE(boot->isEnabled());
  // The caption is the hook's name followed by " の起動...".
  EXPECT_EQ(boot->text(), QStringLiteral("アルバム８ の起動..."));
  EXPECT_TRUE(Action(QStringLiteral("AcToolSelectTesmaro"))->isVisible());
  boot->trigger();
  Action(QStringLiteral("AcToolSelectTesmaro"))->trigger();
  Action(QStringLiteral("AcToolUpdate"))->trigger();
  EXPECT_EQ(boots, 1);
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(updates, 1);
  // OnCheckUpdate returning false leaves the window open.
  EXPECT_TRUE(Form->isVisible());  // the update is not to run now

  TFrameSendToFolder* tree = SelectDestinationFolder();
  // Album creation is reached from the destination side, so the test jumps there before triggering
  // it.
  Action(QStringLiteral("AcJumpExportedFolder"))->trigger();
  Form->SetupActions();
  Action(QStringLiteral("AcToolCreateAlbum"))->trigger();
  // The hook receives the destination tree's root and its selected folder.
  EXPECT_EQ(root, tree->RootFolder());
  EXPECT_EQ(folder, tree->SelectedFolder());
  Form->AlbumApplicationCount = [] { return 1; };
  Form->SetupActions();
  EXPECT_FALSE(Action(QStringLiteral("AcToolSelectTesmaro"))->isVisible());
}

}  // namespace
}  // namespace marlo::ui
