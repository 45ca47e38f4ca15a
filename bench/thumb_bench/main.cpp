// thumb_bench DIR [--limit N] [--rounds R]: catalog thumbnails of size index 3 (160 px) made by
// TMakeCatalogThread into fresh cache files, for the photos below DIR (bench/make_corpus makes a
// camera-like corpus: 12 MP, every second file with a 160 x 120 Exif thumbnail). The photos are
// split by whether they carry an Exif thumbnail; each half is timed as photos per second next to
// the floor measured in the same run: reading each file and decoding it with libjpeg-turbo at 1/8
// DCT scale into a plain buffer. Targets: without Exif thumbnail at least 1.8 x the floor's
// rate on two cores or more (the floor's time + 15 % on one core, where nothing runs beside it),
// with a usable Exif thumbnail at least 10 x faster than the floor. Then the thumbnails are drawn
// into 160-pixel cells from the cache files (a fresh cache, empty ring) and from the memory ring,
// in thumbnails per second, and the peak resident memory is printed. Every figure is the median
// of the rounds after a warm-up round; all files are read once before, so they come from the page
// cache for every contestant alike. Last, the first page of 40 cells without Exif thumbnails is
// timed with one decode thread and with one per core.

#include <sys/resource.h>
#include <turbojpeg.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder_root.h"
#include "engine/image_cache_ex.h"
#include "engine/make_catalog_thread.h"
#include "imaging/ext_items.h"
#include "imaging/jpeg_info.h"

using namespace marlo;
using namespace marlo::engine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSizeIndex = 3;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  return file.readAll();
}

// The floor for one file: decode the bytes at 1/8 into a plain buffer.
void FloorDecode(const QByteArray& jpeg, std::vector<unsigned char>& out) {
  std::unique_ptr<void, int (*)(void*)> handle(tjInitDecompress(), tjDestroy);
  const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(handle.get(), data, jpeg.size(), &w, &h, &sub, &cs) != 0) std::abort();
  const tjscalingfactor f{1, 8};
  const int sw = TJSCALED(w, f), sh = TJSCALED(h, f);
  const int pitch = (sw * 3 + 3) & ~3;
  out.resize(static_cast<size_t>(pitch) * sh);
  if (tjDecompress2(handle.get(), data, jpeg.size(), out.data(), sw, pitch, sh, TJPF_BGR, 0) != 0)
    std::abort();
}

bool HasExifThumbnail(const QString& path) {
  uint8_t flags = imaging::jiExifSummary | imaging::jiExifThumbnail;
  imaging::TJpegInfoExRec info;
  imaging::ReadJpegInfoExFromFile(path, flags, info);
  return (flags & imaging::jiExifThumbnail) != 0 && info.ThumbWidth >= 160;
}

// Forgets what a previous round made and read, so that every round does the whole work.
void ResetPhotos(const std::vector<TCatalogItem*>& photos) {
  for (TCatalogItem* p : photos) {
    p->SetThumbnailIndex(kSizeIndex, -1);
    p->SetThumbnailState(kSizeIndex, tesNone);
    p->SetThumbnailFlags(kSizeIndex, 0);
    p->SetCacheSlotA(kSizeIndex, -1);
    p->SetCacheSlotB(kSizeIndex, -1);
    p->SetExifState(0);
    p->SetWidth(0);
    p->SetHeight(0);
  }
}

// The floor's time for one photo: reading its file, and decoding it alone.
struct TFloorTime {
  double Read = 0;
  double Decode = 0;
};

TFloorTime TimeFloor(const QString& path, std::vector<unsigned char>& scratch) {
  const Clock::time_point readStart = Clock::now();
  const QByteArray jpeg = ReadFile(path);
  const Clock::time_point decodeStart = Clock::now();
  FloorDecode(jpeg, scratch);
  const Clock::time_point end = Clock::now();
  return {Seconds(readStart, end), Seconds(decodeStart, end)};
}

