// exif_scan [--baseline] [--thumb] FOLDER...
//
// Walks the folders and reads every JPEG the way the catalog and the source updater do: the
// marker walk with the Exif summary (and, with --thumb, the Exif thumbnail). Prints one line per
// file: path, width, height, pixel format, has Exif, orientation, DateTimeOriginal, thumbnail
// size; then files, seconds and files per second. --baseline only opens each file and reads its
// first 64 KiB, the lower bound any metadata reader has to pay.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/exif_types.h"
#include "imaging/jpeg_info.h"

using namespace marlo;

namespace {

bool IsPhoto(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "jpg" || suffix == "jpe" || suffix == "jpeg";
}

QString SummaryLine(const QString& path, bool thumb) {
  uint8_t flags = imaging::jiExifSummary | (thumb ? imaging::jiExifThumbnail : 0);
  imaging::TJpegInfoExRec rec;
  try {
    imaging::ReadJpegInfoExFromFile(path, flags, rec);
  } catch (const std::exception& e) {
    return path + "\terror: " + QString::fromUtf8(e.what());
  }
  const QString date = rec.DateTaken != 0 ? imaging::DateTimeToExifStr(rec.DateTaken) : QString();
  const QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8x%9")
                           .arg(path)
                           .arg(rec.Width)
                           .arg(rec.Height)
                           .arg(rec.PixelFormat)
                           .arg(rec.HasExif ? 1 : 0)
                           .arg(rec.Orientation)
                           .arg(date)
                           .arg(rec.ThumbWidth)
                           .arg(rec.ThumbHeight);
  imaging::FreeJpegInfoEx(rec);
  return line;
}

QString BaselineLine(const QString& path, std::vector<char>& buffer) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return path + "\terror";
  const qint64 n = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
  return path + "\t" + QString::number(n);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bool baseline = false, thumb = false;
  QStringList folders;
  for (const QString& arg : app.arguments().mid(1)) {
    if (arg == "--baseline")
      baseline = true;
    else if (arg == "--thumb")
      thumb = true;
    else
      folders << arg;
  }
  if (folders.isEmpty()) {
    std::fprintf(stderr, "usage: exif_scan [--baseline] [--thumb] FOLDER...\n");
    return 2;
  }
  QStringList files;
  for (const QString& folder : folders) {
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (IsPhoto(path)) files << path;
    }
  }
  std::sort(files.begin(), files.end());

  std::vector<char> buffer(64 * 1024);
  QElapsedTimer timer;
  timer.start();
  for (const QString& path : files) {
    const QString line = baseline ? BaselineLine(path, buffer) : SummaryLine(path, thumb);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
  }
  const double seconds = timer.nsecsElapsed() / 1e9;
  std::printf("%lld\t%.6f\t%.1f\n", static_cast<long long>(files.size()), seconds,
              seconds > 0 ? files.size() / seconds : 0.0);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "max resident set: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
