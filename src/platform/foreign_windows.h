#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlo::platform {

// The identifier of a top-level window of another program (an X window id; on Windows the window
// handle, which always fits in 32 bits); 0 is no window.
using TForeignWindowId = uint32_t;

// Name of the client message that stands for a click on a button of another program's dialog.
// X has no button windows that could be clicked from outside, so a dialog that wants to be
// driven answers this message: type atom "_MARLO_BUTTON_PRESS", format 32, data.l[0] the atom
// whose name is the button's caption in UTF-8 exactly as the dialog shows it ("はい(&Y)"),
// data.l[1] 1 for the button going down and 0 for it coming up. The dialog acts on the "up"
// that follows a "down" for the same caption, as a real button does.
inline constexpr char kButtonPressMessage[] = "_MARLO_BUTTON_PRESS";

// The windows of other programs on this desktop, through X11 (xcb) and the window-manager
// conventions (foreign_windows_posix.cpp). One connection to the display named by DISPLAY per
// instance, made on construction. Without DISPLAY, when the X server cannot be reached or in a
// session that offers no X server (Wayland only) the instance is not connected: it lists no
// window and every request fails quietly, so callers see "no window found".
//
// On Windows (foreign_windows_win.cpp) the system's window functions serve: an instance is always
// connected and the system counts as the window manager; a close request is WM_CLOSE, a
// registered window message is RegisterWindowMessageW's, and a button press clicks a native
// button of that caption (its parent gets WM_COMMAND with BN_CLICKED) or, in a window without
// native buttons, posts the registered kButtonPressMessage with the registered message of the
// caption in wParam and 1 (down), then 0 (up) in lParam.
//
// Not thread-safe: one instance belongs to the thread that uses it; a worker thread makes its
// own. Window ids stay valid only while the other program keeps its window; every operation
// on a window that has gone fails quietly.
class TForeignWindows {
 public:
  TForeignWindows();
  ~TForeignWindows();
  TForeignWindows(const TForeignWindows&) = delete;
  TForeignWindows& operator=(const TForeignWindows&) = delete;

  bool IsConnected() const;
  // True when a window manager that follows the conventions runs (_NET_SUPPORTING_WM_CHECK).
  bool HasWindowManager();

  // Top-level client windows: the window manager's client list, or the root window's children
  // when no window manager keeps one. Includes hidden windows, as the original platform does.
  std::vector<TForeignWindowId> TopLevelWindows();

  // Title: _NET_WM_NAME (UTF-8), else WM_NAME. Empty when unset or the window is gone.
  QString Title(TForeignWindowId window);
  // Class name: the class part (second string) of WM_CLASS.
  QString ClassName(TForeignWindowId window);
  // The owning process from _NET_WM_PID; 0 when the window does not say.
  int64_t ProcessId(TForeignWindowId window);
  // True while the window exists.
  bool Exists(TForeignWindowId window);

  // Maps the window, raises it and asks the window manager (if any) to activate it.
  bool Show(TForeignWindowId window);
  // Asks the window to close: _NET_CLOSE_WINDOW to the window manager, or without one a
  // WM_DELETE_WINDOW message to the window when it takes part in that protocol. False when the
  // request could not be made (no such window, or a window that cannot be asked).
  bool RequestClose(TForeignWindowId window);

  // A registered window message: the X atom of that name, created when missing. 0 when not
  // connected. The same name gives the same number in every program on the display.
  uint32_t RegisterWindowMessage(const QString& name);
  // Posts a client message of that type to the window (format 32, data.l[0] = wParam,
  // data.l[1] = lParam); it goes to the program that made the window. Does not wait.
  bool PostMessage(TForeignWindowId window, uint32_t message, uint32_t wParam, uint32_t lParam);
  // Posts the press and release of a dialog button with that caption (kButtonPressMessage).
  bool PressButton(TForeignWindowId window, const QString& caption);

  // Sends everything posted so far to the server and waits until it has been handled there.
  void Sync();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// The executable of a running process ("" when the process is gone or may not be read).
// Any thread.
QString ProcessExecutablePath(int64_t processId);

}  // namespace marlo::platform
