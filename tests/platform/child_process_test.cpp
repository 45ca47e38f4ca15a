// A started program's two output pipes, its exit code or ending signal, and the end of its input
// that it sees at once; the command runner of the bridge library is built on these. The child is
// the probe program built with the tests, so the same checks hold on every system.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QString>

namespace marlo::platform {
namespace {

using TPipe = TChildProcess::TPipe;

constexpr int kLimitMs = 20000;

QByteArray Probe() {
  return QFile::encodeName(QStringLiteral(MARLO_CHILD_PROCESS_PROBE));
}

bool StartProbe(TChildProcess& child, const std::vector<QByteArray>& arguments) {
  std::vector<QByteArray> all{Probe()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return child.Start(Probe(), all);
}

// Reads both pipes until both are closed or the limit passed.
void ReadAll(TChildProcess& child, QByteArray& out, QByteArray& err) {
  QElapsedTimer timer;
  timer.start();
  char buffer[256];
  while ((child.IsOpen(TPipe::cpOutput) || child.IsOpen(TPipe::cpError)) &&
         !timer.hasExpired(kLimitMs)) {
    child.WaitForOutput(50);
    for (const TPipe pipe : {TPipe::cpOutput, TPipe::cpError}) {
      const int64_t n = child.Read(pipe, buffer, sizeof(buffer));
      if (n > 0) (pipe == TPipe::cpOutput ? out : err).append(buffer, qsizetype(n));
    }
  }
}

TEST(ChildProcess, BothOutputsAndTheExitCodeWithNoInput) {
  TChildProcess child;
  // The probe reads its input to the end first: it ends only because that end comes at once.
  ASSERT_TRUE(StartProbe(child, {"echo", "out", "err", "3"}));
  QByteArray out, err;
  ReadAll(child, out, err);
  EXPECT_EQ(out, QByteArray("out\n"));
  EXPECT_EQ(err, QByteArray("err\n"));
  int code = -1, signal = 0;
  EXPECT_TRUE(child.Reap(true, code, signal));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(signal, 0);
  // Once reaped there is nothing left to wait for or end.
  EXPECT_FALSE(child.Reap(false, code, signal));
  child.Kill();
}

// Every argument arrives as it was given: the Windows side must quote a command line that the
// child splits back into exactly these.
TEST(ChildProcess, ArgumentsArriveUnchanged) {
  const std::vector<QByteArray> arguments = {
      "plain", "two words",  "",          "quote\"inside", "back\\slash", "trailing\\", "end \\",
      "\\\"",  "a\\\\\"b c", "tab\there", "写真 フォルダ", "%PATH%",      "semi;colon"};
  std::vector<QByteArray> all{"args"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  TChildProcess child;
  ASSERT_TRUE(StartProbe(child, all));
  QByteArray out, err;
  ReadAll(child, out, err);
  QByteArray expected;
  for (const QByteArray& argument : arguments) expected += "<" + argument + ">\n";
  EXPECT_EQ(QString::fromUtf8(out), QString::fromUtf8(expected));
  int code = -1, signal = 0;
  EXPECT_TRUE(child.Reap(true, code, signal));
  EXPECT_EQ(code, 0);
}

TEST(ChildProcess, KillEndsTheChildWithASignal) {
  TChildProcess child;
  ASSERT_TRUE(StartProbe(child, {"sleep", "60"}));
  int code = -1, signal = 0;
  EXPECT_FALSE(child.Reap(false, code, signal));
  char buffer[16];
  EXPECT_EQ(child.Read(TPipe::cpOutput, buffer, sizeof(buffer)), 0);  // nothing yet, still open
  EXPECT_TRUE(child.IsOpen(TPipe::cpOutput));
  child.Kill();
  EXPECT_TRUE(child.Reap(true, code, signal));
  EXPECT_EQ(code, -1);
  EXPECT_EQ(signal, 9);
}

TEST(ChildProcess, AMissingProgramDoesNotStart) {
  TChildProcess child;
  EXPECT_FALSE(child.Start("/nonexistent/program", {"program"}));
  EXPECT_FALSE(child.IsOpen(TPipe::cpOutput));
  EXPECT_FALSE(child.IsOpen(TPipe::cpError));
  int code = -1, signal = 0;
  EXPECT_FALSE(child.Reap(false, code, signal));
  char buffer[4];
  EXPECT_EQ(child.Read(TPipe::cpOutput, buffer, sizeof(buffer)), -1);
}

}  // namespace
}  // namespace marlo::platform
