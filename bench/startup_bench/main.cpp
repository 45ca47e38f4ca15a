// startup_bench [--photos N] [--folders N] [--rounds N] [--trace 1]
//
// Start-up and shutdown of the real program, in this process and offscreen, with engine data of
// N photo records (100,000 by default in 1,000 folders). The photos are files of the current
// project's source folder (hard links of a few small JPEGs, so that the folder walk sees real
// directory entries) and their thumbnails are in the cache files.
//
// Each round measures, on the same data files:
//   - the data-file load alone: a fresh engine's LoadEngineData (folder, album, project and
//     history files, linking), and on that engine the save alone (SaveEngineData);
//   - start-up: from creating the main window as the process entry does (the engine starts at
//     its first show, the catalog opens at the first idle, the source updater walks the source
//     folder and files the photos in the calendar, the catalog lists them) until a paint of the
//     catalog grid has drawn every visible cell of the first page with its thumbnail, where the
//     first page is the one shown once the listing is complete (a page painted from the
//     listing's first batch counts only when the later batches left it as it was). The time the
//     complete listing was first painted is printed too. A filter on the grid's viewport runs
//     each paint and looks at the result, so no time is slept away;
//   - shutdown: the main window's close (workers stopped, layout saved, engine stopped, data
//     saved, objects freed).
// The first start and close are printed too, with the peak resident memory over them (counted
// from just before that start, so the making of the test data is left out) and the bytes per
// photo above the size before the start; --rounds 0 stops there.
// Prints each round and the best and median of the rounds, and the ratios. Targets: start-up to
// the first page within 2x the data-file load, shutdown within 2x the save alone. One round before
// the measured ones brings the configuration to the state every later start finds.

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/config_item.h"
#include "core/stream.h"
#include "corpus.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/image_cache_ex.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"
#include "imaging/image_facts.h"
#include "projects/file_updater_ex.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/desktop_services_ui.h"
#include "ui/common/error_box.h"
#include "ui/main/marlo_main_form.h"
#include "ui/sorting/registration_ui.h"

using namespace marlo;

