/*
 * Runs the engine's start and stop against a private data home and registry folder. StartEngine
 * must load stored settings, create the data folders and set up the configuration store, thread
 * master, lists and update masters. StopEngine must write settings back and null every global
 * accessor. The failure tests check how nested errors are folded into one message, and which
 * globals are left after a failed start or save. The last test calls RunEngineStep directly
 * through each Raise* wrapper to pin the exact message layout.
 */
#include "engine/norka_engine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

#include "common/test_support.h"
#include "core/config_item.h"
#include "core/file_functions.h"
#include "core/thread_master.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/engine_test_support.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/folder_update_master.h"
#include "engine/history_list.h"
#include "platform/registry.h"

namespace marlo::engine {
namespace {

// Each test gets its own data home and registry, and leaves the engine stopped.
class NorkaEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh temporary folder, so registry values and folders created by one test
    // cannot leak into the next.
    FHome = test::MakeTempFolder(QStringLiteral("engine"));
    // Both variables are saved so that TearDown can hand the rest of the test binary its original
    // environment.
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
    test::SetDataHome((FHome + QStringLiteral("/data")).toLocal8Bit());
    // Registry access is redirected under the test folder. A later test turns this folder into a
    // file to force save failures.
    qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
  }
  void TearDown() override {
    try {
      // StopEngine can throw, as the save-failure test shows. The throw is swallowed so the
      // environment is still restored.
      StopEngine();
    } catch (...) {
    }
    test::SetDataHome(FOldData);
    qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
  }
  QString FHome;
  QByteArray FOldData, FOldRegistry;
};

TEST_F(NorkaEngineTest, StartCreatesFoldersLoadsAndStartsStopSavesAndFrees) {
  // A stored setting is loaded at start.
  {
    // The block scope ends this registry object before StartEngine reads the same key.
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config"), true));
    reg.WriteInteger(QStringLiteral("CatalogSize"), 144);
  }
  // A null config here shows the previous test's TearDown left the engine stopped.
  ASSERT_EQ(NorkaConfig(), nullptr);
  StartEngine();
  ASSERT_NE(NorkaConfig(), nullptr);
  ASSERT_NE(NorkaThreadMaster(), nullptr);
  EXPECT_EQ(NorkaConfig()->CatalogSize(), 144);
  // The three folders sit under data home, then vendor, then product.
  for (const char* sub : {"Data", "Folders", "XML"})
    EXPECT_TRUE(QDir(FHome + QStringLiteral("/data/Dunmarsh/marlo/") + QLatin1String(sub)).exists())
        << sub;

  // This value changes only after start, so reading 222 back after stop proves StopEngine writes
  // settings before freeing the config.
  NorkaConfig()->SetPreviewSize(222);
  StopEngine();
  EXPECT_EQ(NorkaConfig(), nullptr);
  EXPECT_EQ(NorkaThreadMaster(), nullptr);
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config")));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("PreviewSize")), 222);
}

TEST_F(NorkaEngineTest, DataFolderThatCannotBeCreatedGivesTheNestedMessage) {
  // A file where the vendor folder should be: no folder can be made below it.
  QDir().mkpath(FHome + QStringLiteral("/data"));
  // A plain file at the vendor path makes every folder creation below it fail.
  ASSERT_TRUE(test::WriteWholeFile(FHome + QStringLiteral("/data/Dunmarsh"), "not a folder"));
  try {
    StartEngine();
    FAIL() << "StartEngine succeeded";
  } catch (const ENorkaEngineError& e) {
    const QString folder = FHome + QStringLiteral("/data/Dunmarsh/marlo/Data/");
    // The inner message comes from the data-folder step. Its lines are the component name, a blank
    // line, the exception class name, then the reason and the folder path in parentheses. Every
    // line ends in CRLF.
    const QString inner =
        QStringLiteral(
            "NorkaDataFolder の初期化に失敗しました。\r\n\r\nENorkaEngineError\r\n"
            "データフォルダの作成に失敗しました。\r\n( %1 )\r\n")
            .arg(folder);
    // The engine wraps the inner message in the same layout, so the nested text becomes the last
    // part of the outer message.
    const QString expected =
        QStringLiteral("NorkaEngine の初期化に失敗しました。\r\n\r\nENorkaEngineError\r\n%1\r\n")
            .arg(inner);
    EXPECT_EQ(e.Message(), expected);
  }
  // The configuration store was made before the failure; the masters never started.
  EXPECT_NE(NorkaConfig(), nullptr);
  // The config survives a failed start, so only a later StopEngine, here the one in TearDown,
  // frees it.
  EXPECT_EQ(NorkaThreadMaster(), nullptr);
}

