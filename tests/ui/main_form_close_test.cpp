// Quitting always ends the program: a quit request ends whatever box is showing, closing waits for
// workers without spinning and within a bound, and nothing shows the closing window again.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "common/test_support.h"
#include "core/config_item.h"
#include "core/log_file.h"
#include "core/thread_base.h"
#include "core/thread_master.h"
#include "engine/norka_engine.h"
#include "platform/registry.h"
#include "ui/common/error_box.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main_form_support.h"

namespace marlo::ui {
namespace {

// A worker that does not listen to Terminate: it blocks (without spinning) until released.
class TStuckWorker : public core::TNorkaThreadBase {
 public:
  TStuckWorker() {
    // Workers leave the master from their termination handler, as the program's workers do.
    SetOnTerminate([this](platform::TThread*) {
      if (core::TThreadMaster* master = engine::NorkaThreadMaster()) master->UnregisterThread(this);
    });
  }
  int32_t ThreadKind() const override { return core::tkMakeCatalogThread; }
  QString ThreadClassName() const override { return QStringLiteral("TStuckWorker"); }
  void Release() {
    std::lock_guard guard(FMutex);
    FReleased = true;
    FCond.notify_all();
  }

 protected:
  void Execute() override {
    NameThread();
    std::unique_lock guard(FMutex);
    FCond.wait(guard, [this] { return FReleased; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FReleased = false;
};

bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  const auto check = [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return condition();
  };
  while (!check() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return check();
}

class MainFormCloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FHome = test::MakeTempFolder(QStringLiteral("close"));
    qputenv("XDG_DATA_HOME", (FHome + QStringLiteral("/data")).toLocal8Bit());
    FRegistry = FHome + QStringLiteral("/registry");
    qputenv("MARLO_REGISTRY_DIR", FRegistry.toLocal8Bit());
    QDir().mkpath(FHome + QStringLiteral("/log"));
    ASSERT_TRUE(core::OpenLogFile(FHome + QStringLiteral("/log"), QStringLiteral("test.log")));
  }
  void TearDown() override {
    delete FForm.data();
    core::CloseLogFile();
    SetErrorBoxesSuppressed(false);
  }

  QString LogText() const {
    return QString::fromUtf8(test::ReadWholeFile(FHome + QStringLiteral("/log/test.log")));
  }

  TMarloMainForm* StartForm() {
    FForm = new TMarloMainForm();
    FForm->setAttribute(Qt::WA_DeleteOnClose);
    FForm->show();
    EXPECT_TRUE(WaitFor([this] { return FForm->Ready(); }));
    return FForm;
  }

  // The registry can no longer be written: its folder becomes a file.
  void BreakRegistry() {
    QDir(FRegistry).removeRecursively();
    ASSERT_TRUE(test::WriteWholeFile(FRegistry, "x"));
  }

  TUpdateBus FBus;  // outlives the window, which TearDown deletes
  QString FHome, FRegistry;
  QPointer<TMarloMainForm> FForm;
};

// Calls `onBox` with the first error box that shows; a safety net ends a box still open after
// `limitMs`, so a failing test fails instead of hanging.
struct TBoxWatch {
  TBoxWatch(std::function<void(QMessageBox&)> onBox, int limitMs = 8000) {
    FPoll.setInterval(10);
    QObject::connect(&FPoll, &QTimer::timeout, [this, onBox] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || FSeen) return;
      FSeen = true;
      Title = box->windowTitle();
      Text = box->text();
      Modality = box->windowModality();
      onBox(*box);
    });
    FPoll.start();
    FSafety.setSingleShot(true);
    QObject::connect(&FSafety, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        SafetyActed = true;
        modal->close();
      }
    });
    FSafety.start(limitMs);
  }
  QString Title, Text;
  Qt::WindowModality Modality = Qt::NonModal;
  bool SafetyActed = false;

 private:
  bool FSeen = false;
  QTimer FPoll, FSafety;
};

TEST_F(MainFormCloseTest, QuitWhileTheStartErrorBoxShowsEndsCleanlyAndKeepsTheSettings) {
  {
    core::TNorkaConfigItem config;
    config.LoadFromRegistry();
    config.AddPhotographer(QStringLiteral("山田"));
    config.SetPreviewSize(99);
    config.SaveToRegistry();
  }
  // The engine's data folder cannot be created: the start fails once the store exists.
  ASSERT_TRUE(test::WriteWholeFile(FHome + QStringLiteral("/file"), "x"));
  qputenv("XDG_DATA_HOME", (FHome + QStringLiteral("/file/data")).toLocal8Bit());

  FForm = new TMarloMainForm();
  FForm->setAttribute(Qt::WA_DeleteOnClose);
  TBoxWatch watch([this](QMessageBox&) { FForm->RequestQuit(); });
  FForm->show();
  ASSERT_TRUE(WaitFor([this] { return FForm.isNull(); }));
  EXPECT_FALSE(watch.SafetyActed);
  EXPECT_TRUE(watch.Text.startsWith(QStringLiteral("NorkaEngine の初期化に失敗しました。")))
      << watch.Text.toStdString();
  EXPECT_EQ(engine::NorkaConfig(), nullptr);

  core::TNorkaConfigItem stored;
  stored.LoadFromRegistry();
  EXPECT_EQ(stored.GetLastPhotographer(), QStringLiteral("山田"));
  EXPECT_EQ(stored.PreviewSize(), 99);
}

