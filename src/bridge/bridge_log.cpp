/*
 * Keeps one process-wide log file behind a heap-held state and a recursive mutex. OpenBridgeLog
 * prunes the folder, opens or creates the file, and appends the byte order mark and the start
 * banner. Each writer escapes its text, lets loglayout build the line outside the lock, then
 * appends it as UTF-16LE under the lock. CloseBridgeLog writes the end banner and closes the
 * stream. FreeBridgeLog deletes the state, and every later call sees the null pointer and returns
 * at once.
 */
#include "bridge/bridge_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "loglayout/log_layout.h"
#include "platform/exception.h"
#include "platform/system_info.h"

namespace qorvix {

namespace loglayout = marlo::loglayout;

namespace {

// Heap-held so that the state outlives static destruction: the library closes its log from its
// unload function, which may run after the static objects of this module were destroyed.
struct TLogState {
  std::recursive_mutex Lock;
  std::FILE* Stream = nullptr;
  QString FileName;
};

// A reference to the pointer, so that FreeBridgeLog can null it. Every caller tests it for null
// before calling LogState().
TLogState*& LogStatePointer() {
  static auto* state = new TLogState;
  return state;
}

TLogState& LogState() {
  return *LogStatePointer();
}

// Local wall-clock time of now, carried in a QDateTime marked as UTC so that formatting needs no
// time zone lookup: Qt's time zone support may already be torn down when the library is unloaded
// at process exit.
QDateTime WallClockNow() {
  const marlo::platform::TWallClock now = marlo::platform::LocalWallClockNow();
  // The second is capped at 59 because QTime refuses 60, so a leap second still gives a valid
  // time.
  return QDateTime(QDate(now.Year, now.Month, now.Day),
                   QTime(now.Hour, now.Minute, std::min(now.Second, 59), now.Millisecond), Qt::UTC);
}

// The host process's command line, arguments joined by spaces.
QString HostCommandLine() {
  return marlo::platform::ProcessCommandLine();
}

void WriteUtf16(std::FILE* stream, const QString& text) {
  // Seeking to the end before each write makes every entry an append, even though a reused file is
  // opened with "r+b", which starts at the front.
  std::fseek(stream, 0, SEEK_END);
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    // Low byte first. For example, 'A' (0x0041) becomes 41 00, and a surrogate pair goes out as
    // its two units in order.
    bytes.append(static_cast<char>(unit & 0xFF));
    bytes.append(static_cast<char>(unit >> 8));
  }
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

}  // namespace

void PruneFolder(const QString& folder, const QString& pattern, int keep) {
  QDir dir(folder);
  if (!dir.exists()) return;
  QFileInfoList files =
      dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  // Oldest first; equal times fall back to the file name, so the same files are always the ones
  // removed.
  std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
    const QDateTime ta = a.lastModified(), tb = b.lastModified();
    if (ta != tb) return ta < tb;
    return a.fileName() < b.fileName();
  });
  // A deletion that fails is not retried and does not stop the pruning.
  for (qsizetype i = 0; files.size() - i > keep; ++i) QFile::remove(files[i].absoluteFilePath());
}

void OpenBridgeLog(const QString& folder, const QString& fileName) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  PruneFolder(folder, QStringLiteral("*.log"), 14);
  const QDateTime openTime = WallClockNow();
  // Without a given name, the file is named from the open time through loglayout.
  const QString name = fileName.isEmpty() ? loglayout::LogFileNameFor(openTime) : fileName;
  const QString path = QDir(folder).filePath(name);
  if (!LogStatePointer()) return;
  TLogState& state = LogState();
  std::lock_guard lock(state.Lock);
  // A log that is already open stays as it is. The pruning above has still run.
  if (state.Stream) return;
  const QByteArray native = QFile::encodeName(path);
  // "r+b" reuses an existing file with its content. "w+b" is tried only when that fails, to create
  // it.
  std::FILE* stream = std::fopen(native.constData(), "r+b");
  if (!stream) stream = std::fopen(native.constData(), "w+b");
  if (!stream) return;
  std::fseek(stream, 0, SEEK_END);
  // The mark is written at the current end, after the seek, before the banner.
  std::fwrite("\xFF\xFE", 1, 2, stream);
  state.Stream = stream;
  state.FileName = path;
  // The host's arguments may hold line breaks too.
  WriteUtf16(stream, loglayout::StartBanner(openTime, EscapeLogText(HostCommandLine())));
}

