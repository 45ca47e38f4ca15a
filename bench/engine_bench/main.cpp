// engine_bench [--dir DIR] [--photos N]
//
// Generates (once) a tree of small real JPEGs with Exif shooting dates spread over a year: N photos
// (20,000 by default) in 200 folders, one folder holding 5,000 of them and one day holding 2,000.
// Then measures, in one run:
//   floor   listing the tree with plain directory reads (readdir + stat) and reading each file's
//           Exif summary the way bench/exif_scan does: the lower bound of any scan;
//   engine  the program's path: the folder tree list finds the top folder, every folder scans its
//           subfolders and files into folder objects, each photo record reads its facts and is
//           filed in the shooting-date calendar, until the calendar watcher has filed them all;
// and prints engine / floor (target: at most 1.5). It also lists the 2,000-photo day and the
// 5,000-photo folder through the listing thread (time to the first and to the last stage) and
// reports the heap taken per photo record.

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "corpus.h"
#include "engine/calendar.h"
#include "engine/calendar_master.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/listup_items_thread.h"
#include "imaging/ext_items.h"
#include "imaging/jpeg_info.h"
#include "platform/named_event.h"

using namespace marlo;

namespace {

bool IsPhotoName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  return strcasecmp(dot, ".jpg") == 0 || strcasecmp(dot, ".jpe") == 0 ||
         strcasecmp(dot, ".jpeg") == 0;
}

// Plain directory walk with one stat per entry, reading every photo's Exif summary.
int FloorWalk(const QByteArray& dir) {
  int photos = 0;
  DIR* d = opendir(dir.constData());
  if (d == nullptr) return 0;
  std::vector<QByteArray> subdirs;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const QByteArray path = dir + '/' + e->d_name;
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      subdirs.push_back(path);
    } else if (S_ISREG(st.st_mode) && IsPhotoName(e->d_name)) {
      uint8_t flags = imaging::jiExifSummary;
      imaging::TJpegInfoExRec rec;
      try {
        imaging::ReadJpegInfoExFromFile(QString::fromUtf8(path), flags, rec);
        imaging::FreeJpegInfoEx(rec);
      } catch (...) {
      }
      ++photos;
    }
  }
  closedir(d);
  for (const QByteArray& sub : subdirs) photos += FloorWalk(sub);
  return photos;
}

void WaitForCalendar(platform::TNamedEvent& changing) {
  // The event stays signalled from the first queued change until the watcher finds nothing left.
  while (changing.IsSet()) QThread::usleep(500);
}

// Time spent in each step of the engine's path, summed over the tree.
struct TStepTimes {
  qint64 ScanNs = 0, FactsNs = 0, FileNs = 0;
};

int ScanTree(engine::TFolder* folder, const imaging::TExtItems& extensions, TStepTimes& steps) {
  QElapsedTimer step;
  step.start();
  std::vector<engine::TCatalogItem*> found;
  // Walked source folders are shown, as the source updater marks them.
  folder->SetDisplayState(1);
  folder->ScanFiles(extensions, &found);
  std::vector<engine::TFolder*> subfolders;
  folder->ScanSubfolders(&subfolders);
  steps.ScanNs += step.nsecsElapsed();
  step.restart();
  for (engine::TCatalogItem* item : found) item->ReadImageFactsIfUnknown();
  steps.FactsNs += step.nsecsElapsed();
  step.restart();
  for (engine::TCatalogItem* item : found) item->SetInCalendar(true);
  steps.FileNs += step.nsecsElapsed();
  int photos = static_cast<int>(found.size());
  for (engine::TFolder* sub : subfolders) photos += ScanTree(sub, extensions, steps);
  return photos;
}

struct TListingTimes {
  double FirstMs = -1, LastMs = -1;
  int Count = 0;
};

