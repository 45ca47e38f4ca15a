#include "bridge/command_line_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>
#include <QThread>

namespace qorvix {

namespace {
constexpr int kPollMs = 50;
std::atomic<bool> gCancelled{false};
}  // namespace

void TCommandLineUnit::CancelAll() {
  gCancelled.store(true);
}

bool TCommandLineUnit::Cancelled() {
  return gCancelled.load();
}

void TCommandLineUnit::Append(const QString& text) {
  FText += text;
  if (FText.size() <= MaxKeptChars) return;
  // Keep the newest part, starting at a line start when there is one in it.
  qsizetype cut = FText.size() - MaxKeptChars;
  const qsizetype lineStart = FText.indexOf(QLatin1Char('\n'), cut);
  if (lineStart >= 0) cut = lineStart + 1;
  FText.remove(0, cut);
  FDroppedChars += cut;
}

QString TCommandLineUnit::GrabStdOutText(const QString& program, const QStringList& arguments) {
  FText.clear();
  FDroppedChars = 0;
  FReceivedBytes = 0;
  FEnd = TCommandLineEnd::cleNotStarted;
  if (program.isEmpty()) return QString();
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program, arguments, QIODevice::ReadWrite);
  if (!process.waitForStarted(30000)) return QString();
  FEnd = TCommandLineEnd::cleFinished;
  // Commands take no input: the child sees the end of its input at once.
  process.closeWriteChannel();

  // Stateful decoders: a character split between two reads is decoded once it is whole.
  QStringDecoder outDecoder(Utf8 ? QStringDecoder::Utf8 : QStringDecoder::System);
  QStringDecoder errDecoder(Utf8 ? QStringDecoder::Utf8 : QStringDecoder::System);
  qsizetype seenByCallback = 0;
  qint64 seenReceived = 0;
  const auto tell = [&] {
    seenByCallback = FText.size() + FDroppedChars;
    if (Callback) Callback(this, TCommandLineCallbackType::clctInterim, FText);
  };
  const auto readOut = [&] {
    const QByteArray out = process.readAllStandardOutput();
    if (out.isEmpty()) return false;
    FReceivedBytes += out.size();
    Append(outDecoder.decode(out));
    return true;
  };
  const auto readErr = [&] {
    const QByteArray err = process.readAllStandardError();
    FReceivedBytes += err.size();
    if (!err.isEmpty()) Append(errDecoder.decode(err));
  };
  QElapsedTimer running, silent;
  running.start();
  silent.start();
  bool finished = false;
  while (!finished) {
    if (FText.size() + FDroppedChars != seenByCallback) tell();
    if (LoopProcessMessages && QCoreApplication::instance() &&
        QThread::currentThread()->eventDispatcher())
      QCoreApplication::processEvents();
    // Waits at most one poll interval; Qt keeps draining both pipes meanwhile, so a child that
    // prints a lot never stalls on a full pipe.
    finished = process.waitForFinished(kPollMs) || process.state() == QProcess::NotRunning;
    if (readOut()) tell();
    readErr();
    if (FReceivedBytes != seenReceived) {
      seenReceived = FReceivedBytes;
      silent.restart();
    }
    if (finished) break;
    if (Cancelled())
      FEnd = TCommandLineEnd::cleCancelled;
    else if (TimeLimitMs > 0 && running.hasExpired(TimeLimitMs))
      FEnd = TCommandLineEnd::cleTimeLimit;
    else if (SilenceLimitMs > 0 && silent.hasExpired(SilenceLimitMs))
      FEnd = TCommandLineEnd::cleSilenceLimit;
    if (FEnd != TCommandLineEnd::cleFinished) {
      process.kill();
      process.waitForFinished(5000);
      break;
    }
  }
  if (readOut()) tell();
  readErr();
  return FText.trimmed();
}

QString QuotedCommandLine(const QString& program, const QStringList& arguments) {
  QString line = QLatin1Char('"') + program + QLatin1Char('"');
  for (const QString& argument : arguments)
    line += QStringLiteral(" \"") + argument + QLatin1Char('"');
  return line;
}

}  // namespace qorvix
