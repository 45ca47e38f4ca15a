// The destination tree of the main window driven through its widgets: built from a project's
// destination root, counts and colours of the nodes, creating, renaming and deleting folders,
// and the planned-count dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "common/raw_tree.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/norka_engine.h"
#include "panel_test_support.h"
#include "ui/common/error_box.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/set_max_count_form.h"

namespace marlo::ui {
namespace {

using engine::TAlbum;
using paneltest::Answer;
using paneltest::TModalPoller;

bool WaitUntil(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// A started engine on its own data home, a project destination root "工事A" made in the album
// list, and the main window's tree frame activated on it.
class DestTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    FHome = test::MakeTempFolder(QStringLiteral("desttree"));
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
    qputenv("XDG_DATA_HOME", (FHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
    engine::StartEngine();
    ASSERT_NE(engine::NorkaAlbums(), nullptr);
    SetErrorBoxesSuppressed(false);
    FRoot = engine::NorkaAlbums()->FindOrCreateAlbumByPath(9, QStringLiteral("工事A"));
    ASSERT_NE(FRoot, nullptr);
    FPhotos = std::make_unique<engine::TFolder>(FHome + QStringLiteral("/photos"));
    FPhotos->SetDisplayState(1);
  }
  void TearDown() override {
    FFrame.reset();
    // The albums refer to the photos until the engine saved and freed them.
    try {
      engine::StopEngine();
    } catch (...) {
    }
    FPhotos.reset();
    qputenv("XDG_DATA_HOME", FOldData);
    qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
    test::RemoveRawTree(core::StringToAnsi(FHome));
  }
  TAlbum* Album(TAlbum* parent, const QString& name) {
    TAlbum* album = engine::NorkaAlbums()->CreateAlbum(parent, 9, name, QString());
    album->SetLocation(parent == FRoot ? name : parent->Location() + u'\\' + name);
    return album;
  }
  // A shown photo registered in album.
  engine::TCatalogItem* Register(TAlbum* album) {
    bool created = false;
    engine::TCatalogItem* photo =
        FPhotos->FindOrCreateItem(QStringLiteral("p%1.jpg").arg(FNext++), created);
    photo->SetPresence(engine::psPresent);
    photo->SetFileKind(1);
    album->AddMember(photo, 0);
    photo->SetRegistration(9, album, FRoot);
    return photo;
  }
  void Show() {
    FFrame = std::make_unique<TFrameSendToFolder>();
    FFrame->resize(400, 500);
    FFrame->show();
    FFrame->Activate();
    FFrame->SetRootPath(QStringLiteral("工事A"));
    ASSERT_EQ(FFrame->RootFolder(), FRoot);
  }
  QTreeWidget* Tree() { return FFrame->findChild<QTreeWidget*>(QStringLiteral("TVFolder")); }
  QTreeWidgetItem* Node(engine::TCustomFolder* folder) {
    return FFrame->GetNodeFromFolder(folder, false);
  }
  void Select(engine::TCustomFolder* folder) {
    FFrame->SelectFolder(folder);
    ASSERT_EQ(FFrame->SelectedFolder(), folder);
  }
  QLineEdit* Editor() { return Tree()->viewport()->findChild<QLineEdit*>(); }

  QString FHome;
  QByteArray FOldData, FOldRegistry;
  TAlbum* FRoot = nullptr;
  std::unique_ptr<engine::TFolder> FPhotos;
  std::unique_ptr<TFrameSendToFolder> FFrame;
  int FNext = 0;
};

// The tree shows the project's root with its albums sorted by name; with "NeedFullExpand" off
// the chain of only children opens down to the first node with two and the root is selected; the
// root row has the column icons, the others their registered and planned counts.
TEST_F(DestTreeTest, TreeFromTheProjectRootWithCountsAndInitialExpansion) {
  TAlbum* chain = Album(FRoot, QStringLiteral("基礎工"));
  TAlbum* inner = Album(chain, QStringLiteral("配筋"));
  TAlbum* deep = Album(inner, QStringLiteral("検査"));
  Album(deep, QStringLiteral("一回目"));
  Album(deep, QStringLiteral("二回目"));
  Register(inner);
  Register(inner);
  inner->SetMaxCount(12);
  Show();
  QTreeWidget* tree = Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("工事A"));
  EXPECT_EQ(tree->currentItem(), root);
  EXPECT_TRUE(root->isExpanded());
  ASSERT_NE(Node(chain), nullptr);
  EXPECT_TRUE(Node(chain)->isExpanded());
  ASSERT_NE(Node(inner), nullptr);
  EXPECT_TRUE(Node(inner)->isExpanded());
  ASSERT_NE(Node(deep), nullptr);
  EXPECT_TRUE(Node(deep)->isExpanded());  // the only child of the third level opens too
  ASSERT_EQ(Node(deep)->childCount(), 2);
  EXPECT_FALSE(Node(deep)->child(0)->isExpanded());  // two children: the descent stops
  EXPECT_EQ(FFrame->CountTexts(root), (QStringList{"#35", "#39"}));
  EXPECT_EQ(FFrame->CountTexts(Node(inner)), (QStringList{"2", "12"}));
  EXPECT_EQ(FFrame->CountTexts(Node(deep)), (QStringList{"0", "0"}));
  EXPECT_EQ(FFrame->RelativePath(deep, false), QStringLiteral("基礎工\\配筋\\検査"));
  EXPECT_EQ(FFrame->RelativePath(deep, true), QStringLiteral("工事A\\基礎工\\配筋\\検査"));
  EXPECT_EQ(FFrame->RootPath(), QStringLiteral("工事A"));
  EXPECT_EQ(FFrame->CountAreaWidth(), 2 * FFrame->CountColumnWidth() + 12);
  // A second album below the root shows up sorted, once its creation event arrived.
  Album(FRoot, QStringLiteral("土工"));
  Album(FRoot, QStringLiteral("仮設工"));
  ASSERT_TRUE(WaitUntil([&] { return root->childCount() == 3; }));
  EXPECT_EQ(root->child(0)->text(0), QStringLiteral("仮設工"));
  EXPECT_EQ(root->child(1)->text(0), QStringLiteral("土工"));
  EXPECT_EQ(root->child(2)->text(0), QStringLiteral("基礎工"));
  // Renames, moves and deletions made elsewhere reach the tree through the album events.
  chain->SetName(QStringLiteral("躯体工"));
  ASSERT_TRUE(WaitUntil([&] { return Node(chain)->text(0) == QStringLiteral("躯体工"); }));
  ASSERT_TRUE(deep->SetParent(FRoot));
  ASSERT_TRUE(WaitUntil([&] { return root->childCount() == 4; }));
  EXPECT_EQ(Node(inner)->childCount(), 0);
  ASSERT_NE(Node(deep), nullptr);
  EXPECT_EQ(Node(deep)->parent(), root);
  deep->Delete();
  ASSERT_TRUE(WaitUntil([&] { return root->childCount() == 3; }));
  EXPECT_EQ(Node(deep), nullptr);
  // Deactivation empties the tree.
  FFrame->Deactivate();
  EXPECT_EQ(tree->topLevelItemCount(), 0);
}

// The colour rule: a folder's own colour with black text whatever the selection; without one
// the normal colours, highlighted when selected with the focus, face colours without it.
TEST(DestTreeColours, NodeColoursFollowTheFolderColourAndTheSelection) {
  QPalette pal;
  struct TCase {
    uint32_t Colour;
    bool Selected, Focused;
    QColor Background, Text;
  } cases[] = {
      {0x0000FF, false, false, QColor(255, 0, 0), QColor(Qt::black)},
      {0x80FF00, true, true, QColor(0, 255, 0x80), QColor(Qt::black)},
      {engine::kNoFolderColour, false, true, QColor(), pal.color(QPalette::Active, QPalette::Text)},
      {engine::kNoFolderColour, true, true, pal.color(QPalette::Active, QPalette::Highlight),
       pal.color(QPalette::Active, QPalette::HighlightedText)},
      {engine::kNoFolderColour, true, false, pal.color(QPalette::Active, QPalette::Button),
       pal.color(QPalette::Active, QPalette::ButtonText)},
  };
  for (const TCase& c : cases) {
    const TNodeColours got = NodeColoursFor(c.Colour, c.Selected, c.Focused, pal);
    EXPECT_EQ(got.Background, c.Background) << std::hex << c.Colour << c.Selected << c.Focused;
    EXPECT_EQ(got.Text, c.Text) << std::hex << c.Colour << c.Selected << c.Focused;
  }
}

// The popup's action states: on the root only creating, expanding and updating; below it also
// renaming and deleting (shown as "削除"); copy, move and the file manager are hidden. Without
// the focus every action is off. A shown photo with a retake request gives the state mark.
TEST_F(DestTreeTest, PopupStatesAndTheRetakeMark) {
  TAlbum* a = Album(FRoot, QStringLiteral("A"));
  engine::TCatalogItem* photo = Register(a);
  Show();
  QTreeWidget* tree = Tree();
  FFrame->activateWindow();
  tree->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return tree->hasFocus(); }));
  struct TCase {
    TAlbum* Folder;
    bool Below;
  } cases[] = {{FRoot, false}, {a, true}};
  for (const TCase& c : cases) {
    Select(c.Folder);
    FFrame->PreparePopup();
    EXPECT_TRUE(FFrame->AcFolderCreateNew->isEnabled());
    EXPECT_EQ(FFrame->AcFolderRename->isEnabled(), c.Below);
    EXPECT_EQ(FFrame->AcFolderTrash->isEnabled(), c.Below);
    EXPECT_EQ(FFrame->AcFolderTrash->text(), QStringLiteral("削除"));
    EXPECT_EQ(FFrame->ACFolderExpand->isEnabled(), c.Folder == FRoot);
    EXPECT_TRUE(FFrame->AcFolderUpdate->isEnabled());
    for (QAction* hidden : {FFrame->AcFolderCopy, FFrame->AcFolderMove, FFrame->AcOpenExploler}) {
      EXPECT_FALSE(hidden->isVisible());
      EXPECT_FALSE(hidden->isEnabled());
    }
  }
  QStringList captions;
  for (QAction* action : FFrame->FolderPopupMenu->actions())
    if (!action->isSeparator()) captions << action->objectName();
  EXPECT_EQ(captions,
            (QStringList{"AcFolderCreateNew", "AcFolderRename", "AcFolderTrash", "AcFolderCopy",
                         "AcFolderMove", "AcOpenExploler", "ACFolderExpand", "AcFolderCollapse",
                         "AcFolderUpdate", "AcSortKeyMenu", "AcShowKeyStrip"}));
  tree->clearFocus();
  FFrame->PreparePopup();
  EXPECT_FALSE(FFrame->AcFolderCreateNew->isEnabled());

  EXPECT_EQ(FFrame->StateImageOf(a), 0);
  photo->SetRetakeRequest(true);
  EXPECT_EQ(FFrame->StateImageOf(a), 1);
  FPhotos->SetDisplayState(2);  // photos of a folder that is not shown do not count
  EXPECT_EQ(FFrame->StateImageOf(a), 0);
}

