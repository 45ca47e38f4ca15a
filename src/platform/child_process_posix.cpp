// The POSIX side of child_process.h.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

// Passed to posix_spawn, so the child receives this process's environment unchanged.
extern char** environ;

namespace marlo::platform {

namespace {

// A pipe end that closes itself unless kept.
struct TEnd {
  // Start holds each pipe end in one of these, so every early return closes the ends made so far.
  int Fd = -1;
  ~TEnd() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
};

}  // namespace

TChildProcess::~TChildProcess() {
  Close(TPipe::cpOutput);
  Close(TPipe::cpError);
}

void TChildProcess::Close(TPipe pipe) {
  intptr_t& fd = FPipes[static_cast<int>(pipe)];
  if (fd >= 0) ::close(int(fd));
  fd = -1;
}

bool TChildProcess::IsOpen(TPipe pipe) const {
  return FPipes[static_cast<int>(pipe)] >= 0;
}

bool TChildProcess::Start(const QByteArray& program, const std::vector<QByteArray>& arguments) {
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  // O_CLOEXEC keeps these ends out of the child; the dup2 copies on descriptors 1 and 2 do not
  // carry the flag and stay open.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return false;
  TEnd outRead{outPipe[0]}, outWrite{outPipe[1]};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return false;
  TEnd errRead{errPipe[0]}, errWrite{errPipe[1]};

  // The copies give argv the non-const char pointers posix_spawn takes and must outlive the call.
  std::vector<QByteArray> argumentBytes = arguments;
  std::vector<char*> argv;
  for (QByteArray& argument : argumentBytes) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With input from /dev/null, the child reads end of input at once.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.Fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errWrite.Fd, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends so the read ends report end of pipe once every holder of the
  // child's copies has closed them.
  outWrite.Close();
  errWrite.Close();
  // posix_spawn reports failure by its return value, not errno.
  if (spawned != 0) return false;
  FProcess = pid;
  // Non-blocking, so Read returns 0 instead of waiting when nothing is there.
  for (const int fd : {outRead.Fd, errRead.Fd})
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  FPipes[0] = std::exchange(outRead.Fd, -1);
  FPipes[1] = std::exchange(errRead.Fd, -1);
  return true;
}

void TChildProcess::WaitForOutput(int ms) {
  pollfd fds[2];
  nfds_t count = 0;
  for (const intptr_t fd : FPipes)
    if (fd >= 0) fds[count++] = pollfd{int(fd), POLLIN, 0};
  if (count > 0)
    ::poll(fds, count, ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t TChildProcess::Read(TPipe pipe, char* buffer, int64_t size) {
  const intptr_t fd = FPipes[static_cast<int>(pipe)];
  if (fd < 0) return -1;
  const ssize_t got = ::read(int(fd), buffer, static_cast<size_t>(size));
  // A read of 0 is end of pipe; EAGAIN, EWOULDBLOCK and EINTR mean nothing is there now and give
  // 0.
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Close(pipe);
    return -1;
  }
  return got < 0 ? 0 : got;
}

// Retries waitpid on interruption. With wait false, a running child makes waitpid return 0, and
// Reap returns false.
bool TChildProcess::Reap(bool wait, int& exitCode, int& exitSignal) {
  if (FProcess < 0) return false;
  int status = 0;
  pid_t done = 0;
  do {
    done = ::waitpid(pid_t(FProcess), &status, wait ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_t(FProcess)) return false;
  FProcess = -1;  // gone: its id may be given to another process now
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exitSignal = WTERMSIG(status);
  return true;
}

// Only sends SIGKILL; Reap must still collect the child, after which FProcess is -1 and Kill does
// nothing.
void TChildProcess::Kill() {
  if (FProcess >= 0) ::kill(pid_t(FProcess), SIGKILL);
}

}  // namespace marlo::platform
