/*
 * Builds and caches a benchmark photo tree: one small gradient-and-checkerboard picture is
 * JPEG-encoded once, and each photo file is that JPEG with a hand-built Exif segment spliced in
 * after its SOI marker. The segment carries orientation 1 and a DateTimeOriginal. EnsureCorpus
 * rebuilds the whole tree only when the stamp file's shape text differs from the requested shape.
 * It writes the stamp last, so a run that stops part-way is redone next time. A fixed seed makes
 * the dates repeat from run to run.
 */
#include "corpus.h"

#include <turbojpeg.h>

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace marlo::bench {

namespace {

struct TTjDeleter {
  // Used with unique_ptr<void>, which calls the deleter only for a non-null handle, so a failed
  // tjInitCompress is never destroyed.
  void operator()(void* handle) const { tjDestroy(handle); }
};

// A 320 x 240 picture with some structure, encoded once; every photo shares its pixels.
std::vector<uint8_t> EncodeBasePicture() {
  // Red rises with x (x = 160 gives 160 * 255 / 320 = 127), green rises with y, and blue
  // alternates 200/40 in 16-pixel squares, giving the encoder edges as well as smooth areas.
  constexpr int w = 320, h = 240;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>(((x / 16 + y / 16) & 1) ? 200 : 40);
    }
  std::unique_ptr<void, TTjDeleter> tj(tjInitCompress());
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means tightly packed rows (w * 3). Quality is 80 with 4:2:0 chroma. An empty
  // vector tells EnsureCorpus that encoding failed.
  if (!tj ||
      tjCompress2(tj.get(), rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0) != 0)
    return {};
  std::vector<uint8_t> jpeg(out, out + size);
  // The output buffer is allocated by TurboJPEG, so it is copied out and released with tjFree
  // rather than delete.
  tjFree(out);
  return jpeg;
}

// TIFF data here is little-endian ("II"), so the low byte goes first.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// APP1 "Exif" segment, little-endian TIFF: IFD0 {Orientation, ExifIFD pointer}, Exif IFD
// {DateTimeOriginal}.
std::vector<uint8_t> ExifSegment(const QByteArray& date) {
  std::vector<uint8_t> tiff = {'I', 'I', 0x2A, 0x00};
  // The first IFD follows the 8-byte header. Offsets are relative to the 'II' start: IFD0 takes 2
  // + 2 * 12 + 4 = 30 bytes and ends at 38, and the Exif IFD takes 2 + 12 + 4 = 18 bytes and ends
  // at 56, where the date string goes.
  Put32(tiff, 8);
  Put16(tiff, 2);  // IFD0 at 8
  // Each entry is tag, TIFF type (3 = SHORT, 4 = LONG, 2 = ASCII), count and value/offset. A SHORT
  // or LONG fits in the 4-byte field, so orientation 1 and the pointer 38 are stored inline.
  Put16(tiff, 0x0112), Put16(tiff, 3), Put32(tiff, 1), Put32(tiff, 1);
  Put16(tiff, 0x8769), Put16(tiff, 4), Put32(tiff, 1), Put32(tiff, 38);
  Put32(tiff, 0);
  Put16(tiff, 1);  // Exif IFD at 38
  // The count of 20 is 19 date characters plus the terminating NUL. That is too long for the
  // inline field, so the value is the offset 56.
  Put16(tiff, 0x9003), Put16(tiff, 2), Put32(tiff, 20), Put32(tiff, 56);
  Put32(tiff, 0);
  // Needs at least 19 bytes in date. The "yyyy:MM:dd hh:mm:ss" format both callers use yields
  // exactly 19.
  for (int i = 0; i < 19; ++i) tiff.push_back(static_cast<uint8_t>(date.at(i)));  // at 56
  tiff.push_back(0);
  std::vector<uint8_t> seg = {0xFF, 0xE1};
  // The big-endian JPEG length counts itself (2), the "Exif\0\0" id (6) and the 76-byte TIFF
  // block, giving 84.
  const uint16_t len = static_cast<uint16_t>(2 + 6 + tiff.size());
  seg.push_back(static_cast<uint8_t>(len >> 8));
  seg.push_back(static_cast<uint8_t>(len));
  for (char c : QByteArray("Exif\0\0", 6)) seg.push_back(static_cast<uint8_t>(c));
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  return seg;
}

// The stamp text. The defaults give "20000 200 5000 2000 2026-06-15", so any change to a field
// forces a rebuild.
QString ShapeText(const TCorpusShape& s) {
  return QStringLiteral("%1 %2 %3 %4 %5")
      .arg(s.Photos)
      .arg(s.Folders)
      .arg(s.BigFolderPhotos)
      .arg(s.BigDayPhotos)
      .arg(s.BigDay.toString(Qt::ISODate));
}

}  // namespace

