// The demo program: it must say when a call of the library did not do what it should.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "bridge/bridge_test_support.h"
#include "common/test_support.h"

namespace {

struct TDemoRun {
  int ExitCode = -1;
  QString Out;
  QString Err;
};

// Runs the demo in a fresh work folder; control (when given) is the stand-in's switch file.
TDemoRun RunDemo(const QJsonObject& control, const QStringList& extraArguments = {}) {
  const QString work = marlo::test::MakeTempFolder(QStringLiteral("demo"));
  if (!control.isEmpty()) {
    QDir().mkpath(work + QStringLiteral("/TESM/TesmData"));
    marlo::test::WriteWholeFile(work + QStringLiteral("/TESM/TesmData/control.json"),
                                QJsonDocument(control).toJson());
  }
  QProcess demo;
  demo.start(QStringLiteral(QORVIX_DEMO_PATH), QStringList{work} + extraArguments);
  TDemoRun run;
  if (!demo.waitForFinished(600000)) {
    demo.kill();
    demo.waitForFinished();
    return run;
  }
  run.ExitCode = demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -1;
  run.Out = QString::fromUtf8(demo.readAllStandardOutput());
  run.Err = QString::fromUtf8(demo.readAllStandardError());
  return run;
}

TEST(QorvixDemoTest, SaysDoneOnlyWhenEveryCallSucceeded) {
  const TDemoRun good = RunDemo({});
  EXPECT_EQ(good.ExitCode, 0) << good.Out.toStdString() << good.Err.toStdString();
  EXPECT_TRUE(good.Out.endsWith("done\n")) << good.Out.toStdString();
  EXPECT_FALSE(good.Err.contains("FAILED")) << good.Err.toStdString();

  // Every command of the album application answers with an error.
  const TDemoRun broken = RunDemo(QJsonObject{{"errorText", "database is damaged"}});
  EXPECT_EQ(broken.ExitCode, 1) << broken.Out.toStdString();
  EXPECT_FALSE(broken.Out.contains("done")) << broken.Out.toStdString();
  for (const char* call : {"CreateKoujiInfoXml", "CreateBksInfoXml(1)", "RegistAlbum round 1",
                           "RegistAlbum round 2", "AlbumExists"})
    EXPECT_TRUE(broken.Err.contains(QStringLiteral("FAILED: %1\n").arg(call)))
        << call << "\n"
        << broken.Err.toStdString();
}

// The library's log names its host's command line in its first entry: a line break in an
// argument must not start a line of its own there.
TEST(QorvixDemoTest, TheHostCommandLineIsLoggedEscaped) {
  const TDemoRun run = RunDemo({}, {"extra\r\n2026/01/01 00:00:00.000\tforged"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QString log = qorvix::test::NewestQorvixLog();
  EXPECT_TRUE(log.contains("\tSTART\t")) << log.left(500).toStdString();
  EXPECT_TRUE(log.contains("extra\\r\\n2026/01/01 00:00:00.000\\tforged"))
      << log.left(500).toStdString();
  for (const QString& line : log.split("\r\n"))
    EXPECT_FALSE(line.startsWith("2026/01/01 00:00:00.000")) << line.toStdString();
}

}  // namespace
