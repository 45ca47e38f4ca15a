// copy_bench [--files N] [--size BYTES] [--rounds R] [--dir DIR]: copying and moving N camera-size
// photos (default 500 of about 4 MB: a JPEG header and noise, which no file system compresses or
// shares) between two folders through TCopyMoveThread, against cp and mv of the same files in the
// same run (run as programs with argument lists). The photo records are real engine records: a
// started engine on a private data home below the work folder.
//
// Copy and cp take turns R times into fresh folders, and the best of each counts; the page cache
// is written back (sync) outside the timings, so every round starts clean. Then one move within
// the file system (a rename per photo) against mv, and, where the memory file system is a separate
// one, one move across file systems (copy, flush, check, rename, remove) against mv. Target: the
// copy within 1.3x of cp, checks included. Everything is removed afterwards.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/engine_folder_ops.h"
#include "engine/folder.h"
#include "engine/norka_engine.h"
#include "projects/copy_move_thread.h"

using namespace marlo;

namespace {

// A JPEG start (SOI, APP0 "JFIF") and end around incompressible bytes.
bool WritePhotos(const QString& dir, int files, int64_t size) {
  std::mt19937_64 random(20240517);
  QByteArray data(size, '\0');
  static const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
  for (int i = 0; i < files; ++i) {
    auto* words = reinterpret_cast<uint64_t*>(data.data());
    for (int64_t w = 0; w < size / 8; ++w) words[w] = random();
    std::copy(std::begin(head), std::end(head), data.begin());
    data[size - 2] = char(0xFF);
    data[size - 1] = char(0xD9);
    QFile file(QStringLiteral("%1/DSC%2.JPG").arg(dir).arg(i, 5, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != size) return false;
  }
  return true;
}

QStringList FilesOf(const QString& dir) {
  QStringList paths;
  for (const QString& name : QDir(dir).entryList(QDir::Files, QDir::Name))
    paths << dir + u'/' + name;
  return paths;
}

// Runs a program on the files with the target folder last; seconds, or -1 on failure.
double RunTool(const QString& program, const QStringList& options, const QStringList& files,
               const QString& target) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start(program, options + QStringList{QStringLiteral("--")} + files + QStringList{target});
  if (!process.waitForFinished(-1) || process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                 process.readAllStandardError().constData());
    return -1;
  }
  return timer.nsecsElapsed() / 1e9;
}

std::vector<engine::TCatalogItem*> Records(const QString& dir) {
  engine::TFolder* folder = engine::GetFolderByPath(dir);
  std::vector<engine::TCatalogItem*> found;
  folder->SearchFiles(found);
  std::vector<engine::TCatalogItem*> items;
  folder->GetItems(items);
  return items;
}

// Runs the worker to its end; seconds, and the number of photos written.
double RunThread(const std::vector<engine::TCatalogItem*>& photos, const QString& target, bool copy,
                 int& done) {
  QDir().mkpath(target);
  auto* thread = new projects::TCopyMoveThread(photos, target, copy);
  thread->SetFreeOnTerminate(false);
  // The main thread runs a real event loop, as under the progress window, so that the run's
  // synchronised events are served at once.
  QEventLoop loop;
  thread->SetOnTerminate([&loop](platform::TThread*) { loop.quit(); });
  QElapsedTimer timer;
  timer.start();
  thread->Start();
  loop.exec();
  const double seconds = timer.nsecsElapsed() / 1e9;
  thread->WaitFor();
  done = thread->DoneCount();
  delete thread;
  return seconds;
}

