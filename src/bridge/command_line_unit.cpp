#include "bridge/command_line_unit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

namespace qorvix {

namespace {
constexpr int kPollMs = 50;
}

QString TCommandLineUnit::Decode(const QByteArray& bytes) const {
  return Utf8 ? QString::fromUtf8(bytes) : QString::fromLocal8Bit(bytes);
}

QString TCommandLineUnit::GrabStdOutText(const QString& program, const QStringList& arguments) {
  if (program.isEmpty()) return QString();
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program, arguments, QIODevice::ReadWrite);
  if (!process.waitForStarted(30000)) return QString();
  // Commands take no input: the child sees the end of its input at once.
  process.closeWriteChannel();

  QByteArray buffer;
  qsizetype seenByCallback = 0;
  const auto tell = [&] {
    seenByCallback = buffer.size();
    if (Callback) Callback(this, TCommandLineCallbackType::clctInterim, Decode(buffer));
  };
  bool finished = false;
  while (!finished) {
    if (buffer.size() != seenByCallback) tell();
    if (LoopProcessMessages && QCoreApplication::instance() &&
        QThread::currentThread()->eventDispatcher())
      QCoreApplication::processEvents();
    // Waits at most one poll interval; Qt keeps draining both pipes meanwhile, so a child that
    // prints a lot never stalls on a full pipe.
    finished = process.waitForFinished(kPollMs) || process.state() == QProcess::NotRunning;
    const QByteArray out = process.readAllStandardOutput();
    if (!out.isEmpty()) {
      buffer += out;
      tell();
    }
    buffer += process.readAllStandardError();
  }
  const QByteArray rest = process.readAllStandardOutput();
  if (!rest.isEmpty()) {
    buffer += rest;
    tell();
  }
  buffer += process.readAllStandardError();
  return Decode(buffer).trimmed();
}

QString QuotedCommandLine(const QString& program, const QStringList& arguments) {
  QString line = QLatin1Char('"') + program + QLatin1Char('"');
  for (const QString& argument : arguments)
    line += QStringLiteral(" \"") + argument + QLatin1Char('"');
  return line;
}

}  // namespace qorvix
