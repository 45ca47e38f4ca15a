// The main window's catalog, image view and information panels on a first start whose sample
// project's source folder holds photos.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "core/file_functions.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "platform/registry.h"
#include "projects/file_updater_ex.h"
#include "projects/folder_data_file.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/catalog_test_support.h"
#include "ui/main/main_form_views.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main_form_fixture.h"
#include "ui/main_form_support.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/panels/frame_info_panels.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/targets_ex_frame.h"
#include "ui/view/frame_view_ex.h"

namespace marlo::ui {
namespace {

using test::Pump;

constexpr int KPhotos = 6;

// A window on a fresh home whose single sample project's source folder holds six photos.
class TMainFormCatalog : public TMainFormFixture {
 protected:
  void SetUp() override { StartWindow(KPhotos, {QStringLiteral("着工前")}); }
  QString CountText() {
    auto* label = Catalog->findChild<QLabel*>(QStringLiteral("SBarCount"));
    return label != nullptr ? label->text() : QString();
  }
  TCatalogDrawGrid* Grid() {
    return Catalog->findChild<TCatalogDrawGrid*>(QStringLiteral("DGCatalog"));
  }
  QPoint CellCentre(int photoIndex) {
    int column = 0, row = 0;
    EXPECT_TRUE(Catalog->Layout().CellOf(photoIndex, column, row));
    return Catalog->CellRect(column, row).center();
  }
  // Waits until the updater has filed the photos and the catalog shows all of them.
  bool WaitForPhotos() {
    return Pump([&] {
      return !Catalog->Loading() && Catalog->DisplayedItems().size() == KPhotos &&
             CountText() == QStringLiteral("%1 枚").arg(KPhotos);
    });
  }
  QAction* Action(const char* name) { return Form->findChild<QAction*>(QString::fromLatin1(name)); }
  // Sends a key to the window as the user's keyboard would, through its shortcuts.
  void PressKey(Qt::Key key) {
    QApplication::setActiveWindow(Form);
    QWidget* focus = Form->focusWidget();
    QTest::keyClick(focus != nullptr ? focus : Form.data(), key);
  }
};

// The panels sit in their columns, the catalog opens at the calendar and, once the updater has
// walked the source folder, lists its photos with their count in the status bar.
TEST_F(TMainFormCatalog, CatalogShowsTheWalkedPhotosBesideThePanels) {
  for (const char* name :
       {"PanelTarget/FrameInfoPreview1", "PanelTarget/FrameInfoKouji1",
        "PanelTool/FrameInfoSendTo1", "PanelTool/FrameToolBtns1", "PanelCatalog/FrameCatalog"}) {
    const QStringList parts = QString::fromLatin1(name).split(QLatin1Char('/'));
    auto* column = Form->findChild<QWidget*>(parts[0]);
    ASSERT_NE(column, nullptr) << name;
    auto* panel = column->findChild<QWidget*>(parts[1]);
    ASSERT_NE(panel, nullptr) << name;
  }
  ASSERT_TRUE(WaitForPhotos()) << CountText().toStdString();
  ASSERT_NE(Catalog->Folder(), nullptr);
  EXPECT_TRUE(Catalog->isVisibleTo(Form));
  EXPECT_FALSE(Catalog->ViewerLayout());
  EXPECT_FALSE(Form->findChild<QWidget*>(QStringLiteral("FrameInfoSendTo1"))->isVisibleTo(Form));
}

// The destination tree shows the current project's destination root, and a day chosen in the
// date chooser opens that day's calendar node in the catalog.
TEST_F(TMainFormCatalog, DestinationTreeAndDateChooserFollowTheProject) {
  ASSERT_TRUE(WaitForPhotos());
  auto* tree = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->RootFolder(), nullptr);
  EXPECT_EQ(tree->RootFolder()->GetDisplayName(), QStringLiteral("道路改良工事"));
  EXPECT_TRUE(tree->RootFolder()->HasChildren());

  auto* chooser = Form->findChild<TFrameTargetsEx*>(QStringLiteral("FrameTargetsEx1"));
  ASSERT_NE(chooser, nullptr);
  engine::TCatalogItem* photo = Catalog->DisplayedItems().front();
  const QDate day = core::DateTimeToQDateTime(photo->ShootingDate()).date();
  ASSERT_TRUE(day.isValid());
  chooser->SetDate(day.addDays(-1));  // the chooser may stand on that day already
  chooser->SetDate(day);
  auto* node = dynamic_cast<engine::TCalendar*>(Catalog->Folder());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->FolderKind(), engine::fkCalendarDay);
  EXPECT_TRUE(node->ContainsItem(photo));
}

// A focused photo reaches the file panel of the viewer, the preview and the project panel;
// double-click and F7 switch to the viewer, F6, Esc and a double-click on the photo back.
TEST_F(TMainFormCatalog, FocusReachesThePanelsAndTheViewModesSwitch) {
  ASSERT_TRUE(WaitForPhotos());
  QAction* toMain = Action("AcToolMain");
  QAction* toViewer = Action("AcToolViewer");
  ASSERT_NE(toMain, nullptr);
  ASSERT_NE(toViewer, nullptr);
  EXPECT_EQ(toMain->text(), QStringLiteral("写真一覧(&M)"));
  EXPECT_EQ(toViewer->text(), QStringLiteral("写真の拡大表示(&V)"));
  Grid()->setFocus();
  QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(2));
  engine::TCatalogItem* photo = Catalog->FocusedItem();
  ASSERT_NE(photo, nullptr);
  TViewExPage* page = Form->ViewPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->FrameInfoFile()->Photo(), photo);
  EXPECT_EQ(page->FrameInfoFile()->LBName->text(), photo->FileName());
  EXPECT_EQ(Form->findChild<TFrameInfoPreview*>(QStringLiteral("FrameInfoPreview1"))->Photo(),
            photo);
  EXPECT_EQ(Form->findChild<TFrameInfoKouji*>(QStringLiteral("FrameInfoKouji1"))->Photo(), photo);
  EXPECT_TRUE(toViewer->isEnabled());
  EXPECT_FALSE(toMain->isEnabled());

  auto* target = Form->findChild<QWidget*>(QStringLiteral("PanelTarget"));
  auto* sendTo = Form->findChild<QWidget*>(QStringLiteral("FrameInfoSendTo1"));
  const auto expectMode = [&](int mode) {
    EXPECT_EQ(Form->ViewMode(), mode);
    EXPECT_EQ(Catalog->ViewerLayout(), mode == 1);
    EXPECT_EQ(page->View()->isVisibleTo(Form), mode == 1);
    EXPECT_EQ(target->isVisibleTo(Form), mode == 0);
    EXPECT_EQ(sendTo->isVisibleTo(Form), mode == 1);
    EXPECT_EQ(toMain->isEnabled(), mode == 1);
  };
  QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(2));
  expectMode(1);
  EXPECT_TRUE(Pump([&] { return page->View()->Item() == Catalog->FocusedItem(); }));
  PressKey(Qt::Key_F6);
  expectMode(0);
  PressKey(Qt::Key_F7);
  expectMode(1);
  PressKey(Qt::Key_Escape);
  expectMode(0);
  toViewer->trigger();
  expectMode(1);
  // A double-click on the enlarged photo goes back to the list.
  Q_EMIT page->View()->PBoxDblClick();
  expectMode(0);
}

}  // namespace
}  // namespace marlo::ui