QByteArray WithExifDate(const QByteArray& jpeg, const QDateTime& when) {
  // Input shorter than an SOI is returned unchanged. Otherwise the segment is inserted after the
  // first two bytes without checking that they are an SOI.
  if (jpeg.size() < 2) return jpeg;
  const std::vector<uint8_t> exif =
      ExifSegment(when.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toLatin1());
  return jpeg.left(2) +
         QByteArray(reinterpret_cast<const char*>(exif.data()),
                    static_cast<qsizetype>(exif.size())) +
         jpeg.mid(2);
}

bool EnsureCorpus(const QString& dir, const TCorpusShape& shape) {
  const QString stamp = dir + QStringLiteral("/corpus.done");
  {
    QFile f(stamp);
    // A missing or unreadable stamp fails the open and falls through to a full rebuild.
    if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()) == ShapeText(shape))
      return true;
  }
  // Deletes everything below dir, including the old stamp, so no photos from an earlier shape
  // remain.
  QDir(dir).removeRecursively();
  const std::vector<uint8_t> base = EncodeBasePicture();
  if (base.size() < 4) {
    std::fprintf(stderr, "cannot encode the base picture\n");
    return false;
  }
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> dayOfYear(0, 364), second(0, 86399);
  const QDate first(shape.BigDay.year(), 1, 1);
  // Needs at least two folders, since the remainder is divided by otherFolders. Defaults: 15000
  // photos over 199 folders gives 75 each with remainder 75, so folders 1 to 75 get 76 and the
  // rest 75.
  const int others = shape.Photos - shape.BigFolderPhotos;
  const int otherFolders = shape.Folders - 1;
  int written = 0;
  for (int f = 0; f < shape.Folders; ++f) {
    const int count = f == 0 ? shape.BigFolderPhotos
                             : others / otherFolders + (f - 1 < others % otherFolders ? 1 : 0);
    // Twenty folders share each site directory. For example, f = 137 gives site06/F137.
    const QString folder = QStringLiteral("%1/site%2/%3")
                               .arg(dir)
                               .arg(f / 20, 2, 10, QChar('0'))
                               .arg(QStringLiteral("F%1").arg(f, 3, 10, QChar('0')));
    if (!QDir().mkpath(folder)) {
      std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
      return false;
    }
    for (int i = 0; i < count; ++i, ++written) {
      // The photos right after the big folder are the big day's, so that day spans many folders.
      const bool bigDay =
          written >= shape.BigFolderPhotos && written < shape.BigFolderPhotos + shape.BigDayPhotos;
      // With the defaults, photos 5000 to 6999 fall in folders 1 through 27. The random day is
      // drawn only for the other photos, while a second is drawn for every photo.
      QDate day = bigDay ? shape.BigDay : first.addDays(dayOfYear(random));
      // Keeps BigDay's count exactly BigDayPhotos by pushing a random hit on that day one day
      // later.
      if (!bigDay && day == shape.BigDay) day = day.addDays(1);
      const QDateTime when(day, QTime(0, 0).addSecs(second(random)));
      const QByteArray date = when.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toLatin1();
      const std::vector<uint8_t> exif = ExifSegment(date);
      QFile out(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 5, 10, QChar('0')));
      if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
        return false;
      }
      // Same splice as WithExifDate: the base SOI, then the Exif segment, then the rest of the
      // base JPEG.
      out.write(reinterpret_cast<const char*>(base.data()), 2);  // SOI
      out.write(reinterpret_cast<const char*>(exif.data()), static_cast<qint64>(exif.size()));
      out.write(reinterpret_cast<const char*>(base.data()) + 2,
                static_cast<qint64>(base.size() - 2));
    }
  }
  // Written only after every photo succeeded, so the next call reuses the tree.
  QFile f(stamp);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(ShapeText(shape).toUtf8());
  return true;
}

}  // namespace marlo::bench