namespace {

constexpr int kSizeIndex = 1;  // the catalog's thumbnail size at start
bool GTrace = false;

double Ms(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

QByteArray ThumbnailJpeg() {
  const int box = engine::ThumbnailBox(kSizeIndex);
  QImage thumb(box, box * 3 / 4, QImage::Format_RGB888);
  thumb.fill(QColor(90, 150, 200));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  thumb.save(&buffer, "JPEG", 85);
  return jpeg;
}

QString FolderPath(const QString& source, int folder) {
  return source + QStringLiteral("/site%1/day%2")
                      .arg(folder / 20, 2, 10, QLatin1Char('0'))
                      .arg(folder % 20, 2, 10, QLatin1Char('0'));
}

constexpr double kFirstDay = 45000.0;  // the photos' days: one folder a day

// Noon of the folder's day: the shooting date its photo files carry and its records know.
double FolderDate(int folder) {
  return kFirstDay + folder + 0.5;
}

// The photo files: one small JPEG per folder with the folder's date in its Exif, linked under
// every photo name of that folder.
bool MakeSourceFiles(const QString& source, int photos, int folders, const QByteArray& jpeg) {
  const int perFolder = std::max(1, photos / folders);
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  for (int f = 0; f < folders; ++f) {
    const QString dir = FolderPath(source, f);
    if (!QDir().mkpath(dir)) return false;
    const QString first =
        dir + QStringLiteral("/IMG_%1.JPG").arg(f * perFolder, 6, 10, QChar(u'0'));
    const QByteArray content = bench::WithExifDate(
        jpeg, epoch.addSecs(static_cast<qint64>(std::llround(FolderDate(f) * 86400))));
    QFile file(first);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return false;
    file.close();
    const QByteArray target = first.toLocal8Bit();
    for (int i = 1; i < perFolder; ++i) {
      const QString name =
          dir + QStringLiteral("/IMG_%1.JPG").arg(f * perFolder + i, 6, 10, QChar(u'0'));
      if (::link(target.constData(), name.toLocal8Bit().constData()) != 0) return false;
    }
  }
  return true;
}

// The engine data of a program that has walked the source folder before: every photo with its
// facts and its thumbnail in the cache, one project following the source folder.
int MakeEngineData(const QString& source, const QString& destination, int folders,
                   const QByteArray& jpeg) {
  engine::CreateEngineObjects();
  engine::LoadEngineData();
  core::TMemoryStream jpegStream(jpeg);
  const std::shared_ptr<engine::TImageCacheEX> cache = engine::NorkaImageCache();
  int count = 0;
  for (int f = 0; f < folders; ++f) {
    engine::TFolder* folder = engine::NorkaFolders()->FindFolderByPath(FolderPath(source, f));
    if (folder == nullptr) return -1;
    folder->SetDisplayState(1);
    std::vector<engine::TCatalogItem*> files;
    folder->SearchFiles(files);
    for (engine::TCatalogItem* photo : files) {
      imaging::TImageFactsRec facts;
      facts.Width = 4000;
      facts.Height = 3000;
      facts.HasExif = true;
      facts.DateTaken = FolderDate(f);
      photo->ApplyImageFacts(facts, false);
      photo->SetStarLevel(static_cast<uint8_t>(count % 4));
      cache->AppendThumbnail(photo, kSizeIndex, jpegStream);
      ++count;
    }
  }
  engine::TKoujiItems* projects = engine::NorkaSubData();
  engine::TKoujiItem* project = projects->FindKoujiItem(QStringLiteral("ベンチ工事"), source, true,
                                                        QStringLiteral("ベンチ工事"));
  project->SetServerPath(destination);
  projects->SetCurrent(project);
  engine::SaveEngineData();
  engine::FreeEngineObjects();
  return count;
}

// Runs each paint of the grid's viewport itself and then looks at what it drew: the first page
// counts from the first paint that showed every visible cell with its thumbnail (the grid draws
// from the memory ring only) when the page it showed is the one still shown once the listing is
// complete, with no different page painted in between. A page painted from a first batch of the
// listing counts, a page that later batches changed does not.
class TFirstPageWatch : public QObject {
 public:
  // photos: how many the complete listing shows (every photo is filed in the calendar).
  TFirstPageWatch(ui::TFrameCatalogExEx* catalog, const QElapsedTimer* clock, QEventLoop* loop,
                  size_t photos)
      : FCatalog(catalog), FClock(clock), FLoop(loop), FPhotos(photos) {}

  double FirstCellsMs = -1;  // first paint with photo cells
  double FirstPageMs = -1;   // first paint of the page that stays, with every thumbnail
  double ListedPageMs = -1;  // first such paint after the listing was complete
  bool Done() const { return ListedPageMs >= 0; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The scroll area's own filter paints the cells after this one; the result is looked at as
    // soon as that paint is over.
    if (event->type() != QEvent::Paint || Done() || FCheckQueued) return false;
    FCatalog->DGCatalog->ResetPaintedCellCount();
    FCheckQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { CheckPaint(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void CheckPaint() {
    FCheckQueued = false;
    if (FCatalog->DGCatalog->PaintedCellCount() == 0 || FCatalog->DisplayedItems().empty()) return;
    const double now = Ms(*FClock);
    if (FirstCellsMs < 0) {
      FirstCellsMs = now;
      if (GTrace) std::fprintf(stderr, "trace: first cells at %.6f s\n", MonotonicSeconds());
    }
    std::vector<const void*> page;
    const bool complete = VisiblePage(page);
    if (page != FPage) {
      // Another page than the last one painted: the page that stays starts here at the earliest.
      FPage = page;
      FPageSince = complete ? now : -1;
    } else if (complete && FPageSince < 0) {
      FPageSince = now;
    }
    // A listing that ended before the updater had filed every photo is replaced by the reload
    // its report brings: only the listing of all of them is complete.
    if (complete && !FCatalog->Loading() && FCatalog->DisplayedItems().size() >= FPhotos) {
      ListedPageMs = now;
      FirstPageMs = FPageSince;
      if (GTrace) std::fprintf(stderr, "trace: first page at %.6f s\n", MonotonicSeconds());
      FLoop->quit();
    }
  }

  // The photos of the visible cells; whether each was drawn with its thumbnail.
  bool VisiblePage(std::vector<const void*>& page) const {
    const std::shared_ptr<engine::TImageCacheEX> cache = engine::NorkaImageCache();
    const ui::TCatalogLayout& layout = FCatalog->Layout();
    const int top = FCatalog->DGCatalog->verticalScrollBar()->value();
    const int height = FCatalog->DGCatalog->viewport()->height();
    const int first = layout.RowAtY(top);
    const int last = layout.RowAtY(top + height - 1);
    bool complete = cache != nullptr;
    for (int row = first; row <= last && row < layout.RowCount(); ++row)
      for (int column = 0; column < layout.Columns(); ++column) {
        const int index = layout.PhotoAt(column, row);
        if (index < 0) continue;
        engine::TCatalogItem* photo = FCatalog->DisplayedItems()[static_cast<size_t>(index)];
        page.push_back(photo);
        if (complete && !cache->IsInRing(photo, FCatalog->ThumbnailSize())) complete = false;
      }
    return complete && !page.empty();
  }

  ui::TFrameCatalogExEx* FCatalog;
  const QElapsedTimer* FClock;
  QEventLoop* FLoop;
  const size_t FPhotos;
  bool FCheckQueued = false;
  std::vector<const void*> FPage;
  double FPageSince = -1;
};

struct TRound {
  double Load = 0, Save = 0, FirstCells = 0, FirstPage = 0, ListedPage = 0, EngineStarted = 0,
         Shutdown = 0;
  size_t Shown = 0;
};

// A fresh engine loads the data files, then saves them again.
void MeasureLoadAndSave(TRound& round) {
  malloc_trim(0);
  engine::CreateEngineObjects();
  QElapsedTimer timer;
  timer.start();
  engine::LoadEngineData();
  round.Load = Ms(timer);
  timer.restart();
  engine::SaveEngineData();
  round.Save = Ms(timer);
  engine::FreeEngineObjects();
}

// The process entry's part: the main window, shown maximised; the event loop runs until the
// first page is painted. Then the window is closed as the user closes it.
bool MeasureStartAndStop(TRound& round, size_t photos) {
  malloc_trim(0);
  QElapsedTimer clock;
  clock.start();
  // With --trace: the monotonic clock at the start, to line the phases up with a profile recorded
  // with that clock (perf record -k CLOCK_MONOTONIC).
  if (GTrace) std::fprintf(stderr, "trace: start-up begins at %.6f s\n", MonotonicSeconds());
  QPointer<ui::TMarloMainForm> form = new ui::TMarloMainForm();
  form->setAttribute(Qt::WA_DeleteOnClose);
  QEventLoop loop;
  TFirstPageWatch watch(form->FrameCatalog, &clock, &loop, photos);
  form->FrameCatalog->DGCatalog->viewport()->installEventFilter(&watch);
  form->showMaximized();
  QTimer poll;
  bool engineSeen = false;
  // Only to note when the engine has started; the first page is noticed by the paint filter.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!engineSeen && form && form->Ready()) {
      engineSeen = true;
      round.EngineStarted = Ms(clock);
    }
    if (watch.Done() || Ms(clock) > 120000) loop.quit();
  });
  poll.start(5);
  loop.exec();
  poll.stop();
  round.FirstCells = watch.FirstCellsMs;
  round.FirstPage = watch.FirstPageMs;
  round.ListedPage = watch.ListedPageMs;
  round.Shown = form->FrameCatalog->DisplayedItems().size();
  {
    // A listing that raced the calendar's filing must still show each photo once.
    // (A sorted copy of the pointers: a hash set would add its nodes to the peak measured.)
    std::vector<const void*> shown(form->FrameCatalog->DisplayedItems().begin(),
                                   form->FrameCatalog->DisplayedItems().end());
    std::sort(shown.begin(), shown.end());
    if (std::adjacent_find(shown.begin(), shown.end()) != shown.end())
      std::fprintf(stderr, "error: a photo is shown twice in the first page's listing\n");
  }
  form->FrameCatalog->DGCatalog->viewport()->removeEventFilter(&watch);
  // The user looks at the page for a moment; the workers go on meanwhile.
  {
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
  }
  QElapsedTimer timer;
  timer.start();
  if (GTrace) std::fprintf(stderr, "trace: shutdown begins at %.6f s\n", MonotonicSeconds());
  form->close();
  round.Shutdown = Ms(timer);
  while (form) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return round.FirstPage >= 0 && round.ListedPage >= 0;
}

// Resident memory of the process (kB) from /proc/self/status: the current size or the peak.
long StatusKiB(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

// Starts the peak over from the present size, so that the setup's own memory is not counted.
void ResetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

void PrintRound(const char* label, const TRound& round) {
  std::printf(
      "%s: load %.1f ms, save %.1f ms | engine started %.1f ms, first cells %.1f ms, "
      "first page %.1f ms, listing complete and painted %.1f ms (%zu photos listed), "
      "shutdown %.1f ms\n",
      label, round.Load, round.Save, round.EngineStarted, round.FirstCells, round.FirstPage,
      round.ListedPage, round.Shown, round.Shutdown);
  std::fflush(stdout);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Best(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (home.path() + QStringLiteral("/registry")).toLocal8Bit());
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("marlo"));
  app.setApplicationDisplayName(QStringLiteral("ヴァントレルマルロ"));
  app.setQuitOnLastWindowClosed(false);
  int photos = 100000, folders = 1000, rounds = 5;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QStringLiteral("--photos")) photos = std::max(1, args[i + 1].toInt());
    if (args[i] == QStringLiteral("--folders")) folders = std::max(1, args[i + 1].toInt());
    if (args[i] == QStringLiteral("--trace")) GTrace = args[i + 1] != QStringLiteral("0");
    if (args[i] == QStringLiteral("--rounds")) rounds = std::max(0, args[i + 1].toInt());
  }
  folders = std::min(folders, photos);

