#pragma once

// A program started with no input (it reads the end of its input at once) and with its output
// and error output on pipes that this process reads without waiting. The POSIX side is
// child_process_posix.cpp (posix_spawn, pipes, poll, waitpid, kill); the Windows side is
// child_process_win.cpp: CreateProcessW with a quoted command line, anonymous pipes read after
// PeekNamedPipe, WaitForSingleObject / GetExitCodeProcess and TerminateProcess.
//
// Windows has no signals: a child ended by Kill() is reported as ended by signal 9, as on POSIX;
// a child that ended by an unhandled exception or by Ctrl+C (an exit code that is an NTSTATUS
// error value, 0xC0000000 and above) is reported by the matching signal (SIGSEGV 11, SIGILL 4,
// SIGFPE 8, SIGINT 2) or, for other such codes, SIGABRT 6; any other exit code is an exit code.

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

  // Starts program (its path as bytes, QFile::encodeName) with arguments (the first is the
  // program's own name, in the same encoding; the others UTF-8 on Windows, where the command line
  // is text); false when the pipes could not be made or the program could not be started.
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
  bool FKilled = false;  // Windows: Kill() ended it, so its exit code is ours, not the child's
};

}  // namespace marlo::platform
