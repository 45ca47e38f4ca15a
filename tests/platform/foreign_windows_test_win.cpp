// The windows of other programs through the system's window functions. A window of this test
// stands for the other program's: it records what reaches it.
#include <windows.h>
// windows.h maps these names to their W functions; the class's members keep the plain names.
#undef PostMessage
#undef RegisterWindowMessage

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <vector>

#include "platform/foreign_windows.h"
#include "platform/system_info.h"

namespace marlo::platform {
namespace {

struct TReceived {
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
};
std::vector<TReceived> GReceived;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || message == WM_COMMAND || message >= 0xC000) {
    GReceived.push_back({message, wParam, lParam});
    return 0;  // a close request is only recorded
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

constexpr wchar_t kClassName[] = L"MarloTestForeignWindow";
constexpr int kYesId = 6;

class ForeignWindowsWin : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW cls{};
    cls.lpfnWndProc = RecordingProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = kClassName;
    ::RegisterClassW(&cls);  // fails harmlessly when a previous test registered it
    FWindow = ::CreateWindowExW(0, kClassName, L"写真 テスト窓", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                100, nullptr, nullptr, cls.hInstance, nullptr);
    // wine without a display makes no window unless its graphics driver is the null driver
    // (value Graphics = "null" in the current user's key Software/Wine/Drivers).
    ASSERT_NE(FWindow, nullptr) << "no window could be made: error " << ::GetLastError();
    GReceived.clear();
  }
  void TearDown() override {
    if (FWindow != nullptr) ::DestroyWindow(FWindow);
  }
  TForeignWindowId Id() const { return TForeignWindowId(reinterpret_cast<uintptr_t>(FWindow)); }

  // Dispatches this thread's messages until `count` were recorded or the limit passed.
  static void PumpUntil(size_t count) {
    QElapsedTimer timer;
    timer.start();
    MSG msg;
    while (GReceived.size() < count && !timer.hasExpired(10000)) {
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
      if (GReceived.size() < count) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }

  HWND FWindow = nullptr;
};

TEST_F(ForeignWindowsWin, ListsTheWindowWithItsProperties) {
  TForeignWindows windows;
  EXPECT_TRUE(windows.IsConnected());
  const std::vector<TForeignWindowId> all = windows.TopLevelWindows();
  EXPECT_NE(std::find(all.begin(), all.end(), Id()), all.end());  // hidden windows too
  EXPECT_EQ(windows.Title(Id()), QStringLiteral("写真 テスト窓"));
  EXPECT_EQ(windows.ClassName(Id()), QString::fromWCharArray(kClassName));
  EXPECT_EQ(windows.ProcessId(Id()), CurrentProcessId());
  EXPECT_TRUE(windows.Exists(Id()));
  EXPECT_TRUE(windows.Show(Id()));
  EXPECT_TRUE(::IsWindowVisible(FWindow));
}

TEST_F(ForeignWindowsWin, MessagesCloseRequestsAndButtonPressesReachTheWindow) {
  TForeignWindows windows;
  const uint32_t message = windows.RegisterWindowMessage(QStringLiteral("MarloTestMessage"));
  EXPECT_GE(message, 0xC000u);
  EXPECT_EQ(windows.RegisterWindowMessage(QStringLiteral("MarloTestMessage")), message);
  EXPECT_NE(windows.RegisterWindowMessage(QStringLiteral("MarloTestOther")), message);
  EXPECT_EQ(windows.RegisterWindowMessage(QString()), 0u);

  ASSERT_TRUE(windows.PostMessage(Id(), message, 7, 8));
  ASSERT_TRUE(windows.RequestClose(Id()));
  // No native button of that caption: the press message, down and then up.
  ASSERT_TRUE(windows.PressButton(Id(), QStringLiteral("はい(&Y)")));
  PumpUntil(4);
  ASSERT_EQ(GReceived.size(), 4u);
  EXPECT_EQ(GReceived[0].Message, message);
  EXPECT_EQ(GReceived[0].WParam, 7u);
  EXPECT_EQ(GReceived[0].LParam, 8);
  EXPECT_EQ(GReceived[1].Message, UINT(WM_CLOSE));
  const uint32_t press = windows.RegisterWindowMessage(QString::fromLatin1(kButtonPressMessage));
  const uint32_t caption = windows.RegisterWindowMessage(QStringLiteral("はい(&Y)"));
  for (int i : {2, 3}) {
    EXPECT_EQ(GReceived[i].Message, press);
    EXPECT_EQ(GReceived[i].WParam, caption);
    EXPECT_EQ(GReceived[i].LParam, i == 2 ? 1 : 0);
  }
}

// A native button of that caption is clicked: its dialog hears BN_CLICKED from it, and only
// from the button whose caption matches exactly.
TEST_F(ForeignWindowsWin, PressButtonClicksTheNativeButtonOfThatCaption) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  ::CreateWindowExW(0, L"BUTTON", L"いいえ(&N)", WS_CHILD | BS_PUSHBUTTON, 0, 0, 80, 24, FWindow,
                    reinterpret_cast<HMENU>(INT_PTR(7)), instance, nullptr);
  const HWND yes =
      ::CreateWindowExW(0, L"BUTTON", L"はい(&Y)", WS_CHILD | BS_PUSHBUTTON, 90, 0, 80, 24, FWindow,
                        reinterpret_cast<HMENU>(INT_PTR(kYesId)), instance, nullptr);
  ASSERT_NE(yes, nullptr);
  TForeignWindows windows;
  ASSERT_TRUE(windows.PressButton(Id(), QStringLiteral("はい(&Y)")));
  PumpUntil(1);
  ASSERT_EQ(GReceived.size(), 1u);
  EXPECT_EQ(GReceived[0].Message, UINT(WM_COMMAND));
  EXPECT_EQ(LOWORD(GReceived[0].WParam), kYesId);
  EXPECT_EQ(HIWORD(GReceived[0].WParam), BN_CLICKED);
  EXPECT_EQ(GReceived[0].LParam, reinterpret_cast<LPARAM>(yes));
}

TEST_F(ForeignWindowsWin, AWindowThatHasGoneFailsQuietly) {
  const TForeignWindowId gone = Id();
  ::DestroyWindow(FWindow);
  FWindow = nullptr;
  TForeignWindows windows;
  EXPECT_FALSE(windows.Exists(gone));
  EXPECT_TRUE(windows.Title(gone).isEmpty());
  EXPECT_TRUE(windows.ClassName(gone).isEmpty());
  EXPECT_EQ(windows.ProcessId(gone), 0);
  EXPECT_FALSE(windows.Show(gone));
  EXPECT_FALSE(windows.RequestClose(gone));
  EXPECT_FALSE(windows.PressButton(gone, QStringLiteral("OK")));
  EXPECT_FALSE(windows.Exists(0));
}

TEST(ForeignWindowsWinProcess, ExecutableOfARunningProcess) {
  EXPECT_EQ(QFileInfo(ProcessExecutablePath(CurrentProcessId())).canonicalFilePath(),
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
  EXPECT_TRUE(ProcessExecutablePath(0).isEmpty());
  EXPECT_TRUE(ProcessExecutablePath(int64_t(1) << 40).isEmpty());
}

}  // namespace
}  // namespace marlo::platform
