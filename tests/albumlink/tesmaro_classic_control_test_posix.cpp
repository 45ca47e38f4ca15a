#include "albumlink/tesmaro_classic_control.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "common/test_support.h"
#include "common/x_server.h"

namespace {

using marlo::ETesmaroControlError;
using marlo::albumlink::TTesmaroClassicControl;
using marlo::platform::TForeignWindowId;
using marlo::platform::TForeignWindows;
namespace t = marlo::test;

// The routines' waits, a tenth as long: the counts of polls and steps stay those of the
// program, only the test runs faster.
void ShortWait(int ms) {
  QThread::msleep(ulong(qMax(1, ms / 10)));
}

// Polls a condition for a few seconds at most, so that something that never happens fails the
// test instead of hanging it.
template <typename F>
bool Eventually(F condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    QThread::msleep(10);
  }
  return condition();
}

// An install folder with the stand-in as "KHollin.EXE" and a Profile.dat of switches; kills
// whatever of the stand-in is still running at the end.
class TesmaroClassicControl : public ::testing::Test {
 protected:
  void SetUp() override {
    MARLO_REQUIRE_X_SERVER();
    FInstall = t::MakeTempFolder(QStringLiteral("khollin"));
    FExe = FInstall + QStringLiteral("/KHollin.EXE");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESMARO_CLASSIC_STANDIN_PATH), FExe));
    FWindows = std::make_unique<TForeignWindows>();
    ASSERT_TRUE(FWindows->IsConnected());
  }

  void TearDown() override {
    if (!FWindows) return;
    // Only a process that still runs this test's copy of the stand-in: a pid of one that has
    // ended may belong to somebody else by now.
    const QString exe = QFileInfo(FExe).canonicalFilePath();
    for (const QString& line : Log()) {
      if (!line.startsWith(QStringLiteral("start "))) continue;
      const qint64 pid = line.mid(6).toLongLong();
      if (pid > 0 && marlo::platform::ProcessExecutablePath(pid) == exe)
        ::kill(pid_t(pid), SIGKILL);
    }
  }

  void Switches(const QByteArray& lines) {
    ASSERT_TRUE(t::WriteWholeFile(FInstall + QStringLiteral("/Profile.dat"),
                                  "[common]\nCHECKED=1\n[standin]\n" + lines));
  }

  QStringList Log() const {
    return QString::fromUtf8(t::ReadWholeFile(FInstall + QStringLiteral("/standin.log")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  std::unique_ptr<TTesmaroClassicControl> Control(const QString& exe = {}) {
    return std::make_unique<TTesmaroClassicControl>(exe.isEmpty() ? FExe : exe, *FWindows,
                                                    [this](int ms) { SettledWait(ms); });
  }

  // A routine's wait: a short sleep, then, while the stand-in runs, until it has handled
  // everything sent to it so far. So what the routine looks at next never depends on how busy
  // the machine is.
  void SettledWait(int ms) {
    ShortWait(ms);
    const QString exe = QFileInfo(FExe).canonicalFilePath();
    for (TForeignWindowId w : FWindows->TopLevelWindows()) {
      if (marlo::platform::ProcessExecutablePath(FWindows->ProcessId(w)) != exe) continue;
      const uint32_t n = ++FPings;
      FWindows->PostMessage(w, FWindows->RegisterWindowMessage(QStringLiteral("_STANDIN_PING")), n,
                            0);
      Eventually([&] { return Log().contains(QStringLiteral("ping %1").arg(n)); });
      return;
    }
  }

  QString FInstall;
  QString FExe;
  std::unique_ptr<TForeignWindows> FWindows;
  uint32_t FPings = 0;
};

TEST_F(TesmaroClassicControl, ShowStartsTheEditionPastItsStartDialogsAndOpensTheList) {
  Switches("Bookshelf=現場写真\nInfoDialog=1\nBackupDialog=1\n");
  auto control = Control();
  EXPECT_EQ(control->FindMainWindow(), 0u);
  ASSERT_TRUE(control->Show());
  EXPECT_NE(control->FindKoujiListWindow(), 0u);
  EXPECT_EQ(control->ShownBookshelfName(), QStringLiteral("現場写真"));
  const QStringList log = Log();
  EXPECT_TRUE(log.contains(QStringLiteral("closed 情報")));
  EXPECT_TRUE(log.contains(QStringLiteral("closed 本棚バックアップ促進")));
  EXPECT_TRUE(log.contains(QStringLiteral("kouji-list-shown")));

  // A running edition is not started again; it is only asked for its list.
  ASSERT_TRUE(control->Show());
  ASSERT_TRUE(Eventually([&] { return Log().count(QStringLiteral("kouji-select")) >= 2; }));
  EXPECT_EQ(Log().filter(QStringLiteral("start ")).size(), 1);
}

TEST_F(TesmaroClassicControl, OnlyWindowsOfTheEditionsOwnExecutableCount) {
  Switches("KoujiList=1\n");
  // The same program under another install folder is another edition.
  const QString other = t::MakeTempFolder(QStringLiteral("other"));
  ASSERT_TRUE(QFile::copy(FExe, other + QStringLiteral("/KHollin.EXE")));
  ASSERT_TRUE(QFile::copy(FInstall + QStringLiteral("/Profile.dat"),
                          other + QStringLiteral("/Profile.dat")));
  qint64 otherPid = 0;
  ASSERT_TRUE(QProcess::startDetached(other + QStringLiteral("/KHollin.EXE"), {}, {}, &otherPid));
  auto otherControl = Control(other + QStringLiteral("/KHollin.EXE"));
  // Its main window and its project list, which comes up after it.
  ASSERT_TRUE(Eventually([&] { return otherControl->EditionWindows().size() == 2u; }));
  auto control = Control();
  EXPECT_EQ(control->FindMainWindow(), 0u);
  EXPECT_TRUE(control->EditionWindows().empty());

  // Extension and case of the executable do not matter.
  auto sameEdition = Control(other + QStringLiteral("/khollin.exe"));
  EXPECT_EQ(sameEdition->FindMainWindow(), otherControl->FindMainWindow());
  EXPECT_EQ(sameEdition->EditionWindows().size(), 2u);
  if (marlo::platform::ProcessExecutablePath(otherPid) ==
      QFileInfo(other + QStringLiteral("/KHollin.EXE")).canonicalFilePath())
    ::kill(pid_t(otherPid), SIGKILL);
}

TEST_F(TesmaroClassicControl, CloseAnswersTheWizardClosesTheListAndTheMainWindow) {
  Switches("KoujiList=1\nWizard=1\n");
  QProcess::startDetached(FExe, {});
  auto control = Control();
  ASSERT_TRUE(Eventually([&] { return control->EditionWindows().size() == 3; }));
  EXPECT_NO_THROW(control->Close());
  EXPECT_EQ(control->FindMainWindow(), 0u);
  ASSERT_TRUE(Eventually([&] { return Log().contains(QStringLiteral("exit 0")); }));
  const QStringList log = Log();
  const auto at = [&](const char* line) { return log.indexOf(QString::fromUtf8(line)); };
  EXPECT_GE(at("question-asked"), 0);
  EXPECT_GT(at("button 質問 はい(&Y)"), at("question-asked"));
  EXPECT_GT(at("wizard-closed"), 0);
  EXPECT_GT(at("closed 工事一覧"), at("wizard-closed"));
  EXPECT_GT(at("exit 0"), at("closed 工事一覧"));
  EXPECT_NO_THROW(control->Close()) << "nothing to close is no failure";
}

TEST_F(TesmaroClassicControl, AnEditionThatRefusesToCloseFailsAfterItsPolls) {
  Switches("RefuseClose=1\n");
  QProcess::startDetached(FExe, {});
  auto control = Control();
  ASSERT_TRUE(Eventually([&] { return control->FindMainWindow() != 0; }));
  try {
    control->Close();
    ADD_FAILURE() << "Close() returned";
  } catch (const ETesmaroControlError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("テスマロの終了に失敗しました。"));
  }
  EXPECT_NE(control->FindMainWindow(), 0u);
  EXPECT_TRUE(Log().contains(QStringLiteral("close-refused")));
}

TEST_F(TesmaroClassicControl, AnEditionThatFailsOrIsSlowToStartIsLeftAlone) {
  Switches("FailStart=1\n");
  auto control = Control();
  EXPECT_FALSE(control->Show());
  EXPECT_TRUE(Log().contains(QStringLiteral("exit 1")));

  // Slower than the start limit: Show() gives up and leaves it running; once it is up, the
  // next Show() finds it instead of starting another one.
  Switches("StartGate=go\n");
  EXPECT_FALSE(control->Show());
  ASSERT_TRUE(t::WriteWholeFile(FInstall + QStringLiteral("/go"), "1"));
  ASSERT_TRUE(Eventually([&] { return control->FindMainWindow() != 0; }));
  EXPECT_TRUE(control->Show());
  ASSERT_TRUE(Eventually([&] { return control->FindKoujiListWindow() != 0; }));
  EXPECT_EQ(Log().filter(QStringLiteral("start ")).size(), 2);

  EXPECT_FALSE(Control(FInstall + QStringLiteral("/missing.EXE"))->Show());
}

TEST_F(TesmaroClassicControl, ARunningEditionWhoseWindowsCannotBeSeenFailsTheClose) {
  Switches("");
  QProcess::startDetached(FExe, {});
  ASSERT_TRUE(Eventually([&] { return Control()->FindMainWindow() != 0; }));
  // A connection that sees no windows at all (no X server, or a Wayland session).
  const QByteArray oldDisplay = qgetenv("DISPLAY");
  qputenv("DISPLAY", "");
  TForeignWindows blind;
  qputenv("DISPLAY", oldDisplay);
  ASSERT_FALSE(blind.IsConnected());
  TTesmaroClassicControl unseen(FExe, blind, ShortWait);
  try {
    unseen.Close();
    ADD_FAILURE() << "Close() returned";
  } catch (const ETesmaroControlError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("テスマロの終了に失敗しました。"));
  }
  EXPECT_NE(Control()->FindMainWindow(), 0u);  // still running, untouched
}

TEST_F(TesmaroClassicControl, StartingWaitsTenSecondsInAll) {
  // Never comes up: the start and the wait for the list share one limit.
  Switches("StartGate=go\n");
  int waited = 0;
  TTesmaroClassicControl control(FExe, *FWindows, [&](int ms) {
    waited += ms;
    ShortWait(ms);
  });
  EXPECT_FALSE(control.Show());
  EXPECT_GE(waited, 9000);
  EXPECT_LE(waited, 10000);
}

TEST(TesmaroClassicControlNoDisplay, NothingIsFoundAndShowFailsQuietly) {
  const QByteArray oldDisplay = qgetenv("DISPLAY");
  qputenv("DISPLAY", "");
  TForeignWindows windows;
  qputenv("DISPLAY", oldDisplay);
  TTesmaroClassicControl control(t::TestRoot() + QStringLiteral("/none/KHollin.EXE"), windows,
                                 ShortWait);
  EXPECT_EQ(control.FindMainWindow(), 0u);
  EXPECT_TRUE(control.ShownBookshelfName().isEmpty());
  EXPECT_NO_THROW(control.Close());
  EXPECT_FALSE(control.Show());
}

}  // namespace
