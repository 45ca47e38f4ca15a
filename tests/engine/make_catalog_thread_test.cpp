// The catalog worker: which source a thumbnail comes from, the facts it fills in, the queue and
// its priorities, progress, notifications and the repair of lost or damaged thumbnails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QTime>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "common/test_support.h"
#include "core/file_functions.h"
#include "core/thread_base.h"
#include "engine/catalog_item.h"
#include "engine/image_cache_ex.h"
#include "engine/make_catalog_thread.h"
#include "imaging/image_facts.h"
#include "thumbnail_fixtures.h"

namespace marlo::engine {
namespace {

using imaging::TBitmap24;
using test::TExifSpec;
using test::TRgb;

// Collects notifications and progress reports from any thread.
struct TRecorder {
  std::mutex Lock;
  std::vector<TCatalogItem*> Photos;
  std::vector<uint8_t> Results;
  std::vector<std::array<int32_t, 3>> Progress;  // kind, units, total
  bool AllOnUiThread = true;

  void Attach(TMakeCatalogThread& worker) {
    worker.SetOnNotify([this](TCatalogItem* photo, uint8_t success) {
      std::lock_guard lock(Lock);
      Photos.push_back(photo);
      Results.push_back(success);
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) AllOnUiThread = false;
    });
    worker.SetProgressSink(
        [this](core::TNorkaThreadBase*, int32_t kind, int32_t, int32_t units, int32_t total) {
          std::lock_guard lock(Lock);
          Progress.push_back({kind, units, total});
        });
  }
};

class CatalogWorker : public testing::Test {
 protected:
  void SetUp() override {
    CacheFolder = test::MakeTempFolder(QStringLiteral("cache"));
    Cache = std::make_shared<TImageCacheEX>(CacheFolder);
  }
  // Runs a worker over the photos to its end; configure() sets it up before the start.
  void Run(const std::vector<TCatalogItem*>& photos, int size, TRecorder* recorder = nullptr,
           const std::function<void(TMakeCatalogThread&)>& configure = {},
           std::shared_ptr<TImageCacheEX> cache = nullptr) {
    TMakeCatalogThread worker(cache ? cache : Cache, photos);
    worker.SetSizeIndex(size);
    worker.SetMakeThumbnails(true);
    worker.SetRequireFullSize(true);
    worker.SetFileKinds(imaging::fksJpegOnly);
    if (recorder != nullptr) recorder->Attach(worker);
    if (configure) configure(worker);
    worker.Start();
    worker.WaitFor();
    EXPECT_TRUE(worker.FatalError().isEmpty()) << worker.FatalError().toStdString();
  }
  TBitmap24 Thumbnail(TCatalogItem* photo, int size) {
    TBitmap24 bitmap;
    EXPECT_TRUE(Cache->LoadThumbnail(photo, size, bitmap)) << photo->FileName().toStdString();
    return bitmap;
  }

