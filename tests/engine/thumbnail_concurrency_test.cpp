// The catalog worker appends records and fills the ring while the UI thread draws from the ring,
// reads records, reorders the queue and hands in more photos: nothing races, and every thumbnail
// ends up right.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/test_support.h"
#include "engine/catalog_item.h"
#include "engine/image_cache_ex.h"
#include "engine/make_catalog_thread.h"
#include "thumbnail_fixtures.h"

namespace marlo::engine {
namespace {

TEST(ThumbnailConcurrency, UiThreadReadsWhileTheWorkerMakes) {
  const test::TRgb colours[] = {test::kRed, test::kGreen, test::kBlue, test::kYellow};
  test::TPhotoFolder folder;
  constexpr int kPhotos = 24;
  for (int i = 0; i < kPhotos; ++i)
    folder.Write(QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar('0')),
                 test::SolidJpeg(480, 360, colours[i % 4]));
  const std::vector<TCatalogItem*> photos = folder.Scan();
  auto cache = std::make_shared<TImageCacheEX>(test::MakeTempFolder(QStringLiteral("cache")));

  // Owned and polled rather than freeing itself: a termination handler would hand over to this
  // thread through Qt, whose ordering the sanitizer cannot see.
  // It starts with half of the photos; the UI thread hands in the rest while it runs, as a
  // listing that arrives in batches does.
  constexpr int kFirst = kPhotos / 2;
  auto worker = std::make_unique<TMakeCatalogThread>(
      cache, std::vector<TCatalogItem*>(photos.begin(), photos.begin() + kFirst));
  worker->SetSizeIndex(2);
  worker->SetRequireFullSize(true);
  worker->Start();

  // The UI thread's side: draw from the ring, read records, scroll the view around.
  int handedIn = kFirst;
  for (int round = 0; !worker->Finished(); ++round) {
    if (handedIn < kPhotos && worker->TryAddItems({photos[handedIn]})) ++handedIn;
    std::vector<TCatalogItem*> visible;
    for (int k = 0; k < 4; ++k) visible.push_back(photos[(round * 5 + k) % kPhotos]);
    worker->SetPriorityPhotos(visible);
    for (TCatalogItem* photo : visible) {
      TThumbnailDrawing drawing;
      cache->DrawThumbnail({0, 0, 130, 130}, false, 2, photo, drawing);
      core::TMemoryStream data;
      cache->ReadThumbnailData(photo, 2, data);
      cache->HasRecordPosition(photo, 2);
      // Another worker (or a dialog's) may decode from the file and fill the ring meanwhile.
      if (round % 3 == 0) {
        imaging::TBitmap24 bitmap;
        cache->LoadThumbnail(photo, 2, bitmap, TThumbnailAccess::taFiles);
      }
    }
  }
  worker->WaitFor();
  for (int i = 0; i < handedIn; ++i) {
    imaging::TBitmap24 bitmap;
    ASSERT_TRUE(cache->LoadThumbnail(photos[i], 2, bitmap)) << i;
    EXPECT_TRUE(test::CentreIs(bitmap, colours[i % 4])) << i;
  }
}

}  // namespace
}  // namespace marlo::engine
