#include "platform/termination_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace marlo::platform {
namespace {

// Runs in the death-test child: installs the handler (the UI side only counts requests, as if it
// were stuck), sends the signals, and ends with exit code 3 if the process is still alive.
[[noreturn]] void SendSignals(std::initializer_list<int> signals) {
  int requests = 0;
  InstallTerminationHandler([&requests] { ++requests; },
                            [](int sig) { std::fprintf(stderr, "forced quit by %d\n", sig); });
  int expected = 0;
  for (int sig : signals) {
    ::raise(sig);
    // A request that the UI side hears is one that did not end the process.
    ++expected;
    QElapsedTimer waited;
    waited.start();
    while (requests < expected && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (requests != expected) break;  // the forcing thread has it: wait below
  }
  std::fprintf(stderr, "requests heard: %d\n", requests);
  if (requests == static_cast<int>(signals.size())) std::exit(0);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  std::exit(3);
}

TEST(TerminationSignalDeathTest, RepeatedRequestEndsTheProcessAfterTheForcedCallback) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A logout's SIGTERM and SIGHUP are one request: the UI side hears both, nothing ends.
  EXPECT_EXIT(SendSignals({SIGTERM, SIGHUP}), ::testing::ExitedWithCode(0), "requests heard: 2");
  // The same signal again ends the process although the UI side never answers.
  EXPECT_EXIT(SendSignals({SIGTERM, SIGHUP, SIGTERM}), ::testing::KilledBySignal(SIGTERM),
              "forced quit by 15");
  EXPECT_EXIT(SendSignals({SIGINT, SIGINT}), ::testing::KilledBySignal(SIGINT), "forced quit by 2");
  // So does a third request of any kind.
  EXPECT_EXIT(SendSignals({SIGTERM, SIGHUP, SIGINT}), ::testing::KilledBySignal(SIGINT),
              "forced quit by 2");
}

}  // namespace
}  // namespace marlo::platform