// Five levels below the root refuse a new folder with the depth message; level 4 accepts.
// Three new folders under one parent are numbered from (2).
TEST_F(DestTreeTest, CreatingFoldersKeepsTheDepthLimitAndNumbersTheNames) {
  TAlbum* level = FRoot;
  std::vector<TAlbum*> levels;
  for (int i = 1; i <= 5; ++i) levels.push_back(level = Album(level, QStringLiteral("L%1").arg(i)));
  Show();
  TModalPoller poller([](QWidget* modal) { Answer(modal, QMessageBox::Ok); });
  Select(levels[4]);
  FFrame->CreateNewFolder();
  ASSERT_EQ(poller.Texts.size(), 1);
  EXPECT_EQ(poller.Texts[0], QStringLiteral("これ以上深いフォルダを作成することはできません。"));
  EXPECT_EQ(levels[4]->ChildCount(), 0);

  Select(levels[3]);
  for (int i = 0; i < 3; ++i) {
    FFrame->CreateNewFolder();
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr) << i;
    QTest::keyClick(editor, Qt::Key_Escape);  // keeps the given name
    Select(levels[3]);
  }
  EXPECT_EQ(poller.Texts.size(), 1);
  ASSERT_EQ(levels[3]->ChildCount(), 4);
  EXPECT_EQ(levels[3]->ChildAt(1)->Name(), QStringLiteral("新しいフォルダ"));
  EXPECT_EQ(levels[3]->ChildAt(2)->Name(), QStringLiteral("新しいフォルダ(2)"));
  EXPECT_EQ(levels[3]->ChildAt(3)->Name(), QStringLiteral("新しいフォルダ(3)"));
  EXPECT_EQ(levels[3]->ChildAt(3)->Location(), QStringLiteral("L1\\L2\\L3\\L4\\新しいフォルダ(3)"));
  // Every new folder has exactly one node, also after its creation event arrived.
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(Node(levels[3])->childCount(), 4);
}

