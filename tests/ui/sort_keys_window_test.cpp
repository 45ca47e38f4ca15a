// Sorting with the keyboard and undoing sorting steps, through the main window's own widgets:
// keys given in the destination tree (menu, Ctrl+digit), the badges and the key strip, digits in
// the catalog in both layouts, and the edit menu's undo and redo for every kind of step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "imaging/image_correction.h"
#include "projects/photo_info_edit.h"
#include "projects/photo_registration.h"
#include "projects/sort_keys.h"
#include "ui/main_form_fixture.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/sort_key_tree.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using engine::TCustomFolder;
using test::Pump;

class SortKeysWindowTest : public TMainFormFixture {
 protected:
  void SetUp() override {
    StartWindow(6, {QStringLiteral("着工前"), QStringLiteral("施工中"), QStringLiteral("完成")});
    ASSERT_TRUE(WaitForPhotos());
    FindTree();
  }
  void TearDown() override {
    projects::SetRegistrationUi({});
    TMainFormFixture::TearDown();
  }
  void FindTree() {
    Tree = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
    ASSERT_NE(Tree, nullptr);
    ASSERT_TRUE(Pump([&] { return Tree->RootFolder() != nullptr; }));
    Folders.clear();
    Tree->RootFolder()->GetChildren(Folders);
    ASSERT_EQ(Folders.size(), 3u);
    Strip = Tree->findChild<TSortKeyStrip*>(QStringLiteral("SortKeyStrip"));
    ASSERT_NE(Strip, nullptr);
  }
  // Ctrl+digit on the selected node, as the user gives keys from the keyboard.
  void GiveKey(TCustomFolder* folder, int key) {
    Tree->SelectFolder(folder);
    Tree->TVFolder->setFocus();
    QTest::keyClick(Tree->TVFolder, static_cast<Qt::Key>(Qt::Key_0 + key), Qt::ControlModifier);
  }
  // A key pressed where the focus is in the catalog (the grid, or the viewer beside it).
  void PressInCatalog(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !Catalog->isAncestorOf(focus)) {
      Catalog->DGCatalog->setFocus();
      focus = Catalog->DGCatalog;
    }
    QTest::keyClick(focus, key, modifiers);
  }
  TCatalogItem* Shown(int index) const {
    return Catalog->DisplayedItems()[static_cast<size_t>(index)];
  }
  TCustomFolder* SlotOf(int index) const { return Shown(index)->RegistrationAlbum(9); }
  QString Status() const {
    return Form->findChild<QStatusBar*>(QStringLiteral("SortingStatus"))->currentMessage();
  }

  TFrameSendToFolder* Tree = nullptr;
  TSortKeyStrip* Strip = nullptr;
  std::vector<TCustomFolder*> Folders;
};

