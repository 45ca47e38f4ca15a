// The main window's catalog, image view and information panels on a first start whose sample
// project's source folder holds photos.
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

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
#include "ui/view/view_geometry.h"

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
  // Waits until the updater has walked the source folder to its end and the catalog shows all
  // of its photos: a reload after a later report of the walk would take the focus away (and
  // empty the grid for a moment) under a test's clicks.
  bool WaitForPhotos() {
    return Pump([&] {
      return Form->SourceSettled() && !Catalog->Loading() &&
             Catalog->DisplayedItems().size() == KPhotos &&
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

// The viewer's tool bar: every button shows its glyph and its caption in dark ink on a light
// face, checked or not, and the viewer opens fitted to the window as 画面に合わせる says.
TEST_F(TMainFormCatalog, ViewerOpensFittedWithAReadableToolBar) {
  ASSERT_TRUE(WaitForPhotos());
  QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(0));
  ASSERT_EQ(Form->ViewMode(), 1);
  TFrameViewEx* view = Form->ViewPage()->View();
  ASSERT_TRUE(Pump([&] { return view->Item() == Catalog->FocusedItem() && !view->IsLoading(); }));
  EXPECT_TRUE(Action("AcImageFitWindow")->isChecked());
  EXPECT_EQ(view->ZoomMode(), zmFitWindow);
  // Fitted: the whole photo inside the photo area, no scroll bars.
  auto* box = view->findChild<QWidget*>(QStringLiteral("PBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_LE(box->width(), view->ScrollBox()->width());
  EXPECT_LE(box->height(), view->ScrollBox()->height());
  EXPECT_EQ(view->ScrollBox()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // 等倍表示 and back: the checked action and the mode agree.
  Action("AcImageOriginalSize")->trigger();
  EXPECT_EQ(view->ZoomMode(), zmOriginal);
  EXPECT_FALSE(Action("AcImageFitWindow")->isChecked());
  Action("AcImageFitWindow")->trigger();
  EXPECT_EQ(view->ZoomMode(), zmFitWindow);

  auto* bar = Form->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  int buttons = 0;
  for (QToolButton* button : bar->findChildren<QToolButton*>()) {
    if (button->defaultAction() == nullptr || !button->isVisible()) continue;
    ++buttons;
    SCOPED_TRACE(button->defaultAction()->text().toStdString());
    EXPECT_FALSE(button->icon().isNull());
    const QImage image = bar->grab(button->geometry()).toImage();
    int light = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int lightness = image.pixelColor(x, y).lightness();
        if (lightness >= 190) ++light;
        if (lightness <= 100) ++dark;
      }
    EXPECT_GT(light, image.width() * image.height() / 2) << "the face is not light";
    EXPECT_GT(dark, 20) << "no dark ink on the face";
  }
  EXPECT_GE(buttons, 8);
}

// Drags a splitter's handle sideways as the user's mouse does.
void DragHandle(QSplitterHandle* handle, int dx) {
  const QPoint from = handle->rect().center();
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(handle, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPoint(dx, 0), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
}

// The viewer layout: the strip starts with one column and the photo gets the rest of the
// window; a strip widened with the splitter keeps its columns the next time the viewer opens and
// when the window changes its size.
TEST_F(TMainFormCatalog, ViewerStripKeepsItsOwnColumnsAndThePhotoTheRest) {
  ASSERT_TRUE(WaitForPhotos());
  auto* splitter = Catalog->findChild<QSplitter*>(QStringLiteral("Splitter1"));
  ASSERT_NE(splitter, nullptr);
  QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(0));
  ASSERT_EQ(Form->ViewMode(), 1);
  QApplication::processEvents();
  const int cell = Catalog->Metrics().CellWidth;
  EXPECT_EQ(Catalog->Layout().Columns(), 1);
  EXPECT_LT(splitter->sizes()[0], 2 * cell);
  const int viewIndex = splitter->indexOf(Form->ViewPage()->View());
  ASSERT_GT(viewIndex, 0);
  EXPECT_GT(splitter->sizes()[viewIndex],
            Catalog->width() - 2 * cell - 2 * splitter->handleWidth());

  // The user hides the destination panel (room for a wider strip) and drags the splitter a
  // column and a half to the right.
  Action("AcImageSelect")->trigger();
  ASSERT_FALSE(Form->findChild<QWidget*>(QStringLiteral("PanelTool"))->isVisible());
  QApplication::processEvents();
  DragHandle(splitter->handle(viewIndex), cell * 3 / 2);
  ASSERT_EQ(Catalog->StripColumns(), 2);
  const int strip = splitter->sizes()[0];

  Action("AcToolMain")->trigger();
  ASSERT_EQ(Form->ViewMode(), 0);
  EXPECT_GT(Catalog->Layout().Columns(), 2);
  Action("AcToolViewer")->trigger();
  ASSERT_EQ(Form->ViewMode(), 1);
  QApplication::processEvents();
  EXPECT_EQ(Catalog->Layout().Columns(), 2);
  EXPECT_LT(std::abs(splitter->sizes()[0] - strip), cell);
  Form->resize(Form->width() + 300, Form->height());
  QApplication::processEvents();
  EXPECT_EQ(Catalog->Layout().Columns(), 2);
  EXPECT_LT(std::abs(splitter->sizes()[0] - strip), cell);
}

// After a restart the catalog opens at the day the user last viewed, once the updater has filed
// its photos again (the catalog's own focus on the first photo meanwhile does not replace it).
TEST_F(TMainFormCatalog, ARestartOpensTheLastViewedDay) {
  ASSERT_TRUE(WaitForPhotos());
  Grid()->setFocus();
  QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(2));
  ASSERT_NE(Catalog->FocusedItem(), nullptr);
  const double viewed = std::floor(Catalog->FocusedItem()->ShootingDate());
  ASSERT_NO_FATAL_FAILURE(RestartWindow());
  const auto showsViewedDay = [&] {
    auto* node = dynamic_cast<engine::TCalendar*>(Catalog->Folder());
    return node != nullptr && node->FolderKind() == engine::fkCalendarDay &&
           std::floor(node->GetDate()) == viewed;
  };
  EXPECT_TRUE(Pump(showsViewedDay));
  EXPECT_TRUE(WaitForPhotos());
}

// A day without photos shows an empty grid with a notice and lists nothing; a click on the day
// that the chooser already stands on shows that day again.
TEST_F(TMainFormCatalog, AnEmptyDayShowsANoticeAndTheChosenDayCanBeChosenAgain) {
  ASSERT_TRUE(WaitForPhotos());
  auto* chooser = Form->findChild<TFrameTargetsEx*>(QStringLiteral("FrameTargetsEx1"));
  ASSERT_NE(chooser, nullptr);
  const QDate day =
      core::DateTimeToQDateTime(Catalog->DisplayedItems().front()->ShootingDate()).date();
  const QDate empty = day.addMonths(-1);
  chooser->SetDate(empty);
  EXPECT_EQ(Catalog->Folder(), nullptr);
  EXPECT_FALSE(Catalog->Loading());
  EXPECT_TRUE(Catalog->DisplayedItems().empty());
  EXPECT_EQ(Catalog->Notice(), QStringLiteral("%1年%2月%3日 に撮影された写真はありません。")
                                   .arg(empty.year())
                                   .arg(empty.month())
                                   .arg(empty.day()));
  EXPECT_EQ(CountText(), QStringLiteral("0 枚"));

  chooser->SetDate(day);
  ASSERT_NE(Catalog->Folder(), nullptr);
  EXPECT_TRUE(Catalog->Notice().isEmpty());
  engine::TCustomFolder* dayNode = Catalog->Folder();
  Catalog->ShowFolder(engine::NorkaCalendars());  // the grid went elsewhere meanwhile
  auto* grid = chooser->findChild<TCalendarGrid*>(QStringLiteral("CalendarGrid1"));
  ASSERT_NE(grid, nullptr);
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(day).center());
  EXPECT_EQ(Catalog->Folder(), dayNode);
}

// A right click selects the photo under the pointer before the popup shows, so the popup's
// commands act on it; inside a multi-selection it keeps the selection and moves the focus.
TEST_F(TMainFormCatalog, RightClickSelectsThePhotoBeforeThePopup) {
  ASSERT_TRUE(WaitForPhotos());
  const auto& shown = Catalog->DisplayedItems();
  Grid()->setFocus();
  QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(1));
  const auto rightClick = [&](int index) {
    QTest::mousePress(Grid()->viewport(), Qt::RightButton, {}, CellCentre(index));
    QTest::mouseRelease(Grid()->viewport(), Qt::RightButton, {}, CellCentre(index));
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  };
  rightClick(3);
  EXPECT_EQ(Catalog->FocusedItem(), shown[3]);
  EXPECT_EQ(Catalog->Selection(), (std::vector<engine::TCatalogItem*>{shown[3]}));
  QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(4));
  rightClick(3);
  EXPECT_EQ(Catalog->FocusedItem(), shown[3]);
  EXPECT_EQ(Catalog->Selection(), (std::vector<engine::TCatalogItem*>{shown[3], shown[4]}));
}

