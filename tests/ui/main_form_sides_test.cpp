// The main window's sides and modes: switching between the source and the destination side
// (panels, strip, catalog place), the keys that belong to editors, the catalog size and sort
// settings per side, and the tool buttons and project panel that follow the actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include "core/config_item.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "ui/main_form_fixture.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/panels/frame_info_panels.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/targets_ex_frame.h"

namespace marlo::ui {
namespace {

using test::Pump;

class MainFormSidesTest : public TMainFormFixture {
 protected:
  void SetUp() override {
    StartWindow(6);
    ASSERT_TRUE(WaitForPhotos());
    Tree = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
    ASSERT_NE(Tree, nullptr);
    ASSERT_TRUE(Pump([&] { return Tree->RootFolder() != nullptr; }));
    std::vector<engine::TCustomFolder*> children;
    Tree->RootFolder()->GetChildren(children);
    ASSERT_EQ(children.size(), 2u);
    Destination = children.front();
    Tree->SelectFolder(Destination);
  }
  QWidget* Child(const char* name) { return Form->findChild<QWidget*>(QString::fromLatin1(name)); }

  TFrameSendToFolder* Tree = nullptr;
  engine::TCustomFolder* Destination = nullptr;
};

// On a small screen the side panels give way to the photos: the grid keeps at least half the
// width while the panels can give (down to their least widths); on a large screen they keep
// their widths.
TEST_F(MainFormSidesTest, SidePanelsGiveWayOnASmallWindow) {
  QWidget* target = Child("PanelTarget");
  QWidget* tool = Child("PanelTool");
  QWidget* catalog = Child("PanelCatalog");
  const struct {
    QSize Window;
    bool Small;
  } cases[] = {{{1024, 700}, true}, {{800, 670}, true}, {{1800, 1000}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Window.width());
    Form->resize(c.Window);
    const auto settled = [&] {
      return Form->width() == c.Window.width() &&
             target->width() + catalog->width() + tool->width() > c.Window.width() - 40;
    };
    ASSERT_TRUE(Pump(settled));
    // The resize is handled when the program waits for input next.
    ASSERT_TRUE(Pump([&] {
      Form->ApplicationEvents1Idle();
      const bool atLeast = target->width() == 200 && tool->width() == 220;
      return atLeast ||
             catalog->width() + 12 >= (target->width() + catalog->width() + tool->width()) / 2;
    })) << target->width()
        << " " << catalog->width() << " " << tool->width();
    EXPECT_GE(target->width(), 200);
    EXPECT_GE(tool->width(), 220);
    if (!c.Small) {
      EXPECT_EQ(target->width(), 280);
      EXPECT_EQ(tool->width(), 350);
    }
  }
}

// To the destination side and back: the date chooser gives way to the extra panel, the strip
// moves to the catalog's left, the catalog shows the selected destination folder, and going back
// restores the folder and the focused photo. A double-click in the tree switches too.
TEST_F(MainFormSidesTest, SwitchingSidesMovesPanelsAndRestoresThePlace) {
  engine::TCustomFolder* source = Catalog->Folder();
  Catalog->DGCatalog->setFocus();
  Catalog->SelectAll();
  Catalog->NextItem();
  Catalog->NextItem();
  engine::TCatalogItem* focused = Catalog->FocusedItem();
  ASSERT_NE(focused, nullptr);
  auto* toolButtons = Form->findChild<TFrameToolBtns*>(QStringLiteral("FrameToolBtns1"));
  const auto expectSide = [&](int side) {
    EXPECT_EQ(Form->Side(), side);
    EXPECT_EQ(Child("FrameTargetsEx1")->isVisibleTo(Form), side == 0);
    EXPECT_EQ(Child("PanelExtra")->isVisibleTo(Form), side == 1);
    const int strip = Child("PanelSideChange")->geometry().x();
    const int catalog = Child("PanelCatalog")->geometry().x();
    EXPECT_EQ(strip < catalog, side == 1);
    // The header band, as the window paints it, splits its colours at the strip's new place.
    // The window is rendered rather than read back from the display, so another window on the
    // shared test display cannot cover it.
    EXPECT_TRUE(Pump([&] {
      const QImage shown = Form->grab().toImage();
      const int top = Child("PBoxHeader")->mapTo(Form, QPoint(0, 2)).y();
      const int left = Child("PanelSideChange")->mapTo(Form, QPoint(0, 0)).x();
      const int right = left + Child("PanelSideChange")->width();
      return shown.pixelColor(left - 3, top) == QColor(Qt::red) &&
             shown.pixelColor(right + 3, top) == QColor(0, 130, 80);
    }));
    EXPECT_EQ(toolButtons->BtnCreatePhotoAlbum->isVisibleTo(Form), side == 1);
    EXPECT_TRUE(toolButtons->BtnOpenExportFolder->isVisibleTo(Form));
    EXPECT_EQ(toolButtons->BtnOpenExportFolder->text(), side == 0
                                                            ? QStringLiteral("仕分け写真を確認する")
                                                            : QStringLiteral("仕分け元へ戻る"));
  };
  expectSide(0);
  EXPECT_EQ(toolButtons->BtnUnRegist->text(), QStringLiteral("仕分けを解除する"));
  Form->BtnSideChange->click();
  QApplication::processEvents();
  expectSide(1);
  EXPECT_EQ(Catalog->Folder(), Destination);
  Form->BtnSideChange->click();
  QApplication::processEvents();
  expectSide(0);
  EXPECT_EQ(Catalog->Folder(), source);
  ASSERT_TRUE(Pump([&] { return !Catalog->Loading(); }));
  EXPECT_EQ(Catalog->FocusedItem(), focused);
  EXPECT_TRUE(Action(QStringLiteral("AcJumpExportedFolder"))->isEnabled());

  // A double-click on a destination node switches sides back and forth.
  QTreeWidget* tv = Tree->TVFolder;
  const QRect node = tv->visualItemRect(tv->currentItem());
  QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, node.center());
  ASSERT_TRUE(Pump([&] { return Form->Side() == 1; }, 5000));
  QTest::mouseDClick(tv->viewport(), Qt::LeftButton, {}, node.center());
  ASSERT_TRUE(Pump([&] { return Form->Side() == 0; }, 5000));

