#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/file_functions.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "platform/named_event.h"

namespace marlo::engine {
namespace {

// Ends the process when the test has not finished in time, so a deadlock fails the run instead
// of hanging it.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds limit)
      : FThread([this, limit] {
          std::unique_lock lock(FLock);
          if (!FCond.wait_for(lock, limit, [this] { return FDone; })) {
            std::fprintf(stderr, "calendar concurrency test did not finish: deadlock?\n");
            std::abort();
          }
        }) {}
  ~TWatchdog() {
    {
      std::lock_guard guard(FLock);
      FDone = true;
    }
    FCond.notify_all();
    FThread.join();
  }

 private:
  std::mutex FLock;
  std::condition_variable FCond;
  bool FDone = false;
  std::thread FThread;
};

// A shooting date over two years, now and then one the calendar does not take.
double RandomDate(std::mt19937& random) {
  const unsigned pick = random() % 1000;
  if (pick == 0) return 0.0;
  if (pick == 1) return EncodeCalendarDate(2099, 3, 1);
  return EncodeCalendarDate(2008, 1, 1) + double(random() % 730) + (random() % 1440) / 1440.0;
}

// The day a record must be in once everything is filed, or none.
TCalendar* ExpectedDay(TCalendarRoot* root, TCatalogItem* item) {
  if (!item->InCalendar()) return nullptr;
  const double date = item->ShootingDate();
  if (!(date > 0)) return nullptr;
  TCalendar* node = root->FindNode(false, date);
  return node != nullptr && node->IsLeaf() ? node : nullptr;
}

void CollectDays(TCalendar* node, std::vector<TCalendar*>& days) {
  if (node->IsLeaf()) {
    days.push_back(node);
    return;
  }
  std::vector<TCustomFolder*> children;
  node->GetChildren(children);
  for (TCustomFolder* child : children) CollectDays(static_cast<TCalendar*>(child), days);
}

// Has-items must agree with the photos below each node once nothing changes any more.
int CheckHasItems(TCalendar* node) {
  int count = node->ItemCount();
  std::vector<TCustomFolder*> children;
  node->GetChildren(children);
  for (TCustomFolder* child : children) count += CheckHasItems(static_cast<TCalendar*>(child));
  EXPECT_EQ(node->GetHasItems(), count > 0) << qPrintable(node->GetPath());
  return count;
}

// Walks the whole calendar as the catalog and the date chooser do.
void ListCalendar(TCalendar* node, long& seen) {
  std::vector<TCatalogItem*> items;
  node->GetItems(items);
  for (TCatalogItem* item : items) {
    (void)item->FileName();
    (void)item->IsUnavailable();
    ++seen;
  }
  (void)node->VisibleCount();
  (void)node->GetDisplayName();
  (void)node->GetHasItems();
  TCalendarGuageRecords gauge;
  node->GetGauge(gauge);
  std::vector<TCustomFolder*> children;
  node->GetChildren(children);
  for (TCustomFolder* child : children) ListCalendar(static_cast<TCalendar*>(child), seen);
}

std::atomic<long> GDelivered{0};

// The real handler reads the node on the watcher's thread, as an event bus would.
void CountingHandler(void*, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
  if (code == TFolderUpdateType::futActived || code == TFolderUpdateType::futDeActived)
    (void)folder->VisibleCount();
  GDelivered.fetch_add(1);
}

TEST(CalendarConcurrency, FilingListingRenamingAndDestroyingAgree) {
  TWatchdog watchdog(std::chrono::seconds(300));
  TCalendarRoot* root = AcquireCalendarRoot({&CountingHandler, nullptr}, 0);
  const auto changing = platform::TNamedEvent::Open(ExifDateChangingEventName());
  ASSERT_NE(changing, nullptr);

  core::TDriveInfoRec volume{3, 7, QStringLiteral("V"), QStringLiteral("/v")};
  TFolderRoot disk(volume);
  std::vector<TCatalogItem*> items;
  std::mt19937 setupRandom(7);
  bool created = false;
  for (int f = 0; f < 4; ++f) {
    TFolder* folder = disk.FindOrCreateChild(QStringLiteral("f%1").arg(f));
    folder->SetDisplayState(1);
    for (int i = 0; i < 1000; ++i) {
      TCatalogItem* item = folder->FindOrCreateItem(QStringLiteral("img%1.jpg").arg(i), created);
      item->SetPresence(psPresent);
      item->SetFileKind(1);
      item->SetShootingDate(RandomDate(setupRandom));
      item->SetInCalendar(true);
      items.push_back(item);
    }
  }

  std::atomic<bool> stop{false};
  std::atomic<long> changes{0};
  TCalendarMaster* master = root->Master();
  ASSERT_NE(master, nullptr);
  auto worker = [&](unsigned seed) {
    std::mt19937 random(seed);
    while (!stop.load()) {
      // Keep the queue within reach of the watcher, as real workers are slower than this.
      while (master->PendingCount() > 4000 && !stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      TCatalogItem* item = items[random() % items.size()];
      if (random() % 50 == 0)
        item->SetInCalendar(!item->InCalendar());
      else
        item->SetShootingDate(RandomDate(random));
      changes.fetch_add(1);
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < 2; ++t) workers.emplace_back(worker, 101u + t);

  std::mt19937 random(3);
  QElapsedTimer timer;
  timer.start();
  long seen = 0;
  int round = 0;
  while (timer.elapsed() < 4000) {
    ++round;
    ListCalendar(root, seen);
    for (int i = 0; i < 5; ++i) {
      TCatalogItem* item = items[random() % items.size()];
      item->SetFileName(QStringLiteral("r%1-%2.jpg").arg(round).arg(i));
    }
    items[random() % items.size()]->MarkDeleted();
    // Records that are destroyed while their changes wait or are being filed.
    {
      TFolder scratch(QStringLiteral("/scratch"));
      for (int i = 0; i < 30; ++i) {
        TCatalogItem* item = scratch.FindOrCreateItem(QStringLiteral("s%1.jpg").arg(i), created);
        item->SetShootingDate(RandomDate(random));
        item->SetInCalendar(true);
        item->SetShootingDate(RandomDate(random));
      }
      if (round % 2 == 0) test::PumpFor(20);  // let some of them be filed first
    }
    if (round % 10 == 0) root->SetChangeHandler({});
    if (round % 10 == 5) root->SetChangeHandler({&CountingHandler, nullptr});
    QCoreApplication::processEvents();
  }
  stop.store(true);
  for (auto& w : workers) w.join();
  ASSERT_TRUE(test::PumpUntil([&] { return !changing->IsSet(); }, 120000));

  // Records destroyed while the watcher is in the middle of filing them.
  for (int pass = 0; pass < 30; ++pass) {
    TFolder scratch(QStringLiteral("/scratch"));
    for (int i = 0; i < 40; ++i) {
      TCatalogItem* item = scratch.FindOrCreateItem(QStringLiteral("d%1.jpg").arg(i), created);
      item->SetShootingDate(RandomDate(random));
      item->SetInCalendar(true);
      item->SetShootingDate(RandomDate(random));
    }
    // Spin rather than sleep: the watcher files a batch this small in well under a millisecond.
    QElapsedTimer spin;
    spin.start();
    while (master->PendingCount() >= 80 - pass * 2 && spin.elapsed() < 60000)
      std::this_thread::yield();
    ASSERT_LT(spin.elapsed(), 60000);
  }
  ASSERT_TRUE(test::PumpUntil([&] { return !changing->IsSet(); }, 120000));

  int expectedFiled = 0;
  for (TCatalogItem* item : items) {
    TCalendar* expected = ExpectedDay(root, item);
    EXPECT_EQ(item->CalendarDay(), expected) << qPrintable(item->FileName());
    if (expected != nullptr) {
      EXPECT_TRUE(expected->ContainsItem(item));
      ++expectedFiled;
    }
  }
  std::vector<TCalendar*> days;
  CollectDays(root, days);
  int filed = 0;
  for (TCalendar* day : days) {
    std::vector<TCatalogItem*> listed;
    day->GetItems(listed);
    filed += int(listed.size());
    for (TCatalogItem* item : listed) EXPECT_EQ(ExpectedDay(root, item), day);
  }
  EXPECT_EQ(filed, expectedFiled);  // no destroyed scratch record is left in a day
  CheckHasItems(root);
  RecordProperty("changes", int(changes.load()));
  RecordProperty("listed", int(seen));
  RecordProperty("rounds", round);
  RecordProperty("delivered", int(GDelivered.load()));
  EXPECT_GT(changes.load(), 1000);
  EXPECT_GT(seen, 0);
  EXPECT_GT(GDelivered.load(), 0);  // events reach the handler between busy batches
  EXPECT_GT(round, 3);
  ReleaseCalendarRoot(root);
}

TEST(CalendarConcurrency, ForgettingARecordWhileTheWatcherWaitsForAPhotoLockIsNoDeadlock) {
  // The watcher files a chunk [forgotten, held]: it waits for the lock of held, which a thread
  // holds while it queues a date change; meanwhile the record forgotten is destroyed and waits
  // for the watcher's chunk to end. The queueing must not wait for the destroying thread.
  TWatchdog watchdog(std::chrono::seconds(120));
  TCalendarRoot* root = AcquireCalendarRoot({}, 0);
  TCalendarMaster* master = root->Master();
  ASSERT_NE(master, nullptr);
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    TCatalogItem held(QStringLiteral("held.jpg"));
    held.SetShootingDate(EncodeCalendarDate(2012, 4, 1));
    auto* forgotten = new TCatalogItem(QStringLiteral("forgotten.jpg"));
    forgotten->SetShootingDate(EncodeCalendarDate(2012, 4, 2));
    held.Lock();
    master->QueueDateChanges({{forgotten, 0.0}, {&held, 0.0}});
    // Both are taken into one chunk; the watcher now waits for the lock of held.
    QElapsedTimer taken;
    taken.start();
    while (master->PendingCount() > 0 && taken.elapsed() < 30000) std::this_thread::yield();
    ASSERT_EQ(master->PendingCount(), 0);
    std::thread destroyer([forgotten] { delete forgotten; });
    // Give the destroyer a varying head start into its wait, then queue under the photo lock.
    for (unsigned spin = random() % 20000; spin > 0; --spin) std::this_thread::yield();
    QueueCalendarDateChange(&held, 0.0);
    held.Unlock();
    destroyer.join();
    // held is destroyed at the end of the round, which waits for its own filings.
  }
  ReleaseCalendarRoot(root);
}

}  // namespace
}  // namespace marlo::engine