// Keys come from the popup's "キーを割り当て" and from Ctrl+digit; a key given elsewhere moves
// there. The tree draws a badge before the name and the strip lists key, name and count; the
// popup hides the strip.
TEST_F(SortKeysWindowTest, KeysAreGivenInTheTreeMoveAndShowAsBadgesAndInTheStrip) {
  Tree->SelectFolder(Folders[0]);
  Tree->TVFolder->setFocus();
  QMenu* keys = Tree->FolderPopupMenu->findChild<QMenu*>(QStringLiteral("MenuSortKey"));
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->title(), QStringLiteral("キーを割り当て"));
  QStringList captions;
  for (QAction* action : keys->actions())
    if (!action->isSeparator()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "割り当てを解除"}));
  Tree->FolderPopupMenu->popup(Tree->TVFolder->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(Pump([&] { return Tree->FolderPopupMenu->isVisible(); }));
  EXPECT_TRUE(keys->isEnabled());
  keys->findChild<QAction*>(QStringLiteral("AcAssignKey1"))->trigger();
  Tree->FolderPopupMenu->hide();
  EXPECT_EQ(projects::SortKeyOf(Folders[0]), 1);

  GiveKey(Folders[1], 2);
  GiveKey(Folders[2], 1);  // moves key 1 away from the first folder
  EXPECT_EQ(projects::SortKeyOf(Folders[0]), 0);
  EXPECT_EQ(projects::SortKeyOf(Folders[1]), 2);
  EXPECT_EQ(projects::SortKeyOf(Folders[2]), 1);
  ASSERT_TRUE(Pump([&] {
    return Strip->RowTexts() ==
           QStringList{QStringLiteral("1 完成 (0)"), QStringLiteral("2 施工中 (0)")};
  })) << Strip->RowTexts().join(u'|').toStdString();

  // The popup of the folder that holds key 2 names the folder beside the other keys.
  Tree->SelectFolder(Folders[1]);
  Tree->FolderPopupMenu->popup(Tree->TVFolder->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(Pump([&] { return Tree->FolderPopupMenu->isVisible(); }));
  EXPECT_TRUE(keys->findChild<QAction*>(QStringLiteral("AcAssignKey2"))->isChecked());
  EXPECT_EQ(keys->findChild<QAction*>(QStringLiteral("AcAssignKey1"))->text(),
            QStringLiteral("1  (完成)"));
  keys->findChild<QAction*>(QStringLiteral("AcClearKey"))->trigger();
  Tree->FolderPopupMenu->hide();
  EXPECT_EQ(projects::SortKeyOf(Folders[1]), 0);

  // The badge: the key's blue square at the start of the row of 完成, none on 着工前.
  QTreeWidgetItem* done = Tree->GetNodeFromFolder(Folders[2], true);
  QTreeWidgetItem* before = Tree->GetNodeFromFolder(Folders[0], true);
  ASSERT_NE(done, nullptr);
  const auto hasBadge = [&](QTreeWidgetItem* node) {
    const QImage image = Tree->TVFolder->viewport()->grab().toImage();
    const QRect row = Tree->TVFolder->visualItemRect(node);
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.left(); x < row.left() + 40 && x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(0x3D, 0x6F, 0xB8)) return true;
    return false;
  };
  EXPECT_TRUE(hasBadge(done));
  EXPECT_FALSE(hasBadge(before));

  EXPECT_TRUE(Strip->isVisible());
  Tree->findChild<QAction*>(QStringLiteral("AcShowKeyStrip"))->trigger();
  EXPECT_FALSE(Strip->isVisible());
  Tree->findChild<QAction*>(QStringLiteral("AcShowKeyStrip"))->trigger();
  EXPECT_TRUE(Strip->isVisible());
}

// A day sorted with one key per photo in the viewer: after each key the viewer shows the next
// photo not sorted yet, skipping one sorted before.
TEST_F(SortKeysWindowTest, ADayIsSortedWithKeysAloneInTheViewer) {
  GiveKey(Folders[0], 1);
  GiveKey(Folders[1], 2);
  GiveKey(Folders[2], 3);
  // The fourth photo was sorted earlier, by a drop.
  ASSERT_EQ(projects::RegisterPhotos(dynamic_cast<engine::TAlbum*>(Tree->RootFolder()), Folders[2],
                                     {Shown(3)}, false),
            projects::kRegisterAdded);
  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  Action(QStringLiteral("AcToolViewer"))->trigger();
  ASSERT_TRUE(Pump([&] { return Catalog->ViewerLayout(); }));
  Catalog->DGCatalog->setFocus();

  const int keys[] = {1, 1, 2, 3, 2};  // for the photos 0, 1, 2, 4, 5
  const int order[] = {0, 1, 2, 4, 5};
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(Catalog->FocusedItem(), Shown(order[i])) << i;
    PressInCatalog(static_cast<Qt::Key>(Qt::Key_0 + keys[i]));
    EXPECT_EQ(SlotOf(order[i]), Folders[static_cast<size_t>(keys[i] - 1)]) << i;
  }
  EXPECT_EQ(Folders[0]->ItemCount(), 2);
  EXPECT_EQ(Folders[1]->ItemCount(), 2);
  EXPECT_EQ(Folders[2]->ItemCount(), 2);
  EXPECT_TRUE(Pump([&] {
    return Strip->RowTexts() == QStringList{QStringLiteral("1 着工前 (2)"),
                                            QStringLiteral("2 施工中 (2)"),
                                            QStringLiteral("3 完成 (2)")};
  })) << Strip->RowTexts().join(u'|').toStdString();
}