TEST_F(NorkaEngineTest, LoadFailureIsSwallowedAndStopStillFreesAfterASaveFailure) {
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo\\Config"), true));
    // A string stored where the loader reads SortUp makes loading fail, and StartEngine must
    // tolerate that failure.
    reg.WriteString(QStringLiteral("SortUp"), QStringLiteral("wrong kind"));
  }
  StartEngine();  // the reading failure is not reported
  ASSERT_NE(NorkaConfig(), nullptr);
  EXPECT_NE(NorkaThreadMaster(), nullptr);

  // The registry folder becomes a file: saving fails, yet everything is freed.
  const QString registry = FHome + QStringLiteral("/registry");
  // The registry folder is replaced by a file of the same name, so every registry write made at
  // stop fails.
  QDir(registry).removeRecursively();
  ASSERT_TRUE(test::WriteWholeFile(registry, "x"));
  try {
    StopEngine();
    FAIL() << "StopEngine succeeded";
  } catch (const ENorkaEngineError& e) {
    // Only the prefix is checked, because the registry exception's own text follows its class
    // name.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
        "NorkaEngine のデータの保存に失敗しました。\r\n\r\nENorkaEngineError\r\n"
        "NorkaConfigItem のデータの保存に失敗しました。\r\n\r\nERegistryException\r\n")))
        << e.what();
  }
  // The globals are null even though saving threw, so the save error does not stop the freeing.
  EXPECT_EQ(NorkaConfig(), nullptr);
  EXPECT_EQ(NorkaThreadMaster(), nullptr);
}

// Records what one update master delivers, and on which thread.
struct TEventLog {
  // Record can run on any delivering thread, so Events is guarded by Lock and OffUiThread is
  // atomic.
  std::mutex Lock;
  std::vector<std::pair<TCustomFolder*, TFolderUpdateType>> Events;
  std::atomic<bool> OffUiThread{false};
  // The context is the log passed at Subscribe. The final argument is ignored.
  static void Record(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
    auto* log = static_cast<TEventLog*>(context);
    std::lock_guard guard(log->Lock);
    log->Events.emplace_back(folder, code);
    // The flag is sticky: a single delivery off the application thread is enough to fail the
    // UI-thread checks.
    if (QThread::currentThread() != qApp->thread()) log->OffUiThread = true;
  }
  // The scan holds the lock because deliveries may still arrive while the test polls.
  bool Has(TCustomFolder* folder, TFolderUpdateType code) {
    std::lock_guard guard(Lock);
    for (const auto& e : Events)
      if (e.first == folder && e.second == code) return true;
    return false;
  }
};

