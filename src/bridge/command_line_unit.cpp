#include "bridge/command_line_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>
#include <QThread>
#include <vector>

#include "platform/child_process.h"

namespace qorvix {

namespace {
constexpr int kPollMs = 50;
// What one read takes from a pipe: the output is decoded and capped block by block, so what
// the child writes between two looks never piles up.
constexpr qsizetype kBlockBytes = 64 * 1024;
std::atomic<bool> gCancelled{false};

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

  const QByteArray programBytes = QFile::encodeName(program);
  std::vector<QByteArray> argumentBytes{programBytes};
  for (const QString& argument : arguments) argumentBytes.push_back(argument.toUtf8());
  // Commands take no input: the child reads the end of its input at once.
  using TPipe = marlo::platform::TChildProcess::TPipe;
  marlo::platform::TChildProcess child;
  if (!child.Start(programBytes, argumentBytes)) return QString();
  FEnd = TCommandLineEnd::cleFinished;

  // Stateful decoders: a character split between two reads is decoded once it is whole.
  QStringDecoder outDecoder(Utf8 ? QStringDecoder::Utf8 : QStringDecoder::System);
  QStringDecoder errDecoder(Utf8 ? QStringDecoder::Utf8 : QStringDecoder::System);
  QByteArray block(kBlockBytes, Qt::Uninitialized);
  // One block from the pipe; false at its end or when nothing is there now.
  const auto readBlock = [&](TPipe pipe) {
    const bool isOut = pipe == TPipe::cpOutput;
    const int64_t got = child.Read(pipe, block.data(), block.size());
    if (got <= 0) return false;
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
  const auto reap = [&](bool wait) { return child.Reap(wait, FExitCode, FExitSignal); };

  QElapsedTimer running, silent;
  running.start();
  silent.start();
  bool exited = false;
  while (!exited) {
    if (LoopProcessMessages && QCoreApplication::instance() &&
        QThread::currentThread()->eventDispatcher())
      QCoreApplication::processEvents();
    child.WaitForOutput(kPollMs);
    // A block from each pipe per look, so that neither starves the other.
    const bool gotOut = readBlock(TPipe::cpOutput);
    const bool gotErr = readBlock(TPipe::cpError);
    if (gotOut) tell();
    if (gotOut || gotErr) silent.restart();
    exited = reap(false);
    if (exited) break;
    if (Cancelled())
      FEnd = TCommandLineEnd::cleCancelled;
    else if (TimeLimitMs > 0 && running.hasExpired(TimeLimitMs))
      FEnd = TCommandLineEnd::cleTimeLimit;
    else if (SilenceLimitMs > 0 && silent.hasExpired(SilenceLimitMs))
      FEnd = TCommandLineEnd::cleSilenceLimit;
    if (FEnd != TCommandLineEnd::cleFinished) {
      child.Kill();
      reap(true);
      break;
    }
  }
  // What the child wrote before it ended; a child it left running may hold the pipes open, so
  // only what is there now.
  constexpr int kMaxLastBlocks = 64;
  for (int i = 0; i < kMaxLastBlocks && readBlock(TPipe::cpOutput); ++i) {
  }
  for (int i = 0; i < kMaxLastBlocks && readBlock(TPipe::cpError); ++i) {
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