  // The tree's hint is the node's text.
  QHelpEvent hint(QEvent::ToolTip, node.center(), tv->viewport()->mapToGlobal(node.center()));
  QApplication::sendEvent(tv->viewport(), &hint);
  EXPECT_EQ(QToolTip::text(), tv->currentItem()->text(0));
  QToolTip::hideText();

  // Without a selected destination folder the jump does nothing.
  Tree->TVFolder->setCurrentItem(nullptr);
  Action(QStringLiteral("AcJumpExportedFolder"))->trigger();
  EXPECT_EQ(Form->Side(), 0);
}

// The viewer shows the tool bar and hides the source panel; the destination panel follows
// AcShowSidePanel in the list and AcImageSelect in the viewer, and opening the Exif page hides it.
TEST_F(MainFormSidesTest, ViewerModeTogglesTheToolBarAndTheDestinationPanel) {
  Catalog->SelectAll();
  QWidget* tool = Child("PanelTool");
  // F3 unchecks AcShowSidePanel in the list: the destination panel goes.
  Form->SetupActions();
  QApplication::setActiveWindow(Form);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_F3);
  EXPECT_FALSE(Action(QStringLiteral("AcShowSidePanel"))->isChecked());
  EXPECT_FALSE(tool->isVisibleTo(Form));
  Action(QStringLiteral("AcToolViewer"))->trigger();
  EXPECT_TRUE(Form->ToolBar1->isVisibleTo(Form));
  EXPECT_FALSE(Child("PanelTarget")->isVisibleTo(Form));
  EXPECT_TRUE(tool->isVisibleTo(Form));  // AcImageSelect starts checked
  Form->SetupActions();
  Action(QStringLiteral("AcImageExif"))->trigger();
  EXPECT_FALSE(Action(QStringLiteral("AcImageSelect"))->isChecked());
  EXPECT_FALSE(tool->isVisibleTo(Form));
  // In the viewer F3 is AcImageSelect's.
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_F3);
  EXPECT_TRUE(Action(QStringLiteral("AcImageSelect"))->isChecked());
  EXPECT_TRUE(tool->isVisibleTo(Form));
  EXPECT_FALSE(Action(QStringLiteral("AcImageExif"))->isChecked());
  Action(QStringLiteral("AcToolMain"))->trigger();
  EXPECT_FALSE(Form->ToolBar1->isVisibleTo(Form));
  EXPECT_FALSE(tool->isVisibleTo(Form));
}

