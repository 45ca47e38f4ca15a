#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace qorvix {

class TCommandLineUnit;

enum class TCommandLineCallbackType { clctInterim = 0 };

// Told the whole output received so far each time it grows; runs on the thread that runs the
// command.
using TCommandLineCallback = std::function<void(
    TCommandLineUnit* sender, TCommandLineCallbackType moment, const QString& text)>;

// Runs one child process and captures what it writes to standard output and standard error into
// one buffer. The child is started directly from a program path and an argument list, never
// through a shell, so no argument can change what runs. Standard input is closed at once.
class TCommandLineUnit {
 public:
  // While waiting, process the calling thread's pending events between polls of 50 ms.
  bool LoopProcessMessages = false;
  // Decode the output as UTF-8 (otherwise as the local narrow encoding).
  bool Utf8 = true;
  TCommandLineCallback Callback;

  // Runs the program and returns its trimmed output; empty when it could not be started.
  // Returns once the process has ended.
  QString GrabStdOutText(const QString& program, const QStringList& arguments);

 private:
  QString Decode(const QByteArray& bytes) const;
};

// The command line as a user would type it: every part quoted. For log lines only.
QString QuotedCommandLine(const QString& program, const QStringList& arguments);

}  // namespace qorvix
