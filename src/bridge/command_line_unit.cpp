#include "bridge/command_line_unit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QThread>
#include <cerrno>
#include <vector>

extern char** environ;

namespace qorvix {

namespace {
constexpr int kPollMs = 50;
// What one read takes from a pipe: the output is decoded and capped block by block, so what
// the child writes between two looks never piles up.
constexpr qsizetype kBlockBytes = 64 * 1024;
std::atomic<bool> gCancelled{false};

// A pipe end that closes itself.
struct TFd {
  int Fd = -1;
  ~TFd() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
};

// Keeps the newest limit characters of text, starting at a line start when there is one in
// the part kept; returns how many characters went.
qsizetype KeepNewest(QString& text, qsizetype limit) {
  if (text.size() <= limit) return 0;
  qsizetype cut = text.size() - limit;
  const qsizetype lineStart = text.indexOf(QLatin1Char('\n'), cut);
  if (lineStart >= 0) cut = lineStart + 1;
  text.remove(0, cut);
  return cut;
}

}  // namespace

void TCommandLineUnit::CancelAll() {
  gCancelled.store(true);
}

bool TCommandLineUnit::Cancelled() {
  return gCancelled.load();
}

void TCommandLineUnit::Append(const QString& text) {
  FText += text;
  FDroppedChars += KeepNewest(FText, MaxKeptChars);
}

void TCommandLineUnit::AppendError(const QString& text) {
  FErrorText += text;
  KeepNewest(FErrorText, MaxErrorChars);
}

QString TCommandLineUnit::GrabStdOutText(const QString& program, const QStringList& arguments) {
  FText.clear();
  FErrorText.clear();
  FDroppedChars = 0;
  FReceivedBytes = 0;
  FExitCode = -1;
  FExitSignal = 0;
  FEnd = TCommandLineEnd::cleNotStarted;
  if (program.isEmpty()) return QString();

  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return QString();
  TFd outRead{outPipe[0]}, outWrite{outPipe[1]};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return QString();
  TFd errRead{errPipe[0]}, errWrite{errPipe[1]};

  const QByteArray programBytes = QFile::encodeName(program);
  std::vector<QByteArray> argumentBytes{programBytes};
  for (const QString& argument : arguments) argumentBytes.push_back(argument.toUtf8());
  std::vector<char*> argv;
  for (QByteArray& argument : argumentBytes) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Commands take no input: the child reads the end of its input at once.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.Fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errWrite.Fd, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, programBytes.constData(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  outWrite.Close();
  errWrite.Close();
  if (spawned != 0) return QString();
  FEnd = TCommandLineEnd::cleFinished;
  for (const int fd : {outRead.Fd, errRead.Fd})
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  // Stateful decoders: a character split between two reads is decoded once it is whole.
  QStringDecoder outDecoder(Utf8 ? QStringDecoder::Utf8 : QStringDecoder::System);
  QStringDecoder errDecoder(Utf8 ? QStringDecoder::Utf8 : QStringDecoder::System);
  QByteArray block(kBlockBytes, Qt::Uninitialized);
  // One block from the pipe; false at its end or when nothing is there now.
  const auto readBlock = [&](TFd& fd, bool isOut) {
    if (fd.Fd < 0) return false;
    const ssize_t got = ::read(fd.Fd, block.data(), static_cast<size_t>(block.size()));
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      fd.Close();
      return false;
    }
    if (got < 0) return false;
    FReceivedBytes += got;
    const QByteArrayView bytes(block.constData(), got);
    if (isOut)
      Append(outDecoder.decode(bytes));
    else
      AppendError(errDecoder.decode(bytes));
    return true;
  };
  qsizetype seenByCallback = 0;
  const auto tell = [&] {
    if (FText.size() + FDroppedChars == seenByCallback) return;
    seenByCallback = FText.size() + FDroppedChars;
    if (Callback) Callback(this, TCommandLineCallbackType::clctInterim, FText);
  };
  const auto reap = [&](int options) {
    int status = 0;
    pid_t done = 0;
    do {
      done = ::waitpid(pid, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done != pid) return false;
    if (WIFEXITED(status)) FExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) FExitSignal = WTERMSIG(status);
    return true;
  };

  QElapsedTimer running, silent;
  running.start();
  silent.start();
  bool exited = false;
  while (!exited) {
    if (LoopProcessMessages && QCoreApplication::instance() &&
        QThread::currentThread()->eventDispatcher())
      QCoreApplication::processEvents();
    pollfd fds[2];
    nfds_t count = 0;
    for (const int fd : {outRead.Fd, errRead.Fd})
      if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    if (count > 0)
      ::poll(fds, count, kPollMs);
    else
      QThread::msleep(kPollMs);
    // A block from each pipe per look, so that neither starves the other.
    const bool gotOut = readBlock(outRead, true);
    const bool gotErr = readBlock(errRead, false);
    if (gotOut) tell();
    if (gotOut || gotErr) silent.restart();
    exited = reap(WNOHANG);
    if (exited) break;
    if (Cancelled())
      FEnd = TCommandLineEnd::cleCancelled;
    else if (TimeLimitMs > 0 && running.hasExpired(TimeLimitMs))
      FEnd = TCommandLineEnd::cleTimeLimit;
    else if (SilenceLimitMs > 0 && silent.hasExpired(SilenceLimitMs))
      FEnd = TCommandLineEnd::cleSilenceLimit;
    if (FEnd != TCommandLineEnd::cleFinished) {
      ::kill(pid, SIGKILL);
      reap(0);
      break;
    }
  }
  // What the child wrote before it ended; a child it left running may hold the pipes open, so
  // only what is there now.
  constexpr int kMaxLastBlocks = 64;
  for (int i = 0; i < kMaxLastBlocks && readBlock(outRead, true); ++i) {
  }
  for (int i = 0; i < kMaxLastBlocks && readBlock(errRead, false); ++i) {
  }
  tell();
  return FText.trimmed();
}

QString QuotedCommandLine(const QString& program, const QStringList& arguments) {
  QString line = QLatin1Char('"') + program + QLatin1Char('"');
  for (const QString& argument : arguments)
    line += QStringLiteral(" \"") + argument + QLatin1Char('"');
  return line;
}

}  // namespace qorvix