// One round over a half, ours and the floor taking turns photo by photo on the worker's thread
// (through its notification handler), so that changing machine load hits both alike. With
// floorFirst each photo's floor decode runs just before the worker takes the photo, otherwise
// just after, so that neither side always finds the file's bytes warm in the processor caches.
struct TRound {
  double Ours = 0, Floor = 0, Decode = 0;
  int Failed = 0;
};

TRound MakeThumbnails(const std::vector<TCatalogItem*>& photos, const QStringList& files,
                      const QString& folder, bool floorFirst) {
  QDir(folder).removeRecursively();
  auto cache = std::make_shared<TImageCacheEX>(folder);
  ResetPhotos(photos);
  TMakeCatalogThread worker(cache, photos);
  worker.SetSizeIndex(kSizeIndex);
  worker.SetMakeThumbnails(true);
  worker.SetRequireFullSize(true);
  worker.SetFileKinds(imaging::fksJpegOnly);
  TRound round;
  std::vector<unsigned char> scratch;
  size_t next = 0;
  Clock::time_point mark;
  const auto floor = [&](size_t i) {
    if (i >= static_cast<size_t>(files.size())) return;
    const TFloorTime t = TimeFloor(files[static_cast<qsizetype>(i)], scratch);
    round.Floor += t.Read;
    round.Decode += t.Decode;
  };
  worker.SetOnNotify([&](TCatalogItem* photo, uint8_t success) {
    round.Ours += Seconds(mark, Clock::now());
    if (photo != photos[next]) std::abort();  // the worker keeps the given order
    if (success == 0) ++round.Failed;
    floor(floorFirst ? next + 1 : next);
    ++next;
    mark = Clock::now();
  });
  if (floorFirst) floor(0);
  mark = Clock::now();
  worker.Start();
  worker.WaitFor();
  if (next != photos.size()) std::abort();
  return round;
}