void CloseBridgeLog() {
  // The time is read before the lock is taken, as in WriteEntry, to keep the locked part short.
  const QDateTime closeTime = WallClockNow();
  if (!LogStatePointer()) return;
  TLogState& state = LogState();
  std::lock_guard lock(state.Lock);
  if (!state.Stream) return;
  WriteUtf16(state.Stream, loglayout::EndBanner(closeTime));
  std::fclose(state.Stream);
  state.Stream = nullptr;
  state.FileName.clear();
}

void FreeBridgeLog() {
  CloseBridgeLog();
  // After this the pointer is null, so Open, Close, write and file-name calls all return early.
  delete LogStatePointer();
  LogStatePointer() = nullptr;
}

QString BridgeLogFileName() {
  if (!LogStatePointer()) return {};
  TLogState& state = LogState();
  std::lock_guard lock(state.Lock);
  return state.FileName;
}

QString EscapeLogText(const QString& text) {
  const auto isControl = [](char16_t c) {
    // C0 controls, DEL with the C1 range 0x7F–0x9F, and U+2028 and U+2029 are the characters
    // escaped.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
  };
  // Text without any of them is returned unchanged, with no copy built.
  if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isControl(c.unicode()); }))
    return text;
  QString escaped;
  escaped.reserve(text.size() + 16);
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    if (!isControl(c)) {
      escaped += qc;
    } else if (c == u'\n') {
      escaped += QLatin1String("\\n");
    } else if (c == u'\r') {
      escaped += QLatin1String("\\r");
    } else if (c == u'\t') {
      escaped += QLatin1String("\\t");
    } else {
      const QString digits = QString::number(c, 16).toUpper();
      escaped += c <= 0xFF ? QStringLiteral("\\x") + digits.rightJustified(2, QLatin1Char('0'))
                           : QStringLiteral("\\u") + digits.rightJustified(4, QLatin1Char('0'));
    }
  }
  return escaped;
}

namespace {

// Writes one entry whose text is already safe to log.
void WriteEntry(const QString& text) {
  // Empty text writes no line at all.
  if (text.isEmpty()) return;
  const QString line = loglayout::LogLine(WallClockNow(), text);
  if (!LogStatePointer()) return;
  TLogState& state = LogState();
  std::lock_guard lock(state.Lock);
  if (state.Stream) WriteUtf16(state.Stream, line);
}

}  // namespace

void WriteBridgeLog(const QString& text) {
  WriteEntry(EscapeLogText(text));
}

void WriteBridgeLogTagged(const QString& tag, const QString& text) {
  // Skipped only when both are empty; a tag alone or a text alone is still written.
  if (text.isEmpty() && tag.isEmpty()) return;
  WriteEntry(loglayout::TaggedText(EscapeLogText(tag), EscapeLogText(text)));
}

QString ErrorClassName(const std::exception& error) {
  // The library's own errors give their class name; any other std::exception is named "Exception".
  if (const auto* own = dynamic_cast<const marlo::ENorkaException*>(&error))
    return own->ClassName();
  return QStringLiteral("Exception");
}

QString ErrorMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const marlo::ENorkaException*>(&error)) return own->Message();
  // A foreign error's what() is read as UTF-8.
  return QString::fromUtf8(error.what());
}

void WriteBridgeLogError(const QString& operation, const std::exception& error) {
  // For example: "Open is Failed. ( Exception Raised ( boom ) )". The whole line is then escaped
  // by WriteBridgeLog.
  WriteBridgeLog(QStringLiteral("%1 is Failed. ( %2 Raised ( %3 ) )")
                     .arg(operation, ErrorClassName(error), ErrorMessage(error)));
}

}  // namespace qorvix
