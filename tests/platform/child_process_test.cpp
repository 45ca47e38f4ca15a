// A started program's two output pipes, its exit code or ending signal, and the end of its input
// that it sees at once; the command runner of the bridge library is built on these.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include "platform/process_list.h"
#include "platform/system_info.h"

namespace marlo::platform {
namespace {

using TPipe = TChildProcess::TPipe;

constexpr int kLimitMs = 20000;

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
  // cat ends at once: its input is at its end.
  ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", "cat; echo out; echo err >&2; exit 3"}));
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

TEST(ChildProcess, KillEndsTheChildWithASignal) {
  TChildProcess child;
  ASSERT_TRUE(child.Start("/bin/sh", {"sh", "-c", "exec sleep 60"}));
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

// A child that has ended but was not waited for yet counts as ended; so does an id no process
// has.
TEST(ProcessRuns, ThisProcessRunsAnEndedChildAndAnUnusedIdDoNot) {
  EXPECT_TRUE(ProcessRuns(CurrentProcessId()));
  EXPECT_FALSE(ProcessRuns(int64_t(1) << 40));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(0);
  QElapsedTimer timer;
  timer.start();
  while (ProcessRuns(pid) && !timer.hasExpired(kLimitMs)) QThread::msleep(10);
  EXPECT_FALSE(ProcessRuns(pid));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

}  // namespace
}  // namespace marlo::platform
