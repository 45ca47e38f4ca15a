// The source folder updater against real folders on disk and the shared calendar: filing and
// withdrawing photos, disk changes between and during walks, project hand-over, report spacing,
// pausing and stopping.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "core/errors.h"
#include "core/worker_control.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"
#include "platform/named_event.h"
#include "projects/file_updater_ex.h"
#include "updater_fixtures.h"

// Dates in failure messages as text.
inline void PrintTo(const QDate& date, std::ostream* os) {
  *os << date.toString(Qt::ISODate).toStdString();
}

namespace marlo::projects {
namespace {

using engine::TCatalogItem;
using engine::TFolder;
using test::At;
using test::WritePhoto;

constexpr int kWaitMs = 60000;  // a fault fails the test after this instead of hanging it

// Runs the UI thread's event loop until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the UI thread's event loop for a while, giving a worker the chance to do what it should
// not.
void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// Waits on the updater's thread (inside a hook) until the condition holds; false on time-out.
bool WaitOnWorker(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct TReport {
  int32_t Kind;
  int32_t Count;
  int64_t Tick;
  bool CalendarBusy;  // date changes were still waiting to be filed when the report came
};

class FileUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FCalendar = engine::AcquireCalendarRoot({}, 0);
    FChanging = platform::TNamedEvent::Open(engine::ExifDateChangingEventName());
    FFolders = std::make_unique<engine::TFolderTreeListEx>();
    FBase = marlo::test::MakeTempFolder(QStringLiteral("updater"));
  }

  void TearDown() override {
    if (FileUpdater() != nullptr) StopFileUpdater();
    FUpdater.reset();
    // Photo records go before the calendar they are filed in.
    FFolders.reset();
    engine::ReleaseCalendarRoot(FCalendar);
  }

  engine::TKoujiItem* Project(const QString& name, const QString& source) {
    return FProjects.FindKoujiItem(name, source, true, name);
  }

  TFileUpdaterCallback Recorder() {
    return [this](void* owner, TFileUpdaterEx*, int32_t kind, int32_t count) {
      EXPECT_EQ(owner, this);
      FReports.push_back({kind, count, FClock.load(), FChanging && FChanging->IsSet()});
    };
  }

  // An updater following the project, on the fixture's clock; hook as given. Started.
  void StartUpdater(engine::TKoujiItem* project, TUpdaterCheckHook hook = {}) {
    FUpdater = std::make_unique<TFileUpdaterEx>(*FFolders);
    FUpdater->SetStatusCallback(Recorder(), this);
    FUpdater->SetTickSource([this] { return FClock.load(); });
    FUpdater->SetCheckHook(std::move(hook));
    FUpdater->SetProject(project);
    FUpdater->Start();
  }

  int Ends() const {
    int n = 0;
    for (const TReport& r : FReports) n += r.Kind == usWalkEnded;
    return n;
  }
  bool WaitForEnds(int n) {
    return PumpUntil([&] { return Ends() >= n; });
  }
  // The reports from the walk that started with the given report index on.
  std::vector<int32_t> KindsFrom(size_t first) const {
    std::vector<int32_t> kinds;
    for (size_t i = first; i < FReports.size(); ++i) kinds.push_back(FReports[i].Kind);
    return kinds;
  }
  int32_t ChangesFrom(size_t first) const {
    int32_t sum = 0;
    for (size_t i = first; i < FReports.size(); ++i) sum += FReports[i].Count;
    return sum;
  }

  TFolder* FolderOf(const QString& relative) { return FFolders->FindFolderByPath(Path(relative)); }
  TCatalogItem* Photo(const QString& relative) {
    TFolder* folder = FolderOf(relative.section(QLatin1Char('/'), 0, -2));
    return folder ? folder->FindItem(relative.section(QLatin1Char('/'), -1)) : nullptr;
  }
  QString Path(const QString& relative) const {
    return relative.isEmpty() ? FBase : FBase + QLatin1Char('/') + relative;
  }

