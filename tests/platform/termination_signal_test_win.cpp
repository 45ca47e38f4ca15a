// Ctrl+C reaches the program as a quit request on the UI thread; the same request again ends the
// process after the forced callback, with the exit code the system gives a program that Ctrl+C
// ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/termination_signal.h"

namespace marlo::platform {
namespace {

// Runs in the death-test child: a console of its own (so that the events reach no other
// process), the handler installed (the UI side only counts requests, as if it were stuck), then
// `presses` times Ctrl+C. Ends with exit code 0 when every request was heard, 3 when the process
// is still alive otherwise.
[[noreturn]] void PressControlC(int presses) {
  // The console host that AllocConsole starts inherits every inheritable handle of this process;
  // the standard ones lead to the test runner's output pipe, which must not outlive this test.
  for (DWORD std : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE h = ::GetStdHandle(std);
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
      ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
  ::FreeConsole();
  if (!::AllocConsole()) {
    std::fprintf(stderr, "no console of its own\n");
    std::exit(4);
  }
  ::SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl+C is not ignored
  int requests = 0;
  InstallTerminationHandler([&requests] { ++requests; },
                            [](int sig) { std::fprintf(stderr, "forced quit by %d\n", sig); });
  for (int i = 1; i <= presses; ++i) {
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      std::fprintf(stderr, "the event could not be sent\n");
      std::exit(5);
    }
    QElapsedTimer waited;
    waited.start();
    while (requests < i && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (requests != i) break;  // the forcing side has it: wait below
  }
  std::fprintf(stderr, "requests heard: %d\n", requests);
  if (requests == presses) std::exit(0);
  ::Sleep(10000);
  std::exit(3);
}

TEST(TerminationSignalWinDeathTest, ControlCIsARequestAndAgainEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PressControlC(1), ::testing::ExitedWithCode(0), "requests heard: 1");
  EXPECT_EXIT(PressControlC(2), ::testing::ExitedWithCode(int(0xC000013Au)), "forced quit by 2");
}

}  // namespace
}  // namespace marlo::platform
