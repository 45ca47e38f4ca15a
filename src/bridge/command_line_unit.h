#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace qorvix {

class TCommandLineUnit;

enum class TCommandLineCallbackType { clctInterim = 0 };

// Told the output kept so far each time it grows; runs on the thread that runs the command.
// The text is shared with the runner (no copy); its first sender->DroppedChars() characters of
// the whole output are no longer in it once the output outgrew the runner's limit.
using TCommandLineCallback = std::function<void(
    TCommandLineUnit* sender, TCommandLineCallbackType moment, const QString& text)>;

// How a run ended.
enum class TCommandLineEnd {
  cleFinished,
  cleNotStarted,
  cleTimeLimit,
  cleSilenceLimit,
  cleCancelled
};

// Runs one child process and captures what it writes: standard output is the answer, standard
// error is kept apart (a warning on it never spoils an answer). The child is started directly
// from a program path and an argument list, never through a shell, so no argument can change
// what runs. Standard input is empty. Output is read from the pipes in small blocks as it
// arrives and decoded at once (each byte once); only the newest MaxKeptChars characters are
// kept, whole lines being dropped from the front, so a huge, fast or endless answer costs
// bounded memory. A child that exceeds a time limit is killed. How the child ended (exit code,
// or a signal) is kept for the caller.
class TCommandLineUnit {
 public:
  // While waiting, process the calling thread's pending events between polls of 50 ms.
  bool LoopProcessMessages = false;
  // Decode the output as UTF-8 (otherwise as the local narrow encoding).
  bool Utf8 = true;
  TCommandLineCallback Callback;
  // The child is killed when it runs longer than this (0: no limit).
  int TimeLimitMs = 0;
  // The child is killed when it writes nothing for this long (0: no limit).
  int SilenceLimitMs = 0;
  // At most this many characters of output are kept (whole lines are dropped from the front).
  qsizetype MaxKeptChars = 32 * 1024 * 1024;

  // Runs the program and returns its trimmed output (what was kept of it); empty when it could
  // not be started. Returns once the process has ended or has been killed (see End()).
  QString GrabStdOutText(const QString& program, const QStringList& arguments);

  TCommandLineEnd End() const { return FEnd; }
  // What the child wrote to standard error (the newest MaxErrorChars characters), trimmed.
  QString ErrorText() const { return FErrorText.trimmed(); }
  // The child's exit code; -1 when it did not exit by itself (killed, crashed, not started).
  int ExitCode() const { return FExitCode; }
  // The signal that ended the child (a crash, or our kill); 0 when it exited.
  int ExitSignal() const { return FExitSignal; }
  static constexpr qsizetype MaxErrorChars = 64 * 1024;
  // Characters of the output dropped from the front to stay within MaxKeptChars.
  qsizetype DroppedChars() const { return FDroppedChars; }
  // Bytes the child wrote in all.
  qint64 ReceivedBytes() const { return FReceivedBytes; }

  // Makes every run in the process end its child at its next poll (library unload); there is no
  // way back. Any thread.
  static void CancelAll();
  static bool Cancelled();

 private:
  void Append(const QString& text);
  void AppendError(const QString& text);

  QString FText;
  QString FErrorText;
  int FExitCode = -1;
  int FExitSignal = 0;
  TCommandLineEnd FEnd = TCommandLineEnd::cleFinished;
  qsizetype FDroppedChars = 0;
  qint64 FReceivedBytes = 0;
};

// The command line as a user would type it: every part quoted. For log lines only.
QString QuotedCommandLine(const QString& program, const QStringList& arguments);

}  // namespace qorvix
