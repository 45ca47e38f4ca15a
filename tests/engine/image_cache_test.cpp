// The thumbnail cache: records in the cache files, the memory ring, damaged cache files, the
// repair after a lost cache file and the layout of a thumbnail in a cell.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <memory>

#include "common/test_support.h"
#include "core/stream.h"
#include "engine/catalog_item.h"
#include "engine/image_cache_ex.h"
#include "imaging/image_correction.h"
#include "imaging/image_effects.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_encoder.h"
#include "thumbnail_fixtures.h"

namespace marlo::engine {
namespace {

using imaging::TBitmap24;
using test::TRgb;

QByteArray Jpeg(const TBitmap24& bitmap, int quality = 85) {
  core::TMemoryStream stream;
  imaging::EncodeJpeg(bitmap, quality, stream);
  return stream.Data();
}

core::TMemoryStream StreamOf(const QByteArray& data) {
  return core::TMemoryStream(data);
}

QString CachePath(const QString& folder, int size) {
  return folder + QStringLiteral("/") + ThumbnailCacheFileName(size);
}

class ImageCache : public testing::Test {
 protected:
  void SetUp() override {
    Folder = test::MakeTempFolder(QStringLiteral("cache")) + QStringLiteral("/deep/er");
    Cache = std::make_unique<TImageCacheEX>(Folder);
  }
  // Appends a thumbnail of one colour for the photo.
  QByteArray Add(TCatalogItem& photo, int size, TRgb c, int width = 160, int height = 120) {
    const QByteArray data = Jpeg(test::SolidBitmap(width, height, c));
    const core::TMemoryStream stream(data);
    Cache->AppendThumbnail(&photo, size, stream);
    return data;
  }
  // A second cache instance on the same files: its ring is empty.
  std::unique_ptr<TImageCacheEX> Reopen() { return std::make_unique<TImageCacheEX>(Folder); }

