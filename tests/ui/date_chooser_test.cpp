// The source side's date chooser: the boxes, the buttons, the marked days and the calendar
// events that arrive from another thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <thread>

#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_update_master.h"
#include "ui/tree/targets_ex_frame.h"

namespace marlo::ui {
namespace {

bool WaitUntil(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

double Day(const QDate& d) {
  return engine::EncodeCalendarDate(d.year(), d.month(), d.day());
}

// Shown photos, a calendar of its own whose events go through a master, and the frame on it.
class DateChooserTest : public testing::Test {
 protected:
  void SetUp() override {
    FFolder.SetDisplayState(1);
    FFrame = std::make_unique<TFrameTargetsEx>();
    FFrame->SetCalendarSource(&FCalendar, &FMaster);
    FFrame->resize(260, 320);
    FFrame->show();
    FFrame->SetDate(QDate(2024, 5, 10));
    FFrame->Activate();
  }
  void TearDown() override { FFrame.reset(); }
  engine::TCatalogItem* Photo(const QDate& date) {
    bool created = false;
    engine::TCatalogItem* item =
        FFolder.FindOrCreateItem(QStringLiteral("p%1.jpg").arg(FNext++), created);
    item->SetPresence(engine::psPresent);
    item->SetFileKind(1);
    item->SetShootingDate(Day(date));
    return item;
  }
  // Runs the calendar change on a thread of its own, as the calendar watcher does.
  void OnOtherThread(const std::function<void()>& change) {
    std::thread worker(change);
    worker.join();
  }
  template <class T>
  T* Child(const char* name) {
    return FFrame->findChild<T*>(QString::fromLatin1(name));
  }

  engine::TFolder FFolder{QStringLiteral("/photos")};
  engine::TFolderUpdateMaster FMaster;
  engine::TCalendarRoot FCalendar{FMaster.DispatchHandler()};
  std::unique_ptr<TFrameTargetsEx> FFrame;
  int FNext = 0;
};

// Days that receive photos are marked once the has-items event reached the UI thread; a day
// that loses its last photo is no longer marked after event 8; other days never are.
TEST_F(DateChooserTest, DaysWithPhotosAreMarkedAndEmptiedDaysAreNot) {
  const QDate full(2024, 5, 3), emptied(2024, 5, 21), other(2024, 5, 22);
  engine::TCatalogItem* a = Photo(full);
  engine::TCatalogItem* b = Photo(emptied);
  OnOtherThread([&] {
    FCalendar.FindNode(true, Day(full))->AddItem(a, Day(full));
    FCalendar.FindNode(true, Day(emptied))->AddItem(b, Day(emptied));
  });
  ASSERT_TRUE(WaitUntil([&] { return FFrame->DayMarked(full) && FFrame->DayMarked(emptied); }));
  EXPECT_FALSE(FFrame->DayMarked(other));
  OnOtherThread([&] { FCalendar.FindNode(false, Day(emptied))->DetachItem(b); });
  ASSERT_TRUE(WaitUntil([&] { return !FFrame->DayMarked(emptied); }));
  EXPECT_TRUE(FFrame->DayMarked(full));
  // Another month has its own marks; coming back recounts.
  FFrame->SetDate(QDate(2024, 6, 3));
  EXPECT_FALSE(FFrame->DayMarked(full));
  FFrame->SetDate(QDate(2024, 5, 1));
  EXPECT_TRUE(FFrame->DayMarked(full));
  // A deactivated chooser no longer follows the calendar.
  FFrame->Deactivate();
  EXPECT_EQ(FMaster.Count(), 0);
}

// The buttons move the date by a year, a month or a day; the boxes show it; every change
// calls the owner's callback; a click on a day of the grid chooses it.
TEST_F(DateChooserTest, ButtonsAndGridChangeTheDateAndCallTheOwner) {
  std::vector<QDate> seen;
  FFrame->OnDateChange = [&](const QDate& d) { seen.push_back(d); };
  struct TStep {
    const char* Button;
    QDate Expected;
  } steps[] = {{"BtnYearUp", QDate(2025, 5, 10)},  {"BtnMonthDown", QDate(2025, 4, 10)},
               {"BtnDayUp", QDate(2025, 4, 11)},   {"BtnYearDown", QDate(2024, 4, 11)},
               {"BtnMonthUp", QDate(2024, 5, 11)}, {"BtnDayDown", QDate(2024, 5, 10)}};
  for (const TStep& step : steps) {
    auto* button = Child<QToolButton>(step.Button);
    ASSERT_NE(button, nullptr) << step.Button;
    button->click();
    EXPECT_EQ(FFrame->Date(), step.Expected) << step.Button;
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(FFrame->YearText(), QStringLiteral("2024年"));
  EXPECT_EQ(FFrame->MonthText(), QStringLiteral("05月"));
  EXPECT_EQ(FFrame->DayText(), QStringLiteral("10日"));
  auto* grid = Child<TCalendarGrid>("CalendarGrid1");
  ASSERT_NE(grid, nullptr);
  const QRect cell = grid->CellRect(QDate(2024, 5, 26));
  ASSERT_FALSE(cell.isEmpty());
  EXPECT_EQ(cell.left() / std::max(1, cell.width()), 0);  // a Sunday is in the first column
  QTest::mouseClick(grid, Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(FFrame->Date(), QDate(2024, 5, 26));
  EXPECT_EQ(seen.back(), QDate(2024, 5, 26));
  // A click on the day that is chosen already chooses it again.
  QTest::mouseClick(grid, Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen.back(), QDate(2024, 5, 26));
  auto* pages = Child<QTabWidget>("PCTarget");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TSCalendar"));
  EXPECT_NE(Child<QWidget>("TSFolderComment"), nullptr);
}

}  // namespace
}  // namespace marlo::ui