// Shift+Del runs the permanent delete although the unregistering entry shows the key; F2 in the
// tree's label editor edits the label instead of renaming the photo.
TEST_F(MainFormSidesTest, KeysGoToTheFirstActionAndToEditors) {
  Catalog->OnConfirm = [](const QString&) { return false; };  // nothing is deleted
  Catalog->DGCatalog->setFocus();
  Catalog->SelectAll();
  Form->SetupActions();
  QApplication::setActiveWindow(Form);
  QSignalSpy deletes(Action(QStringLiteral("AcFileDelete")), &QAction::triggered);
  QSignalSpy unregisters(Action(QStringLiteral("AcEditUnRegistAlbum")), &QAction::triggered);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(deletes.count(), 1);
  EXPECT_EQ(unregisters.count(), 0);

  QSignalSpy renames(Action(QStringLiteral("AcFileRename")), &QAction::triggered);
  QTreeWidget* tv = Tree->TVFolder;
  tv->setFocus();
  Tree->RenameFolder();
  QApplication::processEvents();
  auto* editor = tv->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_F2);
  EXPECT_EQ(renames.count(), 0);
  QTest::keyClick(editor, Qt::Key_Escape);
  // Outside an editor F2 is the photo's rename.
  Catalog->DGCatalog->setFocus();
  bool dialogSeen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
        dialogSeen = true;
        dialog->reject();
      }
  });
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_F2);
  EXPECT_EQ(renames.count(), 1);
  EXPECT_TRUE(dialogSeen);
}

// The catalog size goes through the actions and the track bar alike and is stored; the sort
// settings are kept per side.
TEST_F(MainFormSidesTest, CatalogSizeAndSortFollowTheSide) {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  ASSERT_NE(config, nullptr);
  Action(QStringLiteral("AcCsLarge"))->trigger();
  EXPECT_EQ(Catalog->ThumbnailSize(), 3);
  EXPECT_EQ(Catalog->TBar->value(), 3);
  EXPECT_EQ(config->CatalogSize2(), 3);
  Catalog->TBar->setValue(0);
  EXPECT_TRUE(Action(QStringLiteral("AcCsSmall2"))->isChecked());
  EXPECT_EQ(config->CatalogSize2(), 0);

  Action(QStringLiteral("AcSortExifDate"))->trigger();
  Action(QStringLiteral("AcSortDown"))->trigger();
  EXPECT_EQ(config->SortType(), 2);
  EXPECT_FALSE(config->SortUp());
  Action(QStringLiteral("AcJumpExportedFolder"))->trigger();
  ASSERT_EQ(Form->Side(), 1);
  Form->SetupActions();
  const uint8_t destinationKey = config->SortType2();
  EXPECT_TRUE(Form->SortKeyAction(destinationKey)->isChecked());
  Action(QStringLiteral("AcSortFileDate"))->trigger();
  Action(QStringLiteral("AcSortUp"))->trigger();
  EXPECT_EQ(config->SortType2(), 1);
  EXPECT_TRUE(config->SortUp2());
  EXPECT_EQ(config->SortType(), 2);  // the source side keeps its own
  Action(QStringLiteral("AcJumpInportedCalendar"))->trigger();
  Form->SetupActions();
  EXPECT_TRUE(Action(QStringLiteral("AcSortExifDate"))->isChecked());
  EXPECT_TRUE(Action(QStringLiteral("AcSortDown"))->isChecked());
}

// A photo registered through the send-to panel names the project in the project panel, and the
// unregistering command takes it out again.
TEST_F(MainFormSidesTest, RegisteredPhotoNamesTheProjectInTheProjectPanel) {
  Catalog->DGCatalog->setFocus();
  Catalog->SelectAll();
  engine::TCatalogItem* photo = Catalog->FocusedItem();
  ASSERT_NE(photo, nullptr);
  Action(QStringLiteral("AcToolViewer"))->trigger();
  Form->SetupActions();  // the panels learn the selected destination folder
  auto* sendTo = Form->findChild<TFrameInfoSendTo*>(QStringLiteral("FrameInfoSendTo1"));
  auto* kouji = Form->findChild<TFrameInfoKouji*>(QStringLiteral("FrameInfoKouji1"));
  ASSERT_TRUE(sendTo->isVisibleTo(Form));
  ASSERT_TRUE(sendTo->BtnAdd->isEnabled());
  sendTo->BtnAdd->click();
  EXPECT_EQ(photo->RegistrationAlbum(9), Destination);
  ASSERT_TRUE(Pump([&] { return !kouji->LabelKoujiName->text().isEmpty(); }, 5000));
  EXPECT_EQ(kouji->LabelKoujiName->text(), QStringLiteral("道路改良工事"));
  EXPECT_EQ(kouji->LabelKoujiKaisou->toolTip(),
            Destination->GetDisplayName() + QStringLiteral("\\"));
  Action(QStringLiteral("AcToolMain"))->trigger();
  Form->SetupActions();
  Catalog->SelectAll();
  Action(QStringLiteral("AcEditUnRegistAlbum"))->trigger();
  EXPECT_EQ(photo->RegistrationAlbum(9), nullptr);
  ASSERT_TRUE(Pump([&] { return kouji->LabelKoujiName->text().isEmpty(); }, 5000));
}

}  // namespace
}  // namespace marlo::ui