// Renaming through the label renames the album and rewrites the destination path text of the
// photos in it and in the albums below; a name the engine refuses is put back and reported.
TEST_F(DestTreeTest, RenamingRewritesTheRegistrationPathsBelow) {
  TAlbum* a = Album(FRoot, QStringLiteral("A"));
  TAlbum* b = Album(a, QStringLiteral("B"));
  TAlbum* c = Album(b, QStringLiteral("C"));
  engine::TCatalogItem* inB = Register(b);
  engine::TCatalogItem* inC = Register(c);
  inB->SetRegistrationPath(9, QStringLiteral("A\\B"));
  inC->SetRegistrationPath(9, QStringLiteral("A\\B\\C"));
  Show();
  Select(b);
  FFrame->RenameFolder();
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("B改"));
  QTest::keyClick(editor, Qt::Key_Return);  // the edit is committed from the event loop
  ASSERT_TRUE(WaitUntil([&] { return b->Name() == QStringLiteral("B改"); }));
  EXPECT_EQ(Node(b)->text(0), QStringLiteral("B改"));
  EXPECT_EQ(inB->RegistrationPath(9), QStringLiteral("A\\B改"));
  EXPECT_EQ(inC->RegistrationPath(9), QStringLiteral("A\\B改\\C"));
  EXPECT_EQ(inC->RegistrationName(9), QStringLiteral("工事A"));
  EXPECT_FALSE(Node(b)->flags() & Qt::ItemIsEditable);

  // An empty name is refused: the label gets the folder's name back and the failure is shown.
  TModalPoller poller([](QWidget* modal) { Answer(modal, QMessageBox::Ok); });
  FFrame->RenameFolder();
  editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->clear();
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return poller.Texts.size() == 1; }));
  EXPECT_EQ(poller.Texts[0], QStringLiteral("フォルダ名の変更に失敗しました。"));
  EXPECT_EQ(b->Name(), QStringLiteral("B改"));
  EXPECT_EQ(Node(b)->text(0), QStringLiteral("B改"));
  EXPECT_EQ(inC->RegistrationPath(9), QStringLiteral("A\\B改\\C"));
  EXPECT_FALSE(Node(b)->flags() & Qt::ItemIsEditable);
}

