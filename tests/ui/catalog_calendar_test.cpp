#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/norka_sort_list.h"
#include "ui/catalog/catalog_layout.h"
#include "ui/catalog/frame_calendar_guage.h"
#include "ui/catalog_test_support.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using test::Pump;

double At(int year, int month, int day, int hour) {
  return engine::EncodeCalendarDate(year, month, day) + hour / 24.0;
}

// Photos of a disk folder filed in a calendar of their own: five on 3 May, three on 4 May and
// two on 20 May 2024.
class TCatalogCalendar : public test::TCatalogFixture {
 protected:
  void SetUp() override {
    TCatalogFixture::SetUp();
    Base = test::MakePhotoFolder(10);
    Folder(Base)->SetDisplayState(1);  // a shown folder: its photos count in calendar views
    ASSERT_TRUE(ShowAndWait(Folder(Base)));
    Photos = Frame->DisplayedItems();
    ASSERT_EQ(Photos.size(), 10u);
    // The thumbnail worker fills each photo's facts (the shooting date among them) from its file:
    // let it finish and stop before the test files the photos under dates of its own.
    ASSERT_TRUE(Pump([&] {
      for (TCatalogItem* p : Photos)
        if (!Cache->IsInRing(p, Frame->ThumbnailSize())) return false;
      return true;
    }));
    Frame->ShowFolder(nullptr);
    Root =
        std::make_unique<engine::TCalendarRoot>(engine::TFolderChangeHandler{}, At(2024, 1, 1, 0));
    const int days[] = {3, 3, 3, 3, 3, 4, 4, 4, 20, 20};
    for (size_t i = 0; i < Photos.size(); ++i) {
      const double date = At(2024, 5, days[i], 8 + static_cast<int>(i));
      Photos[i]->SetShootingDate(date);
      Root->FindNode(true, date)->AddItem(Photos[i], date);
    }
    Month = Root->FindNode(false, At(2024, 5, 3, 0))->Parent();
    ASSERT_NE(Month, nullptr);
  }
  void TearDown() override {
    Frame.reset();
    Root.reset();  // unlinks the photos before their folder goes
    TCatalogFixture::TearDown();
  }
  QString Base;
  std::vector<TCatalogItem*> Photos;
  std::unique_ptr<engine::TCalendarRoot> Root;
  engine::TCalendar* Month = nullptr;
};

TEST_F(TCatalogCalendar, MonthShowsDayBandsAndGauge) {
  Frame->resize(700, 600);  // a few columns
  ASSERT_TRUE(ShowAndWait(Month));
  ASSERT_TRUE(Frame->DateMode());
  EXPECT_EQ(CountText(), QStringLiteral("10 枚"));
  const TCatalogLayout& layout = Frame->Layout();
  int bands = 0;
  for (int row = 0; row < layout.RowCount(); ++row) {
    if (!layout.RowHasBand(row)) continue;
    ++bands;
    // Every band row starts a day; the photo before it is of another day.
    const int first = layout.PhotoAt(0, row);
    ASSERT_GE(first, 0);
    if (first > 0)
      EXPECT_NE(std::floor(Frame->DisplayedItems()[first - 1]->ShootingDate()),
                std::floor(Frame->DisplayedItems()[first]->ShootingDate()));
  }
  EXPECT_EQ(bands, 3);
  // The gauge shows the month's days; clicking a day shows that day.
  auto* gauge = Frame->findChild<TFrameCalendarGuage*>(QStringLiteral("FrameCalendarGuage1"));
  ASSERT_NE(gauge, nullptr);
  EXPECT_TRUE(gauge->isVisible());
  EXPECT_EQ(gauge->BtnUpFolder->text(), QStringLiteral("2024/05"));
  int counted = 0;
  int day4 = -1;
  for (size_t i = 0; i < gauge->Records().Records.size(); ++i) {
    counted += gauge->Records().Records[i].Count;
    if (gauge->Records().Records[i].Count == 3) day4 = static_cast<int>(i);
  }
  EXPECT_EQ(counted, 10);
  ASSERT_GE(day4, 0);
  gauge->SlotClicked(day4);
  ASSERT_TRUE(Pump([&] { return !Frame->Loading(); }));
  EXPECT_EQ(CountText(), QStringLiteral("3 枚"));
  EXPECT_FALSE(gauge->isVisible()) << "a day has no sub-periods";

  // The select-day button of a band selects that day's photos.
  ASSERT_TRUE(ShowAndWait(Month));
  Frame->SelectDay(At(2024, 5, 20, 0));
  ASSERT_EQ(Frame->Selection().size(), 2u);
  // ShowDateSpan focuses the first photo of the span and brings its band up.
  ASSERT_TRUE(Frame->ShowDateSpan(engine::EncodeCalendarDate(2024, 5, 4),
                                  engine::EncodeCalendarDate(2024, 5, 5)));
  EXPECT_EQ(std::floor(Frame->FocusedItem()->ShootingDate()),
            engine::EncodeCalendarDate(2024, 5, 4));

  const QByteArray target = qgetenv("MARLO_GRID_CALENDAR_SCREENSHOT");
  if (!target.isEmpty()) {
    Frame->ScrollToRow(0);
    Pump([&] {
      for (TCatalogItem* p : Photos)
        if (!Cache->IsInRing(p, Frame->ThumbnailSize())) return false;
      return true;
    });
    QTest::qWait(100);
    Frame->grab().save(QString::fromLocal8Bit(target), "PNG");
  }
}