  QString CacheFolder;
  std::shared_ptr<TImageCacheEX> Cache;
  test::TPhotoFolder Photos;
};

// Which source a thumbnail comes from: a usable Exif thumbnail (JPEG or plain rows, turned by
// its own orientation), else the photo decoded at a DCT scale, else nothing usable.
TEST_F(CatalogWorker, ThumbnailSourcesAreTriedInOrder) {
  const QByteArray red = test::SolidJpeg(1000, 750, test::kRed);
  const QByteArray greenThumb = test::SolidJpeg(160, 120, test::kGreen);
  const QByteArray smallThumb = test::SolidJpeg(80, 60, test::kGreen);
  // Plain rows 160 x 120: left half yellow, right half blue.
  QByteArray halves;
  for (int y = 0; y < 120; ++y)
    halves += test::PlainRows(80, 1, test::kYellow) + test::PlainRows(80, 1, test::kBlue);
  struct TCase {
    const char* Name;
    TExifSpec Exif;
    bool RequireFullSize;
    int Width, Height;
    std::function<bool(const TBitmap24&)> Check;
  };
  const auto solid = [](TRgb c) {
    return [c](const TBitmap24& b) { return test::CentreIs(b, c); };
  };
  const auto exact = [](const TBitmap24& b) {
    const uint8_t* p = b.ScanLine(60) + 80 * 3;
    return p[0] == 20 && p[1] == 200 && p[2] == 220;  // yellow, red and blue swapped back
  };
  // Turned right by the thumbnail's orientation: its left half (yellow) is on top now.
  const auto yellowOnTop = [](const TBitmap24& b) {
    const test::TMeanBgr top = test::MeanOf(b, 10, 10, 110, 60);
    const test::TMeanBgr bottom = test::MeanOf(b, 10, 100, 110, 150);
    return top.R > 200 && top.B < 40 && bottom.B > 200 && bottom.R < 40;
  };
  const auto thumb = test::ExifThumbnail;
  const QByteArray junk("\xFF\xD8\xFF\xDB\x00\x43junkjunkjunk", 18);
  const std::vector<TCase> cases = {
      {"JPEG Exif thumbnail", thumb(6, 160, 120, 1, greenThumb), true, 160, 120,
       solid(test::kGreen)},
      {"plain Exif thumbnail", thumb(1, 160, 120, 1, test::PlainRows(160, 120, test::kYellow)),
       true, 160, 120, exact},
      {"plain thumbnail turned", thumb(1, 160, 120, 6, halves), true, 120, 160, yellowOnTop},
      {"small thumbnail, full size required", thumb(6, 80, 60, 1, smallThumb), true, 160, 120,
       solid(test::kRed)},
      {"small thumbnail accepted", thumb(6, 80, 60, 1, smallThumb), false, 160, 120,
       solid(test::kGreen)},
      {"no Exif thumbnail", {}, true, 160, 120, solid(test::kRed)},
      {"damaged Exif thumbnail", thumb(6, 160, 120, 1, junk), true, 160, 120, solid(test::kRed)},
      {"plain thumbnail shorter than its rows", thumb(1, 160, 120, 1, QByteArray(300, 'x')), true,
       160, 120, solid(test::kRed)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    test::TPhotoFolder folder;
    folder.Write(QStringLiteral("p.jpg"), test::WithExif(red, c.Exif));
    const std::vector<TCatalogItem*> photos = folder.Scan();
    ASSERT_EQ(photos.size(), 1u);
    TRecorder recorder;
    Run(photos, 3, &recorder,
        [&](TMakeCatalogThread& w) { w.SetRequireFullSize(c.RequireFullSize); });
    ASSERT_EQ(recorder.Results, std::vector<uint8_t>{1});
    EXPECT_EQ(photos[0]->ThumbnailFlags(3), 1);
    const TBitmap24 bitmap = Thumbnail(photos[0], 3);
    EXPECT_EQ(bitmap.Width(), c.Width);
    EXPECT_EQ(bitmap.Height(), c.Height);
    EXPECT_TRUE(c.Check(bitmap));
  }
}

// A camera-like photo whose Exif (with its thumbnail) was written by exiftool.
TEST_F(CatalogWorker, ExifToolThumbnailIsUsed) {
  ASSERT_TRUE(test::HasTool(QStringLiteral("exiftool"))) << "exiftool is required by this test";
  const QString work = test::MakeTempFolder(QStringLiteral("exiftool"));
  test::WriteTestJpeg(work, QStringLiteral("t.jpg"), test::SolidJpeg(160, 120, test::kGreen));
  const QString path =
      Photos.Write(QStringLiteral("IMG_0001.JPG"), test::SolidJpeg(1600, 1200, test::kRed));
  ASSERT_EQ(
      test::RunTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-overwrite_original"), QStringLiteral("-q"),
                     QStringLiteral("-DateTimeOriginal=2022:07:08 09:10:11"),
                     QStringLiteral("-Orientation#=8"),
                     QStringLiteral("-ThumbnailImage<=") + work + QStringLiteral("/t.jpg"), path}),
      0);
  const std::vector<TCatalogItem*> photos = Photos.Scan();
  Run(photos, 3);
  const TBitmap24 bitmap = Thumbnail(photos[0], 3);
  EXPECT_EQ(bitmap.Width(), 160);
  EXPECT_TRUE(test::CentreIs(bitmap, test::kGreen));
  EXPECT_EQ(photos[0]->Orientation(), 8);
  EXPECT_EQ(photos[0]->Width(), 1600);
  EXPECT_DOUBLE_EQ(photos[0]->ShootingDate(),
                   core::QDateTimeToDateTime(QDateTime(QDate(2022, 7, 8), QTime(9, 10, 11))));
}

