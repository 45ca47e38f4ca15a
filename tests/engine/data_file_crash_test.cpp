// A child process saves the engine data and is killed with SIGKILL at many points of the save:
// inside every file at byte offsets spread over the whole save, and at every step of putting
// the files in place. After each kill the data loads, and every album member points at the
// photo it pointed at before.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <random>
#include <string>

#include "common/test_support.h"

namespace marlo::engine {
namespace {

struct TRun {
  bool Crashed = false;
  int ExitCode = -1;
  QString Output;
};

class DataFileCrashTest : public ::testing::Test {
 protected:
  void SetUp() override { FHome = test::MakeTempFolder(QStringLiteral("crash")); }

  TRun Child(const QStringList& args, const QString& crashAt = QString()) const {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child's data folder, on Linux and on Windows.
    for (const char* name : {"XDG_DATA_HOME", "APPDATA", "LOCALAPPDATA"})
      env.insert(QLatin1String(name), FHome + QStringLiteral("/data"));
    env.insert(QStringLiteral("MARLO_REGISTRY_DIR"), FHome + QStringLiteral("/registry"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (crashAt.isEmpty())
      env.remove(QStringLiteral("MARLO_DATAFILE_CRASH_AT"));
    else
      env.insert(QStringLiteral("MARLO_DATAFILE_CRASH_AT"), crashAt);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(MARLO_DATAFILE_CRASH_CHILD), args);
    TRun run;
    if (!child.waitForFinished(120000)) {
      child.kill();
      child.waitForFinished();
      run.Output = QStringLiteral("(timed out)");
      return run;
    }
    run.Crashed = child.exitStatus() == QProcess::CrashExit;
    run.ExitCode = child.exitCode();
    run.Output = QString::fromUtf8(child.readAll());
    return run;
  }

  // Runs a save that completes and returns its byte and step totals.
  std::pair<qint64, qint64> CompleteSave(int round) const {
    const TRun run = Child({QStringLiteral("save"), QString::number(round)});
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("bytes=(\\d+) steps=(\\d+)")).match(run.Output);
    EXPECT_TRUE(m.hasMatch()) << run.Output.toStdString();
    return {m.captured(1).toLongLong(), m.captured(2).toLongLong()};
  }

  // With a round, the photo that round's save added must load as well.
  void ExpectLoadsRight(const QString& after, int round = 0) const {
    QStringList args = {QStringLiteral("check")};
    if (round > 0) args << QString::number(round);
    const TRun check = Child(args);
    EXPECT_FALSE(check.Crashed) << after.toStdString();
    EXPECT_EQ(check.ExitCode, 0) << after.toStdString() << "\n" << check.Output.toStdString();
  }

  QString FHome;
};

TEST_F(DataFileCrashTest, KilledAnywhereInASaveTheDataLoadsWithEveryMemberOnItsPhoto) {
  CompleteSave(0);
  const auto [bytes, steps] = CompleteSave(1);  // a save that also makes the ".bak"s
  ASSERT_GT(bytes, 1000);
  ASSERT_GE(steps, 12);  // three files: synced, .bak linked, .bak in place, renamed
  ExpectLoadsRight(QStringLiteral("complete saves"));

  // Every step of putting the files in place, among them each one between the folder file's
  // commit and the album file's; and byte offsets spread over the whole save, at random
  // moments from a seed that is logged (MARLO_CRASH_SEED replays a run).
  std::vector<QString> points;
  for (qint64 step = 1; step <= steps; ++step)
    points.push_back(QStringLiteral("step:%1").arg(step));
  const QByteArray seedText = qgetenv("MARLO_CRASH_SEED");
  const uint32_t seed = seedText.isEmpty() ? std::random_device()() : seedText.toUInt();
  std::printf("crash seed: %u (MARLO_CRASH_SEED=%u replays it)\n", seed, seed);
  RecordProperty("crash_seed", std::to_string(seed));
  SCOPED_TRACE(QStringLiteral("MARLO_CRASH_SEED=%1").arg(seed).toStdString());
  std::mt19937_64 random(seed);
  constexpr int kByteCuts = 24;
  for (int i = 0; i < kByteCuts; ++i)
    points.push_back(
        QStringLiteral("bytes:%1")
            .arg(bytes * i / kByteCuts + qint64(random() % uint64_t(bytes / kByteCuts + 1))));
  const QString folderFile = FHome + QStringLiteral("/data/Dunmarsh/marlo/Data/NorkaData.tdb");
  int round = 2;
  for (const QString& point : points) {
    SCOPED_TRACE(point.toStdString());
    const int thisRound = round++;
    const TRun save = Child({QStringLiteral("save"), QString::number(thisRound)}, point);
    EXPECT_TRUE(save.Crashed) << "the save was not killed: " << save.Output.toStdString();
    // Once the folder file of this save is in place, the save counts as made: its photo must
    // load, with every member on its photo.
    const bool folderCommitted =
        test::ReadWholeFile(folderFile)
            .contains(QStringLiteral("a%1.JPG").arg(thisRound, 4, 10, QChar(u'0')).toUtf8());
    ExpectLoadsRight(point, folderCommitted ? thisRound : 0);
  }
  // And a save that completes afterwards makes a sound state again.
  CompleteSave(round);
  ExpectLoadsRight(QStringLiteral("the last complete save"));
}

}  // namespace
}  // namespace marlo::engine