// A key without a folder says so and sorts nothing; a photo sorted elsewhere is asked about as
// a drop asks (and a No keeps the viewer where it is); 0 takes the registrations away.
TEST_F(SortKeysWindowTest, KeyWithoutFolderQuestionAndZero) {
  QStringList questions;
  bool answer = false;
  projects::TRegistrationUi ui;
  ui.Confirm = [&](const QString& text) {
    questions << text;
    return answer;
  };
  projects::SetRegistrationUi(ui);
  GiveKey(Folders[0], 1);
  GiveKey(Folders[1], 2);
  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);

  PressInCatalog(Qt::Key_5);
  EXPECT_EQ(Status(), QStringLiteral("キー 5 にはフォルダが割り当てられていません"));
  EXPECT_EQ(SlotOf(0), nullptr);

  PressInCatalog(Qt::Key_1);
  EXPECT_EQ(SlotOf(0), Folders[0]);
  EXPECT_TRUE(questions.isEmpty());
  Action(QStringLiteral("AcToolViewer"))->trigger();
  ASSERT_TRUE(Pump([&] { return Catalog->ViewerLayout(); }));
  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  PressInCatalog(Qt::Key_2);
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(SlotOf(0), Folders[0]);
  EXPECT_EQ(Catalog->FocusedItem(), Shown(0));
  answer = true;
  PressInCatalog(Qt::Key_2);
  EXPECT_EQ(SlotOf(0), Folders[1]);
  EXPECT_EQ(Catalog->FocusedItem(), Shown(1));

  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  PressInCatalog(Qt::Key_0);
  EXPECT_EQ(SlotOf(0), nullptr);
  EXPECT_EQ(Folders[1]->ItemCount(), 0);
  EXPECT_EQ(Action(QStringLiteral("AcEditUndo"))->text(),
            QStringLiteral("元に戻す: 登録の解除 1 枚"));
}

