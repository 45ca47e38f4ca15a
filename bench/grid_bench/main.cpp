// grid_bench [--photos N] [--scroll-steps N]: the real catalog grid, offscreen, showing the
// calendar root of N photos (20,000 by default, 100 per shooting day) whose thumbnails are in the
// cache files. Measures: the time from ShowFolder to the grid's first painted page (and whether the
// listing was still running then), to that page with its thumbnails, a full scroll from top to
// bottom one row step per frame, or only the first N steps (frames per second and the longest
// frame), the frame that handles queued update events (photos re-dated, photos deleted), and
// select-all with its repaint. Targets: no frame longer than 50 ms, while scrolling and while the
// listing arrives; the first page painted while the listing still runs. Photo records need no files
// on disk: the calendar lists records, and the cache holds one small JPEG record per photo.

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/image_cache_ex.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_ex.h"

using namespace marlo;

namespace {

double Ms(const QElapsedTimer& t) {
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int count = 20000;
  int scrollSteps = -1;  // all
  for (int i = 1; i + 1 < argc; ++i) {
    const QString flag = QString::fromLocal8Bit(argv[i]);
    if (flag == QStringLiteral("--photos"))
      count = std::max(1, QString::fromLocal8Bit(argv[i + 1]).toInt());
    else if (flag == QStringLiteral("--scroll-steps"))
      scrollSteps = QString::fromLocal8Bit(argv[i + 1]).toInt();
  }
  QTemporaryDir temp;
  if (!temp.isValid()) return 1;
  const int sizeIndex = 1;

  QElapsedTimer setup;
  setup.start();
  engine::TFolderTreeListEx tree;
  engine::TFolder* folder = tree.FindFolderByPath(temp.path());
  if (folder == nullptr) return 1;
  folder->SetDisplayState(1);
  auto cache = std::make_shared<engine::TImageCacheEX>(temp.path() + QStringLiteral("/cache"));
  QImage thumb(engine::ThumbnailBox(sizeIndex), engine::ThumbnailBox(sizeIndex) * 3 / 4,
               QImage::Format_RGB888);
  thumb.fill(QColor(90, 150, 200));
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    thumb.save(&buffer, "JPEG", 85);
  }
  core::TMemoryStream jpegStream(jpeg);
  auto root = std::make_unique<engine::TCalendarRoot>(engine::TFolderChangeHandler{},
                                                      engine::EncodeCalendarDate(2024, 1, 1));
  std::vector<std::unique_ptr<engine::TCatalogItem>> photos;
  photos.reserve(static_cast<size_t>(count));
  const double firstDay = engine::EncodeCalendarDate(2020, 1, 1);
  for (int i = 0; i < count; ++i) {
    auto photo = std::make_unique<engine::TCatalogItem>(
        QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0')), folder);
    photo->SetFileKind(1);
    photo->SetPresence(engine::psPresent);
    const double date = firstDay + i / 100 + (i % 100) / 200.0;
    photo->SetShootingDate(date);
    cache->AppendThumbnail(photo.get(), sizeIndex, jpegStream);
    root->FindNode(true, date)->AddItem(photo.get(), date);
    photos.push_back(std::move(photo));
  }
  std::printf("setup: %d photo records with cached thumbnails in %.0f ms\n", count, Ms(setup));

  auto frame = std::make_unique<ui::TFrameCatalogEx>();
  frame->SetImageCache(cache);
  frame->SetThumbnailSize(sizeIndex);
  frame->resize(1400, 900);
  frame->show();
  QApplication::processEvents();
  ui::TCatalogDrawGrid* grid = frame->DGCatalog;

  // Show the folder: time to the grid's own first paint with photos (the grid paints the first
  // batch inside the listing's report, while the worker waits), and to the first page complete
  // with its thumbnails.
  QElapsedTimer show;
  double firstPageMs = -1, firstPartialMs = -1;
  bool loadingAtFirstPage = false;
  int firstPageCells = 0, partialReports = 0;
  grid->OnPainted = [&](int cells) {
    if (firstPageMs >= 0 || cells <= 0 || frame->DisplayedItems().empty()) return;
    firstPageMs = Ms(show);
    loadingAtFirstPage = frame->Loading();
    firstPageCells = cells;
  };
  frame->OnListingProgress = [&](int stage, int) {
    if (stage != 1) return;
    ++partialReports;
    if (firstPartialMs < 0) firstPartialMs = Ms(show);
  };
  show.start();
  frame->ShowFolder(root.get());
  while (firstPageMs < 0 && Ms(show) < 120000)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  std::printf(
      "first page: %.1f ms after ShowFolder, %d cells (listing %s; first partial report "
      "at %.1f ms)\n",
      firstPageMs, firstPageCells, loadingAtFirstPage ? "still running" : "already finished",
      firstPartialMs);
  std::vector<engine::TCatalogItem*> firstPage;
  {
    const auto& layout = frame->Layout();
    const int bottom = layout.RowAtY(grid->viewport()->height());
    for (int row = 0; row <= bottom && row < layout.RowCount(); ++row)
      for (int column = 0; column < layout.Columns(); ++column)
        if (const int index = layout.PhotoAt(column, row); index >= 0)
          firstPage.push_back(frame->DisplayedItems()[static_cast<size_t>(index)]);
  }
  auto pageInRing = [&] {
    return std::all_of(firstPage.begin(), firstPage.end(),
                       [&](engine::TCatalogItem* p) { return cache->IsInRing(p, sizeIndex); });
  };
  while (!pageInRing() && Ms(show) < 120000) QApplication::processEvents(QEventLoop::AllEvents, 2);
  grid->viewport()->repaint();
  std::printf("first page with its %zu thumbnails drawn: %.1f ms after ShowFolder\n",
              firstPage.size(), Ms(show));
  grid->OnPainted = nullptr;
  // While the rest of the listing arrives: the longest turn of the event loop, which holds the
  // handling of one report of the listing (the UI thread takes in that batch of photos).
  double longestListingFrame = 0;
  int listingFramesOver = 0;
  while (frame->Loading() && Ms(show) < 120000) {
    QElapsedTimer one;
    one.start();
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    longestListingFrame = std::max(longestListingFrame, Ms(one));
    if (Ms(one) > 50) ++listingFramesOver;
  }
  std::printf("listing complete: %.1f ms, %zu photos, %d rows, %d partial reports\n", Ms(show),
              frame->DisplayedItems().size(), frame->Layout().RowCount(), partialReports);
  std::printf(
      "while the listing arrives: longest UI-thread frame %.1f ms, %d over 50 ms (target "
      "<= 50 ms: %s)\n",
      longestListingFrame, listingFramesOver, longestListingFrame <= 50 ? "met" : "MISSED");

  // Full scroll, one small step per frame; thumbnails the ring lacks are queued, never awaited.
  QScrollBar* bar = grid->verticalScrollBar();
  const int step = std::max(1, frame->Metrics().CellHeight / 2);
  std::vector<double> frames;
  QElapsedTimer all;
  all.start();
  for (int y = 0, n = 0; y <= bar->maximum() && (scrollSteps < 0 || n < scrollSteps);
       y += step, ++n) {
    QElapsedTimer one;
    one.start();
    bar->setValue(y);
    const double scrolled = Ms(one);
    grid->viewport()->repaint();
    const double painted = Ms(one);
    QApplication::processEvents();
    frames.push_back(Ms(one));
    if (frames.back() > 50)
      std::printf("  long frame at y=%d: %.1f ms (scroll %.1f, paint %.1f, events %.1f)\n", y,
                  frames.back(), scrolled, painted - scrolled, frames.back() - painted);
  }
  const double total = Ms(all);
  std::sort(frames.begin(), frames.end());
  const double longest = frames.empty() ? 0 : frames.back();
  const double median = frames.empty() ? 0 : frames[frames.size() / 2];
  const double p99 = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
  const auto over = std::count_if(frames.begin(), frames.end(), [](double f) { return f > 50; });
  std::printf("scroll frames: 99th percentile %.2f ms, %lld of %zu over 50 ms\n", p99,
              static_cast<long long>(over), frames.size());
  std::printf(
      "scroll: %zu frames in %.0f ms = %.1f fps, median %.2f ms, longest %.2f ms (target "
      "<= 50 ms: %s)\n",
      frames.size(), total, frames.size() * 1000.0 / std::max(1.0, total), median, longest,
      longest <= 50 ? "met" : "MISSED");

  // Update events as the updater and the dialogs raise them: the frame that handles the queue
  // (200 ms after the events) is timed. A few photos re-dated (a re-sort in date mode), then a
  // few deleted (removals only).
  auto eventFrame = [&](const char* what, uint8_t reason, int photosHit) {
    const auto& shown = frame->DisplayedItems();
    const size_t stride = std::max<size_t>(1, shown.size() / static_cast<size_t>(photosHit));
    std::vector<engine::TCatalogItem*> hit;
    for (size_t i = stride / 2; i < shown.size() && static_cast<int>(hit.size()) < photosHit;
         i += stride)
      hit.push_back(shown[i]);
    for (engine::TCatalogItem* photo : hit) {
      if (reason == 10) {
        root->FindNode(false, photo->ShootingDate())->DetachItem(photo);
        photo->SetShootingDate(photo->ShootingDate() + 3.0);
        root->FindNode(true, photo->ShootingDate())->AddItem(photo, photo->ShootingDate());
      }
      frame->CatalogItemUpdated(photo, reason);
    }
    QElapsedTimer wait;
    wait.start();
    double longest = 0;
    while (Ms(wait) < 600) {
      QElapsedTimer one;
      one.start();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      grid->viewport()->repaint();
      longest = std::max(longest, Ms(one));
    }
    std::printf("%s: %zu photos, longest frame %.1f ms (%zu shown)\n", what, hit.size(), longest,
                frame->DisplayedItems().size());
  };
  eventFrame("update events, shooting date changed", 10, 5);
  eventFrame("update events, photos deleted", 2, 5);

  QElapsedTimer select;
  select.start();
  frame->SelectAll();
  grid->viewport()->repaint();
  std::printf("select all: %zu photos selected and repainted in %.1f ms\n",
              frame->Selection().size(), Ms(select));

  frame.reset();
  root.reset();
  return 0;
}