// The day labels under the bars never run into each other: a narrow gauge labels every n-th day,
// a wide one every day; the first day always has its label.
TEST_F(TCatalogCalendar, GaugeLabelsDoNotOverlap) {
  ASSERT_TRUE(ShowAndWait(Month));
  TCalendarGuageBox* box = Frame->FrameCalendarGuage1->PaintBox;
  const int days = static_cast<int>(Frame->FrameCalendarGuage1->Records().Records.size());
  ASSERT_EQ(days, 31);
  for (const int width : {300, 600, 1800}) {
    SCOPED_TRACE(width);
    Frame->resize(width, 600);
    // The box takes the frame's width less the up button.
    ASSERT_TRUE(Pump([&] { return Frame->width() == width && box->width() > width - 160; }))
        << box->width() << " in " << Frame->width();
    const auto places = box->LabelPlaces();
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front().first, 0);
    for (size_t i = 0; i < places.size(); ++i) {
      const QRect& r = places[i].second;
      EXPECT_GE(r.left(), 0);
      EXPECT_LE(r.right(), box->width() - 1);
      EXPECT_EQ(r.width(), box->fontMetrics().horizontalAdvance(
                               Frame->FrameCalendarGuage1->Records()
                                   .Records[static_cast<size_t>(places[i].first)]
                                   .Label));
      if (i > 0) EXPECT_LT(places[i - 1].second.right() + 1, r.left()) << places[i].first;
    }
    if (width >= 1800) EXPECT_EQ(static_cast<int>(places.size()), days);
  }
}

// In a narrow grid the date of a band ends before its select-day button: nothing of it shows
// beyond the button.
TEST_F(TCatalogCalendar, BandDateStopsBeforeTheSelectDayButton) {
  Frame->resize(170, 600);  // as narrow as the frame goes
  // A large font makes the date longer than the band is wide.
  QFont font = Grid()->font();
  font.setPointSize(24);
  Grid()->setFont(font);
  ASSERT_TRUE(ShowAndWait(Month));
  ASSERT_TRUE(Frame->Layout().RowHasBand(0));
  Grid()->viewport()->repaint();
  const QImage shot = Grid()->viewport()->grab().toImage();
  const QRect cell = Frame->CellRect(0, 0);
  const QRect band(0, cell.top(), shot.width(), TCatalogLayout::kBandHeight);
  const QRect button = Frame->SelectDayButtonRect(band);
  ASSERT_LT(button.right() + 2, shot.width() - 1);
  int differing = 0;
  // The band is a vertical gradient: each of its lines is one colour where nothing is drawn.
  for (int y = band.top() + 2; y < band.bottom() - 1; ++y)
    for (int x = button.right() + 2; x < shot.width() - 1; ++x)
      if (shot.pixel(x, y) != shot.pixel(shot.width() - 1, y)) ++differing;
  EXPECT_EQ(differing, 0);
}

