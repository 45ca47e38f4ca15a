/*
 * Checks that the frame switches between its list layout and its viewer layout on a folder of nine
 * photos. In the viewer layout the view widget shows, the status bar hides, and the grid narrows
 * to one column while the list column count is kept. The view's label follows the focused photo as
 * the wheel and NextItemEx move it. Switching back restores the columns and keeps the focus.
 */
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

#include "engine/catalog_item.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/catalog_test_support.h"

namespace marlo::ui {
namespace {

using test::Pump;

TEST(CatalogViewerLayout, SwitchesBetweenListAndStrip) {
  engine::TFolderTreeListEx tree;
  const QString base = test::MakePhotoFolder(9);
  TFrameCatalogExEx frame;
  frame.resize(1000, 600);
  frame.show();
  std::vector<engine::TCatalogItem*> shownInView;
  frame.ShowFolder(tree.FindFolderByPath(base));
  ASSERT_TRUE(Pump([&] { return !frame.Loading(); }));
  ASSERT_EQ(frame.DisplayedItems().size(), 9u);
  auto* view = frame.findChild<QWidget*>(QStringLiteral("FrameView"));
  auto* bar = frame.findChild<QStatusBar*>(QStringLiteral("SBar"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(bar->isVisible());
  const int listColumns = frame.Layout().Columns();
  ASSERT_GT(listColumns, 1);

  // Cell (1, 0) holds photo 1, because the list has more than one column.
  frame.DGCatalogSelectCell(1, 0, Qt::NoModifier);
  frame.SetViewerLayout(true);
  EXPECT_TRUE(frame.ViewerLayout());
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(frame.ListColumns(), listColumns);
  EXPECT_EQ(frame.Layout().Columns(), 1) << "the strip starts one column wide";
  // The placeholder view shows the focused photo; the wheel walks the photos in the strip.
  auto* label = qobject_cast<QLabel*>(view);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), frame.DisplayedItems()[1]->FileName());
  // A wheel step of -1 moves the focus forward one photo, from 1 to 2.
  frame.DGCatalogWheel(-1);
  EXPECT_EQ(frame.FocusIndex(), 2);
  EXPECT_EQ(label->text(), frame.DisplayedItems()[2]->FileName());
  frame.NextItemEx();
  EXPECT_EQ(frame.FocusIndex(), 3);

  frame.SetViewerLayout(false);
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(frame.Layout().Columns(), listColumns);
  EXPECT_EQ(frame.FocusIndex(), 3);
}

}  // namespace
}  // namespace marlo::ui