// The facts every processed photo gets, with and without making thumbnails.
TEST_F(CatalogWorker, FactsAreFilledIn) {
  const QByteArray image = test::SolidJpeg(1000, 750, test::kRed);
  const double exifDate = core::QDateTimeToDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7)));
  const double previous = 40000.25;
  struct TCase {
    const char* Name;
    QByteArray Data;
    uint8_t ExifStateBefore;
    uint16_t OrientationBefore;
    uint8_t ExifState;
    uint16_t Orientation;
    int DateKind;  // 0 the Exif date, 1 the file date, 2 the date it had
  };
  const std::vector<TCase> cases = {
      {"Exif with date", test::WithExif(image, test::ExifOf(6, "2021:03:04 05:06:07")), 0, 1, 1, 6,
       0},
      {"no Exif", image, 0, 1, 2, 1, 1},
      {"Exif without date", test::WithExif(image, test::ExifOf(1)), 0, 1, 1, 1, 2},
      {"read before, turned by the user",
       test::WithExif(image, test::ExifOf(6, "2021:03:04 05:06:07")), 1, 3, 1, 3, 0},
      {"known to have no Exif", test::WithExif(image, test::ExifOf(6, "2021:03:04 05:06:07")), 2, 1,
       2, 1, 1},
  };
  for (const bool makeThumbnails : {true, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Name << " make " << makeThumbnails);
      test::TPhotoFolder folder;
      folder.Write(QStringLiteral("p.jpg"), c.Data);
      const std::vector<TCatalogItem*> photos = folder.Scan();
      TCatalogItem* photo = photos.at(0);
      photo->SetExifState(c.ExifStateBefore);
      photo->SetOrientation(c.OrientationBefore);
      photo->SetShootingDate(previous);
      const int32_t sizeBefore = Cache->CacheFileSize(1);
      Run(photos, 1, nullptr, [&](TMakeCatalogThread& w) { w.SetMakeThumbnails(makeThumbnails); });
      EXPECT_EQ(photo->Width(), 1000);
      EXPECT_EQ(photo->Height(), 750);
      EXPECT_EQ(photo->PixelFormat(), 6);
      EXPECT_EQ(photo->ExifState(), c.ExifState);
      EXPECT_EQ(photo->Orientation(), c.Orientation);
      const double expected = c.DateKind == 0   ? exifDate
                              : c.DateKind == 1 ? photo->FileDate()
                                                : previous;
      EXPECT_DOUBLE_EQ(photo->ShootingDate(), expected);
      EXPECT_GT(photo->FileDate(), 0);
      EXPECT_EQ(Cache->CacheFileSize(1) > sizeBefore, makeThumbnails);
      EXPECT_EQ(photo->ThumbnailFlags(1), makeThumbnails ? 1 : 0);
    }
  }
}

// The photos at the front of the queue are decoded together, as many as there are decode
// threads, and stored and reported in the order they were taken; a priority change reorders
// what is taken after the batch in hand.
TEST_F(CatalogWorker, PrioritiesDecideTheOrder) {
  for (int i = 0; i < 8; ++i)
    Photos.Write(QStringLiteral("p%1.jpg").arg(i), test::SolidJpeg(320, 240, test::kBlue));
  const std::vector<TCatalogItem*> p = Photos.Scan();
  ASSERT_EQ(p.size(), 8u);
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {1, {5, 7, 6, 2, 0, 1, 3, 4}},
      {2, {5, 2, 7, 6, 0, 1, 3, 4}},
      {3, {5, 2, 0, 7, 6, 1, 3, 4}},
  };
  for (const auto& [threads, order] : cases) {
    SCOPED_TRACE(::testing::Message() << threads << " decode threads");
    for (TCatalogItem* photo : p) photo->SetThumbnailFlags(0, 0);
    Cache = std::make_shared<TImageCacheEX>(test::MakeTempFolder(QStringLiteral("cache")));
    TRecorder recorder;
    TMakeCatalogThread* running = nullptr;
    bool changed = false;
    Run(p, 0, &recorder, [&](TMakeCatalogThread& w) {
      running = &w;
      w.SetDecodeThreads(threads);
      w.SetPriorityPhotos({p[5], p[2]});
      // While the first photo is reported, the user scrolls: p7 and p6 come into view.
      w.SetOnNotify([&](TCatalogItem* photo, uint8_t success) {
        {
          std::lock_guard lock(recorder.Lock);
          recorder.Photos.push_back(photo);
          recorder.Results.push_back(success);
        }
        if (!changed) {
          changed = true;
          running->SetPriorityPhotos({p[7], nullptr, p[6]});
        }
      });
    });
    std::vector<TCatalogItem*> expected;
    for (int i : order) expected.push_back(p[static_cast<size_t>(i)]);
    EXPECT_EQ(recorder.Photos, expected);
    EXPECT_EQ(recorder.Results, std::vector<uint8_t>(8, 1));
  }
}