// Runs one listing with the grid's settings, pumping the UI thread's queue as the grid does.
TListingTimes ListThrough(engine::TCustomFolder* target, uint8_t depth) {
  TListingTimes times;
  bool done = false;
  QElapsedTimer timer;
  auto* thread = new engine::TListupItemsThreadEx();
  thread->SetTarget(target);
  thread->SetDepth(depth);
  thread->SetKinds(imaging::fksJpegOnly);
  thread->SetSynchronise(true);
  thread->SetCallback([&](engine::TListupItemsThreadEx*,
                          const std::vector<engine::TCatalogItem*>* list, uint8_t stage, int32_t) {
    const double ms = timer.nsecsElapsed() / 1e6;
    if (stage == engine::lsStarted) {
      times.FirstMs = ms;
    } else {
      times.LastMs = ms;
      times.Count = list != nullptr ? static_cast<int>(list->size()) : 0;
      done = true;
    }
  });
  thread->SetFreeOnTerminate(true);
  timer.start();
  thread->Start();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString dir = QDir::tempPath() + QStringLiteral("/marlo-engine-bench");
  bench::TCorpusShape shape;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--dir")
      dir = args[++i];
    else if (args[i] == "--photos")
      shape.Photos = args[++i].toInt();
  }
  shape.BigFolderPhotos = std::min(shape.BigFolderPhotos, shape.Photos / 4);
  shape.BigDayPhotos = std::min(shape.BigDayPhotos, shape.Photos / 10);
  std::printf("corpus: %d photos in %d folders below %s\n", shape.Photos, shape.Folders,
              qPrintable(dir));
  if (!bench::EnsureCorpus(dir, shape)) return 1;
  const QByteArray dirBytes = QFile::encodeName(dir);

  // Warm the page cache so that neither measurement pays for the first read from disk. Floor and
  // engine then take turns, three rounds each, and the best round of each counts: on a busy
  // machine the two see the same noise.
  FloorWalk(dirBytes);
  auto changing = platform::TNamedEvent::Create(engine::ExifDateChangingEventName());
  engine::TCalendarRoot* calendar = engine::AcquireCalendarRoot({}, 0.0);
  imaging::TExtItems extensions;
  extensions.Build(imaging::fksJpegOnly);
  QElapsedTimer timer;
  double floorSeconds = 1e9, engineSeconds = 1e9, drainMs = 0, heapPerRecord = 0;
  int floorPhotos = 0, enginePhotos = 0;
  TStepTimes best;
  std::unique_ptr<engine::TFolderTreeListEx> tree;
  for (int round = 0; round < 3; ++round) {
    timer.start();
    floorPhotos = FloorWalk(dirBytes);
    floorSeconds = std::min(floorSeconds, timer.nsecsElapsed() / 1e9);

    // A new tree each round: the previous one's records leave the calendar as they go.
    tree.reset();
    const size_t heapBefore = mallinfo2().uordblks;
    tree = std::make_unique<engine::TFolderTreeListEx>();
    timer.start();
    engine::TFolder* top = tree->FindFolderByPath(dir);
    if (top == nullptr) {
      std::fprintf(stderr, "no folder object for %s\n", qPrintable(dir));
      return 1;
    }
    TStepTimes steps;
    enginePhotos = ScanTree(top, extensions, steps);
    QElapsedTimer drain;
    drain.start();
    WaitForCalendar(*changing);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (seconds < engineSeconds) {
      engineSeconds = seconds;
      drainMs = drain.nsecsElapsed() / 1e6;
      best = steps;
    }
    if (round == 0 && enginePhotos > 0)
      heapPerRecord = double(mallinfo2().uordblks - heapBefore) / enginePhotos;
  }
  {
    std::printf("floor:  %d photos in %.3f s (%.0f photos/s)\n", floorPhotos, floorSeconds,
                floorPhotos / floorSeconds);
    std::printf("engine: %d photos in %.3f s (%.0f photos/s)\n", enginePhotos, engineSeconds,
                enginePhotos / engineSeconds);
    std::printf(
        "  steps: scan %.1f ms, facts %.1f ms, queue for the calendar %.1f ms, "
        "calendar drained %.1f ms after the walk\n",
        best.ScanNs / 1e6, best.FactsNs / 1e6, best.FileNs / 1e6, drainMs);
    std::printf("ratio engine/floor: %.2f (target <= 1.5)\n", engineSeconds / floorSeconds);
    std::printf("heap per photo record (folders, records, calendar entries): %.0f bytes\n",
                heapPerRecord);

    const QString dayPath = shape.BigDay.toString(QStringLiteral("yyyy/MM/dd"));
    engine::TCalendar* day = calendar->FindNodeByPath(dayPath);
    std::printf("calendar: %d photos filed; node for %s: %s with %d photos\n",
                calendar->SubtreeVisibleCount(), qPrintable(dayPath),
                day != nullptr ? qPrintable(day->GetPath()) : "none",
                day != nullptr ? day->ItemCount() : 0);
    const TListingTimes dayTimes = ListThrough(day, 3);
    std::printf("list day %s: %d photos, first stage %.2f ms, last stage %.2f ms\n",
                qPrintable(dayPath), dayTimes.Count, dayTimes.FirstMs, dayTimes.LastMs);
    engine::TFolder* big = tree->FindFolderByPath(dir + QStringLiteral("/site00/F000"));
    const TListingTimes folderTimes = ListThrough(big, 0);
    std::printf("list folder F000: %d photos, first stage %.2f ms, last stage %.2f ms\n",
                folderTimes.Count, folderTimes.FirstMs, folderTimes.LastMs);
    // The calendar goes first, as in the engine; the records forget their days with it.
    engine::ReleaseCalendarRoot(calendar);
    tree.reset();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("max resident set: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
