#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <vector>

#include "bitmap_fixtures.h"
#include "imaging/jpeg_decoder.h"

namespace marlo::imaging {
namespace {

using test::FlatBitmap;
using test::GreyBitmap;
using test::GreyValues;
using test::NoiseBitmap;
using test::SamePixels;

using TGrey = std::vector<std::vector<int>>;

TBitmap24 Resampled(const TBitmap24& source, int width, int height, int method) {
  TBitmap24 target(width, height);
  Resample(source, target, method);
  return target;
}

TEST(ResampleTest, NothingToDoAbortsQuietly) {
  const TBitmap24 source = NoiseBitmap(8, 6);
  for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
    TBitmap24 target(w, h);
    EXPECT_THROW(Resample(source, target, rmFast), EImageAbort);
    EXPECT_THROW(Resample(source, target, rmSinc), EImageAbort);
    EXPECT_THROW(ResizeBilinear(source, target), EImageAbort);
    EXPECT_THROW(ResizeArea(source, target), EImageAbort);
    TBitmap24 empty(w, h);
    TBitmap24 into(4, 4);
    EXPECT_THROW(Resample(empty, into, rmSinc), EImageAbort);
  }
  TBitmap24 bitmap = source;
  for (const auto& [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -3}}) {
    EXPECT_THROW(ResizeBitmap(bitmap, w, h, {}, rmFast), EImageAbort);
    EXPECT_THROW(ResizeToFill(bitmap, w, h, {}, rmSinc), EImageAbort);
  }
  TBitmap24 empty;
  EXPECT_THROW(ResizeBitmap(empty, 5, 5, {}, rmFast), EImageAbort);
  EXPECT_THROW(ResizeToFill(empty, 5, 5, {}, rmFast), EImageAbort);
  EXPECT_TRUE(SamePixels(bitmap, source));
}

TEST(ResampleTest, BilinearSteps) {
  // Columns: step (5 - 1) / 3 = 1.3333334. x = 1 blends columns 1 and 2 with weight
  // trunc(0.3333 * 256) = 85: (100 * 171 + 200 * 85) >> 8 = 133; x = 2 blends 2 and 3 with 170:
  // (200 * 86 + 50 * 170) >> 8 = 100.
  EXPECT_EQ(GreyValues(Resampled(GreyBitmap({{0, 100, 200, 50, 250}}), 3, 1, rmFast)),
            (TGrey{{0, 133, 100}}));
  // Rows: step 3 / 5 = 0.6 (as a float a little above); weights 153, 51, 204, 102.
  EXPECT_EQ(GreyValues(Resampled(GreyBitmap({{0}, {60}, {120}, {240}}), 1, 5, rmFast)),
            (TGrey{{0}, {35}, {71}, {107}, {167}}));
  // A one-pixel source repeats itself in both directions; a one-pixel target takes pixel (0,0).
  EXPECT_EQ(GreyValues(Resampled(GreyBitmap({{77}}), 3, 2, rmFast)),
            (TGrey{{77, 77, 77}, {77, 77, 77}}));
  TBitmap24 dot(1, 1);
  ResizeBilinear(GreyBitmap({{9, 200, 50}, {1, 2, 3}}), dot);
  EXPECT_EQ(GreyValues(dot), (TGrey{{9}}));
}

TEST(ResampleTest, AreaBlocks) {
  // 7 x 5 to 2 x 2: columns take 0..2 and 3..5 (s = 3; column 6 is never used), rows 0..2 and
  // 3..4 (t = 2; row 0 reaches one row further). Pixel (x, y) = 10 x + 40 y, except (0,0) = 255
  // and the unused column 6 = 255: means (450 + 255) / 9 = 78, 720 / 9 = 80, 900 / 6 = 150, 180.
  TBitmap24 source(7, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int v = x == 6 || (x == 0 && y == 0) ? 255 : 10 * x + 40 * y;
      test::SetPixel(source, x, y, {v, v, v});
    }
  }
  EXPECT_EQ(GreyValues(Resampled(source, 2, 2, rmFast)), (TGrey{{78, 80}, {150, 180}}));
  TBitmap24 direct(2, 2);
  ResizeArea(source, direct);
  EXPECT_EQ(GreyValues(direct), (TGrey{{78, 80}, {150, 180}}));
  // One target pixel: columns 0..5, rows 0..4: (750 + 2400 + 255) / 30 = 113.5.
  EXPECT_EQ(GreyValues(Resampled(source, 1, 1, rmFast)), (TGrey{{113}}));
}