void Report(const char* what, double seconds, int files, int64_t bytes) {
  std::printf("  %-28s %7.3f s  %7.1f photos/s  %7.1f MB/s\n", what, seconds, files / seconds,
              bytes / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int files = 500, rounds = 3;
  int64_t size = 4 * 1000 * 1000 + 1234;
  QString base = QDir::tempPath();
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--files")
      files = args[++i].toInt();
    else if (args[i] == "--size")
      size = args[++i].toLongLong();
    else if (args[i] == "--rounds")
      rounds = args[++i].toInt();
    else if (args[i] == "--dir")
      base = args[++i];
  }
  QTemporaryDir work(base + QStringLiteral("/marlo-copy-bench-XXXXXX"));
  if (!work.isValid()) return 1;
  const QString dir = work.path();
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir + QStringLiteral("/home")));
  qputenv("MARLO_REGISTRY_DIR", QFile::encodeName(dir + QStringLiteral("/registry")));
  const QString source = dir + QStringLiteral("/source");
  QDir().mkpath(source);
  std::printf("copy_bench: %d photos of %lld bytes in %s\n", files, static_cast<long long>(size),
              qPrintable(dir));
  if (!WritePhotos(source, files, size)) return 1;
  const int64_t bytes = int64_t(files) * size;
  ::sync();

  engine::StartEngine();
  const std::vector<engine::TCatalogItem*> photos = Records(source);
  const QStringList paths = FilesOf(source);
  const QStringList cpOptions = {QStringLiteral("--preserve=mode,timestamps")};
  double best[2] = {1e9, 1e9};
  int done = 0;
  // Each copy goes again (and is written back) before the next one runs: with a page cache that
  // only grows, a later writer pays for reclaim and the two would not see the same machine. The
  // order alternates too.
  for (int round = 0; round < rounds; ++round) {
    const QString cpTarget = dir + QStringLiteral("/cp");
    const QString ourTarget = dir + QStringLiteral("/copy");
    double cp = -1, ours = -1;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round % 2 == 0)) {
        QDir().mkpath(cpTarget);
        cp = RunTool(QStringLiteral("cp"), cpOptions, paths, cpTarget);
        QDir(cpTarget).removeRecursively();
      } else {
        ours = RunThread(photos, ourTarget, true, done);
        if (round + 1 < rounds) QDir(ourTarget).removeRecursively();
      }
      ::sync();
    }
    if (cp < 0 || done != files) {
      std::fprintf(stderr, "round %d failed (%d photos copied)\n", round, done);
      return 1;
    }
    std::printf("round %d: cp %.3f s, TCopyMoveThread %.3f s\n", round, cp, ours);
    best[0] = std::min(best[0], cp);
    best[1] = std::min(best[1], ours);
  }
  std::printf("copy, best of %d:\n", rounds);
  Report("cp", best[0], files, bytes);
  Report("TCopyMoveThread copy", best[1], files, bytes);
  std::printf("  ratio %.2fx of cp (target 1.30x)\n", best[1] / best[0]);

  // Moves of the copies: within the file system, then to the memory file system and back.
  // The last round's copies move, and the sources themselves for mv.
  const std::vector<engine::TCatalogItem*> copyRecords = Records(dir + QStringLiteral("/copy"));
  const QString mvTarget = dir + QStringLiteral("/mv");
  QDir().mkpath(mvTarget);
  const double mv = RunTool(QStringLiteral("mv"), {}, paths, mvTarget);
  const double moved = RunThread(copyRecords, dir + QStringLiteral("/moved"), false, done);
  std::printf("move within one file system:\n");
  Report("mv", mv, files, bytes);
  Report("TCopyMoveThread move", moved, done, bytes);
  struct stat here {
  }, shm{};
  if (::stat(QFile::encodeName(dir).constData(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
      here.st_dev != shm.st_dev) {
    QTemporaryDir memory(QStringLiteral("/dev/shm/marlo-copy-bench-XXXXXX"));
    if (memory.isValid()) {
      const double mvAcross = RunTool(QStringLiteral("mv"), {}, FilesOf(mvTarget), memory.path());
      ::sync();
      const double across = RunThread(Records(dir + QStringLiteral("/moved")),
                                      memory.path() + QStringLiteral("/moved"), false, done);
      std::printf("move to the memory file system (%d photos):\n", done);
      Report("mv", mvAcross, files, bytes);
      Report("TCopyMoveThread move", across, done, bytes);
      std::printf("  ratio %.2fx of mv (the move flushes and compares every photo)\n",
                  across / mvAcross);
    }
  }
  engine::StopEngine();
  return 0;
}