// Photos decoded on several threads at once: each is stored once, with its own picture and
// facts, and every report comes from the one thread that writes the cache file.
TEST_F(CatalogWorker, PhotosDecodedTogetherAreStoredByOneThread) {
  const test::TRgb colours[] = {test::kRed, test::kGreen, test::kBlue};
  for (int i = 0; i < 11; ++i)
    Photos.Write(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                 test::SolidJpeg(320 + 16 * i, 240, colours[i % 3]));
  const std::vector<TCatalogItem*> p = Photos.Scan();
  ASSERT_EQ(p.size(), 11u);
  std::mutex lock;
  std::vector<TCatalogItem*> reported;
  std::set<std::thread::id> reporters;
  Run(p, 1, nullptr, [&](TMakeCatalogThread& w) {
    w.SetDecodeThreads(4);
    w.SetOnNotify([&](TCatalogItem* photo, uint8_t success) {
      std::lock_guard guard(lock);
      if (success == 1) reported.push_back(photo);
      reporters.insert(std::this_thread::get_id());
    });
  });
  EXPECT_EQ(reported, p);
  EXPECT_EQ(reporters.size(), 1u);
  for (size_t i = 0; i < p.size(); ++i) {
    SCOPED_TRACE(p[i]->FileName().toStdString());
    EXPECT_EQ(p[i]->Width(), 320 + 16 * static_cast<int>(i));
    EXPECT_EQ(p[i]->Height(), 240);
    const TBitmap24 thumb = Thumbnail(p[i], 1);
    ASSERT_FALSE(thumb.Empty());
    EXPECT_TRUE(test::CentreIs(thumb, colours[i % 3]));
  }
}

// Photos that are not to be made are done at once: other kinds, photos not on disk, photos
// without a folder and photos that already have a thumbnail of the size.
TEST_F(CatalogWorker, PartitionAndProgress) {
  for (int i = 0; i < 5; ++i)
    Photos.Write(QStringLiteral("p%1.jpg").arg(i), test::SolidJpeg(320, 240, test::kGreen));
  std::vector<TCatalogItem*> p = Photos.Scan();
  Run({p[0]}, 2);  // p0 has its thumbnail
  p[1]->SetMissing(true);
  p[2]->SetFileKind(imaging::fkThumbJpeg);
  TCatalogItem loose(QStringLiteral("loose.jpg"));
  loose.SetFileKind(imaging::fkJpeg);
  TCatalogItem media(QStringLiteral("clip.avi"));
  media.SetFileKind(imaging::fkMedia);
  TRecorder recorder;
  Run({p[0], p[1], p[2], &loose, &media, p[3], p[4]}, 2, &recorder);
  EXPECT_EQ(recorder.Photos, (std::vector<TCatalogItem*>{p[3], p[4]}));
  EXPECT_EQ(p[1]->ThumbnailIndex(2), -1);
  EXPECT_EQ(loose.ThumbnailIndex(2), -1);
  // Begin with the six photos taken (the media file is left out), the four done at once, one
  // step per photo made, then the end.
  const std::vector<std::array<int32_t, 3>> expected = {{core::pkBegin, 0, 6},
                                                        {core::pkStep, 4, 6},
                                                        {core::pkStep, 1, 6},
                                                        {core::pkStep, 1, 6},
                                                        {core::pkCompleted, 6, 6}};
  EXPECT_EQ(recorder.Progress, expected);
}