// Closing right after a focus move: a photo that the preview or the viewer still waits to load
// (their 50 ms pause) is never loaded once the views are stopped, since the engine frees every
// photo as the window closes. Run in the list (the preview follows) and in the viewer.
class TMainFormCatalogClose : public TMainFormCatalog, public ::testing::WithParamInterface<int> {};

TEST_P(TMainFormCatalogClose, ClosingRightAfterAFocusMoveLeavesNoViewWaitingForAPhoto) {
  ASSERT_TRUE(WaitForPhotos());
  auto* preview = Form->findChild<TFrameView*>(QStringLiteral("FrameViewPreview"));
  ASSERT_NE(preview, nullptr);
  TFrameView* viewer = Form->ViewPage()->View();
  const bool inViewer = GetParam() == 1;
  if (inViewer) {
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(0));
    ASSERT_EQ(Form->ViewMode(), 1);
  }
  QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(3));
  auto* timer = (inViewer ? viewer : preview)->findChild<QTimer*>(QStringLiteral("ViewTimer"));
  ASSERT_NE(timer, nullptr);
  ASSERT_TRUE(timer->isActive());
  Form->close();
  // The window itself goes with the next pass of the event loop; its views are still there.
  ASSERT_FALSE(Form.isNull());
  for (TFrameView* view : {preview, viewer}) {
    EXPECT_FALSE(view->findChild<QTimer*>(QStringLiteral("ViewTimer"))->isActive());
    EXPECT_FALSE(view->IsLoading());
    EXPECT_EQ(view->Item(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(ListAndViewer, TMainFormCatalogClose, ::testing::Values(0, 1));

}  // namespace
}  // namespace marlo::ui
