/*
 * Tests the calendar tree of year, month and day nodes that files catalog photos by their shooting
 * date. The fixture tests use the shared root from AcquireCalendarRoot: changes are queued to a
 * watcher thread, and the named Exif-date-changing event shows whether any still wait, so Filed()
 * pumps until it clears before each check. The tests after the divider build a TCalendarRoot
 * directly and call FindNode, AddItem and DetachItem themselves, so events arrive at once on the
 * test thread. TEventLog gathers events under a mutex from either path, and TPhotoFolder makes
 * photos that count as visible.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "platform/named_event.h"

namespace marlo::engine {
namespace {

// Whole days come from EncodeCalendarDate and the time is added as a fraction of a day, so
// At(2009, 5, 10, 9) is that day's value plus 540 / 1440 = 0.375; the noon default keeps a date
// well inside its day.
double At(int year, int month, int day, int hour = 12, int minute = 0) {
  return EncodeCalendarDate(year, month, day) + (hour * 60 + minute) / 1440.0;
}

using TEvent = std::pair<TCustomFolder*, TFolderUpdateType>;
// Short names for the show and hide events that the visibility checks compare against.
constexpr auto fut7 = TFolderUpdateType::futActived;
constexpr auto fut8 = TFolderUpdateType::futDeActived;

// Records the events a handler receives, from whatever thread delivers them.
class TEventLog {
 public:
  // The log itself is the handler's context, so it must outlive every root that holds this
  // handler.
  TFolderChangeHandler Handler() { return {&Proc, this}; }
  // Returns a copy taken under the lock, so callers can iterate while another thread keeps
  // appending.
  std::vector<TEvent> Events() {
    std::lock_guard guard(FLock);
    return FEvents;
  }
  // Events 7 and 8 only, the ones that show and hide nodes.
  std::vector<TEvent> Visibility() {
    std::vector<TEvent> picked;
    for (const TEvent& e : Events())
      if (e.second == fut7 || e.second == fut8) picked.push_back(e);
    return picked;
  }
  bool Has(TCustomFolder* node, TFolderUpdateType code) {
    const auto all = Events();
    return std::find(all.begin(), all.end(), TEvent{node, code}) != all.end();
  }
  // True only when at least one event arrived and none came from the calling thread; an empty log
  // gives false.
  bool DeliveredOffThisThread() {
    std::lock_guard guard(FLock);
    return !FThreads.empty() && std::find(FThreads.begin(), FThreads.end(),
                                          std::this_thread::get_id()) == FThreads.end();
  }
  void Clear() {
    std::lock_guard guard(FLock);
    FEvents.clear();
  }

 private:
  // Runs on whichever thread delivers; the event and the thread id are appended under one lock so
  // both vectors stay index-aligned.
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
    auto* self = static_cast<TEventLog*>(context);
    std::lock_guard guard(self->FLock);
    self->FEvents.emplace_back(folder, code);
    self->FThreads.push_back(std::this_thread::get_id());
  }
  std::mutex FLock;
  std::vector<TEvent> FEvents;
  std::vector<std::thread::id> FThreads;
};

// Photos in a folder whose photos are shown, so that they count as visible.
class TPhotoFolder {
 public:
  // Display state 1 makes the folder's present photos count as visible; the day-count test sets 2
  // on a folder whose photos must not count.
  TPhotoFolder() { FFolder.SetDisplayState(1); }
  TCatalogItem* Photo(double date, uint8_t kind = 1) {
    bool created = false;
    // Names run p0.jpg, p1.jpg, ..., so each call creates a new item rather than finding an
    // earlier one; created is not looked at.
    TCatalogItem* item = FFolder.FindOrCreateItem(QStringLiteral("p%1.jpg").arg(FNext++), created);
    item->SetPresence(psPresent);
    item->SetFileKind(kind);
    // Setting a date on a photo that is not in the calendar queues nothing, so a photo is filed
    // only once a test calls SetInCalendar.
    item->SetShootingDate(date);
    return item;
  }
  TFolder& Folder() { return FFolder; }

 private:
  TFolder FFolder{QStringLiteral("/photos")};
  int FNext = 0;
};

// The shared calendar with its watcher; changes go through the queue as in the program.
class SharedCalendar : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoot = AcquireCalendarRoot({}, At(2024, 1, 1));
    // The event stays set while queued changes wait; a failed open stops the test in SetUp.
    FChanging = platform::TNamedEvent::Open(ExifDateChangingEventName());
    ASSERT_NE(FChanging, nullptr);
  }
  void TearDown() override { ReleaseCalendarRoot(FRoot); }
  // Waits (bounded) until the watcher has filed everything queued.
  bool Filed() {
    // Pumps events until the watcher has cleared the event or the default bound runs out; false
    // means timeout, which callers assert against.
    return test::PumpUntil([this] { return !FChanging->IsSet(); });
  }

  TCalendarRoot* FRoot = nullptr;
  std::shared_ptr<platform::TNamedEvent> FChanging;
  TEventLog FLog;  // outlives the root: the watcher may deliver until the release
  TPhotoFolder FPhotos;
};

struct TFilingRow {
  const char* Name;
  double Date;
  bool Filed;
};

TEST_F(SharedCalendar, FilesOnlyDatesOfTheCalendarYears) {
  const double inf = std::numeric_limits<double>::infinity();
  // The calendar takes dates in the years 1899 through 2098; zero, negative, NaN, infinite and
  // huge values must all stay unfiled.
  const TFilingRow rows[] = {
      {"last minute of 2098", At(2098, 12, 31, 23, 59), true},
      {"first day of 2099", At(2099, 1, 1, 0, 1), false},
      {"last day of 1899", At(1899, 12, 31, 8), true},
      {"1898", At(1898, 6, 1), false},
      {"zero", 0.0, false},
      {"negative", -1.0e6, false},
      {"NaN", std::nan(""), false},
      {"infinity", inf, false},
      {"minus infinity", -inf, false},
      {"huge", 1.0e300, false},
  };
  for (const TFilingRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // Each row uses a new photo and takes it out again at the end, so every row starts from an
    // empty root.
    TCatalogItem* photo = FPhotos.Photo(row.Date);
    photo->SetInCalendar(true);
    // Without this wait CalendarDay would still show the state from before the queued change.
    ASSERT_TRUE(Filed());
    auto* day = dynamic_cast<TCalendar*>(photo->CalendarDay());
    EXPECT_EQ(day != nullptr, row.Filed);
    if (day != nullptr) {
      EXPECT_TRUE(day->IsLeaf());
      EXPECT_EQ(day, FRoot->FindNode(false, row.Date));
      EXPECT_TRUE(day->ContainsItem(photo));
    }
    // Every earlier row's photo was removed again, so the root has items exactly when this row's
    // photo was filed.
    EXPECT_EQ(FRoot->GetHasItems(), row.Filed);
    photo->SetInCalendar(false);
    ASSERT_TRUE(Filed());
    EXPECT_EQ(photo->CalendarDay(), nullptr);
    // Removing the only photo must also clear has-items all the way up to the root.
    EXPECT_FALSE(FRoot->GetHasItems());
  }
}

// Filing in bulk what the records already know: only shown photos with a known Exif state and a
// date, not yet in the calendar; a date changed right after still ends in its new day.
TEST_F(SharedCalendar, KnownPhotosAreFiledInBulk) {
  TCatalogItem* known = FPhotos.Photo(At(2024, 5, 10, 9));
  TCatalogItem* moved = FPhotos.Photo(At(2024, 5, 10, 10));
  TCatalogItem* unknown = FPhotos.Photo(At(2024, 5, 11));
  TCatalogItem* undated = FPhotos.Photo(0.0);
  TCatalogItem* missing = FPhotos.Photo(At(2024, 5, 12));
  TCatalogItem* filed = FPhotos.Photo(At(2024, 5, 13));
  for (TCatalogItem* photo : {known, moved, undated, missing, filed}) photo->SetExifState(1);
  missing->SetPresence(psMissing);
  filed->SetInCalendar(true);
  ASSERT_TRUE(Filed());

  // Only known and moved qualify: unknown has no Exif state, undated has no date, missing is not
  // present, filed is already in the calendar, and the null entry is skipped, giving 2.
  EXPECT_EQ(FileKnownItemsInCalendar({known, moved, unknown, undated, missing, filed, nullptr}), 2);
  // The change queued right after bulk filing must win, so moved ends in 1 June and not in 10 May.
  moved->SetShootingDate(At(2024, 6, 1));
  ASSERT_TRUE(Filed());
  EXPECT_EQ(known->CalendarDay(), FRoot->FindNode(false, At(2024, 5, 10)));
  EXPECT_TRUE(known->InCalendar());
  EXPECT_EQ(moved->CalendarDay(), FRoot->FindNode(false, At(2024, 6, 1)));
  EXPECT_FALSE(FRoot->FindNode(false, At(2024, 5, 10))->ContainsItem(moved));
  for (TCatalogItem* photo : {unknown, undated, missing}) {
    EXPECT_FALSE(photo->InCalendar());
    EXPECT_EQ(photo->CalendarDay(), nullptr);
  }
  EXPECT_EQ(filed->CalendarDay(), FRoot->FindNode(false, At(2024, 5, 13)));
}

TEST_F(SharedCalendar, MovingTheOnlyPhotoHidesOneDayAndShowsTheNext) {
  // The handler is attached before filing so that the creation and show events of the new nodes
  // are logged.
  FRoot->SetChangeHandler(FLog.Handler());
  TCatalogItem* photo = FPhotos.Photo(At(2009, 5, 10, 9));
  photo->SetInCalendar(true);
  ASSERT_TRUE(Filed());
  TCalendar* may10 = FRoot->FindNode(false, At(2009, 5, 10));
  ASSERT_TRUE(may10->IsLeaf());
  // Delivery is asynchronous, so the test waits for the root's show event before checking that the
  // day, month, year and root were each shown once.
  ASSERT_TRUE(test::PumpUntil([&] { return FLog.Has(FRoot, fut7); }));
  EXPECT_THAT(FLog.Visibility(), ::testing::UnorderedElementsAre(
                                     TEvent{may10, fut7}, TEvent{may10->Parent(), fut7},
                                     TEvent{may10->Parent()->Parent(), fut7}, TEvent{FRoot, fut7}));
  EXPECT_TRUE(FLog.DeliveredOffThisThread());  // the watcher delivers on its own thread
  FLog.Clear();

  // May 11 is created and shown and May 10 is hidden; the month, year and root still hold the
  // photo, so they raise no visibility event.
  photo->SetShootingDate(At(2009, 5, 11, 9));
  ASSERT_TRUE(Filed());
  TCalendar* may11 = FRoot->FindNode(false, At(2009, 5, 11));
  ASSERT_TRUE(test::PumpUntil([&] { return FLog.Has(may10, fut8); }));
  // Everything of one filing is delivered in one batch, so nothing else is still to come.
  EXPECT_THAT(FLog.Visibility(), ::testing::ElementsAre(TEvent{may11, fut7}, TEvent{may10, fut8}));
  EXPECT_TRUE(FLog.Has(may11, TFolderUpdateType::futCreated));
  EXPECT_FALSE(may10->GetHasItems());
  EXPECT_TRUE(may11->GetHasItems());
  EXPECT_TRUE(may11->Parent()->GetHasItems());

  // Detached, the nodes raise nothing and the handler is not called any more.
  FRoot->SetChangeHandler({});
  FLog.Clear();
  // With no handler attached, this move must leave the log empty.
  photo->SetShootingDate(At(2009, 5, 12));
  ASSERT_TRUE(Filed());
  // Gives late deliveries time to arrive before the emptiness check.
  test::PumpFor(250);
  EXPECT_TRUE(FLog.Events().empty());
}

TEST_F(SharedCalendar, ChangingEventIsSetExactlyWhileChangesWait) {
  EXPECT_FALSE(FChanging->IsSet());
  TCatalogItem* photo = FPhotos.Photo(At(2010, 2, 3));
  photo->SetShootingDate(At(2010, 2, 4));  // not registered: nothing is queued
  EXPECT_FALSE(FChanging->IsSet());
  // While the test holds the record, the watcher cannot file its change and the event stays set.
  photo->Lock();
  // Queueing happens on this thread and sets the event at once, before the watcher runs.
  photo->SetInCalendar(true);
  EXPECT_TRUE(FChanging->IsSet());
  // The watcher cannot file while the test holds the record's lock, so after 300 ms the event is
  // still set.
  test::PumpFor(300);
  EXPECT_TRUE(FChanging->IsSet());
  photo->Unlock();
  ASSERT_TRUE(Filed());
  // Reset only after the change was filed.
  EXPECT_NE(photo->CalendarDay(), nullptr);
}

TEST_F(SharedCalendar, DestroyedRecordsLeaveTheirDayAndTheQueue) {
  const double date = At(2011, 7, 8, 10);
  auto first = std::make_unique<TCatalogItem>(QStringLiteral("a.jpg"));
  auto second = std::make_unique<TCatalogItem>(QStringLiteral("b.jpg"));
  for (auto* photo : {first.get(), second.get()}) {
    photo->SetShootingDate(date);
    photo->SetInCalendar(true);
  }
  ASSERT_TRUE(Filed());
  TCalendar* day = FRoot->FindNode(false, date);
  // Both records share one date, so both land in the same day.
  ASSERT_EQ(day->ItemCount(), 2);
  TCatalogItem* gone = first.get();
  // Destroying a filed record takes it out of its day at once; no wait for the watcher is needed.
  first.reset();
  EXPECT_EQ(day->ItemCount(), 1);
  EXPECT_FALSE(day->ContainsItem(gone));
  EXPECT_TRUE(day->GetHasItems());
  std::vector<TCatalogItem*> items;
  day->GetItems(items);
  EXPECT_THAT(items, ::testing::ElementsAre(second.get()));
  second.reset();
  // With the last photo gone the day and the root both lose has-items.
  EXPECT_EQ(day->ItemCount(), 0);
  EXPECT_FALSE(day->GetHasItems());
  EXPECT_FALSE(FRoot->GetHasItems());

  // A record destroyed while its change waits takes the change with it.
  auto pending = std::make_unique<TCatalogItem>(QStringLiteral("c.jpg"));
  pending->SetShootingDate(At(2011, 7, 9));
  // Holding the lock keeps the watcher from filing the two queued changes until Unlock; the record
  // is destroyed right after, and whether or not a change was filed first, the root must end
  // empty.
  pending->Lock();
  pending->SetInCalendar(true);
  pending->SetShootingDate(At(2011, 7, 10));
  pending->Unlock();
  pending.reset();
  ASSERT_TRUE(Filed());
  EXPECT_FALSE(FRoot->GetHasItems());
}

TEST_F(SharedCalendar, SharedRootIsCountedAndQueueingStopsWithIt) {
  // A second acquire returns the same root and adds a reference; releasing it nulls only the
  // caller's pointer while the first reference keeps the root alive.
  TCalendarRoot* again = AcquireCalendarRoot({}, 0);
  EXPECT_EQ(again, FRoot);
  ReleaseCalendarRoot(again);
  EXPECT_EQ(again, nullptr);
  TCatalogItem* photo = FPhotos.Photo(At(2012, 1, 2));
  photo->SetInCalendar(true);
  ASSERT_TRUE(Filed());
  EXPECT_NE(photo->CalendarDay(), nullptr);  // the first reference still holds the calendar
  // Releasing the last reference frees the tree and nulls FRoot.
  ReleaseCalendarRoot(FRoot);
  EXPECT_EQ(FRoot, nullptr);
  EXPECT_EQ(photo->CalendarDay(), nullptr);  // the freed day let go of its photos
  photo->SetShootingDate(At(2012, 1, 3));    // no calendar: nothing queued
  EXPECT_FALSE(FChanging->IsSet());
}

// ---- Nodes without the master (changes made directly, events delivered at once)

TEST(Calendar, HasItemsClimbsToTheRootAndBack) {
  TEventLog log;
  // A directly built root has no master, so its events reach the handler at once on this thread
  // and need no pumping.
  TCalendarRoot root(log.Handler(), At(2024, 1, 1));
  TPhotoFolder photos;
  TCatalogItem* a = photos.Photo(At(2009, 5, 10));
  TCatalogItem* b = photos.Photo(At(2009, 5, 10, 15));
  // Creating the day creates its month and year too, each raising a creation event.
  TCalendar* day = root.FindNode(true, a->ShootingDate());
  TCalendar* month = day->Parent();
  TCalendar* year = month->Parent();
  EXPECT_TRUE(log.Has(day, TFolderUpdateType::futCreated));
  EXPECT_FALSE(root.GetHasItems());
  ASSERT_NE(day->AddItem(a, a->ShootingDate()), nullptr);
  // Adding the same photo again yields the same result as before and raises no second show event.
  EXPECT_EQ(day->AddItem(a, a->ShootingDate()), day->AddItem(a, a->ShootingDate()));
  day->AddItem(b, b->ShootingDate());
  // Show events run from the day up to the root, one per level, and only for the first photo.
  EXPECT_THAT(log.Visibility(), ::testing::ElementsAre(TEvent{day, fut7}, TEvent{month, fut7},
                                                       TEvent{year, fut7}, TEvent{&root, fut7}));
  EXPECT_EQ(month->AddItem(a, 1.0), nullptr);  // only days hold photos
  log.Clear();
  // Detaching a leaves b in the day, so nothing is hidden.
  day->DetachItem(a);
  EXPECT_TRUE(log.Visibility().empty());  // b keeps the day shown
  // Detaching a photo that is no longer there raises no event; only b's removal hides the day and
  // its ancestors, again from the bottom up.
  day->DetachItem(a);
  day->DetachItem(b);
  EXPECT_THAT(log.Visibility(), ::testing::ElementsAre(TEvent{day, fut8}, TEvent{month, fut8},
                                                       TEvent{year, fut8}, TEvent{&root, fut8}));
  EXPECT_EQ(a->CalendarDay(), nullptr);
  EXPECT_FALSE(root.GetHasItems());
}

TEST(Calendar, NamesAndPathsFindTheirNodes) {
  TCalendarRoot root;
  // Paths join the year, month and day names; FindNodeByPath must map each node's own path back to
  // that node.
  TCalendar* day = root.FindNode(true, At(2009, 5, 12, 8));
  TCalendar* month = day->Parent();
  TCalendar* year = month->Parent();
  EXPECT_EQ(day->GetDisplayName(), QStringLiteral("12日(火)"));
  EXPECT_EQ(day->GetPath(), QStringLiteral("2009年05月12日(火)"));
  EXPECT_EQ(month->GetDisplayName(), QStringLiteral("05月"));
  EXPECT_EQ(month->GetPath(), QStringLiteral("2009年05月"));
  EXPECT_EQ(year->GetDisplayName(), QStringLiteral("2009年"));
  EXPECT_EQ(year->GetPath(), QStringLiteral("2009年"));
  EXPECT_EQ(root.GetDisplayName(), QStringLiteral("カレンダー"));
  EXPECT_EQ(root.GetPath(), QStringLiteral("カレンダー"));
  EXPECT_EQ(day->FolderKind(), fkCalendarDay);
  EXPECT_EQ(month->FolderKind(), fkCalendarMonth);
  EXPECT_EQ(year->FolderKind(), fkCalendarYear);
  EXPECT_EQ(root.FolderKind(), fkCalendarRoot);
  EXPECT_EQ(day->ClassName(), QStringLiteral("TCalendarDay"));
  for (TCalendar* node : {day, month, year, static_cast<TCalendar*>(&root)})
    EXPECT_EQ(root.FindNodeByPath(node->GetPath()), node) << qPrintable(node->GetPath());

  const QString weekdays = QStringLiteral("日月火水木金土");
  for (int i = 0; i < 7; ++i) {  // 10 May 2009 was a Sunday
    TCalendar* node = root.FindNode(true, At(2009, 5, 10 + i));
    // The weekday character is picked by i because the week starts on Sunday the 10th.
    EXPECT_EQ(node->GetDisplayName(), QStringLiteral("%1日(%2)").arg(10 + i).arg(weekdays[i]));
  }
}

TEST(Calendar, FindNodeByPathStopsAtTheDeepestExistingNode) {
  TCalendarRoot root;
  TCalendar* day = root.FindNode(true, At(2009, 5, 12));
  TCalendar* may = day->Parent();
  root.FindNode(true, At(2009, 5, 20));
  // Lookup stops at the deepest node that exists: a missing day gives the month, a missing month
  // gives the year, a missing year or an unreadable path gives the root, parts after a day are
  // ignored, and a year that cannot be a number at all gives null.
  const std::pair<const char*, TCalendar*> rows[] = {
      {"2009/05/12", day},
      {"2009/05/13", may},
      {"2009/5/12/7", day},
      {"2009/06/12", may->Parent()},
      {"2010/05/12", &root},
      {"1898/05/12", &root},
      {"", &root},
      {"x", &root},
      {"99999999999/05/12", nullptr},
  };
  for (const auto& [path, expected] : rows)
    EXPECT_EQ(root.FindNodeByPath(QString::fromUtf8(path)), expected) << path;
  // At the root the index is the year number; in a month it is the day number, so 0 and 32 find
  // nothing.
  EXPECT_EQ(root.GetChildByIndex(2009), may->Parent());
  EXPECT_EQ(root.GetChildByIndex(1898), nullptr);
  EXPECT_EQ(may->GetChildByIndex(0), nullptr);
  EXPECT_EQ(may->GetChildByIndex(32), nullptr);
  // The child count is the month's day span, 31 for May, although only the 12th and 20th exist;
  // GetChildren lists only the nodes that exist, in day order.
  EXPECT_EQ(may->GetChildCount(), 31);
  EXPECT_EQ(day->GetChildCount(), 0);
  std::vector<TCustomFolder*> children;
  may->GetChildren(children);
  EXPECT_THAT(children, ::testing::ElementsAre(day, may->GetChildByIndex(20)));
  EXPECT_TRUE(may->HasChildren());
  EXPECT_FALSE(day->HasChildren());
  EXPECT_TRUE(day->IsDescendantOf(&root));
  EXPECT_FALSE(may->IsDescendantOf(day));
}

TEST(Calendar, DayCountsAndListsItsVisiblePhotos) {
  TCalendarRoot root;
  TPhotoFolder photos;
  TPhotoFolder hidden;
  hidden.Folder().SetDisplayState(2);
  const double date = At(2015, 3, 4);
  TCatalogItem* jpeg = photos.Photo(date);
  TCatalogItem* other = photos.Photo(date, 3);
  TCatalogItem* missing = photos.Photo(date);
  TCatalogItem* notShown = hidden.Photo(date);
  missing->SetMissing(true);
  jpeg->SetIsNew(true);
  other->SetIsNew(true);
  other->SetRetakeRequest(true);
  jpeg->SetIsCopied(true);
  TCalendar* day = root.FindNode(true, date);
  // All four photos are added, but the counts below differ in which ones they take.
  for (TCatalogItem* p : {jpeg, other, missing, notShown}) day->AddItem(p, date);
  EXPECT_EQ(day->ItemCount(), 4);
  // Only jpeg and other count as visible: missing is flagged missing and notShown lies in a folder
  // with display state 2.
  EXPECT_EQ(day->VisibleCount(), 2);
  EXPECT_EQ(day->CountOfKinds(imaging::fksJpegOnly), 3);
  EXPECT_EQ(day->NewCount(), 2);
  EXPECT_EQ(day->RetakeCount(), 1);
  EXPECT_EQ(day->CopiedCount(), 1);
  std::vector<TCatalogItem*> list;
  // The mask sets bit 3, which here matches file kind 3, so only other is listed.
  day->GetItemsOfKinds(1u << 3, list);
  EXPECT_THAT(list, ::testing::ElementsAre(other));
  day->ClearNewFlags();
  EXPECT_EQ(day->NewCount(), 0);
  // Above the days a node lists nothing of its own: the listing walks the children.
  list.clear();
  day->Parent()->GetItems(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(day->Parent()->ItemCount(), 0);
  // The root's subtree count adds up the visible photos below it: the same two.
  EXPECT_EQ(root.SubtreeVisibleCount(), 2);
}

TEST(Calendar, GaugesCountVisiblePhotosPerPeriod) {
  TCalendarRoot root;
  TPhotoFolder photos;
  auto file = [&](double date) {
    TCatalogItem* p = photos.Photo(date);
    root.FindNode(true, date)->AddItem(p, date);
    return p;
  };
  // A root with nothing filed reports no periods at all.
  TCalendarGuageRecords empty;
  root.GetGauge(empty);
  EXPECT_EQ(empty.Count, 0);
  EXPECT_TRUE(empty.Records.empty());

  file(At(2005, 2, 28, 23, 30));
  file(At(2005, 2, 28, 0, 0));
  file(At(2005, 4, 1));
  file(At(2008, 2, 29, 23, 59));
  // The missing photo is filed but counts in no gauge.
  file(At(2005, 2, 28, 23, 45))->SetMissing(true);

  TCalendarGuageRecords years;
  root.GetGauge(years);
  // The year gauge spans the first through the last year with photos, 2005 to 2008, including the
  // empty years, whose records have no node.
  ASSERT_EQ(years.Count, 4);
  ASSERT_EQ(years.Records.size(), 4u);
  EXPECT_EQ(years.FirstNumber, 2005);
  const int yearCounts[] = {3, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    const TCalendarGuageRecord& r = years.Records[size_t(i)];
    EXPECT_EQ(r.Count, yearCounts[i]);
    EXPECT_EQ(r.Label, QStringLiteral("%1年").arg(2005 + i));
    EXPECT_EQ(r.Start, EncodeCalendarDate(2005 + i, 1, 1));
    EXPECT_EQ(r.End, EncodeCalendarDate(2006 + i, 1, 1));
    EXPECT_EQ(r.Node, root.GetChildByIndex(2005 + i));
    EXPECT_EQ(r.Node == nullptr, i == 1 || i == 2);
  }

  TCalendarGuageRecords months;
  root.GetChildByIndex(2005)->GetGauge(months);
  ASSERT_EQ(months.Count, 12);
  EXPECT_EQ(months.FirstNumber, 1);
  // February 2005 holds the 00:00 and 23:30 photos, April the one on the 1st; January has no node.
  EXPECT_EQ(months.Records[1].Count, 2);
  EXPECT_EQ(months.Records[3].Count, 1);
  EXPECT_EQ(months.Records[1].Label, QStringLiteral("2月"));
  EXPECT_EQ(months.Records[11].End, EncodeCalendarDate(2006, 1, 1));
  EXPECT_EQ(months.Records[0].Node, nullptr);

  TCalendarGuageRecords days;
  root.FindNode(false, At(2008, 2, 1))->GetGauge(days);  // the month: a leap February
  // Day gauges follow the month's length: 29 records for February of the leap year 2008 and 28 for
  // 2005.
  ASSERT_EQ(days.Count, 29);
  EXPECT_EQ(days.Records[28].Count, 1);
  EXPECT_EQ(days.Records[28].Label, QStringLiteral("29"));
  EXPECT_EQ(days.Records[28].Start, EncodeCalendarDate(2008, 2, 29));
  EXPECT_EQ(days.Records[0].Node, nullptr);
  root.FindNode(false, At(2005, 2, 1))->GetGauge(days);
  EXPECT_EQ(days.Count, 28);

  TCalendarGuageRecords hours;
  root.FindNode(false, At(2005, 2, 28))->GetGauge(hours);
  // A day's gauge has one record per hour; the last runs from 23:00 to the start of the next day.
  ASSERT_EQ(hours.Count, 24);
  EXPECT_EQ(hours.FirstNumber, 0);
  EXPECT_EQ(hours.Records[23].Label, QStringLiteral("23"));
  EXPECT_EQ(hours.Records[23].Count, 1);  // 23:30; the missing 23:45 does not count
  EXPECT_EQ(hours.Records[0].Count, 1);
  EXPECT_DOUBLE_EQ(hours.Records[23].Start, EncodeCalendarDate(2005, 2, 28) + 23 / 24.0);
  EXPECT_DOUBLE_EQ(hours.Records[23].End, EncodeCalendarDate(2005, 3, 1));
}

TEST(Calendar, FlaggedNodesAreThoseKeptWithOrWithoutItems) {
  TCalendarRoot root;
  TPhotoFolder photos;
  const double filled = At(2013, 6, 1), empty = At(2013, 6, 2);
  TCalendar* filledDay = root.FindNode(true, filled);
  TCalendar* emptyDay = root.FindNode(true, empty);
  filledDay->AddItem(photos.Photo(filled), filled);
  filledDay->SetKeepFlag(true);
  emptyDay->SetKeepFlag(true);
  filledDay->Parent()->SetKeepFlag(true);
  std::vector<TCalendar*> flagged;
  // Kept nodes are collected in tree order, the month before its days, and a kept day is listed
  // whether or not it holds photos.
  root.CollectFlaggedNodes(flagged);
  // A kept day none of whose photos were filed this session stays kept.
  EXPECT_THAT(flagged, ::testing::ElementsAre(filledDay->Parent(), filledDay, emptyDay));
}

TEST(Calendar, FreedDaysReleaseTheirPhotos) {
  TPhotoFolder photos;
  const double date = At(2014, 8, 9);
  TCatalogItem* photo = photos.Photo(date);
  // A root built with new is not the shared one, so releasing it frees it and nulls the pointer.
  TCalendarRoot* root = new TCalendarRoot();
  root->FindNode(true, date)->AddItem(photo, date);
  EXPECT_NE(photo->CalendarDay(), nullptr);
  ReleaseCalendarRoot(root);  // not the shared root: simply freed
  EXPECT_EQ(root, nullptr);
  // Freeing the day clears the photo's link to it.
  EXPECT_EQ(photo->CalendarDay(), nullptr);
}

}  // namespace
}  // namespace marlo::engine
