// What only POSIX can show: a forked child that has ended but was not waited for yet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include "platform/process_list.h"
#include "platform/system_info.h"

namespace marlo::platform {
namespace {

constexpr int kLimitMs = 20000;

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
