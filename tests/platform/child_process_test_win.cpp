// What only the Windows side has: exit codes that stand for signals, the command line the system
// splits, and processes that have ended while someone still holds them.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "platform/child_process.h"
#include "platform/process_list.h"
#include "platform/system_info.h"
#include "platform/windows_command_line.h"

namespace marlo::platform {
namespace {

constexpr int kLimitMs = 20000;

QByteArray Probe() {
  return QFile::encodeName(QStringLiteral(MARLO_CHILD_PROCESS_PROBE));
}

// A child that ended by an exception or by Ctrl+C has no exit code of its own: it ended by the
// signal that stands for it. Kill's own code from a child that was not killed is a code.
TEST(ChildProcessWin, ExitCodesThatStandForSignals) {
  struct TCase {
    const char* Code;
    int ExitCode;
    int Signal;
  };
  const TCase cases[] = {{"0", 0, 0},
                         {"259", 259, 0},  // the value that means "still running" elsewhere
                         {"0x7FFFFFFF", 0x7FFFFFFF, 0},
                         {"0xC0000005", -1, 11},  // access violation
                         {"0xC00000FD", -1, 11},  // stack overflow
                         {"0xC000001D", -1, 4},   // illegal instruction
                         {"0xC0000094", -1, 8},   // division by zero
                         {"0xC000013A", -1, 2},   // Ctrl+C
                         {"0xC0000409", -1, 6},   // any other failure status
                         {"0xC0000009", -1, 6}};  // what Kill gives, but Kill was not called
  for (const TCase& c : cases) {
    TChildProcess child;
    ASSERT_TRUE(child.Start(Probe(), {Probe(), "exit", c.Code}));
    int code = -1, signal = 0;
    EXPECT_TRUE(child.Reap(true, code, signal));
    EXPECT_EQ(code, c.ExitCode) << c.Code;
    EXPECT_EQ(signal, c.Signal) << c.Code;
  }
}

// The system's own splitter gets back every argument, whatever characters it holds.
TEST(ChildProcessWin, TheSystemSplitsTheQuotedLineBackIntoTheArguments) {
  const QStringList arguments = {QStringLiteral("C:\\Program Files\\marlo\\marlo.exe"),
                                 QStringLiteral("plain"),
                                 QString(),
                                 QStringLiteral("two  spaces"),
                                 QStringLiteral("quote\"in\"side"),
                                 QStringLiteral("C:\\My Photos\\"),
                                 QStringLiteral("\\\\\""),
                                 QStringLiteral("a\\\\\\\"b c"),
                                 QStringLiteral("写真\tフォルダ"),
                                 QStringLiteral("\"")};
  const std::wstring line = WindowsCommandLine(arguments).toStdWString();
  int count = 0;
  LPWSTR* split = ::CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  QStringList back;
  for (int i = 0; i < count; ++i) back.push_back(QString::fromWCharArray(split[i]));
  ::LocalFree(split);
  EXPECT_EQ(back, arguments) << QString::fromStdWString(line).toStdString();
}

// A child that has ended counts as ended although its handle is still held (it was not reaped);
// so does an id no process has.
TEST(ProcessRunsWin, ThisProcessRunsAnEndedChildAndAnUnusedIdDoNot) {
  EXPECT_TRUE(ProcessRuns(CurrentProcessId()));
  EXPECT_FALSE(ProcessRuns(int64_t(1) << 40));
  EXPECT_FALSE(ProcessRuns(0));
  std::wstring line = (QStringLiteral("probe exit 0")).toStdWString();
  const std::wstring program = QString::fromUtf8(Probe()).toStdWString();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info));
  ::CloseHandle(info.hThread);
  ASSERT_EQ(::WaitForSingleObject(info.hProcess, kLimitMs), DWORD(WAIT_OBJECT_0));
  EXPECT_FALSE(ProcessRuns(info.dwProcessId));
  ::CloseHandle(info.hProcess);
}

}  // namespace
}  // namespace marlo::platform
