/*
 * Lists processes from the numeric entries of /proc. For each one, the parent id comes from stat,
 * the executable path from the exe link, and the name from the first argument in cmdline, or from
 * the command name in stat when cmdline is empty. A process whose stat cannot be read or parsed is
 * skipped, which covers processes that end during the scan. ProcessRuns reads the state letter
 * from the same stat file.
 */
#include "platform/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace marlo::platform {

namespace {

// Returns empty when the file cannot be opened; callers treat an empty stat as a process that is
// gone. At most 64 KiB is read.
QByteArray ReadProcFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(64 * 1024);
}

}  // namespace

std::vector<TProcessEntry> ListProcesses() {
  std::vector<TProcessEntry> result;
  const QStringList names =
      QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    bool ok = false;
    const int64_t pid = name.toLongLong(&ok);
    if (!ok) continue;
    const QString base = QStringLiteral("/proc/") + name;
    // stat: "pid (comm) state ppid ..."; comm may contain spaces and parentheses.
    const QByteArray stat = ReadProcFile(base + QStringLiteral("/stat"));
    // The last ')' is searched for because the command name may itself contain ')'. For "12 (a) b)
    // S 1 …", close is the ')' before " S"; mid(close + 2) starts at "S", so rest[1] is the parent
    // id, 1.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) continue;
    TProcessEntry entry;
    entry.ProcessId = pid;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() > 1) entry.ParentProcessId = rest[1].toLongLong();
    // symLinkTarget gives empty text when the link cannot be read, so ExePath stays empty.
    entry.ExePath = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
    // A program run through a loader (an interpreter or a compatibility layer) shows the loader
    // as its executable; its first argument names the program itself.
    const QByteArray cmdline = ReadProcFile(base + QStringLiteral("/cmdline"));
    // Arguments are separated by NUL; with no NUL, indexOf returns -1 and left(-1) keeps the whole
    // text. Backslashes become slashes, so "C:\Games\TESM.exe" yields "TESM.exe".
    const QString first = QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0')));
    if (!first.isEmpty())
      entry.ExeName =
          QFileInfo(QString(first).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    else if (const qsizetype open = stat.indexOf('('); open >= 0)
      entry.ExeName = QString::fromLocal8Bit(stat.mid(open + 1, close - open - 1));
    result.push_back(std::move(entry));
  }
  return result;
}

bool ProcessRuns(int64_t processId) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.read(4096);
  const qsizetype close = text.lastIndexOf(')');
  // The state letter follows ") ". Z (zombie) and X (dead) count as ended, and so does an
  // unreadable or malformed stat.
  return close >= 0 && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

}  // namespace marlo::platform
