/*
 * Tests for two event paths: folder updates through TFolderUpdateMaster and the folder/album
 * masters, and photo updates through the catalog update bus. TSubscriber and TPanel stand in for
 * windows: each records what it receives and whether every call ran on the main thread, and can be
 * told to throw after recording. The folder tests check delivery order, that failing subscribers
 * are dropped, and how errors are wrapped. They also check that changes raised on a worker thread
 * reach the subscriber on the UI thread once the event loop is pumped. The catalog tests check
 * that the bus watcher runs only while registrations exist, and that synchronous and asynchronous
 * handlers run on the main thread and on the watcher thread respectively.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <vector>

#include "core/errors.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "engine/folder_master.h"
#include "engine/folder_update_master.h"

namespace marlo::engine {
namespace {

using test::PumpFor;
using test::PumpUntil;

// A subscriber that records what it receives and on which thread, and can be told to fail.
struct TSubscriber {
  // Used as the owner name when building a TFolderUpdatedEventItem, so it appears as EventOwner in
  // the wrapped error.
  QString ClassName() const { return Name; }
  QString Name;
  bool Fail = false;
  std::vector<std::pair<TCustomFolder*, TFolderUpdateType>> Received;
  std::vector<int>* Order = nullptr;
  int Id = 0;
  bool AllOnUiThread = true;

  // Records the call before throwing, so a failing subscriber still shows the event in Received
  // and Order. AllOnUiThread latches false after any call off the main thread.
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
    auto* self = static_cast<TSubscriber*>(context);
    self->AllOnUiThread = self->AllOnUiThread && platform::TThread::IsMainThread();
    self->Received.emplace_back(folder, code);
    if (self->Order) self->Order->push_back(self->Id);
    if (self->Fail) throw ENorkaException(QStringLiteral("subscriber failed"));
  }
};

TEST(FolderUpdateMaster, DeliversLastFirstAndDropsFailingSubscribers) {
  TFolderUpdateMaster master;
  std::vector<int> order;
  TSubscriber a{QStringLiteral("TA")}, b{QStringLiteral("TB")}, c{QStringLiteral("TC")};
  int id = 1;
  for (TSubscriber* s : {&a, &b, &c}) {
    s->Order = &order;
    s->Id = id++;
    master.Subscribe(s, &TSubscriber::Proc, s);
  }
  b.Fail = true;
  TFolder folder(QStringLiteral("/f"));
  master.Dispatch(&folder, TFolderUpdateType::futRenamed, 0);
  master.Dispatch(&folder, TFolderUpdateType::futDeleted, 0);
  // Trace: the first dispatch reaches the subscribers last-subscribed first, 3, 2, 1. b (id 2)
  // throws, but a (id 1) still gets the event and b is dropped, so the second dispatch reaches
  // only 3 and 1.
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 3, 1}));
  EXPECT_EQ(master.Count(), 2);
  EXPECT_EQ(a.Received.size(), 2u);
  EXPECT_EQ(c.Received.size(), 2u);
  master.Unsubscribe(&a, &TSubscriber::Proc);
  EXPECT_EQ(master.Count(), 1);
  // A subscription needs an owner and a callback.
  master.Subscribe(static_cast<const void*>(nullptr), QString(), &TSubscriber::Proc, &a);
  // A null callback, like the null owner above, adds nothing, so Count stays 1.
  master.Subscribe(&a, nullptr, &a);
  EXPECT_EQ(master.Count(), 1);
}

TEST(FolderUpdateMaster, FailureIsWrappedWithItemAndOwnerNames) {
  TSubscriber s{QStringLiteral("TFrameTree")};
  s.Fail = true;
  TFolderUpdatedEventItem item(&s, s.ClassName(), &TSubscriber::Proc, &s);
  TFolder folder(QStringLiteral("/f"));
  try {
    item.DoEvent(&folder, TFolderUpdateType::futCreated, 0);
    FAIL();
  } catch (const EFolderUpdatedEventError& e) {
    // The expected text holds the owner name from ClassName and an empty EventType field, followed
    // by the subscriber's own message.
    EXPECT_EQ(
        e.Message(),
        QStringLiteral("\r\n\r\nTFolderUpdatedEventItem.DoEvent でエラーが発生しました。\r\n\r\n"
                       "\tEventOwner\t:TFrameTree\r\n\tEventType\t:\r\n\r\nsubscriber "
                       "failed\r\n\r\n"));
  }
}

TEST(FolderMaster, QueuedEventsReachTheRealHandlerOnTheUiThreadInOrder) {
  CreateFolderMaster();
  ASSERT_NE(FolderMaster(), nullptr);
  TFolderUpdateMaster dispatcher;
  TSubscriber view{QStringLiteral("TView")};
  dispatcher.Subscribe(&view, &TSubscriber::Proc, &view);
  TFolderChangeHandler handler = dispatcher.DispatchHandler();
  InstallFolderHandler(handler);
  // The test expects installing to replace the passed handler with the master's queue handler, so
  // folder changes are routed through the queue rather than dispatched directly.
  EXPECT_EQ(handler, FolderMaster()->QueueHandler());

  TFolder root(QStringLiteral("/r"));
  root.SetChangeHandler(handler);
  // Raised from a worker thread, delivered on the UI thread.
  std::vector<TFolder*> made;
  // 20 creations plus one rename gives the 21 events awaited below. made is written only here and
  // read only after join.
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i)
      made.push_back(root.FindOrCreateChild(QStringLiteral("c%1").arg(i)));
    made.front()->SetName(QStringLiteral("zz"));
  });
  worker.join();
  // Queued events are delivered only while the UI thread's event loop runs, which PumpUntil does
  // for up to its default timeout.
  ASSERT_TRUE(PumpUntil([&] { return view.Received.size() == 21; }));
  EXPECT_TRUE(view.AllOnUiThread);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(view.Received[size_t(i)].first, made[size_t(i)]);
    EXPECT_EQ(view.Received[size_t(i)].second, TFolderUpdateType::futCreated);
  }
  EXPECT_EQ(view.Received.back().second, TFolderUpdateType::futRenamed);

  // A second free is harmless; after it, installing does nothing.
  FreeFolderMaster();
  FreeFolderMaster();
  TFolderChangeHandler other = dispatcher.DispatchHandler();
  InstallFolderHandler(other);
  // With the master freed, installing leaves the handler as DispatchHandler gave it.
  EXPECT_EQ(other, dispatcher.DispatchHandler());
}

TEST(FolderMaster, AlbumMasterIsSeparate) {
  CreateAlbumMaster();
  // A second create still leaves one album master, and it does not create the folder master.
  CreateAlbumMaster();
  ASSERT_NE(AlbumMaster(), nullptr);
  EXPECT_EQ(FolderMaster(), nullptr);
  EXPECT_EQ(AlbumMaster()->Name(), QStringLiteral("(Album)"));
  FreeAlbumMaster();
  EXPECT_EQ(AlbumMaster(), nullptr);
}

// A window-like owner of photo event registrations.
class TPanel {
 public:
  explicit TPanel(bool fail = false) : FFail(fail) {}
  void CatalogItemUpdated(TCatalogItem* item, uint8_t code) {
    OnUi = OnUi && platform::TThread::IsMainThread();
    Received.emplace_back(item, code);
    // Count is atomic because an asynchronous handler runs on the watcher thread while the test
    // polls from the UI thread. Received is read only after unregistering.
    Count.fetch_add(1, std::memory_order_release);
    if (FFail) throw ENorkaException(QStringLiteral("panel failed"));
    if (OnReceive) OnReceive();
  }
  TCatalogUpdateHandler Handler() {
    return MakeCatalogUpdateHandler<&TPanel::CatalogItemUpdated>(this);
  }
  std::vector<std::pair<TCatalogItem*, uint8_t>> Received;
  std::function<void()> OnReceive;
  std::atomic<int> Count{0};
  bool OnUi = true;

 private:
  bool FFail;
};

class CatalogUpdateBus : public ::testing::Test {
 protected:
  void SetUp() override { CreateCatalogUpdateMaster(); }
  void TearDown() override { FreeCatalogUpdateMaster(); }
};

TEST_F(CatalogUpdateBus, DeliversInOrderOnTheUiThreadAndSurvivesAFailingHandler) {
  TCatalogItem one, two;
  RaiseCatalogUpdateEvent(&one, cuStarChanged);  // nobody registered yet: dropped
  TPanel first, failing(true), last;
  RegisterCatalogUpdateEvent(&first, true, first.Handler());
  RegisterCatalogUpdateEvent(&failing, true, failing.Handler());
  RegisterCatalogUpdateEvent(&last, true, last.Handler());
  EXPECT_TRUE(CatalogUpdateWatcherRunning());
  std::thread raiser([&] {
    RaiseCatalogUpdateEvent(&one, cuStarChanged);
    RaiseCatalogUpdateEvent(&two, cuTurned);
    // A raise with a null item is not in the expected list, so each handler sees three events, not
    // four.
    RaiseCatalogUpdateEvent(nullptr, cuTurned);
    RaiseCatalogUpdateEvent(&one, cuCommentChanged);
  });
  raiser.join();
  ASSERT_TRUE(PumpUntil([&] { return first.Received.size() == 3; }));
  using E = std::pair<TCatalogItem*, uint8_t>;
  const std::vector<E> expected{{&one, cuStarChanged}, {&two, cuTurned}, {&one, cuCommentChanged}};
  EXPECT_EQ(first.Received, expected);
  EXPECT_EQ(last.Received, expected);
  EXPECT_TRUE(first.OnUi && last.OnUi);
  // The failing one is skipped for the rest of its batch, and gets the next batch again.
  EXPECT_EQ(failing.Received.size(), 1u);
  RaiseCatalogUpdateEvent(&two, cuImageSaved);
  ASSERT_TRUE(PumpUntil([&] { return first.Received.size() == 4; }));
  // The new batch reaches the failing panel again, bringing its count from 1 to 2.
  EXPECT_EQ(failing.Received.size(), 2u);
  for (TPanel* p : {&first, &failing, &last}) UnRegisterCatalogUpdateEvent(p, p->Handler());
  EXPECT_FALSE(CatalogUpdateWatcherRunning());
}

TEST_F(CatalogUpdateBus, WatcherLivesOnlyWhileRegistrationsExist) {
  TPanel panel;
  // Unregistering an owner that never registered throws.
  EXPECT_THROW(UnRegisterCatalogUpdateEvent(&panel, panel.Handler()), ECatalogUpdaterError);
  RegisterCatalogUpdateEvent(&panel, true, panel.Handler());
  // The same owner registered twice, once synchronous and once asynchronous.
  RegisterCatalogUpdateEvent(&panel, false, panel.Handler());
  UnRegisterCatalogUpdateEvent(&panel, panel.Handler());  // removes both
  EXPECT_FALSE(CatalogUpdateWatcherRunning());
  TCatalogItem item;
  RaiseCatalogUpdateEvent(&item, cuRenamed);
  RegisterCatalogUpdateEvent(&panel, true, panel.Handler());
  EXPECT_TRUE(CatalogUpdateWatcherRunning());
  // Gives a running watcher time to deliver anything still pending. The event raised at 605 came
  // while nobody was registered, so none should arrive.
  PumpFor(250);
  EXPECT_TRUE(panel.Received.empty());  // raised while nobody listened
  RaiseCatalogUpdateEvent(&item, cuRenamed);
  ASSERT_TRUE(PumpUntil([&] { return panel.Received.size() == 1; }));
  UnRegisterCatalogUpdateEvent(&panel, panel.Handler());
}

TEST_F(CatalogUpdateBus, UnregisteringInsideTheHandlerStopsCleanly) {
  TPanel panel;
  // The handler removes its own registration on its first call, so the watcher stops and the
  // queued cuTurned is never delivered.
  panel.OnReceive = [&] { UnRegisterCatalogUpdateEvent(&panel, panel.Handler()); };
  RegisterCatalogUpdateEvent(&panel, true, panel.Handler());
  TCatalogItem item;
  RaiseCatalogUpdateEvent(&item, cuRenamed);
  RaiseCatalogUpdateEvent(&item, cuTurned);
  ASSERT_TRUE(PumpUntil([&] { return !CatalogUpdateWatcherRunning(); }));
  PumpFor(300);
  EXPECT_EQ(panel.Received.size(), 1u);  // removed before the second event reached it
}

TEST_F(CatalogUpdateBus, AsynchronousHandlersRunOnTheWatcher) {
  TPanel panel;
  // false registers an asynchronous handler, which runs on the watcher thread; hence OnUi ends
  // false.
  RegisterCatalogUpdateEvent(&panel, false, panel.Handler());
  TCatalogItem item;
  RaiseCatalogUpdateEvent(&item, cuThumbnailDone);
  ASSERT_TRUE(PumpUntil([&] { return panel.Count.load(std::memory_order_acquire) == 1; }));
  UnRegisterCatalogUpdateEvent(&panel, panel.Handler());
  ASSERT_EQ(panel.Received.size(), 1u);
  EXPECT_FALSE(panel.OnUi);
}

TEST(CatalogUpdateBusErrors, WithoutMaster) {
  TPanel panel;
  try {
    // This test has no fixture, so no master exists and registering throws.
    RegisterCatalogUpdateEvent(&panel, true, panel.Handler());
    FAIL();
  } catch (const ECatalogUpdaterError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("CatalogUpdateRecordMaster が初期化されていません。"));
  }
  TCatalogItem item;
  RaiseCatalogUpdateEvent(&item, cuRenamed);  // nothing, no failure
}

TEST(CatalogUpdateEventItem, FailureMessageNamesOwnerAndCode) {
  TPanel panel(true);
  TCatalogUpdateEventItem item(&panel, QStringLiteral("TFrameCatalog"), true, panel.Handler());
  try {
    // The code passed here, 7, appears as the EventType in the message.
    item.DoEvent(nullptr, 7);
    FAIL();
  } catch (const ECatalogUpdaterError& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("TCatalogUpdateEventItem.DoEvent でエラーが発生しました。"
                             "\r\n\r\n\tEventOwner\t:TFrameCatalog\r\n\tEventType\t:7"));
  }
}

}  // namespace
}  // namespace marlo::engine
