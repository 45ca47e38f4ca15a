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

// Runs one child process and captures what it writes to standard output and standard error into
// one buffer. The child is started directly from a program path and an argument list, never
// through a shell, so no argument can change what runs. Standard input is closed at once.
// Output is decoded as it arrives (each byte once), and only the newest MaxKeptChars characters
// are kept, whole lines being dropped from the front, so a huge or endless answer costs bounded
// memory. A child that exceeds a time limit is killed.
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

  QString FText;
  TCommandLineEnd FEnd = TCommandLineEnd::cleFinished;
  qsizetype FDroppedChars = 0;
  qint64 FReceivedBytes = 0;
};

// The command line as a user would type it: every part quoted. For log lines only.
QString QuotedCommandLine(const QString& program, const QStringList& arguments);

}  // namespace qorvix