TEST(ResampleTest, FastMethodChoosesByTheWidthRatio) {
  const TBitmap24 source = NoiseBitmap(40, 30);
  for (const auto& [w, h, area] :
       {std::tuple{20, 15, true}, {21, 15, false}, {19, 40, true}, {60, 10, false}, {1, 1, true}}) {
    TBitmap24 expected(w, h);
    if (area) {
      ResizeArea(source, expected);
    } else {
      ResizeBilinear(source, expected);
    }
    EXPECT_TRUE(SamePixels(Resampled(source, w, h, rmFast), expected)) << w << "x" << h;
  }
}

TEST(ResampleTest, AreaRatiosAbove255GoThroughFourTimesTheTarget) {
  // 320 x 240 to 16 x 12 has the area ratio 400: first to 64 x 48 (ratio 16 there).
  const TBitmap24 source = NoiseBitmap(320, 240);
  TBitmap24 between(64, 48), twoSteps(16, 12);
  ResizeArea(source, between);
  ResizeArea(between, twoSteps);
  EXPECT_TRUE(SamePixels(Resampled(source, 16, 12, rmFast), twoSteps));
  // Blocks of 400 noise pixels average out near the middle.
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      for (const int v : test::PixelAt(twoSteps, x, y)) EXPECT_NEAR(v, 127, 25);
    }
  }
  // Very uneven ratios and huge blocks neither overflow nor crash.
  const TBitmap24 white = FlatBitmap(3000, 2, {255, 255, 255});
  EXPECT_EQ(GreyValues(Resampled(white, 1, 1, rmFast)), (TGrey{{255}}));
  EXPECT_EQ(GreyValues(Resampled(FlatBitmap(600, 2, {255, 255, 255}), 2, 4, rmFast)),
            (TGrey{{255, 255}, {255, 255}, {255, 255}, {255, 255}}));
}

TEST(ResampleTest, SincHandComputed) {
  // 2 -> 4: c = 0.5, centres -0.25, 0.25, 0.75, 1.25. With sinc(0.25) = 4 s / pi and
  // sinc(0.75) = (4/3) s / pi, sinc(1.25) = -0.8 s / pi, the 14-bit weights are
  // (20480, -4096), (12288, 4096), (4096, 12288), (-4096, 20480).
  // [100, 201]: 74.75, 125.25, 175.75, 226.25; [0, 255]: below 0 and above 255 clamp.
  EXPECT_EQ(GreyValues(Resampled(GreyBitmap({{100, 201}}), 4, 1, rmSinc)),
            (TGrey{{74, 125, 175, 226}}));
  EXPECT_EQ(GreyValues(Resampled(GreyBitmap({{0, 255}}), 4, 1, rmSinc)),
            (TGrey{{0, 63, 191, 255}}));
  EXPECT_EQ(GreyValues(Resampled(GreyBitmap({{100}, {201}}), 1, 4, rmSinc)),
            (TGrey{{74}, {125}, {175}, {226}}));
  // Same size: one tap of full weight.
  const TBitmap24 noise = NoiseBitmap(9, 7);
  EXPECT_TRUE(SamePixels(Resampled(noise, 9, 7, rmSinc), noise));
}

// Weights that did not add up to exactly 16384 would turn white into 254 somewhere.
TEST(ResampleTest, SincKeepsFlatPicturesFlat) {
  for (const auto& [sw, sh, tw, th] : {std::tuple{1, 1, 7, 5},
                                       {1, 9, 3, 1},
                                       {13, 7, 1, 1},
                                       {640, 480, 37, 23},
                                       {37, 23, 640, 480},
                                       {300, 200, 299, 201},
                                       {101, 3, 7, 50},
                                       {2, 2, 3, 3}}) {
    for (const test::TBgr& colour : {test::TBgr{255, 255, 255}, test::TBgr{0, 128, 1}}) {
      const TBitmap24 result = Resampled(FlatBitmap(sw, sh, colour), tw, th, rmSinc);
      ASSERT_TRUE(SamePixels(result, FlatBitmap(tw, th, colour)))
          << sw << "x" << sh << " -> " << tw << "x" << th;
    }
  }
}

// The SIMD passes do the same integer sums as the plain ones, in another order.
TEST(ResampleTest, SimdAndPlainGiveTheSameBytes) {
  const bool saved = MmxFlag();
  for (const auto& [sw, sh, tw, th] : {std::tuple{101, 77, 40, 30},
                                       {40, 30, 101, 77},
                                       {7, 5, 6, 9},
                                       {1, 1, 5, 5},
                                       {256, 3, 3, 256}}) {
    const TBitmap24 source = NoiseBitmap(sw, sh, static_cast<uint32_t>(sw * 131 + th));
    for (const int method : {rmFast, rmSinc}) {
      OverrideMmxFlag(false);
      const TBitmap24 plain = Resampled(source, tw, th, method);
      OverrideMmxFlag(true);
      const TBitmap24 wide = Resampled(source, tw, th, method);
      EXPECT_TRUE(SamePixels(plain, wide)) << sw << "x" << sh << " -> " << tw << "x" << th;
    }
  }
  OverrideMmxFlag(saved);
}

