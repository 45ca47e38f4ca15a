// The Windows side of process_list.h: the system's process snapshot.
#include "platform/process_list.h"

#include <windows.h>

#include <tlhelp32.h>

#include "platform/foreign_windows.h"

namespace marlo::platform {

std::vector<TProcessEntry> ListProcesses() {
  std::vector<TProcessEntry> result;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return result;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
       more = ::Process32NextW(snapshot, &entry)) {
    TProcessEntry process;
    process.ProcessId = entry.th32ProcessID;
    process.ParentProcessId = entry.th32ParentProcessID;
    process.ExeName = QString::fromWCharArray(entry.szExeFile);
    // Empty for processes this user may not look into, and for those that ended meanwhile.
    process.ExePath = ProcessExecutablePath(process.ProcessId);
    result.push_back(std::move(process));
  }
  ::CloseHandle(snapshot);
  return result;
}

bool ProcessRuns(int64_t processId) {
  if (processId <= 0 || processId > int64_t(UINT32_MAX)) return false;
  const HANDLE process =
      ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId));
  if (process == nullptr) {
    // A process of another user or of the system exists but may not be opened.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  // Signalled once it has ended, whether or not anyone holds it open to read its exit code.
  const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return runs;
}

}  // namespace marlo::platform