// The time until the first page of photos (the first `page` of the list) is made, by a worker
// decoding with `threads` threads: from Start to the page's last report.
double FirstPage(const std::vector<TCatalogItem*>& photos, size_t page, const QString& folder,
                 int threads) {
  QDir(folder).removeRecursively();
  auto cache = std::make_shared<TImageCacheEX>(folder);
  ResetPhotos(photos);
  const std::vector<TCatalogItem*> first(photos.begin(),
                                         photos.begin() + std::min(page, photos.size()));
  TMakeCatalogThread worker(cache, first);
  worker.SetSizeIndex(kSizeIndex);
  worker.SetMakeThumbnails(true);
  worker.SetRequireFullSize(true);
  worker.SetFileKinds(imaging::fksJpegOnly);
  worker.SetDecodeThreads(threads);
  size_t reported = 0;
  Clock::time_point last;
  worker.SetOnNotify([&](TCatalogItem*, uint8_t) {
    ++reported;
    last = Clock::now();
  });
  const Clock::time_point start = Clock::now();
  worker.Start();
  worker.WaitFor();
  if (reported != first.size()) std::abort();
  return Seconds(start, last);
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: thumb_bench DIR [--limit N] [--rounds R]\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  int limit = 60;
  int rounds = 5;
  for (int i = 2; i + 1 < argc; i += 2) {
    const QByteArray flag = argv[i];
    if (flag == "--limit")
      limit = std::atoi(argv[i + 1]);
    else if (flag == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
  }

  // The photos, grouped by folder, at most limit of them.
  std::map<QString, std::vector<QString>> byFolder;
  QStringList files;
  QDirIterator it(root, {QStringLiteral("*.JPG"), QStringLiteral("*.jpg")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  if (files.size() > limit) files = files.mid(0, limit);
  if (files.isEmpty()) {
    std::fprintf(stderr, "no photos below %s\n", argv[1]);
    return 1;
  }
  QSet<QString> withThumb;
  std::vector<unsigned char> scratch;
  for (const QString& f : files) {
    FloorDecode(ReadFile(f), scratch);  // also brings the file into the page cache
    if (HasExifThumbnail(f)) withThumb.insert(f);
  }
  std::vector<std::unique_ptr<TFolderRoot>> folders;
  std::vector<TCatalogItem*> thumbPhotos, plainPhotos;
  QStringList thumbFiles, plainFiles;
  {
    QSet<QString> dirs;
    for (const QString& f : files) dirs.insert(QFileInfo(f).absolutePath());
    QStringList sorted(dirs.begin(), dirs.end());
    sorted.sort();
    imaging::TExtItems table;
    table.Build(imaging::fksJpegOnly);
    const QSet<QString> chosen(files.begin(), files.end());
    for (const QString& dir : sorted) {
      core::TDriveInfoRec volume;
      core::GetVolumeRecord(dir, volume);
      volume.RootPath = dir;
      folders.push_back(std::make_unique<TFolderRoot>(volume));
      folders.back()->ScanFiles(table, nullptr);
      std::vector<TCatalogItem*> items;
      folders.back()->GetItems(items);
      for (TCatalogItem* item : items) {
        const QString path = item->FullPath();
        if (!chosen.contains(path)) continue;
        (withThumb.contains(path) ? thumbPhotos : plainPhotos).push_back(item);
        (withThumb.contains(path) ? thumbFiles : plainFiles) << path;
      }
    }
  }
  std::printf("%lld photos: %zu with an Exif thumbnail, %zu without; %d rounds after a warm-up\n",
              static_cast<long long>(files.size()), thumbPhotos.size(), plainPhotos.size(), rounds);

  QTemporaryDir work;
  const QString cacheFolder = work.filePath(QStringLiteral("cache"));
  struct THalf {
    const char* Name;
    std::vector<TCatalogItem*>* Photos;
    QStringList* Files;
    std::vector<double> Ours, Floor, Decode, Ratio, DecodeRatio;
    int Failed = 0;
  };
  THalf halves[] = {{"without Exif thumbnail", &plainPhotos, &plainFiles, {}, {}, {}, {}, {}},
                    {"with Exif thumbnail", &thumbPhotos, &thumbFiles, {}, {}, {}, {}, {}}};
  for (int r = 0; r <= rounds; ++r) {
    for (THalf& half : halves) {
      if (half.Photos->empty()) continue;
      const TRound round = MakeThumbnails(*half.Photos, *half.Files, cacheFolder, r % 2 == 0);
      half.Failed = std::max(half.Failed, round.Failed);
      if (r == 0) continue;
      half.Ours.push_back(round.Ours);
      half.Floor.push_back(round.Floor);
      half.Decode.push_back(round.Decode);
      const bool exif = &half == &halves[1];
      // Time ratios: ours / floor for the decoded half, floor / ours (speed-up) for the other.
      half.Ratio.push_back(exif ? round.Floor / round.Ours : round.Ours / round.Floor);
      half.DecodeRatio.push_back(exif ? round.Decode / round.Ours : round.Ours / round.Decode);
    }
  }
  std::printf("\nmaking thumbnails (size index 3, 160 px), photos per second\n");
  std::printf(
      "  (floor: read the file and decode it at 1/8; decode: the decode alone; ratios are\n"
      "  medians of the rounds' ratios)\n");
  std::printf("  %-24s %8s %8s %8s %9s %9s  %s\n", "", "ours", "floor", "decode", "vs floor",
              "vs decode", "target");
  const int cores = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  for (const THalf& half : halves) {
    if (half.Photos->empty()) continue;
    const double n = static_cast<double>(half.Photos->size());
    const bool exif = &half == &halves[1];
    const double ratio = Median(half.Ratio);
    // Without Exif thumbnails the worker decodes on every core: on two cores it must make at
    // least 1.8 photos in the time one thread of the floor makes one (one core: the floor + 15 %).
    const double plainLimit = cores >= 2 ? 1 / 1.8 : 1.15;
    const bool met = exif ? ratio >= 10 : ratio <= plainLimit;
    std::printf("  %-24s %8.1f %8.1f %8.1f %8.2fx %8.2fx  %s %s%s\n", half.Name,
                n / Median(half.Ours), n / Median(half.Floor), n / Median(half.Decode), ratio,
                Median(half.DecodeRatio),
                exif         ? "floor / ours >= 10"
                : cores >= 2 ? "ours / floor <= 0.56"
                             : "ours / floor <= 1.15",
                met ? "met" : "MISSED", half.Failed > 0 ? "  (some photos failed!)" : "");
  }

  // The first visible page of 40 cells, photos without Exif thumbnails: one decode thread (the
  // worker as it was) against one per core, taking turns round by round.
  if (!plainPhotos.empty()) {
    constexpr size_t kPage = 40;
    std::vector<double> one, many, speedUp;
    for (int r = 0; r <= rounds; ++r) {
      const double a = FirstPage(plainPhotos, kPage, cacheFolder, 1);
      const double b = FirstPage(plainPhotos, kPage, cacheFolder, cores);
      if (r == 0) continue;
      one.push_back(a);
      many.push_back(b);
      speedUp.push_back(a / b);
    }
    const double ratio = Median(speedUp);
    std::printf(
        "\nfirst page of %zu cells without Exif thumbnails (%zu photos), until the last is made\n",
        kPage, std::min(kPage, plainPhotos.size()));
    std::printf("  one decode thread %8.0f ms\n  %d decode threads %7.0f ms   %.2fx sooner  %s\n",
                Median(one) * 1000, cores, Median(many) * 1000, ratio,
                cores < 2      ? "(one core: no target)"
                : ratio >= 1.8 ? "target >= 1.8x met"
                               : "target >= 1.8x MISSED");
  }

  // Redraw: make all photos' thumbnails into one cache, then draw them into cells.
  std::vector<TCatalogItem*> all = plainPhotos;
  all.insert(all.end(), thumbPhotos.begin(), thumbPhotos.end());
  QStringList allFiles = plainFiles + thumbFiles;
  MakeThumbnails(all, allFiles, cacheFolder, false);
  const TThumbRect cell{0, 0, 162, 162};
  std::vector<double> fromFiles, fromRing;
  int ringHits = 0;
  for (int round = 0; round <= rounds; ++round) {
    TImageCacheEX cache(cacheFolder);  // an empty ring
    for (TCatalogItem* p : all) {
      p->SetCacheSlotA(kSizeIndex, -1);
      p->SetCacheSlotB(kSizeIndex, -1);
    }
    Clock::time_point start = Clock::now();
    for (TCatalogItem* p : all) {
      TThumbnailDrawing drawing;
      if (!cache.DrawThumbnail(cell, false, kSizeIndex, p, drawing, TThumbnailAccess::taFiles))
        std::abort();
    }
    const double files = Seconds(start, Clock::now());
    ringHits = 0;
    start = Clock::now();
    for (TCatalogItem* p : all) {
      TThumbnailDrawing drawing;
      if (cache.DrawThumbnail(cell, false, kSizeIndex, p, drawing, TThumbnailAccess::taRingOnly))
        ++ringHits;
    }
    const double ring = Seconds(start, Clock::now());
    if (round == 0) continue;
    fromFiles.push_back(files / static_cast<double>(all.size()));
    fromRing.push_back(ring / std::max(1, ringHits));
  }
  std::printf("\nredrawing into 162 x 162 cells, thumbnails per second\n");
  std::printf("  from the cache files (decode, fresh ring)  %10.0f\n", 1.0 / Median(fromFiles));
  std::printf("  from the memory ring (%d of %zu held)       %10.0f\n", ringHits, all.size(),
              1.0 / Median(fromRing));
  std::printf("\npeak resident memory: %.1f MiB\n", PeakRssKiB() / 1024.0);
  return 0;
}