// Every kind of step is undone and redone from the edit menu's keys, each named in the menu.
TEST_F(SortKeysWindowTest, EveryKindOfStepIsUndoneAndRedone) {
  QAction* undo = Action(QStringLiteral("AcEditUndo"));
  QAction* redo = Action(QStringLiteral("AcEditRedo"));
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->text(), QStringLiteral("元に戻す"));
  QMenu* edit = Form->findChild<QMenu*>(QStringLiteral("MenuEdit"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->actions().value(0), undo);
  EXPECT_EQ(edit->actions().value(1), redo);
  EXPECT_EQ(redo->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
  GiveKey(Folders[0], 1);
  GiveKey(Folders[1], 2);
  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Right, Qt::ShiftModifier);
  ASSERT_EQ(Catalog->Selection().size(), 2u);
  TCatalogItem* a = Shown(0);
  TCatalogItem* b = Shown(1);
  const QString dir = QFileInfo(a->FullPath()).path();
  const double date = core::QDateTimeToDateTime(QDateTime(QDate(2022, 3, 4), QTime(5, 6, 7)));

  struct TCase {
    QString Name;
    std::function<void()> Act;
    std::function<bool()> Done;
  };
  const std::vector<TCase> cases = {
      {QStringLiteral("登録 2 枚"), [&] { PressInCatalog(Qt::Key_1); },
       [&] {
         return a->RegistrationAlbum(9) == Folders[0] && b->RegistrationAlbum(9) == Folders[0];
       }},
      {QStringLiteral("登録先の変更 2 枚"), [&] { PressInCatalog(Qt::Key_2); },
       [&] { return a->RegistrationAlbum(9) == Folders[1] && Folders[0]->ItemCount() == 0; }},
      {QStringLiteral("登録の解除 2 枚"),
       [&] { Action(QStringLiteral("AcEditUnRegistAlbum"))->trigger(); },
       [&] { return a->RegistrationAlbum(9) == nullptr && b->RegistrationAlbum(9) == nullptr; }},
      {QStringLiteral("マーク 2 枚"), [&] { PressInCatalog(Qt::Key_F11); },
       [&] { return a->StarLevel() > 0 && b->StarLevel() > 0; }},
      {QStringLiteral("回転 2 枚"), [&] { Action(QStringLiteral("AcEditRotateR"))->trigger(); },
       [&] { return a->Orientation() != 1 && b->Orientation() != 1; }},
      {QStringLiteral("補正 1 枚"), [&] { Action(QStringLiteral("AcImageAutoCont"))->trigger(); },
       [&] { return imaging::TImageCorrectionRec::FromBytes(b->Correction()).Effect3 != 0; }},
      {QStringLiteral("撮影者 1 枚"),
       [&] { projects::ChangePhotographer(b, QString(), QStringLiteral("山田"), nullptr); },
       [&] { return b->Photographer() == QStringLiteral("山田"); }},
      {QStringLiteral("コメント 1 枚"),
       [&] {
         auto* box = Form->findChild<QLineEdit*>(QStringLiteral("EditComment"));
         box->setFocus();
         // Digits typed into the box are text, not sorting keys.
         QTest::keyClicks(box, QStringLiteral("north 12"));
         Catalog->DGCatalog->setFocus();
       },
       [&] {
         return b->Comment() == QStringLiteral("north 12") && b->RegistrationAlbum(9) == nullptr;
       }},
      {QStringLiteral("ファイル名の変更 1 枚"),
       [&] { projects::RenamePhotoFile(*b, QStringLiteral("renamed")); },
       [&] { return QFileInfo::exists(dir + QStringLiteral("/renamed.jpg")); }},
      {QStringLiteral("撮影日時の変更 1 枚"),
       [&] {
         ASSERT_EQ(projects::ChangePhotoShootingDate(*b, date), projects::TEditResult::erChanged);
       },
       [&] { return std::abs(b->ShootingDate() - date) < 1e-6; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    // The correction and the comment box belong to the viewer.
    if (c.Name == QStringLiteral("補正 1 枚")) {
      Action(QStringLiteral("AcToolViewer"))->trigger();
      ASSERT_TRUE(Pump([&] { return Catalog->ViewerLayout(); }));
    }
    c.Act();
    ASSERT_TRUE(c.Done());
    EXPECT_EQ(undo->text(), QStringLiteral("元に戻す: ") + c.Name);
    EXPECT_TRUE(undo->isEnabled());
    PressInCatalog(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(c.Done());
    EXPECT_EQ(redo->text(), QStringLiteral("やり直し: ") + c.Name);
    PressInCatalog(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(c.Done());
    PressInCatalog(Qt::Key_Z, Qt::ControlModifier);
    PressInCatalog(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(c.Done());
    EXPECT_FALSE(redo->isEnabled());
  }
  // All the way back: the photos are as they were.
  while (undo->isEnabled()) PressInCatalog(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(a->RegistrationAlbum(9), nullptr);
  EXPECT_EQ(a->StarLevel(), 0);
  EXPECT_EQ(a->Orientation(), 1);
  EXPECT_TRUE(b->Comment().isEmpty());
  EXPECT_TRUE(b->Photographer().isEmpty());
  EXPECT_EQ(b->FileName(), QStringLiteral("p001.jpg"));
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/p001.jpg")));
}

// The viewer's sorting panel: its register-and-next and its turns are steps as well, undone in
// turn.
TEST_F(SortKeysWindowTest, TheViewersSortingButtonsAreStepsToo) {
  Tree->SelectFolder(Folders[0]);
  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  Action(QStringLiteral("AcToolViewer"))->trigger();
  ASSERT_TRUE(Pump([&] { return Catalog->ViewerLayout(); }));
  auto* panel = Form->findChild<TFrameInfoSendTo*>(QStringLiteral("FrameInfoSendTo1"));
  ASSERT_NE(panel, nullptr);
  Form->SetupActions();  // the panel follows the tree's selection on idle
  ASSERT_TRUE(Pump([&] { return panel->BtnAddNext->isEnabled(); }));
  QTest::mouseClick(panel->BtnAddNext, Qt::LeftButton);
  EXPECT_EQ(SlotOf(0), Folders[0]);
  EXPECT_EQ(Catalog->FocusedItem(), Shown(1));
  QAction* undo = Action(QStringLiteral("AcEditUndo"));
  EXPECT_EQ(undo->text(), QStringLiteral("元に戻す: 登録 1 枚"));
  QTest::mouseClick(panel->BtnRotateRight, Qt::LeftButton);
  EXPECT_NE(Shown(1)->Orientation(), 1);
  EXPECT_EQ(undo->text(), QStringLiteral("元に戻す: 回転 1 枚"));
  PressInCatalog(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Shown(1)->Orientation(), 1);
  PressInCatalog(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(SlotOf(0), nullptr);
  EXPECT_FALSE(undo->isEnabled());
}

// A photo whose file changed on disk after the step (the updater saw it) keeps its state and is
// named; the rest of the step is undone.
TEST_F(SortKeysWindowTest, UndoLeavesAPhotoChangedOnDiskAloneAndNamesIt) {
  GiveKey(Folders[0], 1);
  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Right, Qt::ShiftModifier);
  TCatalogItem* a = Shown(0);
  TCatalogItem* b = Shown(1);
  PressInCatalog(Qt::Key_1);
  ASSERT_EQ(b->RegistrationAlbum(9), Folders[0]);

  // Another program rewrites the second photo; the updater notices on the next walk.
  QImage image(200, 150, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(b->FullPath(), "JPEG", 95));
  const qint64 size = QFileInfo(b->FullPath()).size();
  Action(QStringLiteral("AcShowUpdate"))->trigger();
  ASSERT_TRUE(Pump([&] { return b->FileSize() == size; }, 20000));

  PressInCatalog(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(a->RegistrationAlbum(9), nullptr);
  EXPECT_EQ(b->RegistrationAlbum(9), Folders[0]);
  EXPECT_TRUE(Status().contains(QStringLiteral("p001.jpg"))) << Status().toStdString();
  EXPECT_FALSE(Status().contains(QStringLiteral("p000.jpg"))) << Status().toStdString();
}

// Keys are kept with the project's folders across a restart; a folder whose stored byte was
// left by an older writer reads as having no key.
TEST_F(SortKeysWindowTest, KeysSurviveARestart) {
  GiveKey(Folders[0], 4);
  GiveKey(Folders[2], 9);
  dynamic_cast<engine::TAlbum*>(Folders[1])->SetReservedByte(7);
  ASSERT_NO_FATAL_FAILURE(RestartWindow());
  ASSERT_TRUE(WaitForPhotos());
  FindTree();
  EXPECT_EQ(projects::SortKeyOf(Folders[0]), 4);
  EXPECT_EQ(projects::SortKeyOf(Folders[1]), 0);
  EXPECT_EQ(projects::SortKeyOf(Folders[2]), 9);
  EXPECT_TRUE(Pump([&] {
    return Strip->RowTexts() ==
           QStringList{QStringLiteral("4 着工前 (0)"), QStringLiteral("9 完成 (0)")};
  })) << Strip->RowTexts().join(u'|').toStdString();
  // Nothing of the last session can be undone.
  EXPECT_FALSE(Action(QStringLiteral("AcEditUndo"))->isEnabled());
}

// Two projects: switching clears the steps of the first, and the bottom line says so.
class SortingProjectSwitchTest : public TMainFormFixture {};

TEST_F(SortingProjectSwitchTest, SwitchingProjectClearsTheStepsWithANotice) {
  const QString home = marlo::test::MakeTempFolder(QStringLiteral("ui-sort-switch"));
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (home + QStringLiteral("/registry")).toLocal8Bit());
  PhotoCount = 3;
  Samples = test::MakePhotoFolder(PhotoCount, QStringLiteral("ui-sort-switch-samples"));
  projects::WriteFolderDataLines({"1,\"道路改良工事\",0", "2,\"着工前\",1"},
                                 Samples + QStringLiteral("/road.fd"), QStringLiteral("road"));
  projects::WriteFolderDataLines({"1,\"公民館改修工事\",0", "2,\"解体工\",1"},
                                 Samples + QStringLiteral("/hall.fd"), QStringLiteral("hall"));
  SetSamplePhotoFolder(Samples);
  Form = new TMarloMainForm();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->resize(1200, 800);
  Form->show();
  ASSERT_TRUE(Pump([&] { return Form->Ready(); }));
  Catalog = Form->FrameCatalog;
  ASSERT_TRUE(WaitForPhotos());
  auto* combo = Form->findChild<QComboBox*>(QStringLiteral("ComboKoujiItems"));
  ASSERT_TRUE(Pump([&] { return combo->count() == 2; }));

  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_F11);
  QAction* undo = Action(QStringLiteral("AcEditUndo"));
  ASSERT_TRUE(undo->isEnabled());
  combo->setCurrentIndex(combo->currentIndex() == 0 ? 1 : 0);
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->text(), QStringLiteral("元に戻す"));
  EXPECT_EQ(Form->findChild<QStatusBar*>(QStringLiteral("SortingStatus"))->currentMessage(),
            QStringLiteral("工事を切り替えたため、元に戻す履歴を消去しました"));
}

}  // namespace
}  // namespace marlo::ui