// The gauge follows a reload: photos filed elsewhere meanwhile change its bars.
TEST_F(TCatalogCalendar, GaugeFollowsAReload) {
  ASSERT_TRUE(ShowAndWait(Month));
  const auto countOf = [&](int day) {
    for (const engine::TCalendarGuageRecord& r : Frame->FrameCalendarGuage1->Records().Records)
      if (std::floor(r.Start) == engine::EncodeCalendarDate(2024, 5, day)) return r.Count;
    return -1;
  };
  ASSERT_EQ(countOf(20), 2);
  const double moved = At(2024, 5, 25, 9);
  Photos[9]->SetShootingDate(moved);
  Root->FindNode(true, moved)->AddItem(Photos[9], moved);
  Frame->ReloadItems();
  ASSERT_TRUE(Pump([&] { return !Frame->Loading(); }));
  EXPECT_EQ(countOf(20), 1);
  EXPECT_EQ(countOf(25), 1);
}

TEST_F(TCatalogCalendar, UpdateEventsResortAndRemove) {
  ASSERT_TRUE(ShowAndWait(Month));
  ASSERT_EQ(Frame->DisplayedItems().size(), 10u);
  // A photo moved to another day (reason 10) is sorted again after the timer.
  TCatalogItem* moved = Frame->DisplayedItems().front();
  moved->SetShootingDate(At(2024, 5, 25, 9));
  Frame->CatalogItemUpdated(moved, engine::cuShootingDateEdited);
  ASSERT_TRUE(Pump(
      [&] { return !Frame->DisplayedItems().empty() && Frame->DisplayedItems().back() == moved; },
      5000));
  // A deleted photo (reason 2) leaves the view and the count.
  TCatalogItem* gone = Frame->DisplayedItems()[2];
  Frame->CatalogItemUpdated(gone, engine::cuFileDeleted);
  ASSERT_TRUE(Pump([&] { return Frame->DisplayedItems().size() == 9u; }, 5000));
  EXPECT_FALSE(Frame->IsSelected(gone));
  EXPECT_EQ(CountText(), QStringLiteral("9 枚"));
  // Photos of other folders are not this view's business.
  TCatalogItem stranger(QStringLiteral("x.jpg"));
  Frame->CatalogItemUpdated(&stranger, engine::cuFileDeleted);
  // Nothing was queued for it: the queue's timer does not run.
  EXPECT_FALSE(Frame->findChild<QTimer*>(QStringLiteral("UpdateTimer"))->isActive());
  EXPECT_EQ(Frame->DisplayedItems().size(), 9u);
}

// Photos re-dated and deleted in one go end where a sort of everything would put them, with
// the focused photo kept.
TEST_F(TCatalogCalendar, UpdateEventsPlaceChangedPhotosAsAFullSortWould) {
  ASSERT_TRUE(ShowAndWait(Month));
  const auto shown = Frame->DisplayedItems();
  ASSERT_EQ(shown.size(), 10u);
  TCatalogItem* focused = shown[4];
  QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, CellCentre(4));
  ASSERT_EQ(Frame->FocusedItem(), focused);
  const struct {
    size_t Index;
    int Day, Hour;
  } moves[] = {{0, 31, 8}, {5, 1, 7}, {9, 4, 12}, {7, 20, 5}};
  for (const auto& m : moves) {
    shown[m.Index]->SetShootingDate(At(2024, 5, m.Day, m.Hour));
    Frame->CatalogItemUpdated(shown[m.Index], engine::cuShootingDateEdited);
  }
  Frame->CatalogItemUpdated(shown[3], engine::cuFileDeleted);
  ASSERT_TRUE(Pump([&] { return Frame->DisplayedItems().size() == 9u; }, 5000));
  std::vector<TCatalogItem*> expected = Frame->ListedItems();
  engine::SortItems(expected, engine::skFileName, true, true);  // the grid's default order
  EXPECT_EQ(Frame->DisplayedItems(), expected);
  EXPECT_EQ(Frame->FocusedItem(), focused);
}

}  // namespace
}  // namespace marlo::ui
