#pragma once

// A program started with no input (it reads the end of its input at once) and with its output
// and error output on pipes that this process reads without waiting. The POSIX side is
// child_process.cpp (posix_spawn, pipes, poll, waitpid, kill). A Windows build provides the same
// class in a child_process_win.cpp: CreateProcessW with a quoted command line, anonymous pipes
// read after PeekNamedPipe, WaitForSingleObject / GetExitCodeProcess and TerminateProcess.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace marlo::platform {

class TChildProcess {
 public:
  enum class TPipe : uint8_t { cpOutput = 0, cpError = 1 };

  TChildProcess() = default;
  // Closes the pipes. A child that is still running is neither waited for nor ended.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts program (its path as bytes) with arguments (the first is the program's own name);
  // false when the pipes could not be made or the program could not be started.
  bool Start(const QByteArray& program, const std::vector<QByteArray>& arguments);

  bool IsOpen(TPipe pipe) const;
  // Waits up to ms for something to read on an open pipe; with both closed, just waits ms.
  void WaitForOutput(int ms);
  // Reads what is there now: the count read (> 0), 0 when nothing is there at the moment, or -1
  // at the end of the pipe or on an error, after which the pipe is closed.
  int64_t Read(TPipe pipe, char* buffer, int64_t size);

  // True once the child has ended (waiting for that when wait is true). exitCode is set when it
  // exited, exitSignal when a signal ended it; the other is left as it was.
  bool Reap(bool wait, int& exitCode, int& exitSignal);
  // Ends the child at once.
  void Kill();

 private:
  void Close(TPipe pipe);
  int64_t FProcess = -1;
  intptr_t FPipes[2] = {-1, -1};
};

}  // namespace marlo::platform