  // The day the photo is filed in, checked from both sides; invalid when it is in none.
  QDate DayOf(const TCatalogItem* photo) const {
    auto* day = dynamic_cast<engine::TCalendar*>(photo->CalendarDay());
    if (day == nullptr || !day->IsLeaf() || !day->ContainsItem(photo)) return QDate();
    int y = 0, m = 0, d = 0;
    if (!engine::DecodeCalendarDate(day->GetDate(), y, m, d)) return QDate();
    return QDate(y, m, d);
  }
  // No day of the calendar holds the photo.
  bool InNoDay(const TCatalogItem* photo, const QList<QDate>& days) const {
    if (photo->CalendarDay() != nullptr) return false;
    for (const QDate& date : days) {
      engine::TCalendar* day = FCalendar->FindNode(
          false, engine::EncodeCalendarDate(date.year(), date.month(), date.day()));
      if (day != nullptr && day->IsLeaf() && day->ContainsItem(photo)) return false;
    }
    return true;
  }

  engine::TCalendarRoot* FCalendar = nullptr;
  std::shared_ptr<platform::TNamedEvent> FChanging;
  std::unique_ptr<engine::TFolderTreeListEx> FFolders;
  engine::TKoujiItems FProjects;
  QString FBase;
  std::atomic<int64_t> FClock{1000};
  std::vector<TReport> FReports;
  std::unique_ptr<TFileUpdaterEx> FUpdater;
};

// Three walks over one tree: the first files every photo in its day; between the walks photos
// are added, changed and deleted and a photo's date is set by hand, and during the second walk a
// folder is removed; the third changes nothing and sends only its start and end.
TEST_F(FileUpdaterTest, WalksFileThePhotosAndFollowTheDisk) {
  ASSERT_TRUE(WritePhoto(Path("src/r1.jpg"), At(2024, 5, 10, 9)));
  ASSERT_TRUE(WritePhoto(Path("src/r2.JPG"), At(2024, 5, 10, 15)));
  // Damaged: filed under its file date.
  ASSERT_TRUE(test::WriteFileAt(Path("src/bad.jpg"), "not a jpeg", At(2024, 6, 1)));
  ASSERT_TRUE(test::WriteFileAt(Path("src/notes.txt"), "text", At(2024, 6, 2)));
  ASSERT_TRUE(WritePhoto(Path("src/A/a1.jpg"), At(2024, 5, 11)));
  ASSERT_TRUE(WritePhoto(Path("src/A/a2.jpg"), At(2024, 5, 12)));
  ASSERT_TRUE(WritePhoto(Path("src/B/b1.jpg"), At(2024, 5, 12)));
  ASSERT_TRUE(WritePhoto(Path("src/B/b2.jpg"), At(2024, 5, 13)));
  ASSERT_TRUE(WritePhoto(Path("src/B/C/c1.jpg"), At(2024, 5, 14)));

  std::atomic<bool> removeB{false};
  StartUpdater(Project("site", Path("src")), [&](TCatalogItem* photo) {
    // During the second walk, B goes after its parent listed it and before it is scanned.
    if (removeB && photo->FileName().startsWith(QLatin1Char('a'))) {
      QDir(Path("src/B")).removeRecursively();
      removeB = false;
    }
  });
  ASSERT_TRUE(WaitForEnds(1));
  const struct {
    const char* Name;
    QDate Day;
  } first[] = {{"src/r1.jpg", {2024, 5, 10}},   {"src/r2.JPG", {2024, 5, 10}},
               {"src/bad.jpg", {2024, 6, 1}},   {"src/A/a1.jpg", {2024, 5, 11}},
               {"src/A/a2.jpg", {2024, 5, 12}}, {"src/B/b1.jpg", {2024, 5, 12}},
               {"src/B/b2.jpg", {2024, 5, 13}}, {"src/B/C/c1.jpg", {2024, 5, 14}}};
  for (const auto& c : first) {
    TCatalogItem* photo = Photo(QString::fromUtf8(c.Name));
    ASSERT_NE(photo, nullptr) << c.Name;
    EXPECT_TRUE(photo->InCalendar()) << c.Name;
    EXPECT_EQ(DayOf(photo), c.Day) << c.Name;
  }
  EXPECT_EQ(Photo("src/notes.txt"), nullptr);
  EXPECT_EQ(Photo("src/r1.jpg")->ExifState(), 1);
  EXPECT_EQ(Photo("src/bad.jpg")->ExifState(), 2);
  EXPECT_EQ(FUpdater->SourceRoot(), FolderOf("src"));
  EXPECT_EQ(FolderOf("src/B/C")->GetDisplayState(), 1);
  // Every photo was read and filed; the end came after the calendar had filed them all.
  EXPECT_EQ(KindsFrom(0), (std::vector<int32_t>{usWalkStarted, usWalkEnded}));
  EXPECT_EQ(ChangesFrom(0), 16);
  for (const TReport& r : FReports) EXPECT_FALSE(r.CalendarBusy);

  // Between the walks.
  ASSERT_TRUE(WritePhoto(Path("src/A/a3.jpg"), At(2024, 5, 15)));
  ASSERT_TRUE(WritePhoto(Path("src/r1.jpg"), At(2024, 5, 20), At(2024, 5, 20)));
  ASSERT_TRUE(QFile::remove(Path("src/A/a2.jpg")));
  TCatalogItem* r2 = Photo("src/r2.JPG");
  r2->SetInCalendar(false);
  r2->SetShootingDate(engine::EncodeCalendarDate(2024, 7, 1) + 0.5);
  Photo("src/B/b1.jpg")->SetStarLevel(2);
  TCatalogItem* a2 = Photo("src/A/a2.jpg");
  TCatalogItem* b1 = Photo("src/B/b1.jpg");
  TCatalogItem* b2 = Photo("src/B/b2.jpg");
  TCatalogItem* c1 = Photo("src/B/C/c1.jpg");
  ASSERT_TRUE(PumpUntil([&] { return !FChanging->IsSet(); }));

  const size_t second = FReports.size();
  removeB = true;
  FUpdater->RequestWalk();
  ASSERT_TRUE(WaitForEnds(2));
  EXPECT_FALSE(removeB);
  EXPECT_EQ(DayOf(Photo("src/A/a3.jpg")), QDate(2024, 5, 15));  // added
  EXPECT_EQ(DayOf(Photo("src/r1.jpg")), QDate(2024, 5, 20));    // changed: read again, moved
  // Known Exif state and date: not read again, only filed under the date it has.
  EXPECT_EQ(DayOf(r2), QDate(2024, 7, 1));
  // Deleted on disk: out of the calendar, the record kept as deleted.
  EXPECT_TRUE(a2->IsDeleted());
  EXPECT_FALSE(a2->InCalendar());
  EXPECT_TRUE(InNoDay(a2, {QDate(2024, 5, 12)}));
  // Removed during the walk: missing, out of the calendar, records and marks kept.
  for (TCatalogItem* photo : {b1, b2, c1}) {
    EXPECT_EQ(photo->Presence(), engine::psMissing) << photo->FileName().toStdString();
    EXPECT_FALSE(photo->InCalendar());
    EXPECT_TRUE(InNoDay(photo, {QDate(2024, 5, 12), QDate(2024, 5, 13), QDate(2024, 5, 14)}));
  }
  EXPECT_EQ(Photo("src/B/b1.jpg"), b1);
  EXPECT_EQ(b1->StarLevel(), 2);
  EXPECT_TRUE(FolderOf("src/B")->Missing());
  EXPECT_FALSE(FCalendar->FindNode(false, engine::EncodeCalendarDate(2024, 5, 10))
                   ->ContainsItem(Photo("src/r1.jpg")));
  // a3 read and filed, r1 read, a2 gone, r2 filed, B's three photos withdrawn and B itself;
  // r2, whose date the record knows, was filed before the disk was looked at and reported then.
  EXPECT_EQ(KindsFrom(second), (std::vector<int32_t>{usWalkStarted, usChangesMade, usWalkEnded}));
  EXPECT_EQ(FReports[second + 1].Count, 1);
  EXPECT_EQ(ChangesFrom(second), 2 + 1 + 1 + 1 + 3 + 1);

  const size_t third = FReports.size();
  FUpdater->RequestWalk();
  ASSERT_TRUE(WaitForEnds(3));
  EXPECT_EQ(KindsFrom(third), (std::vector<int32_t>{usWalkStarted, usWalkEnded}));
  EXPECT_EQ(ChangesFrom(third), 0);
}

// The next start: the records come back from the data files out of the calendar. Photos whose
// dates they know are in their days, and reported, before the first file is looked at; a photo
// whose facts are unknown waits for the scan to read it.
TEST_F(FileUpdaterTest, KnownPhotosAreFiledBeforeTheDiskIsRead) {
  ASSERT_TRUE(WritePhoto(Path("src/p1.jpg"), At(2024, 5, 10)));
  ASSERT_TRUE(WritePhoto(Path("src/A/p2.jpg"), At(2024, 5, 11)));
  ASSERT_TRUE(WritePhoto(Path("src/A/p3.jpg"), At(2024, 5, 12)));
  StartUpdater(Project("site", Path("src")));
  ASSERT_TRUE(WaitForEnds(1));
  FUpdater.reset();
  TCatalogItem* unknown = Photo("src/A/p3.jpg");
  for (const char* name : {"src/p1.jpg", "src/A/p2.jpg", "src/A/p3.jpg"})
    Photo(QString::fromLatin1(name))->SetInCalendar(false);
  unknown->ResetFileFacts();
  ASSERT_TRUE(PumpUntil([&] { return !FChanging->IsSet(); }));

  const size_t first = FReports.size();
  std::mutex lock;
  QStringList filedWhenChecked;
  StartUpdater(Project("site", Path("src")), [&](TCatalogItem* photo) {
    std::lock_guard guard(lock);
    if (DayOf(photo).isValid()) filedWhenChecked << photo->FileName();
  });
  ASSERT_TRUE(WaitForEnds(2));
  filedWhenChecked.sort();
  EXPECT_EQ(filedWhenChecked, (QStringList{"p1.jpg", "p2.jpg"}));
  EXPECT_EQ(KindsFrom(first), (std::vector<int32_t>{usWalkStarted, usChangesMade, usWalkEnded}));
  EXPECT_EQ(FReports[first + 1].Count, 2);
  EXPECT_FALSE(FReports[first + 1].CalendarBusy);
  EXPECT_EQ(DayOf(unknown), QDate(2024, 5, 12));  // read by the scan, then filed
}

// The next start after a subfolder was taken off the disk while the program was closed: no
// record knows it went, yet its photos are not filed in their days at the start of the walk only
// to be taken out again by the scan; the photos that are still there are.
TEST_F(FileUpdaterTest, PhotosOfAFolderGoneSinceTheLastRunAreNotFiledAgain) {
  ASSERT_TRUE(WritePhoto(Path("src/p1.jpg"), At(2024, 5, 10)));
  ASSERT_TRUE(WritePhoto(Path("src/A/a1.jpg"), At(2024, 5, 11)));
  ASSERT_TRUE(WritePhoto(Path("src/B/b1.jpg"), At(2024, 5, 12)));
  ASSERT_TRUE(WritePhoto(Path("src/B/C/c1.jpg"), At(2024, 5, 13)));
  StartUpdater(Project("site", Path("src")));
  ASSERT_TRUE(WaitForEnds(1));
  FUpdater.reset();
  // As loaded from the data files: every record out of the calendar, none known as missing.
  const QStringList names = {"src/p1.jpg", "src/A/a1.jpg", "src/B/b1.jpg", "src/B/C/c1.jpg"};
  for (const QString& name : names) {
    ASSERT_NE(Photo(name), nullptr) << name.toStdString();
    Photo(name)->SetInCalendar(false);
  }
  ASSERT_TRUE(PumpUntil([&] { return !FChanging->IsSet(); }));
  TCatalogItem* b1 = Photo("src/B/b1.jpg");
  TCatalogItem* c1 = Photo("src/B/C/c1.jpg");
  ASSERT_FALSE(FolderOf("src/B")->Missing());
  ASSERT_TRUE(QDir(Path("src/B")).removeRecursively());

  // Whenever the scan takes up a photo, the gone ones are in no day and not queued for one.
  const size_t first = FReports.size();
  std::mutex lock;
  QStringList filedWhenChecked;
  StartUpdater(Project("site", Path("src")), [&](TCatalogItem*) {
    std::lock_guard guard(lock);
    for (TCatalogItem* gone : {b1, c1})
      if (gone->InCalendar() || gone->CalendarDay() != nullptr)
        filedWhenChecked << gone->FileName();
  });
  ASSERT_TRUE(WaitForEnds(2));
  EXPECT_EQ(filedWhenChecked, QStringList());
  // Only the two photos still on disk were filed before the scan, and nothing was withdrawn.
  EXPECT_EQ(KindsFrom(first), (std::vector<int32_t>{usWalkStarted, usChangesMade, usWalkEnded}));
  EXPECT_EQ(FReports[first + 1].Count, 2);
  EXPECT_EQ(ChangesFrom(first), 2);
  EXPECT_EQ(DayOf(Photo("src/p1.jpg")), QDate(2024, 5, 10));
  EXPECT_EQ(DayOf(Photo("src/A/a1.jpg")), QDate(2024, 5, 11));
  for (TCatalogItem* gone : {b1, c1}) {
    EXPECT_EQ(gone->Presence(), engine::psMissing);
    EXPECT_TRUE(InNoDay(gone, {QDate(2024, 5, 12), QDate(2024, 5, 13)}));
  }
  EXPECT_TRUE(FolderOf("src/B")->Missing());
}

// The source tree goes away in the middle of a walk (a card taken out): the walk ends cleanly,
// every photo of the tree becomes missing and leaves the calendar, and the records keep their
// marks. When the tree is back, the next walk files them again.
TEST_F(FileUpdaterTest, SourceTreeVanishingMidWalkLeavesMissingPhotos) {
  QStringList names;
  for (const char* folder : {"card", "card/DCIM", "card/DCIM/100", "card/DCIM/101"})
    for (int i = 0; i < 3; ++i) {
      const QString name = QStringLiteral("%1/p%2.jpg").arg(QString::fromUtf8(folder)).arg(i);
      ASSERT_TRUE(WritePhoto(Path(name), At(2023, 3, 1 + i)));
      names << name;
    }
  std::atomic<int> pullAt{-1};
  std::atomic<int> seen{0};
  StartUpdater(Project("card", Path("card")), [&](TCatalogItem*) {
    if (seen++ == pullAt) QDir().rename(Path("card"), Path("card-pulled"));
  });
  ASSERT_TRUE(WaitForEnds(1));
  std::vector<TCatalogItem*> photos;
  for (const QString& name : names) {
    photos.push_back(Photo(name));
    ASSERT_NE(photos.back(), nullptr);
    ASSERT_TRUE(photos.back()->InCalendar());
    photos.back()->SetStarLevel(3);
    photos.back()->SetComment(QStringLiteral("kept"));
  }

  // Pulled while a photo deep in the tree is taken up, and while the root's first photo is:
  // both end with the whole tree missing.
  for (const int at : {7, 0}) {
    seen = 0;
    pullAt = at;
    FUpdater->RequestWalk();
    ASSERT_TRUE(WaitForEnds(Ends() + 1)) << at;
    for (TCatalogItem* photo : photos) {
      EXPECT_EQ(photo->Presence(), engine::psMissing) << at;
      EXPECT_FALSE(photo->InCalendar()) << at;
      EXPECT_EQ(photo->CalendarDay(), nullptr) << at;
      EXPECT_EQ(photo->StarLevel(), 3);
      EXPECT_EQ(photo->Comment(), QStringLiteral("kept"));
    }
    EXPECT_TRUE(FolderOf("card")->Missing());
    EXPECT_EQ(FolderOf("card")->ItemCount(), 3);

    pullAt = -1;
    ASSERT_TRUE(QDir().rename(Path("card-pulled"), Path("card")));
    FUpdater->RequestWalk();
    ASSERT_TRUE(WaitForEnds(Ends() + 1)) << at;
    for (TCatalogItem* photo : photos) {
      EXPECT_EQ(photo->Presence(), engine::psPresent);
      EXPECT_TRUE(DayOf(photo).isValid());
    }
  }
}

// A new project handed over while a walk runs stops that walk at once; the next walk first
// takes the old tree out of the calendar (one report right after), then files the new tree.
// The hand-over returns while the walk is held in the middle of a photo.
TEST_F(FileUpdaterTest, ProjectChangeMidWalkWithdrawsTheOldTree) {
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(WritePhoto(Path(QStringLiteral("one/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                           At(2022, 1, 1 + i)));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(WritePhoto(Path(QStringLiteral("two/q%1.jpg").arg(i)), At(2022, 2, 1 + i)));
  engine::TKoujiItem* one = Project("one", Path("one"));
  engine::TKoujiItem* two = Project("two", Path("two"));

  std::atomic<bool> reached{false}, handedOver{false}, timedOut{false};
  std::atomic<int> seen{0};
  StartUpdater(one, [&](TCatalogItem*) {
    if (++seen != 6) return;
    reached = true;
    if (!WaitOnWorker([&] { return handedOver.load(); })) timedOut = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return reached.load(); }));
  FUpdater->SetProject(two);
  EXPECT_EQ(FUpdater->Project(), two);
  handedOver = true;
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_FALSE(timedOut);

  // The first walk sent no end; the second sent its start, the withdrawal and its end.
  EXPECT_EQ(KindsFrom(0),
            (std::vector<int32_t>{usWalkStarted, usWalkStarted, usChangesMade, usWalkEnded}));
  EXPECT_EQ(FReports[2].Count, 5);  // the five photos before the sixth had been filed
  EXPECT_EQ(FUpdater->SourcePath(), Path("two"));
  for (int i = 0; i < 12; ++i) {
    TCatalogItem* photo = Photo(QStringLiteral("one/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    ASSERT_NE(photo, nullptr);
    EXPECT_FALSE(photo->InCalendar()) << i;
    EXPECT_TRUE(InNoDay(photo, {QDate(2022, 1, 1 + i)})) << i;
    EXPECT_EQ(photo->Presence(), engine::psPresent);  // left behind, not missing
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(DayOf(Photo(QStringLiteral("two/q%1.jpg").arg(i))), QDate(2022, 2, 1 + i));

  // No project: the last tree leaves the calendar too.
  FUpdater->SetProject(nullptr);
  ASSERT_TRUE(WaitForEnds(2));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(Photo(QStringLiteral("two/q%1.jpg").arg(i))->InCalendar());
  EXPECT_EQ(FUpdater->SourceRoot(), nullptr);
}

// A cancelled walk stops before the next photo without an end report and without asking for
// another walk; the next request walks the whole tree again.
TEST_F(FileUpdaterTest, CancelledWalkStopsUntilTheNextRequest) {
  for (int i = 0; i < 6; ++i)
    ASSERT_TRUE(WritePhoto(Path(QStringLiteral("c/p%1.jpg").arg(i)), At(2019, 9, 1 + i)));
  std::atomic<int> seen{0};
  StartUpdater(Project("c", Path("c")), [&](TCatalogItem*) {
    if (++seen == 3) FUpdater->CancelWalk();
  });
  ASSERT_TRUE(PumpUntil([&] { return seen >= 3 && !FUpdater->WalkRequested(); }));
  PumpFor(700);  // longer than the idle wait: no walk starts on its own
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(KindsFrom(0), (std::vector<int32_t>{usWalkStarted}));
  int filed = 0;
  for (int i = 0; i < 6; ++i) filed += Photo(QStringLiteral("c/p%1.jpg").arg(i))->InCalendar();
  EXPECT_EQ(filed, 2);

  FUpdater->RequestWalk();
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_EQ(KindsFrom(0), (std::vector<int32_t>{usWalkStarted, usWalkStarted, usWalkEnded}));
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(DayOf(Photo(QStringLiteral("c/p%1.jpg").arg(i))), QDate(2019, 9, 1 + i));
}

// Change reports come at most every five seconds of the updater's clock, with the withdrawal
// after a project change as the one exception; no change is lost between the reports.
TEST_F(FileUpdaterTest, ChangeReportsAreSpacedByFiveSeconds) {
  constexpr int kFolders = 8, kPerFolder = 3;
  for (int f = 0; f < kFolders; ++f)
    for (int i = 0; i < kPerFolder; ++i)
      ASSERT_TRUE(WritePhoto(Path(QStringLiteral("many/f%1/p%2.jpg").arg(f).arg(i)),
                             At(2021, 1 + f, 1 + i)));
  ASSERT_TRUE(WritePhoto(Path("other/x.jpg"), At(2021, 12, 24)));
  std::atomic<bool> ticking{true};
  StartUpdater(Project("many", Path("many")), [&](TCatalogItem*) {
    if (ticking) FClock += 900;  // each photo takes 0.9 s on this clock
  });
  ASSERT_TRUE(WaitForEnds(1));
  int changeReports = 0;
  int64_t last = FReports.front().Tick;
  for (const TReport& r : FReports) {
    if (r.Kind != usChangesMade) continue;
    ++changeReports;
    EXPECT_GT(r.Tick - last, TFileUpdaterEx::kReportIntervalMs);
    last = r.Tick;
  }
  // A folder takes 2.7 s on this clock: a report after every second folder.
  EXPECT_EQ(changeReports, 4);
  EXPECT_EQ(ChangesFrom(0), 2 * kFolders * kPerFolder);

  // With the clock standing still, the withdrawal of the old tree is still reported at once.
  ticking = false;
  const size_t next = FReports.size();
  FUpdater->SetProject(Project("other", Path("other")));
  ASSERT_TRUE(WaitForEnds(2));
  EXPECT_EQ(KindsFrom(next), (std::vector<int32_t>{usWalkStarted, usChangesMade, usWalkEnded}));
  EXPECT_EQ(FReports[next + 1].Count, kFolders * kPerFolder);
  EXPECT_EQ(FReports[next + 2].Count, 2);
}

// The process-wide operations: the workers' lock holds the walk before its first step; stopping
// in the middle of a walk ends it before the next photo, with a cancelled progress end.
TEST_F(FileUpdaterTest, ProcessWideUpdaterPausesAndStopsPromptly) {
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(WritePhoto(Path(QStringLiteral("big/p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                           At(2020, 4, 1 + i % 28)));
  std::mutex sinkLock;
  std::vector<int32_t> progress;
  auto sink = [&](core::TNorkaThreadBase*, int32_t kind, int32_t, int32_t, int32_t) {
    std::lock_guard guard(sinkLock);
    progress.push_back(kind);
  };
  std::atomic<bool> reached{false}, timedOut{false};
  std::atomic<int> checkedAfterStop{0}, seen{0};
  {
    core::TWorkerLock paused;
    StartFileUpdater(*FFolders, Recorder(), this, sink);
    TFileUpdaterEx* updater = FileUpdater();
    ASSERT_NE(updater, nullptr);
    StartFileUpdater(*FFolders, Recorder(), this, sink);  // one updater per process
    EXPECT_EQ(FileUpdater(), updater);
    EXPECT_EQ(updater->ThreadKind(), 29);
    updater->SetCheckHook([&, updater](TCatalogItem*) {
      if (updater->Terminated()) ++checkedAfterStop;
      if (++seen != 4) return;
      reached = true;
      if (!WaitOnWorker([&] { return updater->Terminated(); })) timedOut = true;
    });
    SetUpdaterProject(Project("big", Path("big")));
    ResetFileUpdater();
    // Held by the workers' lock: nothing is reported or filed.
    PumpFor(300);
    EXPECT_TRUE(FReports.empty());
    EXPECT_FALSE(Photo("big/p00.jpg") != nullptr && Photo("big/p00.jpg")->InCalendar());
  }
  ASSERT_TRUE(PumpUntil([&] { return reached.load(); }));
  StopFileUpdater();
  EXPECT_EQ(FileUpdater(), nullptr);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(checkedAfterStop, 0);
  int filed = 0;
  for (int i = 0; i < 30; ++i)
    filed += Photo(QStringLiteral("big/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')))->InCalendar();
  EXPECT_EQ(filed, 3);  // the three photos before the fourth
  EXPECT_EQ(KindsFrom(0), (std::vector<int32_t>{usWalkStarted}));  // no end after a stop
  std::lock_guard guard(sinkLock);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), core::pkBegin);
  EXPECT_EQ(progress.back(), core::pkCancelled);
}

// Without an updater the calls into it fail with the operation's text.
TEST_F(FileUpdaterTest, CallsWithoutUpdaterRaiseWithTheOperationText) {
  ASSERT_EQ(FileUpdater(), nullptr);
  const QString tail = QStringLiteral(
      " でエラーが発生しました。\r\n\r\nEFileUpdaterException\r\nアップデータが初期化されていません"
      "。\r\n");
  const struct {
    const char* Operation;
    std::function<void()> Call;
  } cases[] = {
      {"アップデータの終了", [] { StopFileUpdater(); }},
      {"アップデータへのターゲットフォルダの設定", [] { SetUpdaterProject(nullptr); }},
      {"アップデータのリセット", [] { ResetFileUpdater(); }},
  };
  for (const auto& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << c.Operation;
    } catch (const EFileUpdaterException& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.Operation) + tail);
    }
  }
  // Without the engine there is no folder tree list to follow.
  ASSERT_EQ(engine::NorkaFolders(), nullptr);
  try {
    StartFileUpdater(Recorder(), this, {});
    ADD_FAILURE();
  } catch (const EFileUpdaterException& e) {
    EXPECT_TRUE(
        e.Message().startsWith(QStringLiteral("アップデータの初期化 でエラーが発生しました。")));
  }
  EXPECT_EQ(FileUpdater(), nullptr);
}

}  // namespace
}  // namespace marlo::projects
