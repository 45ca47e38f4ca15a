/*
 * Helpers for tests, all rooted in the private tree whose path the test main stores in
 * MARLO_TEST_ROOT: unique scratch folders below it, redirection of the data home, whole-file reads
 * and writes, and running external tools.
 */
#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <atomic>

namespace marlo::test {

QString TestRoot() {
  return qEnvironmentVariable("MARLO_TEST_ROOT");
}

QString MakeTempFolder(const QString& prefix) {
  // Shared by all calls and atomic, so each call gets its own suffix even across threads: prefix
  // "t" gives t-0, then t-1.
  static std::atomic<int> counter{0};
  const QString path =
      QDir(TestRoot()).filePath(QStringLiteral("%1-%2").arg(prefix).arg(counter.fetch_add(1)));
  // Emptied first, so a folder left with the same name comes back empty.
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

void SetDataHome(const QByteArray& path) {
  qputenv("XDG_DATA_HOME", path);
#ifdef _WIN32
  qputenv("APPDATA", path);
  qputenv("LOCALAPPDATA", path);
#endif
}

bool WriteWholeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(data) == data.size();
}

QByteArray ReadWholeFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

int RunTool(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000)) return -1;
  p.waitForFinished(timeoutMs);
  if (out) *out = p.readAll();
  // A crash counts as -1, just like a failure to start.
  if (p.exitStatus() != QProcess::NormalExit) return -1;
  return p.exitCode();
}

bool HasTool(const QString& program) {
  return !QStandardPaths::findExecutable(program).isEmpty();
}

}  // namespace marlo::test