  QString Folder;
  std::unique_ptr<TImageCacheEX> Cache;
};

TEST_F(ImageCache, RecordsAreAppendedAsLengthAndDataAndReadBack) {
  TCatalogItem first(QStringLiteral("a.jpg")), second(QStringLiteral("b.jpg"));
  const QByteArray a = Add(first, 3, test::kRed);
  const QByteArray b = Add(second, 3, test::kGreen);
  EXPECT_EQ(first.ThumbnailIndex(3), 0);
  EXPECT_EQ(second.ThumbnailIndex(3), 4 + a.size());
  EXPECT_EQ(first.ThumbnailState(3), tesJpegRecord);
  EXPECT_EQ(Cache->CacheFileSize(3), 8 + a.size() + b.size());

  // The file is exactly "length (little-endian), data" twice; nothing else is written.
  const QByteArray file = test::ReadWholeFile(CachePath(Folder, 3));
  QByteArray expected;
  for (const QByteArray& d : {a, b}) {
    const auto n = static_cast<uint32_t>(d.size());
    for (int i = 0; i < 4; ++i) expected += char((n >> (8 * i)) & 0xFF);
    expected += d;
  }
  EXPECT_EQ(file, expected);
  EXPECT_TRUE(a.startsWith(QByteArray("\xFF\xD8\xFF\xE0", 4)));

  core::TMemoryStream back;
  ASSERT_TRUE(Cache->ReadThumbnailData(&second, 3, back));
  EXPECT_EQ(back.Data(), b);

  // Decoded from the file by a fresh instance (empty ring), then served by its ring.
  auto other = Reopen();
  TBitmap24 bitmap;
  ASSERT_TRUE(other->LoadThumbnail(&second, 3, bitmap));
  EXPECT_EQ(bitmap.Width(), 160);
  EXPECT_EQ(bitmap.Height(), 120);
  EXPECT_TRUE(test::CentreIs(bitmap, test::kGreen));
  EXPECT_TRUE(other->IsInRing(&second, 3));
  EXPECT_FALSE(other->IsInRing(&first, 3));
}

// Damaged cache files: every case reads as "no thumbnail", clears the position (so the worker
// makes it again), and never decodes the junk or allocates what a bogus length claims.
TEST_F(ImageCache, DamagedRecordsReadAsMissing) {
  struct TCase {
    const char* Name;
    std::function<void(QByteArray& file, int32_t position)> Damage;
  };
  const QByteArray foreignJpeg = test::SolidJpeg(128, 96, test::kBlue);  // fits the box
  QByteArray exifOnly = foreignJpeg;  // a JPEG that is not JFIF: FF D8 FF E1 ...
  exifOnly = exifOnly.left(2) + test::ExifApp1({}) + exifOnly.mid(2);
  const auto putLength = [](QByteArray& f, int32_t at, uint32_t n) {
    for (int i = 0; i < 4; ++i) f[at + i] = char((n >> (8 * i)) & 0xFF);
  };
  const std::vector<TCase> cases = {
      {"cut in the data", [](QByteArray& f, int32_t at) { f.truncate(at + 40); }},
      {"cut in the length", [](QByteArray& f, int32_t at) { f.truncate(at + 3); }},
      {"junk over the record",
       [](QByteArray& f, int32_t at) {
         for (qsizetype i = at; i < f.size(); ++i) f[i] = char((i * 37 + 11) & 0xFF);
       }},
      {"length past the end",
       [&](QByteArray& f, int32_t at) { putLength(f, at, uint32_t(f.size() - at - 3)); }},
      {"length of 4 GiB", [&](QByteArray& f, int32_t at) { putLength(f, at, 0xFFFFFFF0u); }},
      {"payload not FF D8 FF E0",
       [&](QByteArray& f, int32_t at) {
         f.truncate(at);
         const auto n = uint32_t(exifOnly.size());
         f.append(4, '\0');
         putLength(f, at, n);
         f += exifOnly;
       }},
      {"JFIF data larger than the box",
       [&](QByteArray& f, int32_t at) {
         const QByteArray big = Jpeg(test::SolidBitmap(1600, 1200, test::kBlue));
         f.truncate(at);
         f.append(4, '\0');
         putLength(f, at, uint32_t(big.size()));
         f += big;
       }},
      {"JFIF start and junk behind",
       [&](QByteArray& f, int32_t at) {
         for (qsizetype i = at + 8; i < f.size(); ++i) f[i] = char(0xA5);
       }},
      {"file emptied", [](QByteArray& f, int32_t) { f.clear(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Cache.reset();
    QFile::remove(CachePath(Folder, 2));
    Cache = Reopen();
    TCatalogItem before(QStringLiteral("before.jpg")), photo(QStringLiteral("p.jpg"));
    Add(before, 2, test::kRed, 128, 96);
    Add(photo, 2, test::kGreen, 128, 96);
    const int32_t position = photo.ThumbnailIndex(2);
    Cache.reset();
    QByteArray file = test::ReadWholeFile(CachePath(Folder, 2));
    c.Damage(file, position);
    ASSERT_TRUE(test::WriteWholeFile(CachePath(Folder, 2), file));
    Cache = Reopen();

    TBitmap24 bitmap;
    int found = 2;
    EXPECT_FALSE(Cache->LoadThumbnail(&photo, 2, bitmap));
    EXPECT_EQ(photo.ThumbnailIndex(2), -1);
    EXPECT_FALSE(Cache->HasRecordPosition(&photo, 2));
    EXPECT_FALSE(Cache->GetThumbnail(&photo, bitmap, false, found));
    core::TMemoryStream data;
    EXPECT_FALSE(Cache->ReadThumbnailData(&photo, 2, data));
    EXPECT_EQ(data.Size(), 0);
    // The record in front of the damage is still good unless the damage reached it.
    if (file.size() >= position) {
      EXPECT_TRUE(Cache->LoadThumbnail(&before, 2, bitmap));
      EXPECT_TRUE(test::CentreIs(bitmap, test::kRed));
    }
    // New records go on after whatever the damage left.
    Add(photo, 2, test::kYellow, 128, 96);
    EXPECT_GE(photo.ThumbnailIndex(2), file.size());
    auto fresh = Reopen();
    ASSERT_TRUE(fresh->LoadThumbnail(&photo, 2, bitmap));
    EXPECT_TRUE(test::CentreIs(bitmap, test::kYellow));
  }
}

TEST_F(ImageCache, PositionsOutsideTheFileAreNoThumbnail) {
  TCatalogItem photo(QStringLiteral("p.jpg"));
  Add(photo, 0, test::kRed, 80, 60);
  for (const int32_t bad : {-1, Cache->CacheFileSize(0), Cache->CacheFileSize(0) - 3, 1 << 30}) {
    SCOPED_TRACE(bad);
    photo.SetThumbnailIndex(0, bad);
    photo.SetCacheSlotA(0, -1);
    photo.SetCacheSlotB(0, -1);
    TBitmap24 bitmap;
    EXPECT_FALSE(Cache->HasRecordPosition(&photo, 0));
    EXPECT_FALSE(Cache->LoadThumbnail(&photo, 0, bitmap));
  }
  // No entry at all: state 0.
  TCatalogItem none(QStringLiteral("n.jpg"));
  TBitmap24 bitmap;
  EXPECT_FALSE(Cache->LoadThumbnail(&none, 0, bitmap));
}

// A missing cache file is created empty and reported, and the engine's repair forgets every
// photo's entry of that size only.
TEST_F(ImageCache, LostCacheFileIsCreatedAndItsEntriesReset) {
  for (int s = 0; s < kThumbnailSizeCount; ++s) EXPECT_TRUE(Cache->IsNewFile(s)) << s;
  TCatalogItem a(QStringLiteral("a.jpg")), b(QStringLiteral("b.jpg"));
  for (int s = 0; s < kThumbnailSizeCount; ++s) {
    for (TCatalogItem* p : {&a, &b}) {
      Add(*p, s, test::kRed, ThumbnailBox(s), ThumbnailBox(s) * 3 / 4);
      p->SetThumbnailFlags(s, 1);
    }
  }
  Cache = Reopen();
  EXPECT_FALSE(Cache->AnyNewFile());
  Cache->RepairCacheReferences({&a, nullptr, &b});
  EXPECT_GE(b.ThumbnailIndex(2), 0);

  Cache.reset();
  ASSERT_TRUE(QFile::remove(CachePath(Folder, 2)));
  Cache = Reopen();
  EXPECT_TRUE(Cache->AnyNewFile());
  for (int s = 0; s < kThumbnailSizeCount; ++s) EXPECT_EQ(Cache->IsNewFile(s), s == 2) << s;
  EXPECT_TRUE(QFile::exists(CachePath(Folder, 2)));
  EXPECT_EQ(Cache->CacheFileSize(2), 0);
  Cache->RepairCacheReferences({&a, nullptr, &b});
  for (TCatalogItem* p : {&a, &b}) {
    for (int s = 0; s < kThumbnailSizeCount; ++s) {
      SCOPED_TRACE(s);
      EXPECT_EQ(p->ThumbnailIndex(s) < 0, s == 2);
      EXPECT_EQ(p->ThumbnailState(s), s == 2 ? tesNone : tesJpegRecord);
      EXPECT_EQ(p->ThumbnailFlags(s), s == 2 ? 0 : 1);
    }
  }
}

TEST(ImageCacheFolder, AFolderThatCannotBeMadeRaises) {
  const QString base = test::MakeTempFolder(QStringLiteral("blocked"));
  ASSERT_TRUE(test::WriteWholeFile(base + QStringLiteral("/file"), "x"));
  EXPECT_THROW(TImageCacheEX(base + QStringLiteral("/file/cache")), EImageCacheError);
}

struct TRingCase {
  int32_t Counter, CurrentOffset, Block, Offset;
  bool Valid;
};

TEST(ImageCacheRing, ValidityRuleAcrossWrapAround) {
  const TRingCase cases[] = {
      {0, 0, 0, 0, false},      // nothing written yet
      {0, 100, 0, 0, true},     // written in the current block
      {0, 100, 0, 100, false},  // at the current offset: not written yet
      {0, 100, 0, -1, false},
      {0, 100, -1, 0, false},
      {1, 0, 0, 500000, true},  // any offset of a full block
      {15, 0, 0, 0, true},      // the oldest of sixteen
      {16, 0, 0, 0, false},     // block 0's memory is the current block again
      {16, 0, 1, 0, true},
      {16, 40, 16, 39, true},
      {16, 40, 16, 40, false},
      {17, 0, 1, 0, false},
      {17, 0, 2, 0, true},
      {100, 8, 84, 0, false},
      {100, 8, 85, 123, true},
      {100, 8, 101, 0, false},  // from the future
      {2147483647, 0, 2147483632, 0, true},
      {2147483647, 0, 2147483631, 0, false},
  };
  for (const TRingCase& c : cases) {
    EXPECT_EQ(TImageCacheEX::RingReferenceValid(c.Counter, c.CurrentOffset, c.Block, c.Offset),
              c.Valid)
        << c.Counter << " " << c.CurrentOffset << " " << c.Block << " " << c.Offset;
  }
}

// Filling the ring well past sixteen blocks: the last sixteen blocks' thumbnails come back
// exactly, older ones are gone and their references cleared, and a reference copied to another
// photo never shows the first photo's picture.
TEST_F(ImageCache, RingKeepsTheLastSixteenBlocks) {
  const int count = 300;  // 160 x 120 entries: about nine per block
  std::vector<std::unique_ptr<TCatalogItem>> photos;
  for (int i = 0; i < count; ++i) {
    photos.push_back(std::make_unique<TCatalogItem>(QStringLiteral("%1.jpg").arg(i)));
    TBitmap24 bitmap = test::SolidBitmap(160, 120, {i % 256, (i * 7) % 256, (i * 13) % 256});
    Cache->StoreInRing(photos.back().get(), 3, bitmap);
    EXPECT_TRUE(Cache->IsInRing(photos.back().get(), 3));
  }
  const int32_t counter = Cache->RingBlockCounter();
  EXPECT_GT(counter, 16);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    TCatalogItem* photo = photos[i].get();
    const bool valid = photo->CacheSlotA(3) > counter - 16;
    TBitmap24 bitmap;
    ASSERT_EQ(Cache->LoadFromRing(photo, 3, bitmap), valid) << i;
    if (valid) {
      ++kept;
      EXPECT_EQ(bitmap.Width(), 160);
      const uint8_t* p = bitmap.ScanLine(119) + 159 * 3;
      EXPECT_EQ(p[0], (i * 13) % 256);
      EXPECT_EQ(p[1], (i * 7) % 256);
      EXPECT_EQ(p[2], i % 256);
    } else {
      EXPECT_EQ(photo->CacheSlotA(3), -1);
      EXPECT_EQ(photo->CacheSlotB(3), -1);
    }
  }
  EXPECT_GT(kept, 16 * 8);
  EXPECT_LT(kept, count);

  TCatalogItem intruder(QStringLiteral("x.jpg"));
  TCatalogItem* last = photos.back().get();
  intruder.SetCacheSlotA(3, last->CacheSlotA(3));
  intruder.SetCacheSlotB(3, last->CacheSlotB(3));
  TBitmap24 bitmap;
  EXPECT_FALSE(Cache->LoadFromRing(&intruder, 3, bitmap));
  EXPECT_FALSE(Cache->LoadFromRing(last, 2, bitmap));  // another size
  // The same references in another cache instance are not valid either.
  auto other = Reopen();
  EXPECT_FALSE(other->IsInRing(last, 3));
}

TEST_F(ImageCache, RingTakesLargeThumbnailsWithoutOverrunningABlock) {
  // 192 x 192 entries are bigger than the room above the fill limit.
  std::vector<std::unique_ptr<TCatalogItem>> photos;
  for (int i = 0; i < 40; ++i) {
    photos.push_back(std::make_unique<TCatalogItem>(QStringLiteral("%1.jpg").arg(i)));
    Cache->StoreInRing(photos.back().get(), 4, test::SolidBitmap(192, 192, {i, 2 * i, 3 * i}));
  }
  for (int i = 24; i < 40; ++i) {
    TBitmap24 bitmap;
    ASSERT_TRUE(Cache->LoadFromRing(photos[i].get(), 4, bitmap)) << i;
    EXPECT_EQ(bitmap.ScanLine(191)[191 * 3], 3 * i);  // blue
  }
  // Nothing larger than a block is stored.
  TCatalogItem huge(QStringLiteral("huge.jpg"));
  Cache->StoreInRing(&huge, 4, TBitmap24(800, 800));
  EXPECT_FALSE(Cache->IsInRing(&huge, 4));
}

// The UI thread draws from the ring only; the cell layout centres the size asked for and scales
// another size to fit.
TEST_F(ImageCache, DrawingLaysTheThumbnailOutInTheCell) {
  TCatalogItem photo(QStringLiteral("p.jpg"));
  Add(photo, 1, test::kGreen, 96, 72);
  auto fresh = Reopen();
  TThumbnailDrawing drawing;
  const TThumbRect cell{10, 20, 10 + 128, 20 + 128};
  EXPECT_FALSE(fresh->DrawThumbnail(cell, false, 2, &photo, drawing, TThumbnailAccess::taRingOnly));
  EXPECT_TRUE(drawing.Bitmap.Empty());

  // Only the 96-pixel thumbnail exists: drawn for the 128 cell, scaled up to fit.
  ASSERT_TRUE(fresh->DrawThumbnail(cell, false, 2, &photo, drawing, TThumbnailAccess::taFiles));
  EXPECT_EQ(drawing.SizeIndex, 1);
  EXPECT_TRUE(drawing.Scaled);
  EXPECT_EQ(drawing.Bitmap.Width(), 128);
  EXPECT_EQ(drawing.Bitmap.Height(), 96);
  EXPECT_EQ(drawing.ImageRect, (TThumbRect{10, 36, 138, 132}));
  EXPECT_EQ(drawing.EdgeRect, (TThumbRect{9, 35, 139, 133}));
  EXPECT_TRUE(test::CentreIs(drawing.Bitmap, test::kGreen));

  // Now in the ring: the UI thread's draw finds it; the size asked for is centred unscaled.
  TThumbnailDrawing exact;
  const TThumbRect small{0, 0, 100, 80};
  ASSERT_TRUE(fresh->DrawThumbnail(small, false, 1, &photo, exact));
  EXPECT_FALSE(exact.Scaled);
  EXPECT_EQ(exact.Bitmap.Width(), 96);
  EXPECT_EQ(exact.ImageRect, (TThumbRect{2, 4, 98, 76}));

  // A larger size wins over nothing when no smaller one exists.
  TCatalogItem big(QStringLiteral("big.jpg"));
  Add(big, 4, test::kRed, 192, 144);
  TBitmap24 bitmap;
  int found = 0;
  ASSERT_TRUE(Cache->GetThumbnail(&big, bitmap, false, found));
  EXPECT_EQ(found, 4);
  EXPECT_FALSE(Cache->DrawThumbnail({0, 0, 0, 10}, false, 4, &big, drawing));
}

// The photo's corrections and orientation are applied to every thumbnail handed out, never to
// what the cache keeps.
TEST_F(ImageCache, ThumbnailsCarryThePhotosCorrectionsAndOrientation) {
  TCatalogItem photo(QStringLiteral("p.jpg"));
  const QByteArray data = test::RedBlueJpeg(160, 120);
  Cache->AppendThumbnail(&photo, 3, StreamOf(data));
  imaging::TImageCorrectionRec negative;
  negative.Effect3 = imaging::efNegative;
  negative.UpdateApplied();
  struct TCase {
    uint16_t Orientation;
    bool Negative;
    int Width, Height;
    TRgb TopLeft, BottomRight;
  };
  const TRgb red = test::kRed, blue = test::kBlue;
  const TRgb invRed{255 - red.R, 255 - red.G, 255 - red.B};
  const TRgb invBlue{255 - blue.R, 255 - blue.G, 255 - blue.B};
  const TCase cases[] = {
      {1, false, 160, 120, red, blue},      {6, false, 120, 160, red, blue},
      {8, false, 120, 160, blue, red},      {3, false, 160, 120, blue, red},
      {2, false, 160, 120, blue, red},      {1, true, 160, 120, invRed, invBlue},
      {6, true, 120, 160, invRed, invBlue},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Orientation << " " << c.Negative);
    photo.SetOrientation(c.Orientation);
    photo.SetCorrection(c.Negative ? negative.ToBytes() : imaging::TImageCorrectionRec().ToBytes());
    for (const TThumbnailAccess access :
         {TThumbnailAccess::taFiles, TThumbnailAccess::taRingOnly}) {
      TBitmap24 bitmap;
      int found = 3;
      ASSERT_TRUE(Cache->GetThumbnail(&photo, bitmap, false, found, access));
      ASSERT_EQ(bitmap.Width(), c.Width);
      ASSERT_EQ(bitmap.Height(), c.Height);
      const auto near = [](const test::TMeanBgr& m, TRgb e) {
        return std::abs(m.R - e.R) < 14 && std::abs(m.G - e.G) < 14 && std::abs(m.B - e.B) < 14;
      };
      EXPECT_TRUE(near(test::MeanOf(bitmap, 2, 2, 20, 20), c.TopLeft));
      EXPECT_TRUE(near(test::MeanOf(bitmap, c.Width - 20, c.Height - 20, c.Width - 2, c.Height - 2),
                       c.BottomRight));
    }
  }
  // The record itself is unchanged.
  core::TMemoryStream back;
  ASSERT_TRUE(Cache->ReadThumbnailData(&photo, 3, back));
  EXPECT_EQ(back.Data(), data);
}

TEST_F(ImageCache, HalfLoadsDecodeTheRecordWithoutTheRing) {
  TCatalogItem photo(QStringLiteral("p.jpg"));
  Add(photo, 3, test::kBlue);
  auto fresh = Reopen();
  TBitmap24 bitmap;
  ASSERT_TRUE(fresh->LoadThumbnailHalf(&photo, 3, bitmap));
  EXPECT_EQ(bitmap.Width(), 160);
  EXPECT_FALSE(fresh->IsInRing(&photo, 3));
  EXPECT_FALSE(fresh->LoadThumbnailHalf(&photo, 3, bitmap, TThumbnailAccess::taRingOnly));
  // With the fast decoder switched off the standard decoder reads it at half scale.
  const bool mmx = imaging::MmxFlag();
  imaging::OverrideMmxFlag(false);
  const bool ok = fresh->LoadThumbnailHalf(&photo, 3, bitmap);
  imaging::OverrideMmxFlag(mmx);
  ASSERT_TRUE(ok);
  EXPECT_EQ(bitmap.Width(), 80);
  EXPECT_TRUE(test::CentreIs(bitmap, test::kBlue));
}

// Bitmap files stored at the position by older versions (entry state other than 2) are read;
// damaged ones clear the position.
TEST_F(ImageCache, OlderBitmapEntriesAreRead) {
  const int w = 5, h = 3;
  const int row = (w * 3 + 3) & ~3;
  QByteArray bmp(14 + 40 + row * h, '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, uint32_t(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  bmp[26] = 1;
  bmp[28] = 24;
  for (int y = 0; y < h; ++y)  // bottom-up: stored row 0 is the picture's last row
    for (int x = 0; x < w; ++x) bmp[54 + y * row + x * 3 + 2] = char(10 * (h - 1 - y) + x);
  TCatalogItem filler(QStringLiteral("f.jpg"));
  Add(filler, 0, test::kRed, 80, 60);
  const int32_t at = Cache->CacheFileSize(0);
  Cache.reset();
  QFile file(CachePath(Folder, 0));
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(bmp);
  file.close();
  Cache = Reopen();

  TCatalogItem photo(QStringLiteral("p.jpg"));
  photo.SetThumbnailState(0, 1);
  photo.SetThumbnailIndex(0, at);
  TBitmap24 bitmap;
  ASSERT_TRUE(Cache->LoadThumbnail(&photo, 0, bitmap));
  ASSERT_EQ(bitmap.Width(), w);
  ASSERT_EQ(bitmap.Height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(bitmap.ScanLine(y)[x * 3 + 2], 10 * y + x);
  EXPECT_TRUE(Cache->IsInRing(&photo, 0));

  TCatalogItem damaged(QStringLiteral("d.jpg"));
  damaged.SetThumbnailState(0, 1);
  damaged.SetThumbnailIndex(0, 0);  // a JPEG record, not a bitmap file
  EXPECT_FALSE(Cache->LoadThumbnail(&damaged, 0, bitmap));
  EXPECT_EQ(damaged.ThumbnailIndex(0), -1);
}

}  // namespace
}  // namespace marlo::engine
