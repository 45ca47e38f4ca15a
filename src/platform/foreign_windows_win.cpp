// The Windows side of foreign_windows.h: the window functions of the system.
#include "platform/foreign_windows.h"

#include <windows.h>

#include <QDir>
#include <string>

// windows.h maps these names to their W functions; the class's members keep the plain names.
#undef PostMessage
#undef RegisterWindowMessage

namespace marlo::platform {

namespace {

// Window handles fit in 32 bits (the system guarantees it so that 32- and 64-bit programs can
// share them) and are sign-extended back, as HandleToLong / LongToHandle do.
HWND ToHandle(TForeignWindowId window) {
  return reinterpret_cast<HWND>(intptr_t(int32_t(window)));
}

TForeignWindowId ToId(HWND window) {
  return TForeignWindowId(uint32_t(reinterpret_cast<uintptr_t>(window)));
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<TForeignWindowId>*>(list)->push_back(ToId(window));
  return TRUE;
}

// The first native button among the window's children whose caption is exactly that text.
struct TButtonSearch {
  std::wstring Caption;
  HWND Found = nullptr;
};

BOOL CALLBACK FindButton(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<TButtonSearch*>(param);
  wchar_t className[16] = {};
  if (::GetClassNameW(child, className, 16) == 0 || ::lstrcmpiW(className, L"Button") != 0)
    return TRUE;
  wchar_t text[512] = {};
  const int length = ::GetWindowTextW(child, text, 512);
  if (search->Caption == std::wstring(text, size_t(length))) {
    search->Found = child;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// The system's window functions need no connection and no state.
struct TForeignWindows::TImpl {};

TForeignWindows::TForeignWindows() : FImpl(std::make_unique<TImpl>()) {}

TForeignWindows::~TForeignWindows() = default;

bool TForeignWindows::IsConnected() const {
  return true;
}

bool TForeignWindows::HasWindowManager() {
  // The system itself keeps the window list and activates windows.
  return true;
}

std::vector<TForeignWindowId> TForeignWindows::TopLevelWindows() {
  std::vector<TForeignWindowId> result;
  ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&result));
  return result;
}

QString TForeignWindows::Title(TForeignWindowId window) {
  const HWND handle = ToHandle(window);
  if (window == 0 || !::IsWindow(handle)) return {};
  // For another program's window GetWindowTextW reads the stored caption without sending it a
  // message, so a hung program cannot make us wait (GetWindowTextLengthW would ask it). Longer
  // captions than this are cut, which no caller compares.
  std::wstring text(4096, L'\0');
  const int got = ::GetWindowTextW(handle, text.data(), int(text.size()));
  return QString::fromWCharArray(text.data(), got > 0 ? got : 0);
}

QString TForeignWindows::ClassName(TForeignWindowId window) {
  if (window == 0) return {};
  wchar_t name[257] = {};  // class names have at most 256 characters
  const int length = ::GetClassNameW(ToHandle(window), name, 257);
  return length > 0 ? QString::fromWCharArray(name, length) : QString();
}

int64_t TForeignWindows::ProcessId(TForeignWindowId window) {
  if (window == 0) return 0;
  DWORD process = 0;
  if (::GetWindowThreadProcessId(ToHandle(window), &process) == 0) return 0;
  return process;
}

bool TForeignWindows::Exists(TForeignWindowId window) {
  return window != 0 && ::IsWindow(ToHandle(window));
}

bool TForeignWindows::Show(TForeignWindowId window) {
  if (!Exists(window)) return false;
  const HWND handle = ToHandle(window);
  ::ShowWindow(handle, ::IsIconic(handle) ? SW_RESTORE : SW_SHOW);
  ::BringWindowToTop(handle);
  // May be refused when this program is not in the foreground; the window then flashes in the
  // task bar, which is what the system allows.
  ::SetForegroundWindow(handle);
  return true;
}

bool TForeignWindows::RequestClose(TForeignWindowId window) {
  if (!Exists(window)) return false;
  return ::PostMessageW(ToHandle(window), WM_CLOSE, 0, 0) != FALSE;
}

uint32_t TForeignWindows::RegisterWindowMessage(const QString& name) {
  if (name.isEmpty()) return 0;
  return ::RegisterWindowMessageW(reinterpret_cast<const wchar_t*>(name.utf16()));
}

bool TForeignWindows::PostMessage(TForeignWindowId window, uint32_t message, uint32_t wParam,
                                  uint32_t lParam) {
  if (window == 0 || message == 0) return false;
  return ::PostMessageW(ToHandle(window), message, WPARAM(wParam), LPARAM(lParam)) != FALSE;
}

bool TForeignWindows::PressButton(TForeignWindowId window, const QString& caption) {
  if (!Exists(window) || caption.isEmpty()) return false;
  // A dialog of the system's own controls: tell the button's parent that it was clicked, as
  // the button itself would. Unlike a faked mouse click this works while the dialog is inactive.
  TButtonSearch search{caption.toStdWString()};
  ::EnumChildWindows(ToHandle(window), FindButton, reinterpret_cast<LPARAM>(&search));
  if (search.Found != nullptr) {
    const HWND parent = ::GetParent(search.Found);
    const int id = ::GetDlgCtrlID(search.Found);
    return ::PostMessageW(parent != nullptr ? parent : ToHandle(window), WM_COMMAND,
                          MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(search.Found)) != FALSE;
  }
  // A window without native buttons (drawn by its toolkit) is driven by the press message.
  const uint32_t message = RegisterWindowMessage(QString::fromLatin1(kButtonPressMessage));
  const uint32_t button = RegisterWindowMessage(caption);
  return message != 0 && button != 0 && PostMessage(window, message, button, 1) &&
         PostMessage(window, message, button, 0);
}

void TForeignWindows::Sync() {
  // Posted messages are in the receiver's queue as soon as PostMessageW returns.
}

QString ProcessExecutablePath(int64_t processId) {
  if (processId <= 0 || processId > int64_t(UINT32_MAX)) return {};
  const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId));
  if (process == nullptr) return {};
  std::wstring path(32768, L'\0');
  DWORD size = DWORD(path.size());
  const bool ok = ::QueryFullProcessImageNameW(process, 0, path.data(), &size) != FALSE;
  ::CloseHandle(process);
  if (!ok) return {};
  return QDir::fromNativeSeparators(QString::fromWCharArray(path.data(), int(size)));
}

}  // namespace marlo::platform