  ui::InstallUiDesktopServices();
  ui::InstallShutdownErrorBox();
  ui::InstallRegistrationUi();
  engine::CreateCatalogUpdateMaster();

  QElapsedTimer setup;
  setup.start();
  const QString source = home.path() + QStringLiteral("/source");
  const QString destination = home.path() + QStringLiteral("/destination");
  QDir().mkpath(destination);
  const QByteArray jpeg = ThumbnailJpeg();
  if (!MakeSourceFiles(source, photos, folders, jpeg)) {
    std::fprintf(stderr, "could not make the photo files\n");
    return 1;
  }
  const int made = MakeEngineData(source, destination, folders, jpeg);
  if (made <= 0) {
    std::fprintf(stderr, "could not make the engine data\n");
    return 1;
  }
  std::printf(
      "setup: %d photos in %d folders of the project's source folder, thumbnails cached, "
      "in %.0f ms\n",
      made, folders, Ms(setup));

  // The peak from here on: the engine data as the program holds it, not the making of it.
  malloc_trim(0);  // what the setup freed goes back first, or the start would reuse it unseen
  const long baseKiB = StatusKiB("VmRSS:");
  ResetPeakMemory();
  TRound warm;
  const bool warmDone = MeasureStartAndStop(warm, static_cast<size_t>(made));
  PrintRound("warm-up", warm);
  if (!warmDone) {
    std::fprintf(stderr, "warm-up: no first page\n");
    return 1;
  }
  MeasureLoadAndSave(warm);
  std::printf("warm-up: load %.1f ms, save %.1f ms\n", warm.Load, warm.Save);
  const long peakKiB = StatusKiB("VmHWM:");
  std::printf(
      "memory: %ld KiB before the first start, peak %ld KiB (%.1f MB) over the first start and "
      "close, %.0f bytes per photo above the start (target: peak <= 400 MB at 1,000,000)\n",
      baseKiB, peakKiB, peakKiB / 1024.0, double(peakKiB - baseKiB) * 1024.0 / made);
  std::fflush(stdout);
  std::vector<TRound> all;
  for (int r = 0; r < rounds; ++r) {
    TRound round;
    // The start first, on the files the last close saved; then the load and the save alone on
    // the same files.
    const bool started = MeasureStartAndStop(round, static_cast<size_t>(made));
    MeasureLoadAndSave(round);
    if (!started) {
      std::fprintf(stderr, "round %d: no first page (%zu photos shown)\n", r + 1, round.Shown);
      return 1;
    }
    char label[32];
    std::snprintf(label, sizeof(label), "round %d", r + 1);
    PrintRound(label, round);
    all.push_back(round);
  }
  // With --rounds 0 the first start is all there is.
  if (all.empty()) {
    std::printf(
        "first start: first page %.2fx the data-file load alone, shutdown %.2fx the save "
        "alone (targets <= 2)\n",
        warm.FirstPage / warm.Load, warm.Shutdown / warm.Save);
    engine::FreeCatalogUpdateMaster();
    return 0;
  }
  auto column = [&](double TRound::*field) {
    std::vector<double> values;
    for (const TRound& r : all) values.push_back(r.*field);
    return values;
  };
  const auto load = column(&TRound::Load), save = column(&TRound::Save),
             page = column(&TRound::FirstPage), stop = column(&TRound::Shutdown);
  std::printf("data-file load alone   best %8.1f ms  median %8.1f ms\n", Best(load), Median(load));
  std::printf("start-up to first page best %8.1f ms  median %8.1f ms\n", Best(page), Median(page));
  std::printf("  ratio best %.2f, median %.2f (target <= 2: %s)\n", Best(page) / Best(load),
              Median(page) / Median(load), Median(page) / Median(load) <= 2 ? "met" : "MISSED");
  std::printf("save alone             best %8.1f ms  median %8.1f ms\n", Best(save), Median(save));
  std::printf("shutdown with saving   best %8.1f ms  median %8.1f ms\n", Best(stop), Median(stop));
  std::printf("  ratio best %.2f, median %.2f (target <= 2: %s)\n", Best(stop) / Best(save),
              Median(stop) / Median(save), Median(stop) / Median(save) <= 2 ? "met" : "MISSED");
  engine::FreeCatalogUpdateMaster();
  return 0;
}