// The started engine holds every list with its update master: a folder, an album and a calendar
// day made while it runs reach the masters' subscribers (folders and albums on the UI thread).
// Stopping frees them all, and nothing is delivered afterwards.
TEST_F(NorkaEngineTest, ListsAndTheirMastersLiveFromStartToStop) {
  StartEngine();
  ASSERT_NE(NorkaFolders(), nullptr);
  ASSERT_NE(NorkaAlbums(), nullptr);
  ASSERT_NE(NorkaCalendars(), nullptr);
  ASSERT_NE(NorkaHistorys(), nullptr);
  ASSERT_NE(FolderUpdateMaster(), nullptr);
  ASSERT_NE(AlbumUpdateMaster(), nullptr);
  ASSERT_NE(CalendarUpdateMaster(), nullptr);
  TEventLog folders, albums, days;
  // Each master gets its own log, so an event from one master cannot satisfy another master's
  // check.
  FolderUpdateMaster()->Subscribe(this, QStringLiteral("Test"), &TEventLog::Record, &folders);
  AlbumUpdateMaster()->Subscribe(this, QStringLiteral("Test"), &TEventLog::Record, &albums);
  CalendarUpdateMaster()->Subscribe(this, QStringLiteral("Test"), &TEventLog::Record, &days);

  TFolder* folder = NorkaFolders()->FindFolderByPath(FHome + QStringLiteral("/photos/day1"));
  ASSERT_NE(folder, nullptr);
  TAlbum* album = NorkaAlbums()->FindOrCreateAlbumByPath(9, QStringLiteral("Project\\Site"));
  ASSERT_NE(album, nullptr);
  bool created = false;
  TCatalogItem* photo = folder->FindOrCreateItem(QStringLiteral("a.jpg"), created);
  const QDateTime shot(QDate(2025, 5, 10), QTime(9, 30));
  // The shooting date plus the InCalendar flag is what puts the photo into the 2025/05/10 day
  // node.
  photo->SetShootingDate(core::QDateTimeToDateTime(shot));
  photo->SetInCalendar(true);

  // Delivery is asynchronous, so each check pumps events until its condition holds or PumpUntil
  // gives up.
  EXPECT_TRUE(test::PumpUntil([&] { return folders.Has(folder, TFolderUpdateType::futCreated); }));
  EXPECT_TRUE(test::PumpUntil([&] { return albums.Has(album, TFolderUpdateType::futCreated); }));
  TCalendar* day = nullptr;
  // The day node may appear later than the photo, so the lookup is repeated inside the pumped
  // condition.
  EXPECT_TRUE(test::PumpUntil([&] {
    day = NorkaCalendars()->FindNodeByPath(QStringLiteral("2025/05/10"));
    return day != nullptr && day->ContainsItem(photo) &&
           days.Has(day, TFolderUpdateType::futActived);
  }));
  EXPECT_FALSE(folders.OffUiThread);
  EXPECT_FALSE(albums.OffUiThread);

  StopEngine();
  for (const void* singleton :
       {static_cast<const void*>(NorkaFolders()), static_cast<const void*>(NorkaAlbums()),
        static_cast<const void*>(NorkaCalendars()), static_cast<const void*>(NorkaHistorys()),
        static_cast<const void*>(FolderUpdateMaster()),
        static_cast<const void*>(AlbumUpdateMaster()),
        static_cast<const void*>(CalendarUpdateMaster())})
    EXPECT_EQ(singleton, nullptr);
  // The event loop keeps running after stop, so any delivery still queued would run now.
  test::PumpFor(250);  // a late delivery would reach freed folders here
}

TEST(EngineWrappersTest, FormatsAndPassThrough) {
  struct Case {
    void (*wrapper)(const ENorkaException&, const QString&);
    const char* expected;
  } cases[] = {
      {RaiseInitializeError, "C の初期化に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseFinalizeError, "C の解放に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseLoadError, "C のデータの読込に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseSaveError, "C のデータの保存に失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
      {RaiseSetupError, "C のデータのセットアップに失敗しました。\r\n\r\nENorkaException\r\nm\r\n"},
  };
  for (const auto& c : cases) {
    try {
      // RunEngineStep runs the lambda. On an ENorkaException it calls the wrapper, which raises
      // ENorkaEngineError built from the component C and the inner message m.
      RunEngineStep(
          QStringLiteral("C"), [] { throw ENorkaException(QStringLiteral("m")); }, c.wrapper);
      FAIL();
    } catch (const ENorkaEngineError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.expected));
    }
  }
  // Exceptions outside the common base pass unchanged.
  EXPECT_THROW(RunEngineStep(
                   QStringLiteral("C"), [] { throw std::runtime_error("x"); }, RaiseLoadError),
               std::runtime_error);
}

}  // namespace
}  // namespace marlo::engine
