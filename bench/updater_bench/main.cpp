// updater_bench [--dir DIR] [--rounds N]: the source folder updater over a generated tree of
// 20,000 small JPEGs with Exif dates (200 folders, one of 5,000), walked by TFileUpdaterEx while
// the main thread runs a real Qt event loop with a 10 ms timer that measures how late the loop
// gets. The walk counts from the start of the thread to its end report, which comes only once
// the calendar has filed every photo. The floor is exif_scan's read of the same tree in the same
// run: a plain recursive walk and the marker walk with the Exif summary of every file.
//
// The rounds take turns (floor, updater) after a warm-up floor; each updater round starts from an
// empty folder tree list and calendar. Targets: the loop is never more than 50 ms late, and the
// best walk is within 2x of the best floor. Prints the figures and the peak resident set.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/file_functions.h"
#include "corpus.h"
#include "engine/calendar.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"
#include "engine/folder_tree_list.h"
#include "engine/kouji_items.h"
#include "imaging/jpeg_info.h"
#include "projects/file_updater_ex.h"

using namespace marlo;

namespace {

bool IsPhoto(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "jpg" || suffix == "jpe" || suffix == "jpeg";
}

// Resident set now, in KiB (VmRSS of /proc/self/status).
long ResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

// exif_scan's read: list the tree, then the Exif summary of every photo. Returns seconds.
double Floor(const QString& dir, int& files) {
  QElapsedTimer timer;
  timer.start();
  QStringList paths;
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (IsPhoto(path)) paths << path;
  }
  std::sort(paths.begin(), paths.end());
  int dated = 0;
  for (const QString& path : paths) {
    uint8_t flags = imaging::jiExifSummary;
    imaging::TJpegInfoExRec rec;
    try {
      imaging::ReadJpegInfoExFromFile(path, flags, rec);
      dated += rec.DateTaken != 0;
    } catch (const std::exception&) {
    }
    imaging::FreeJpegInfoEx(rec);
  }
  files = dated;
  return timer.nsecsElapsed() / 1e9;
}

struct TUpdaterRun {
  double Seconds = 0;
  double MaxLateMs = 0;
  int Filed = 0;
  int Reports = 0;
  long GrowthKiB = 0;
  bool Ended = false;
};

// One walk from an empty engine state under the application's event loop.
TUpdaterRun WalkOnce(QCoreApplication& app, const QString& dir, int photos) {
  TUpdaterRun run;
  const long before = ResidentKiB();
  engine::TCalendarRoot* calendar =
      engine::AcquireCalendarRoot({}, core::QDateTimeToDateTime(QDateTime::currentDateTime()));
  auto folders = std::make_unique<engine::TFolderTreeListEx>();
  engine::TKoujiItems projects;
  engine::TKoujiItem* project =
      projects.FindKoujiItem(QStringLiteral("bench"), dir, true, QStringLiteral("bench"));
  QElapsedTimer clock;
  auto updater = std::make_unique<projects::TFileUpdaterEx>(*folders);
  updater->SetStatusCallback(
      [&](void*, projects::TFileUpdaterEx*, int32_t kind, int32_t) {
        ++run.Reports;
        if (kind != projects::usWalkEnded) return;
        run.Seconds = clock.nsecsElapsed() / 1e9;
        run.Ended = true;
        app.quit();
      },
      nullptr);
  updater->SetProject(project);

  QTimer beat;
  beat.setTimerType(Qt::PreciseTimer);
  beat.setInterval(10);
  QElapsedTimer sinceBeat;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const double late = sinceBeat.nsecsElapsed() / 1e6 - 10.0;
    run.MaxLateMs = std::max(run.MaxLateMs, late);
    sinceBeat.restart();
  });
  QTimer guard;  // a fault ends the run instead of hanging it
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] { app.quit(); });
  guard.start(10 * 60 * 1000);

  QTimer::singleShot(0, [&] {
    beat.start();
    sinceBeat.start();
    clock.start();
    updater->Start();
  });
  app.exec();
  beat.stop();
  run.GrowthKiB = ResidentKiB() - before;

  updater.reset();
  std::vector<engine::TCatalogItem*> items;
  folders->GetAllJpegItems(items);
  for (engine::TCatalogItem* item : items)
    if (auto* day = dynamic_cast<engine::TCalendar*>(item->CalendarDay()))
      run.Filed += day->ContainsItem(item) ? 1 : 0;
  if (run.Filed != photos) std::fprintf(stderr, "only %d of %d photos filed\n", run.Filed, photos);
  folders.reset();
  engine::ReleaseCalendarRoot(calendar);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString dir = QDir::tempPath() + QStringLiteral("/marlo-updater-corpus");
  int rounds = 3;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--dir" && i + 1 < args.size())
      dir = args[++i];
    else if (args[i] == "--rounds" && i + 1 < args.size())
      rounds = std::max(1, args[++i].toInt());
  }
  const bench::TCorpusShape shape;
  if (!bench::EnsureCorpus(dir, shape)) return 1;
  const long startKiB = ResidentKiB();

  int files = 0;
  Floor(dir, files);  // warm-up: the page cache holds the tree for every round alike
  double bestFloor = 1e9, bestWalk = 1e9, worstLate = 0;
  bool ok = files == shape.Photos;
  std::printf("round\tfloor_s\twalk_s\tratio\tmax_late_ms\treports\tfiled\trss_growth_kib\n");
  for (int round = 1; round <= rounds; ++round) {
    const double floor = Floor(dir, files);
    const TUpdaterRun run = WalkOnce(app, dir, shape.Photos);
    ok = ok && run.Ended && run.Filed == shape.Photos && files == shape.Photos;
    bestFloor = std::min(bestFloor, floor);
    bestWalk = std::min(bestWalk, run.Seconds);
    worstLate = std::max(worstLate, run.MaxLateMs);
    std::printf("%d\t%.3f\t%.3f\t%.2f\t%.1f\t%d\t%d\t%ld\n", round, floor, run.Seconds,
                run.Seconds / floor, run.MaxLateMs, run.Reports, run.Filed, run.GrowthKiB);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double ratio = bestWalk / bestFloor;
  std::printf("photos %d, floor %.3f s (%.0f/s), walk %.3f s (%.0f/s), ratio %.2f (target <= 2)\n",
              shape.Photos, bestFloor, shape.Photos / bestFloor, bestWalk, shape.Photos / bestWalk,
              ratio);
  std::printf("event loop at most %.1f ms late (target <= 50)\n", worstLate);
  std::printf("peak resident set %ld KiB (%ld KiB at start)\n", usage.ru_maxrss, startKiB);
  if (!ok) std::printf("FAILED: a walk did not file every photo\n");
  return ok ? 0 : 1;
}