TEST_F(MainFormCloseTest, QuitEndsTheErrorBoxOfAFailedSaveAndTheCloseCompletes) {
  StartForm();
  BreakRegistry();
  TBoxWatch watch([this](QMessageBox&) { FForm->RequestQuit(); });
  FForm->close();  // the user closes; saving fails and shows its box; then the session ends
  EXPECT_FALSE(watch.SafetyActed);
  EXPECT_TRUE(watch.Text.startsWith(QStringLiteral("NorkaEngine のデータの保存に失敗しました。")))
      << watch.Text.toStdString();
  EXPECT_EQ(engine::NorkaConfig(), nullptr);
  EXPECT_TRUE(WaitFor([this] { return FForm.isNull(); }));
  // The box was cut short: what could not be saved is in the log.
  EXPECT_TRUE(LogText().contains(QStringLiteral("NorkaConfigItem のデータの保存に失敗しました。")));
}

TEST_F(MainFormCloseTest, QuitWithAnUnwritableRegistryShowsNoBoxAndLogsTheFailure) {
  StartForm();
  BreakRegistry();
  TBoxWatch watch([](QMessageBox& box) { box.done(QMessageBox::Ok); });
  FForm->RequestQuit();
  EXPECT_TRUE(WaitFor([this] { return FForm.isNull(); }));
  EXPECT_TRUE(watch.Text.isEmpty()) << watch.Text.toStdString();
  EXPECT_EQ(engine::NorkaConfig(), nullptr);
  EXPECT_TRUE(LogText().contains(QStringLiteral("NorkaConfigItem のデータの保存に失敗しました。")));
}

TEST_F(MainFormCloseTest, ClosingWaitsForWorkersWithoutSpinningThenGivesUpAndStaysHidden) {
  StartForm();
  TStuckWorker worker;
  engine::NorkaThreadMaster()->RegisterThread(&worker);
  worker.Start();
  FForm->SetWorkerWaitLimit(1500);

  // Another start asks for the window while it closes: at the first pass of the loop the close
  // waits in, then every 100 ms.
  int activations = 0;
  bool shownWhileClosing = false;
  const auto activate = [&] {
    if (!FForm || FForm->Ready()) return;
    FForm->ActivateFromOtherInstance();
    ++activations;
    shownWhileClosing = shownWhileClosing || FForm->isVisible();
  };
  QTimer::singleShot(0, FForm, activate);
  QTimer poke;
  poke.setInterval(100);
  QObject::connect(&poke, &QTimer::timeout, activate);
  poke.start();
  // Without a bound the close would wait for ever: the worker is let go after 6 s at the latest.
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [&] { worker.Release(); });
  safety.start(6000);

  // Waiting sleeps in the event loop between looks at the workers: the loop wakes up far less
  // than once a millisecond (a busy loop wakes up thousands of times). A loaded machine only
  // makes the wake-ups fewer.
  int wakeUps = 0;
  const QMetaObject::Connection counting = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
  QElapsedTimer wall;
  wall.start();
  FForm->close();
  const qint64 elapsedMs = wall.elapsed();
  QObject::disconnect(counting);
  poke.stop();

  EXPECT_EQ(engine::NorkaConfig(), nullptr);
  EXPECT_GE(activations, 1);
  EXPECT_FALSE(shownWhileClosing);
  EXPECT_GE(elapsedMs, 1500);  // it did wait for the worker, up to the limit
  EXPECT_LT(wakeUps, elapsedMs) << wakeUps << " wake-ups over " << elapsedMs << " ms";
  EXPECT_TRUE(LogText().contains(QStringLiteral("TStuckWorker"))) << LogText().toStdString();

  worker.Release();
  worker.WaitFor();
}

TEST_F(MainFormCloseTest, ShutdownErrorBoxHasItsCaptionAndIsModalForTheProgram) {
  TBoxWatch watch([](QMessageBox& box) { box.done(QMessageBox::Ok); });
  ShowShutdownError(QStringLiteral("終了エラー"),
                    QStringLiteral("フォルダの監視を止められません。"));
  EXPECT_EQ(watch.Title, QStringLiteral("終了エラー"));
  EXPECT_EQ(watch.Text, QStringLiteral("フォルダの監視を止められません。"));
  EXPECT_EQ(watch.Modality, Qt::ApplicationModal);
  EXPECT_EQ(OpenErrorBoxCount(), 0);
}

}  // namespace
}  // namespace marlo::ui
