// The catalog worker appends records and fills the ring while the UI thread draws from the ring,
// reads records and reorders the queue: nothing races, and every thumbnail ends up right.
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
  auto worker = std::make_unique<TMakeCatalogThread>(cache, photos);
  worker->SetSizeIndex(2);
  worker->SetRequireFullSize(true);
  worker->Start();

  // The UI thread's side: draw from the ring, read records, scroll the view around.
  for (int round = 0; !worker->Finished(); ++round) {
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
  for (int i = 0; i < kPhotos; ++i) {
    imaging::TBitmap24 bitmap;
    ASSERT_TRUE(cache->LoadThumbnail(photos[i], 2, bitmap)) << i;
    EXPECT_TRUE(test::CentreIs(bitmap, colours[i % 4])) << i;
  }
}

}  // namespace
}  // namespace marlo::engine
