#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace marlo::platform {

// One running process as the process snapshot shows it.
struct TProcessEntry {
  int64_t ProcessId = 0;
  int64_t ParentProcessId = 0;
  QString ExeName;  // the file name of the executable ("TESM.exe" for a program run by a loader)
  QString ExePath;  // full path of the executable, empty when it may not be read
};

// The processes of this machine that /proc shows (POSIX) or the system's process snapshot
// (Windows); processes that end while being read are left out. Any thread.
std::vector<TProcessEntry> ListProcesses();
// True while the process runs; a finished process that nobody has waited for yet counts as
// ended. Any thread.
bool ProcessRuns(int64_t processId);

}  // namespace marlo::platform
