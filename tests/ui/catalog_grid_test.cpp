#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <string>

#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "ui/catalog/catalog_layout.h"
#include "ui/catalog_test_support.h"

namespace marlo::ui {
namespace {

using test::Pump;
using test::TCatalogFixture;

// ---- layout -------------------------------------------------------------------------------

TEST(CatalogLayout, DaysStartNewRowsWithBands) {
  // Five photos on day 1 and three on day 2 in four columns: row 0 full, row 1 one photo and
  // three padding cells, row 2 starts day 2 under a band.
  const std::vector<double> days = {40000.1, 40000.2, 40000.3, 40000.4,
                                    40000.5, 40001.1, 40001.2, 40001.3};
  TCatalogLayout layout;
  layout.Build(days, true, 4, 100);
  ASSERT_EQ(layout.RowCount(), 3);
  EXPECT_TRUE(layout.RowHasBand(0));
  EXPECT_FALSE(layout.RowHasBand(1));
  EXPECT_TRUE(layout.RowHasBand(2));
  EXPECT_EQ(layout.PhotoAt(3, 0), 3);
  EXPECT_EQ(layout.PhotoAt(0, 1), 4);
  for (int c = 1; c < 4; ++c) EXPECT_EQ(layout.PhotoAt(c, 1), -1);
  EXPECT_EQ(layout.PhotoAt(0, 2), 5);
  EXPECT_EQ(layout.RowTop(1), 124);
  EXPECT_EQ(layout.RowTop(2), 224);
  EXPECT_EQ(layout.TotalHeight(), 224 + 124);
  int column = 0, row = 0;
  ASSERT_TRUE(layout.CellOf(7, column, row));
  EXPECT_EQ(column, 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(layout.RowAtY(223), 1);
  EXPECT_EQ(layout.RowAtY(224), 2);

  // The same photos without date mode: no padding, no bands.
  layout.Build(days, false, 4, 100);
  EXPECT_EQ(layout.RowCount(), 2);
  EXPECT_FALSE(layout.RowHasBand(0));
  EXPECT_EQ(layout.PhotoAt(0, 1), 4);
  EXPECT_EQ(layout.PhotoAt(1, 1), 5);
  // No photos: still one row; out-of-range lookups answer nothing.
  layout.Build({}, true, 0, 50);
  EXPECT_EQ(layout.RowCount(), 1);
  EXPECT_EQ(layout.Columns(), 1);
  EXPECT_EQ(layout.PhotoAt(0, 0), -1);
  EXPECT_EQ(layout.PhotoAt(5, 9), -1);
  EXPECT_FALSE(layout.CellOf(0, column, row));
}

TEST(CatalogLayout, ExtendingInBatchesLaysOutAsOneBuild) {
  // A listing arrives in batches; each split point falls somewhere else: inside a day's row,
  // right at a day's start, right after a full row, after the empty start.
  const std::vector<double> days = {40000.1, 40000.2, 40000.3, 40000.4, 40000.5,
                                    40001.1, 40001.2, 40003.1, 40003.2, 40003.3,
                                    40003.4, 40003.5, 40003.6, 40003.7, 40003.8};
  const std::vector<std::vector<size_t>> splits = {
      {0}, {1}, {4}, {5}, {2, 3}, {5, 7}, {8, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}};
  for (const bool dateMode : {true, false})
    for (const auto& cuts : splits) {
      SCOPED_TRACE(::testing::Message() << "date mode " << dateMode << ", first cut " << cuts[0]
                                        << " of " << cuts.size());
      TCatalogLayout whole, pieces;
      whole.Build(days, dateMode, 4, 100);
      pieces.Build({}, dateMode, 4, 100);
      size_t from = 0;
      for (size_t cut = 0; cut <= cuts.size(); ++cut) {
        const size_t to = cut < cuts.size() ? cuts[cut] : days.size();
        pieces.Extend(std::vector<double>(days.begin() + static_cast<long>(from),
                                          days.begin() + static_cast<long>(to)));
        from = to;
      }
      ASSERT_EQ(pieces.RowCount(), whole.RowCount());
      EXPECT_EQ(pieces.TotalHeight(), whole.TotalHeight());
      for (int row = 0; row < whole.RowCount(); ++row) {
        EXPECT_EQ(pieces.RowTop(row), whole.RowTop(row)) << "row " << row;
        EXPECT_EQ(pieces.RowHasBand(row), whole.RowHasBand(row)) << "row " << row;
        for (int column = 0; column < 4; ++column)
          EXPECT_EQ(pieces.PhotoAt(column, row), whole.PhotoAt(column, row))
              << "cell " << column << "," << row;
      }
      for (int photo = 0; photo < static_cast<int>(days.size()); ++photo) {
        int c1 = -1, r1 = -1, c2 = -1, r2 = -1;
        ASSERT_TRUE(pieces.CellOf(photo, c1, r1));
        ASSERT_TRUE(whole.CellOf(photo, c2, r2));
        EXPECT_EQ(std::make_pair(c1, r1), std::make_pair(c2, r2)) << "photo " << photo;
      }
    }
}

TEST(CatalogLayout, CellMetricsFollowBorderAndCaptions) {
  const TCatalogCellMetrics m = ComputeCellMetrics(1, 96, 14, 2);
  EXPECT_EQ(m.ThumbSide, 100);
  EXPECT_EQ(m.CellWidth, 116);
  EXPECT_EQ(m.CaptionHeight, 2 * 14 + 4);
  EXPECT_EQ(m.CellHeight, 96 + 32 + 20);
  EXPECT_EQ(m.CaptionTop, 8 + 100 + 2);
  EXPECT_EQ(m.OverlayPoints, m.CellHeight / 2 - 8);
  EXPECT_EQ(ComputeCellMetrics(2, 80, 14, 0).CaptionHeight, 0);
}

// A file name too wide for its caption keeps its end, where names of one camera differ: at every
// width it fits, shows the number whenever the number and the extension alone would fit, and is
// never the plain cut in the middle that leaves "IMG_….JPG" under every photo.
TEST(CatalogLayout, FileNamesAreCutKeepingTheirEnd) {
  const QFontMetrics metrics(QApplication::font());
  const QString ellipsis(QChar(0x2026));
  for (const QString name :
       {QStringLiteral("IMG_0001.JPG"), QStringLiteral("DSC01234.JPG"),
        QStringLiteral("工事写真_着工前_2024-04-08_0012.jpeg"), QStringLiteral("P1")}) {
    const int whole = metrics.horizontalAdvance(name);
    for (int width = 0; width <= whole + 4; ++width) {
      SCOPED_TRACE(name.toStdString() + " at " + std::to_string(width));
      const QString shown = ElideFileName(metrics, name, width);
      if (width >= whole) {
        EXPECT_EQ(shown, name);
        continue;
      }
      ASSERT_TRUE(shown.contains(ellipsis));
      if (shown != ellipsis) {
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        const QString end = shown.mid(shown.indexOf(ellipsis) + 1);
        EXPECT_TRUE(name.endsWith(end));
        EXPECT_TRUE(name.startsWith(shown.left(shown.indexOf(ellipsis))));
      }
      const QString number = name.right(8);  // "0001.JPG", the part that tells photos apart
      if (metrics.horizontalAdvance(ellipsis + number) <= width) {
        EXPECT_TRUE(shown.endsWith(number)) << shown.toStdString();
      }
    }
  }
}

TEST(CatalogTexts, CountAndDeleteQuestion) {
  EXPECT_EQ(FormatPhotoCount(1234), QStringLiteral("1,234 枚"));
  EXPECT_EQ(FormatPhotoCount(0), QStringLiteral("0 枚"));
  std::vector<std::unique_ptr<engine::TCatalogItem>> owned;
  std::vector<engine::TCatalogItem*> photos;
  for (int i = 0; i < 12; ++i) {
    owned.push_back(std::make_unique<engine::TCatalogItem>(QStringLiteral("n%1.jpg").arg(i)));
    photos.push_back(owned.back().get());
  }
  const QString text = DeleteConfirmText(photos);
  EXPECT_TRUE(text.startsWith(QStringLiteral("元の写真が削除されます。\r\n\r\n\t")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n本当によろしいですか？")));
  EXPECT_EQ(text.count(QStringLiteral(".jpg\r\n")), 10);
  EXPECT_TRUE(text.contains(
      QStringLiteral("\t\t\t・\r\n\t\t\t・\r\n\t\t\t・\r\n\t\t(合計 12 枚の写真)\r\n")));
  photos.resize(3);
  EXPECT_FALSE(DeleteConfirmText(photos).contains(QStringLiteral("合計")));
}

// ---- loading ------------------------------------------------------------------------------

TEST_F(TCatalogFixture, LoadsFolderCountsAndDrawsThumbnails) {
  const QString base = test::MakePhotoFolder(7);
  EXPECT_EQ(CountText(), QStringLiteral("0 枚"));
  ASSERT_TRUE(ShowAndWait(Folder(base)));
  EXPECT_EQ(Frame->DisplayedItems().size(), 7u);
  EXPECT_EQ(CountText(), QStringLiteral("7 枚"));
  // Sorted by file name; the first photo is focused and selected.
  EXPECT_EQ(Frame->DisplayedItems().front()->FileName(), QStringLiteral("p000.jpg"));
  EXPECT_EQ(Frame->FocusIndex(), 0);
  ASSERT_EQ(Frame->Selection().size(), 1u);
  // The worker brings every thumbnail into the memory ring the grid draws from.
  ASSERT_TRUE(Pump([&] {
    for (engine::TCatalogItem* p : Frame->DisplayedItems())
      if (!Cache->IsInRing(p, Frame->ThumbnailSize())) return false;
    return true;
  }));
  // A drawn cell shows the photo's colours, not just the cell face.
  QTest::qWait(50);
  const QImage shot = Grid()->viewport()->grab().toImage();
  const QRect cell = Frame->CellRect(0, 0);
  const QColor centre =
      shot.pixelColor(cell.left() + cell.width() / 2,
                      cell.top() + Frame->Metrics().ThumbTop + Frame->Metrics().ThumbSide / 2);
  EXPECT_GT(centre.red(), 150) << "thumbnail not painted";
  EXPECT_LT(centre.green(), 120);
}

TEST_F(TCatalogFixture, NewFolderReplacesRunningListing) {
  const QString big = test::MakePhotoFolder(150, QStringLiteral("big"));
  const QString small = test::MakePhotoFolder(3, QStringLiteral("small"));
  engine::TFolder* bigFolder = Folder(big);
  engine::TFolder* smallFolder = Folder(small);
  std::vector<int> counts;
  Frame->OnCountChanged = [&](int n) { counts.push_back(n); };
  Frame->ShowFolder(bigFolder);
  Frame->ShowFolder(smallFolder);  // before the first listing can end
  // Reports come while their listing waits for them: once every listing has ended and what was
  // posted is handled, no late report of the first one can come any more.
  ASSERT_TRUE(Pump([&] { return !Frame->Loading() && Frame->ListingsEnded(); }));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(Frame->Folder(), smallFolder);
  ASSERT_EQ(Frame->DisplayedItems().size(), 3u);
  for (engine::TCatalogItem* p : Frame->DisplayedItems()) EXPECT_EQ(p->Owner(), smallFolder);
  EXPECT_EQ(CountText(), QStringLiteral("3 枚"));
  for (int n : counts) EXPECT_NE(n, 150) << "a report of the replaced listing was shown";
  // Showing the big folder afterwards still works.
  ASSERT_TRUE(ShowAndWait(bigFolder));
  EXPECT_EQ(CountText(), QStringLiteral("150 枚"));
}

TEST_F(TCatalogFixture, TrackBarChangesCellSize) {
  const QString base = test::MakePhotoFolder(20);
  ASSERT_TRUE(ShowAndWait(Folder(base)));
  auto* bar = Frame->findChild<QSlider*>(QStringLiteral("TBar"));
  ASSERT_NE(bar, nullptr);
  bar->setValue(0);
  const int smallWidth = Frame->Metrics().CellWidth;
  const int smallColumns = Frame->Layout().Columns();
  bar->setValue(4);
  EXPECT_EQ(Frame->ThumbnailSize(), 4);
  EXPECT_EQ(Frame->Metrics().CellWidth - smallWidth,
            engine::ThumbnailBox(4) - engine::ThumbnailBox(0));
  EXPECT_LT(Frame->Layout().Columns(), smallColumns);
  // The worker restarts at the new size.
  ASSERT_TRUE(Pump([&] { return Cache->IsInRing(Frame->DisplayedItems().front(), 4); }));
}

TEST_F(TCatalogFixture, PaintsOnlyVisibleCells) {
  const QString base = test::MakePhotoFolder(240);
  ASSERT_TRUE(ShowAndWait(Folder(base)));
  Frame->SetThumbnailSize(2);
  const auto& layout = Frame->Layout();
  ASSERT_GT(layout.TotalHeight(), Grid()->viewport()->height() * 3);
  auto countPaint = [&] {
    Grid()->ResetPaintedCellCount();
    Grid()->viewport()->repaint();
    return Grid()->PaintedCellCount();
  };
  const int visibleRows = Grid()->viewport()->height() / layout.RowHeight(0) + 2;
  const int top = countPaint();
  EXPECT_GT(top, 0);
  EXPECT_LE(top, visibleRows * layout.Columns());
  // Scrolled to the end: still only a screenful.
  Grid()->verticalScrollBar()->setValue(Grid()->verticalScrollBar()->maximum());
  const int bottom = countPaint();
  EXPECT_GT(bottom, 0);
  EXPECT_LE(bottom, visibleRows * layout.Columns());
  // Repainting one photo touches one cell.
  Grid()->ResetPaintedCellCount();
  const int last = static_cast<int>(Frame->DisplayedItems().size()) - 1;
  int column = 0, row = 0;
  ASSERT_TRUE(layout.CellOf(last, column, row));
  Grid()->viewport()->repaint(Frame->CellRect(column, row).adjusted(2, 2, -2, -2));
  EXPECT_EQ(Grid()->PaintedCellCount(), 1);
}

// A sorted photo's cell takes the colour of its sort destination (a kind 9 album); an unsorted
// one keeps the cell face.
TEST_F(TCatalogFixture, SortedPhotoCellShowsItsDestinationColour) {
  const QString base = test::MakePhotoFolder(4);
  ASSERT_TRUE(ShowAndWait(Folder(base)));
  Folder(base)->SetDisplayState(1);  // a shown folder: its photos count in their album
  engine::TAlbum destination(nullptr, {}, QStringLiteral("着工前"), QString(), 9);
  destination.SetColour(0x00C08000);  // a colour reference: blue C0, green 80, red 00
  engine::TCatalogItem* sorted = Frame->DisplayedItems()[1];
  destination.AddMember(sorted, -1);
  sorted->SetRegistrationAlbum(9, &destination);
  const auto cleanup = qScopeGuard([&] {
    sorted->SetRegistrationAlbum(9, nullptr);
    destination.RemoveMember(sorted);
  });
  Grid()->viewport()->repaint();
  const QImage shot = Grid()->viewport()->grab().toImage();
  const auto faceOf = [&](int index) {
    const QRect cell = Frame->CellRect(index, 0);
    return shot.pixelColor(cell.left() + 1, cell.center().y());
  };
  EXPECT_EQ(faceOf(1), QColor(0x00, 0x80, 0xC0));
  EXPECT_EQ(faceOf(2), Grid()->palette().color(QPalette::Button));
}

// A name too long for the caption is named whole in the tooltip of its cell; no tooltip beyond
// the cells.
TEST_F(TCatalogFixture, CellToolTipNamesThePhotoWhole) {
  const QString base = marlo::test::MakeTempFolder(QStringLiteral("long-names"));
  const QString name = QStringLiteral("北側外壁_配筋状況_2024年5月10日_0001.jpg");
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(base + QStringLiteral("/") + name, "JPEG"));
  ASSERT_TRUE(ShowAndWait(Folder(base)));
  ASSERT_EQ(Frame->DisplayedItems().size(), 1u);
  const auto tipAt = [&](const QPoint& pos) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, pos, Grid()->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(Grid()->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const QRect cell = Frame->CellRect(0, 0);
  EXPECT_EQ(tipAt(QPoint(cell.right() + cell.width() / 2, cell.center().y())), QString());
  EXPECT_EQ(tipAt(CellCentre(0)), name);
  QToolTip::hideText();
}

// The status bar's path follows a rename of the focused photo.
TEST_F(TCatalogFixture, StatusBarPathFollowsARenameOfTheFocusedPhoto) {
  const QString base = test::MakePhotoFolder(3);
  ASSERT_TRUE(ShowAndWait(Folder(base)));
  engine::TCatalogItem* photo = Frame->FocusedItem();
  ASSERT_NE(photo, nullptr);
  auto* path = Frame->findChild<QLabel*>(QStringLiteral("SBarPath"));
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->toolTip(), photo->FullPath());
  photo->SetFileName(QStringLiteral("renamed_0001.jpg"));
  Frame->CatalogItemUpdated(photo, engine::cuRenamed);
  EXPECT_EQ(path->toolTip(), photo->FullPath());
  EXPECT_TRUE(path->toolTip().endsWith(QStringLiteral("/renamed_0001.jpg")));
}

// Not a check: writes a picture of the grid for a person to look at when asked to.
TEST_F(TCatalogFixture, Screenshot) {
  const QByteArray target = qgetenv("MARLO_GRID_SCREENSHOT");
  if (target.isEmpty()) GTEST_SKIP() << "set MARLO_GRID_SCREENSHOT to a PNG path";
  const QString base = test::MakePhotoFolder(30);
  ASSERT_TRUE(ShowAndWait(Folder(base)));
  const auto& shown = Frame->DisplayedItems();
  shown[1]->SetStarLevel(2);
  shown[2]->SetRetakeRequest(true);
  shown[3]->IncPrintCount();
  shown[3]->IncPrintCount();
  shown[4]->SetDeleteReserve(true);
  shown[5]->RotateRight();
  Frame->SetOverlayFlags(2);
  Frame->SelectAll();
  Frame->DGCatalogSelectCell(2, 0, Qt::NoModifier);
  Frame->DGCatalogSelectCell(4, 0, Qt::ShiftModifier);
  ASSERT_TRUE(Pump([&] {
    for (engine::TCatalogItem* p : shown)
      if (!Cache->IsInRing(p, Frame->ThumbnailSize())) return false;
    return true;
  }));
  QTest::qWait(100);
  EXPECT_TRUE(Frame->grab().save(QString::fromLocal8Bit(target), "PNG"));
}

}  // namespace
}  // namespace marlo::ui