// A picture large enough for the filtered resampler to work in two bands on two threads, and to
// read most source rows in place: the plain variant, the SIMD one in bands (no progress event)
// and the SIMD one in a single band (with an event) give the same bytes. Odd widths put the last
// pixel's over-read right at the end of the bitmap's memory.
TEST(ResampleTest, LargeFilteredResampleIsTheSameInBandsAndInOne) {
  const bool saved = MmxFlag();
  for (const auto& [sw, sh, tw, th] : {std::tuple{1001, 751, 717, 538},  // shrink, ratio 1.4
                                       {601, 449, 1203, 897},            // enlarge
                                       {2001, 301, 513, 1025}}) {        // mixed
    SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << tw << "x" << th);
    const TBitmap24 source = NoiseBitmap(sw, sh, static_cast<uint32_t>(sw + th));
    OverrideMmxFlag(false);
    const TBitmap24 plain = Resampled(source, tw, th, rmSinc);
    OverrideMmxFlag(true);
    const TBitmap24 bands = Resampled(source, tw, th, rmSinc);
    TBitmap24 single(tw, th);
    int lastPercent = -1;
    Resample(source, single, rmSinc, [&](TProgressStage, int percent) { lastPercent = percent; });
    EXPECT_EQ(lastPercent, 100);
    EXPECT_TRUE(SamePixels(plain, bands));
    EXPECT_TRUE(SamePixels(plain, single));
  }
  OverrideMmxFlag(saved);
}

TEST(ResizeBitmapTest, MatchingSideLeavesTheBitmapAlone) {
  const TBitmap24 original = NoiseBitmap(400, 300);
  for (const auto& [w, h] : {std::pair{400, 200}, {200, 300}, {400, 300}}) {
    TBitmap24 bitmap = original;
    ResizeBitmap(bitmap, w, h, {}, rmSinc);
    EXPECT_TRUE(SamePixels(bitmap, original)) << w << "x" << h;
  }
  TBitmap24 bitmap = original;
  ResizeBitmap(bitmap, 100, 75, {}, rmFast);
  EXPECT_TRUE(SamePixels(bitmap, Resampled(original, 100, 75, rmFast)));
}

TEST(ResizeToFillTest, CoversTheBoxAndCropsTheMiddle) {
  // 400 x 300 into 100 x 100: rh = 1/3 > rw, cover 133 x 100, 33 columns over: 17 on the left
  // (16.5 rounded up), 16 on the right.
  const TBitmap24 original = NoiseBitmap(400, 300);
  TBitmap24 bitmap = original;
  ResizeToFill(bitmap, 100, 100, {}, rmSinc);
  TBitmap24 cover = Resampled(original, 133, 100, rmSinc);
  Crop(cover, 17, 16, {}, 0, 0);
  EXPECT_TRUE(SamePixels(bitmap, cover));

  // Portrait into a wide box: the width is the box's, the height overhangs.
  bitmap = NoiseBitmap(30, 90);
  ResizeToFill(bitmap, 40, 20, {}, rmFast);
  EXPECT_EQ(bitmap.Width(), 40);
  EXPECT_EQ(bitmap.Height(), 20);
  // A box the bitmap already fills on one side keeps that side and crops the other.
  bitmap = GreyBitmap({{1, 2, 3, 4, 5}});
  ResizeToFill(bitmap, 2, 1, {}, rmFast);
  EXPECT_EQ(GreyValues(bitmap), (TGrey{{3, 4}}));
}

TEST(CropTest, RemovesTheMargins) {
  TBitmap24 bitmap = GreyBitmap({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  Crop(bitmap, 1, 2, {}, 1, 1);  // left 1, right 2, bottom 1, top 1
  EXPECT_EQ(GreyValues(bitmap), (TGrey{{6}}));
  bitmap = GreyBitmap({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  Crop(bitmap, 0, 0, {}, 2, 0);
  EXPECT_EQ(GreyValues(bitmap), (TGrey{{1, 2, 3, 4}}));
  EXPECT_THROW(Crop(bitmap, -1, 0, {}, 0, 0), EImageAbort);
  EXPECT_THROW(Crop(bitmap, 3, 2, {}, 0, 0), EImageAbort);
  Crop(bitmap, 2, 2, {}, 0, 0);
  EXPECT_EQ(bitmap.Width(), 0);
}

}  // namespace
}  // namespace marlo::imaging
