/*
 * Keeps one process-wide log file open behind a single mutex and appends text to it, each write
 * seeking to the end and flushing at once. OpenLogFile prunes the folder before it opens anything,
 * so a log that is reopened by name is counted among the old ones. File names, banners and line
 * layout come from the loglayout functions. A second OpenLogFile replaces the open stream, which
 * closes it without an END banner.
 */
#include "core/log_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ansi.h"
#include "loglayout/log_layout.h"

namespace marlo::core {

namespace {

// Function-local statics, built on first use, so the lock and the stream exist whatever the order
// of static initialisation.
std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<QFile>& LogStream() {
  static std::unique_ptr<QFile> stream;
  return stream;
}

// The file name and the packed last-write time of a log, used while pruning.
struct TLogFileInfo {
  QString Name;
  QDateTime Time;
};

// Text for the START banner; empty when no application object exists.
QString CommandLine() {
  if (auto* app = QCoreApplication::instance()) return app->arguments().join(QLatin1Char(' '));
  return QString();
}

// The file is opened ReadWrite at position 0, so seeking to its size first makes each write append
// to an existing log instead of overwriting it; the flush puts every entry in the file at once.
void WriteAtEnd(QFile& file, const QString& text) {
  file.seek(file.size());
  file.write(StringToAnsi(text));
  file.flush();
}

}  // namespace

// Sorted oldest first, stably, and removed from the front. Example: 16 logs with keep 14 remove
// the two oldest; a negative keep counts as 0 and removes all.
void PruneLogFolder(const QString& folder, int keep) {
  QDir dir(folder);
  // Hidden files count, system files (not regular files) do not.
  const QFileInfoList entries = dir.entryInfoList(
      {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  std::vector<TLogFileInfo> logs;
  for (const QFileInfo& e : entries) logs.push_back({e.fileName(), e.lastModified()});
  std::stable_sort(logs.begin(), logs.end(),
                   [](const TLogFileInfo& a, const TLogFileInfo& b) { return a.Time < b.Time; });
  size_t first = 0;
  while (logs.size() - first > static_cast<size_t>(std::max(0, keep))) {
    QFile::remove(dir.filePath(logs[first].Name));  // a failure is not retried
    ++first;
  }
}

bool OpenLogFile(const QString& folder, const QString& name) {
  if (!QFileInfo(folder).isDir()) return false;
  // Pruning runs before the lock is taken.
  PruneLogFolder(folder, 14);
  const QDateTime now = QDateTime::currentDateTime();
  const QString fileName =
      QDir(folder).filePath(name.isEmpty() ? loglayout::LogFileNameFor(now) : name);
  std::lock_guard guard(LogLock());
  auto file = std::make_unique<QFile>(fileName);
  if (!file->open(QIODevice::ReadWrite)) return false;
  WriteAtEnd(*file, loglayout::StartBanner(now, CommandLine()));
  LogStream() = std::move(file);
  return true;
}

void CloseLogFile() {
  const QDateTime now = QDateTime::currentDateTime();
  std::lock_guard guard(LogLock());
  if (auto& stream = LogStream()) {
    WriteAtEnd(*stream, loglayout::EndBanner(now));
    stream.reset();
  }
}

// The line is built outside the lock; only the append holds it.
void WriteLog(const QString& text) {
  if (text.isEmpty()) return;
  const QDateTime now = QDateTime::currentDateTime();  // taken before the lock
  const QString line = loglayout::LogLine(now, text);
  std::lock_guard guard(LogLock());
  if (auto& stream = LogStream()) WriteAtEnd(*stream, line);
}

void WriteLogTagged(const QString& tag, const QString& text) {
  WriteLog(loglayout::TaggedText(tag, text));
}

QString LogFileName() {
  std::lock_guard guard(LogLock());
  return LogStream() ? LogStream()->fileName() : QString();
}

}  // namespace marlo::core
