// The library's end while a registration runs: the host calls exit(), or unloads the library.
// Each scenario runs in a child process of this test program, so a hang or a memory error there
// shows as a failed child instead of a stuck or crashed test run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "bridge/bridge_test_support.h"
#include "common/test_support.h"

using namespace qorvix::test;

namespace {

// Installs a stand-in that never answers, starts a registration on a thread of its own and returns
// once the album application has been asked its first question.
std::thread StartSlowRegistration(TQorvixLibrary& library, const TStandin& standin,
                                  std::atomic<int32_t>& result) {
  standin.WriteStore({Construction(1, "c", {Bookrack("b1", "Rack")})});
  // The album application never answers (a forgotten one ends by itself after a while).
  standin.WriteControl(QJsonObject{{"hang", true}, {"hangLifetimeMs", 90000}});
  const QString folder = marlo::test::MakeTempFolder(QStringLiteral("lifetime"));
  QList<TRequestPhoto> photos;
  for (int i = 0; i < 4; ++i) {
    const QString photo = folder + QStringLiteral("/p%1.jpg").arg(i);
    marlo::test::WriteWholeFile(photo, QByteArray(100 + i, 'x'));
    photos << TRequestPhoto(photo, 100 + i, i + 1);
  }
  const QByteArray request = (folder + "/r.xml").toUtf8();
  marlo::test::WriteWholeFile(folder + "/r.xml", RegistRequestXml(1, "b1", "Rack", {"L"}, photos));
  std::thread caller([&library, &result, request] {
    TRegistAlbumCounts counts{};
    result = library.RegistAlbum(request.constData(), &counts, nullptr, nullptr);
  });
  QElapsedTimer guard;  // a guard against hangs, not a measure of speed
  guard.start();
  while (standin.Commands().isEmpty() && guard.elapsed() < 30000) QThread::msleep(10);
  return caller;
}

bool InScenario() {
  return qEnvironmentVariableIsSet("QORVIX_LIFETIME_SCENARIO");
}

std::atomic<bool> gProgressSeen{false};
std::atomic<bool> gWorkerReleased{false};

// Holds the library's worker at its first progress report until the host's exit is under way.
bool HoldAtFirstProgress(int32_t, void*) {
  gProgressSeen = true;
  while (!gWorkerReleased) QThread::msleep(5);
  return true;
}

// Registered before the library's worker first uses anything with a static lifetime, so exit()
// runs it after those are gone: the worker then goes on while the process ends.
void ReleaseWorkerLate() {
  gWorkerReleased = true;
  QThread::msleep(1500);
}

TEST(QorvixLifetimeScenario, DISABLED_ExitDuringRegistration) {
  if (!InScenario()) GTEST_SKIP();
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c", {Bookrack("b1", "Rack")})});
  const QString folder = marlo::test::MakeTempFolder(QStringLiteral("lifetime"));
  const QString photo = folder + "/p.jpg";
  marlo::test::WriteWholeFile(photo, QByteArray(100, 'x'));
  static const QByteArray request = (folder + "/r.xml").toUtf8();
  marlo::test::WriteWholeFile(folder + "/r.xml",
                              RegistRequestXml(1, "b1", "Rack", {"L"}, {{photo}}));
  // Never unloaded: the library's own end runs inside exit().
  static TQorvixLibrary& library = *new TQorvixLibrary;
  std::atexit(ReleaseWorkerLate);
  std::thread([] {
    TRegistAlbumCounts counts{};
    library.RegistAlbum(request.constData(), &counts, HoldAtFirstProgress, nullptr);
  }).detach();
  QElapsedTimer guard;  // a guard against hangs, not a measure of speed
  guard.start();
  while (!gProgressSeen && guard.elapsed() < 30000) QThread::msleep(5);
  std::exit(0);
}

TEST(QorvixLifetimeScenario, DISABLED_UnloadDuringRegistration) {
  if (!InScenario()) GTEST_SKIP();
  const TStandin standin = InstallStandin();
  TQorvixLibrary library;
  std::atomic<int32_t> result{-1};
  std::thread caller = StartSlowRegistration(library, standin, result);
  // The unload ends the hanging command of the registration instead of waiting for it.
  library.Unload();
  caller.join();
  EXPECT_EQ(result.load(), 100);
}

TEST(QorvixLifetimeScenario, DISABLED_RegistrationStartedWhileUnloading) {
  if (!InScenario()) GTEST_SKIP();
  const TStandin standin = InstallStandin();
  standin.WriteStore({Construction(1, "c", {Bookrack("b1", "Rack")})});
  standin.WriteControl(QJsonObject{{"delayMs", 1500}});
  const QString folder = marlo::test::MakeTempFolder(QStringLiteral("lifetime"));
  const QString photo = folder + "/p.jpg";
  marlo::test::WriteWholeFile(photo, QByteArray(100, 'x'));
  const QByteArray request = (folder + "/r.xml").toUtf8();
  marlo::test::WriteWholeFile(folder + "/r.xml",
                              RegistRequestXml(1, "b1", "Rack", {"L"}, {{photo}}));
  TQorvixLibrary library;
  const QByteArray xml = (folder + "/b.xml").toUtf8();
  std::thread lister([&] { library.CreateBksInfoXml(1, xml.constData()); });
  QElapsedTimer guard;  // a guard against hangs, not a measure of speed
  guard.start();
  while (standin.Commands().isEmpty() && guard.elapsed() < 30000) QThread::msleep(10);
  std::atomic<int32_t> result{-1};
  auto registration = library.RegistAlbum;
  std::thread registrar([&] {
    QThread::msleep(300);  // the unload below is waiting for the listing by then
    TRegistAlbumCounts counts{};
    result = registration(request.constData(), &counts, nullptr, nullptr);
  });
  library.Unload();
  lister.join();
  registrar.join();
  EXPECT_EQ(result.load(), 100);
}

// Runs one scenario in a child process; gives up on it (and fails) after a generous time.
void RunScenario(const char* name) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QORVIX_LIFETIME_SCENARIO"), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_also_run_disabled_tests"),
               QStringLiteral("--gtest_filter=QorvixLifetimeScenario.DISABLED_%1").arg(name)});
  const bool ended = child.waitForFinished(60000);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
  EXPECT_TRUE(ended) << name << " did not end:\n" << output.toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_FALSE(output.contains("AddressSanitizer")) << output.toStdString();
}

TEST(QorvixLifetimeTest, HostExitDuringARegistrationEndsCleanly) {
  RunScenario("ExitDuringRegistration");
}

TEST(QorvixLifetimeTest, ARegistrationStartedWhileUnloadingEndsCleanly) {
  RunScenario("RegistrationStartedWhileUnloading");
}

TEST(QorvixLifetimeTest, UnloadDuringARegistrationEndsCleanly) {
  RunScenario("UnloadDuringRegistration");
}

}  // namespace
