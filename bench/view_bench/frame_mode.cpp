// view_bench --frame DIR [N]: drives the real image view (offscreen, 1920 x 1080, fit to
// window) through the first N photos (default 20) found below DIR, for example a corpus made by
// make_corpus. For each photo it measures the time from Load until the paint box has painted the
// fitted, corrected bitmap, and, in the same run, a plain libjpeg decode of the same file at the
// scale the view chose. Medians over all photos; the target is a ratio of at most 1.2.

#include "frame_mode.h"

#include <turbojpeg.h>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "ui/view/frame_view.h"
#include "ui/view/view_decoder.h"

namespace {

// Counts paint events of one widget.
class TPaintCounter : public QObject {
 public:
  int Count = 0;
  std::function<void()> OnPaint;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    // Count after the paint itself, so the time includes it.
    static_cast<QWidget*>(watched)->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    static_cast<QWidget*>(watched)->installEventFilter(this);
    ++Count;
    if (OnPaint) OnPaint();
    return true;
  }
};

bool JpegSize(const QString& path, int& width, int& height) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.read(1 << 20);
  std::unique_ptr<void, int (*)(void*)> handle(tjInitDecompress(), tjDestroy);
  int subsampling = 0, colorspace = 0;
  return tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long>(data.size()), &width, &height, &subsampling,
                             &colorspace) == 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int RunFrameMode(int argc, char** argv, void (*plainDecode)(const QString&, unsigned)) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: view_bench --frame DIR [N]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const QString dir = QString::fromLocal8Bit(argv[2]);
  const int limit = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 20;
  std::vector<QString> paths;
  QDirIterator it(dir, {QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext() && static_cast<int>(paths.size()) < limit) paths.push_back(it.next());
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    std::fprintf(stderr, "no photos below %s\n", argv[2]);
    return 1;
  }

  std::vector<std::unique_ptr<marlo::engine::TFolder>> folders;
  std::vector<std::unique_ptr<marlo::engine::TCatalogItem>> items;
  for (const QString& path : paths) {
    int width = 0, height = 0;
    if (!JpegSize(path, width, height)) continue;
    const int slash = static_cast<int>(path.lastIndexOf(u'/'));
    folders.push_back(std::make_unique<marlo::engine::TFolder>(path.left(slash)));
    auto item =
        std::make_unique<marlo::engine::TCatalogItem>(path.mid(slash + 1), folders.back().get());
    item->SetFileKind(1);
    item->SetWidth(width);
    item->SetHeight(height);
    items.push_back(std::move(item));
  }

  marlo::ui::TFrameView view;
  view.resize(1920, 1080);
  view.show();
  view.SetZoomMode(marlo::ui::zmFitWindow);
  QWidget* box = view.findChild<QWidget*>(QStringLiteral("PBox"));
  TPaintCounter painted;
  box->installEventFilter(&painted);
  box->show();

  std::vector<double> viewMs, plainMs, loadedMs, decodeMs;
  QElapsedTimer timer;
  double loadedAt = 0;
  QObject::connect(&view, &marlo::ui::TFrameView::LoadFinished,
                   [&] { loadedAt = timer.nsecsElapsed() / 1e6; });
  for (size_t i = 0; i <= items.size(); ++i) {
    // Round 0 warms up with the first photo.
    marlo::engine::TCatalogItem* item = items[i == 0 ? 0 : i - 1].get();
    if (i > 0) view.Load(nullptr);  // start each photo from an empty view
    QCoreApplication::processEvents();
    const int paintsBefore = painted.Count;
    timer.start();
    view.Load(item);
    // Block in the event loop (no spinning, so the worker has the processor to itself) until
    // the load is done and the paint box painted afterwards.
    QEventLoop loop;
    painted.OnPaint = [&] {
      if (!view.IsLoading() && painted.Count > paintsBefore) loop.quit();
    };
    QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
    if (view.IsLoading() || painted.Count == paintsBefore) {
      if (loop.exec() != 0) return 1;
    }
    painted.OnPaint = nullptr;
    const double shown = timer.nsecsElapsed() / 1e6;
    const unsigned denominator = 1u << view.DecodeScale();
    timer.restart();
    plainDecode(item->FullPath(), denominator);
    const double plain = timer.nsecsElapsed() / 1e6;
    marlo::ui::TViewDecodeRequest request;
    request.Path = item->FullPath();
    request.Kind = 1;
    request.Scale = view.DecodeScale();
    timer.restart();
    marlo::ui::TViewDecodeChannel::Decode(request);
    decodeMs.push_back(timer.nsecsElapsed() / 1e6);
    if (i == 0) continue;
    viewMs.push_back(shown);
    loadedMs.push_back(loadedAt);
    plainMs.push_back(plain);
  }
  const double v = Median(viewMs), p = Median(plainMs);
  std::printf("frame view, %zu photos, box 1920 x 1080, decode 1/%d, fitted %d x %d\n",
              viewMs.size(), 1 << view.DecodeScale(), box->width(), box->height());
  std::printf("  %-40s %9.2f ms\n", "plain libjpeg decode (reference)", p);
  std::printf("  %-40s %9.2f ms\n", "the view's decode alone (this thread)", Median(decodeMs));
  std::printf("  %-40s %9.2f ms\n", "load until decoded, fitted, corrected", Median(loadedMs));
  std::printf("  %-40s %9.2f ms  ratio %.3f (target <= 1.2): %s\n", "load until painted fitted", v,
              v / p, v / p <= 1.2 ? "met" : "MISSED");
  return 0;
}