// Deleting asks with the folder's path; No keeps it; Yes deletes the album with its sub-tree,
// the photos lose the registration and the node goes.
TEST_F(DestTreeTest, DeletingAsksAndRemovesTheSubTree) {
  TAlbum* a = Album(FRoot, QStringLiteral("A"));
  TAlbum* b = Album(a, QStringLiteral("B"));
  engine::TCatalogItem* photo = Register(b);
  Show();
  Select(a);
  QMessageBox::StandardButton answer = QMessageBox::No;
  QStringList buttons;
  TModalPoller poller([&](QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal))
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
    Answer(modal, answer);
  });
  FFrame->TrashFolder();
  ASSERT_EQ(poller.Texts.size(), 1);
  // A Japanese question has Japanese buttons.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("いいえ(&N)"), QStringLiteral("はい(&Y)")}));
  EXPECT_EQ(
      poller.Texts[0],
      QStringLiteral("フォルダを削除します。\r\n\r\n　　　削除対象\t：仕分先\\工事A\\A\r\n\r\n"
                     "実行してよろしいですか？"));
  EXPECT_FALSE(a->IsDeleted());
  answer = QMessageBox::Yes;
  TModalPoller yes([&](QWidget* modal) { Answer(modal, QMessageBox::Yes); });
  FFrame->TrashFolder();
  EXPECT_TRUE(a->IsDeleted());
  EXPECT_EQ(photo->RegistrationAlbum(9), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return Tree()->topLevelItem(0)->childCount() == 0; }));
}

// A click on a node's numbers opens the planned-count dialog with the folder's name and count;
// OK stores the value, Esc leaves it.
TEST_F(DestTreeTest, ClickOnTheNumbersSetsThePlannedCount) {
  TAlbum* a = Album(FRoot, QStringLiteral("A"));
  a->SetMaxCount(5);
  Show();
  QTreeWidget* tree = Tree();
  const QRect row = tree->visualItemRect(Node(a));
  const QPoint numbers(tree->viewport()->width() - FFrame->CountColumnWidth() / 2,
                       row.center().y());
  QString shownName;
  int shownCount = -1;
  TModalPoller setTo9([&](QWidget* modal) {
    auto* form = qobject_cast<QDialog*>(modal);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("登録予定数の設定"));
    shownName = form->findChild<QLabel*>(QStringLiteral("LabelPath"))->toolTip();
    auto* spin = form->findChild<QSpinBox*>(QStringLiteral("SpinMax"));
    shownCount = spin->value();
    EXPECT_EQ(spin->maximum(), 640000);
    spin->setValue(9);
    form->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
  });
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, numbers);
  ASSERT_TRUE(WaitUntil([&] { return a->MaxCount() == 9; }));
  EXPECT_EQ(shownName, QStringLiteral("A"));
  EXPECT_EQ(shownCount, 5);
}

TEST(SetMaxCountFormTest, EscapeCancelsAndEnterConfirms) {
  for (const bool enter : {false, true}) {
    TSetMaxCountForm form(nullptr, QStringLiteral("基礎工"), 3);
    EXPECT_EQ(form.BtnOk->text(), QStringLiteral("設定"));
    EXPECT_EQ(form.BtnCancel->text(), QStringLiteral("中止"));
    int result = -1;
    QTimer::singleShot(0, &form, [&] {
      form.SpinMax->setValue(7);
      QTest::keyClick(form.SpinMax, enter ? Qt::Key_Return : Qt::Key_Escape);
    });
    result = form.exec();
    EXPECT_EQ(result, enter ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(form.Value(), 7);
  }
}

}  // namespace
}  // namespace marlo::ui
