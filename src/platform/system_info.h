#pragma once

// Facts about this machine, user and process, and the local clock. The POSIX side is
// system_info_posix.cpp; the Windows side (system_info_win.cpp) uses GetComputerNameW,
// GetUserNameW, IsDebuggerPresent, GetCurrentProcessId, GetCommandLineW, TerminateProcess and the
// system's time zone rules for the year in question.

#include <QString>
#include <cstdint>

namespace marlo::platform {

// The host name, at most 15 characters; empty when the system does not tell. Any thread.
QString ComputerName();
// The login name of the current user, at most 255 characters; empty when unknown. Any thread.
QString CurrentUserName();
// True while a debugger or tracer is attached to this process. Any thread.
bool IsDebuggerPresent();
// This process's id. Any thread.
int64_t CurrentProcessId();
// The command line this process was started with, its arguments joined by spaces. Any thread.
QString ProcessCommandLine();
// Ends this process at once, as a crash would: no clean-up, no handlers, no buffers flushed.
// For the crash tests of the saving code. Any thread.
[[noreturn]] void KillCurrentProcess();

// The local wall-clock time of now, from the C library's zone rules (no Qt time zone lookup,
// so it works while the program is being torn down). Any thread.
struct TWallClock {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
TWallClock LocalWallClockNow();
// The offset of local time from UTC, in seconds, at the given UTC instant (seconds since
// 1970), from the C library's zone rules, which are read once. False when the instant cannot be
// converted. Any thread.
bool LocalTimeOffset(int64_t utcSeconds, int64_t& offsetSeconds);

}  // namespace marlo::platform
