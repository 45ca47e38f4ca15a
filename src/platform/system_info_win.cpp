// The Windows side of system_info.h.
#include "platform/system_info.h"

#include <windows.h>

namespace marlo::platform {

namespace {

// Seconds from 1601-01-01 (the start of FILETIME) to 1970-01-01.
constexpr int64_t kFileTimeEpochSeconds = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;  // FILETIME counts 100 ns steps

bool ToSystemTime(int64_t utcSeconds, SYSTEMTIME& out) {
  if (utcSeconds < -kFileTimeEpochSeconds ||
      utcSeconds > (INT64_MAX / kTicksPerSecond) - kFileTimeEpochSeconds)
    return false;
  const uint64_t ticks = uint64_t(utcSeconds + kFileTimeEpochSeconds) * uint64_t(kTicksPerSecond);
  FILETIME file{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
  return ::FileTimeToSystemTime(&file, &out) != FALSE;
}

bool ToSeconds(const SYSTEMTIME& time, int64_t& seconds) {
  FILETIME file{};
  if (!::SystemTimeToFileTime(&time, &file)) return false;
  const uint64_t ticks = (uint64_t(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  seconds = int64_t(ticks / uint64_t(kTicksPerSecond)) - kFileTimeEpochSeconds;
  return true;
}

}  // namespace

QString ComputerName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(name, &size)) return {};
  return QString::fromWCharArray(name, int(size)).left(15);
}

QString CurrentUserName() {
  wchar_t name[257] = {};  // the longest user name and its terminating zero
  DWORD size = 257;
  QString result;
  if (::GetUserNameW(name, &size) && size > 0)
    result = QString::fromWCharArray(name, int(size - 1));  // size counts the zero
  if (result.isEmpty()) result = qEnvironmentVariable("USERNAME");
  return result.left(255);
}

bool IsDebuggerPresent() {
  return ::IsDebuggerPresent() != FALSE;
}

int64_t CurrentProcessId() {
  return int64_t(::GetCurrentProcessId());
}

QString ProcessCommandLine() {
  // The system keeps the line as the process was started with it, already joined.
  const wchar_t* line = ::GetCommandLineW();
  return line != nullptr ? QString::fromWCharArray(line) : QString();
}

void KillCurrentProcess() {
  // 137 is what a POSIX shell reports for a process killed by signal 9.
  ::TerminateProcess(::GetCurrentProcess(), 137);
  ::ExitProcess(137);
}

TWallClock LocalWallClockNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  TWallClock clock;
  clock.Year = now.wYear;
  clock.Month = now.wMonth;
  clock.Day = now.wDay;
  clock.Hour = now.wHour;
  clock.Minute = now.wMinute;
  clock.Second = now.wSecond;
  clock.Millisecond = now.wMilliseconds;
  return clock;
}

bool LocalTimeOffset(int64_t utcSeconds, int64_t& offsetSeconds) {
  // The zone's rules for the year of the instant (daylight saving dates change over the years).
  static const DYNAMIC_TIME_ZONE_INFORMATION zone = [] {
    DYNAMIC_TIME_ZONE_INFORMATION info{};
    ::GetDynamicTimeZoneInformation(&info);
    return info;
  }();
  SYSTEMTIME utc{}, local{};
  if (!ToSystemTime(utcSeconds, utc)) return false;
  // The year's rules, then the conversion with them (the same as the Ex call, which some systems,
  // wine among them, only have as a stub).
  TIME_ZONE_INFORMATION rules{};
  if (!::GetTimeZoneInformationForYear(utc.wYear, const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&zone),
                                       &rules) &&
      ::GetTimeZoneInformation(&rules) == TIME_ZONE_ID_INVALID)
    return false;
  if (!::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) return false;
  int64_t localSeconds = 0;
  if (!ToSeconds(local, localSeconds)) return false;
  offsetSeconds = localSeconds - utcSeconds;
  return true;
}

}  // namespace marlo::platform