TEST_F(CatalogWorker, FailuresAreCountedAndReported) {
  Photos.Write(QStringLiteral("a.jpg"), QByteArray("\xFF\xD8\xFF\xE0 this is not a photo", 25));
  Photos.Write(QStringLiteral("b.jpg"), test::SolidJpeg(320, 240, test::kGreen));
  std::vector<TCatalogItem*> p = Photos.Scan();
  TRecorder recorder;
  int failed = 0, succeeded = 0;
  Run(p, 3, &recorder, [&](TMakeCatalogThread& w) {
    w.SetOnTerminate([&](platform::TThread* t) {
      failed = static_cast<TMakeCatalogThread*>(t)->FailedCount();
      succeeded = static_cast<TMakeCatalogThread*>(t)->SucceededCount();
    });
  });
  EXPECT_EQ(recorder.Results, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(succeeded, 1);
  EXPECT_EQ(p[0]->ThumbnailFlags(3), 0);
  EXPECT_EQ(p[0]->ThumbnailIndex(3), -1);
  EXPECT_EQ(recorder.Progress.back()[0], core::pkCompleted);
}

TEST_F(CatalogWorker, TerminatedBeforeStartEndsCancelled) {
  Photos.Write(QStringLiteral("a.jpg"), test::SolidJpeg(320, 240, test::kGreen));
  TRecorder recorder;
  Run(Photos.Scan(), 3, &recorder, [](TMakeCatalogThread& w) { w.Terminate(); });
  EXPECT_TRUE(recorder.Photos.empty());
  ASSERT_FALSE(recorder.Progress.empty());
  EXPECT_EQ(recorder.Progress.back()[0], core::pkCancelled);
}

TEST_F(CatalogWorker, SynchronousNotificationsRunOnTheUiThread) {
  Photos.Write(QStringLiteral("a.jpg"), test::SolidJpeg(320, 240, test::kGreen));
  Photos.Write(QStringLiteral("b.jpg"), test::SolidJpeg(320, 240, test::kRed));
  TRecorder recorder;
  Run(Photos.Scan(), 3, &recorder, [](TMakeCatalogThread& w) { w.SetNotifySynchronously(true); });
  EXPECT_EQ(recorder.Results.size(), 2u);
  EXPECT_TRUE(recorder.AllOnUiThread);
}

// Photos in view whose thumbnail is in the cache file but not in the ring are decoded into the
// ring by the worker (the UI thread never decodes); a damaged record found that way is remade.
TEST_F(CatalogWorker, PriorityPhotosAreBroughtIntoTheRing) {
  const TRgb colours[] = {test::kRed, test::kGreen, test::kBlue};
  for (int i = 0; i < 3; ++i)
    Photos.Write(QStringLiteral("p%1.jpg").arg(i), test::SolidJpeg(320, 240, colours[i]));
  std::vector<TCatalogItem*> p = Photos.Scan();
  Run(p, 3);
  const int32_t damagedAt = p[2]->ThumbnailIndex(3);
  Cache.reset();
  QFile file(CacheFolder + QStringLiteral("/Images_L.che"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.seek(damagedAt + 30));
  file.write(QByteArray(200, '\0'));  // junk in p2's record, inside the file
  file.close();
  Cache = std::make_shared<TImageCacheEX>(CacheFolder);  // an empty ring

  TRecorder quiet;
  Run(p, 3, &quiet);
  EXPECT_TRUE(quiet.Photos.empty());
  EXPECT_FALSE(Cache->IsInRing(p[0], 3));

  TRecorder recorder;
  Run(p, 3, &recorder, [&](TMakeCatalogThread& w) { w.SetPriorityPhotos({p[1], p[2]}); });
  EXPECT_EQ(recorder.Photos, (std::vector<TCatalogItem*>{p[1], p[2]}));
  EXPECT_EQ(recorder.Results, (std::vector<uint8_t>{1, 1}));
  EXPECT_FALSE(Cache->IsInRing(p[0], 3));
  for (int i = 1; i < 3; ++i) {
    TBitmap24 bitmap;
    int found = 3;
    ASSERT_TRUE(Cache->GetThumbnail(p[i], bitmap, false, found, TThumbnailAccess::taRingOnly)) << i;
    EXPECT_TRUE(test::CentreIs(bitmap, colours[i])) << i;
  }
  EXPECT_GT(p[2]->ThumbnailIndex(3), damagedAt);  // made again, appended
  // Ring loads are no photos of the run: the progress counts the three as done.
  EXPECT_EQ(recorder.Progress.front()[2], 3);
}

// A lost cache file: the engine's repair resets that size on every photo and the worker makes
// them all again, while the other sizes stay.
TEST_F(CatalogWorker, LostCacheFileIsRemade) {
  const TRgb colours[] = {test::kRed, test::kGreen, test::kBlue, test::kYellow};
  for (int i = 0; i < 4; ++i)
    Photos.Write(QStringLiteral("p%1.jpg").arg(i), test::SolidJpeg(640, 480, colours[i]));
  std::vector<TCatalogItem*> p = Photos.Scan();
  Run(p, 2);
  Run(p, 3);
  const int32_t sizeL = Cache->CacheFileSize(3);
  Cache.reset();
  ASSERT_TRUE(QFile::remove(CacheFolder + QStringLiteral("/Images_M.che")));
  Cache = std::make_shared<TImageCacheEX>(CacheFolder);
  // Something else lands in the new file first, so the old positions would point into it.
  TCatalogItem other(QStringLiteral("other.jpg"));
  for (int i = 0; i < 4; ++i) {
    core::TMemoryStream jpeg(test::SolidJpeg(128, 96, test::kBlue));
    Cache->AppendThumbnail(&other, 2, jpeg);
  }
  ASSERT_TRUE(Cache->IsNewFile(2));
  Cache->RepairCacheReferences(p);
  for (TCatalogItem* photo : p) EXPECT_EQ(photo->ThumbnailIndex(2), -1);
  TRecorder recorder;
  Run(p, 2, &recorder);
  Run(p, 3);
  EXPECT_EQ(recorder.Results.size(), 4u);
  EXPECT_EQ(Cache->CacheFileSize(3), sizeL);  // nothing remade for the other size
  auto fresh = std::make_shared<TImageCacheEX>(CacheFolder);
  for (int i = 0; i < 4; ++i) {
    TBitmap24 bitmap;
    ASSERT_TRUE(fresh->LoadThumbnail(p[i], 2, bitmap));
    EXPECT_TRUE(test::CentreIs(bitmap, colours[i])) << i;
  }
}

TEST_F(CatalogWorker, AddedPhotosAreMadeToo) {
  for (int i = 0; i < 3; ++i)
    Photos.Write(QStringLiteral("p%1.jpg").arg(i), test::SolidJpeg(320, 240, test::kGreen));
  std::vector<TCatalogItem*> p = Photos.Scan();
  TRecorder recorder;
  Run({p[0]}, 3, &recorder, [&](TMakeCatalogThread& w) { w.AddItems({p[1], p[0], p[2]}); });
  EXPECT_EQ(recorder.Photos, p);
}

// Photos handed to a running worker are filed by the worker itself before it takes its next
// photo: a priority among them still comes first, each is made once, and photos handed in while
// the last queued photo is reported are made too.
TEST_F(CatalogWorker, PhotosAddedWhileRunningAreFiledByTheWorker) {
  for (int i = 0; i < 5; ++i)
    Photos.Write(QStringLiteral("p%1.jpg").arg(i), test::SolidJpeg(320, 240, test::kGreen));
  const std::vector<TCatalogItem*> p = Photos.Scan();
  ASSERT_EQ(p.size(), 5u);
  TRecorder recorder;
  TMakeCatalogThread* running = nullptr;
  std::vector<bool> taken;
  Run({p[0], p[1]}, 2, &recorder, [&](TMakeCatalogThread& w) {
    running = &w;
    w.SetDecodeThreads(1);
    w.SetOnNotify([&](TCatalogItem* photo, uint8_t) {
      recorder.Photos.push_back(photo);
      if (photo == p[0]) {
        taken.push_back(running->TryAddItems({p[2], p[3], p[0]}));
        running->SetPriorityPhotos({p[3]});
      } else if (photo == p[2]) {
        // The queue is empty now: the worker must not end before it has made this one.
        taken.push_back(running->TryAddItems({p[4]}));
      }
    });
  });
  EXPECT_EQ(recorder.Photos, (std::vector<TCatalogItem*>{p[0], p[3], p[1], p[2], p[4]}));
  EXPECT_EQ(taken, (std::vector<bool>{true, true}));
  for (TCatalogItem* photo : p) EXPECT_GT(Thumbnail(photo, 2).Width(), 0);
}

}  // namespace
}  // namespace marlo::engine
