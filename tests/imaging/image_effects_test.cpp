#include "imaging/image_effects.h"

#include <gtest/gtest.h>

#include "bitmap_fixtures.h"

namespace marlo::imaging {
namespace {

using test::FlatBitmap;
using test::GreyBitmap;
using test::PixelAt;
using test::TBgr;

// A 3x3 grey fixture: uneven enough that no kernel gives its centre back by accident. The
// expected values below are worked out by hand from the kernels, with the border pixels seeing
// their own row and column repeated beyond the edge. For the centre: C 100, N = 360, T 20, L 40,
// R 60, B 80, corners 10, 30, 70, 50.
TBitmap24 Fixture() {
  return GreyBitmap({{10, 20, 30}, {40, 100, 60}, {70, 80, 50}});
}

struct TKernelCase {
  uint8_t Code;
  int TopLeft, Centre, BottomRight;  // grey values at (0,0), (1,1), (2,2)
};

class KernelTest : public ::testing::TestWithParam<TKernelCase> {};

TEST_P(KernelTest, GivesTheHandComputedValues) {
  const TKernelCase c = GetParam();
  TBitmap24 bitmap = Fixture();
  ApplyEffect(bitmap, c.Code);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (TBgr{c.TopLeft, c.TopLeft, c.TopLeft}));
  EXPECT_EQ(PixelAt(bitmap, 1, 1), (TBgr{c.Centre, c.Centre, c.Centre}));
  EXPECT_EQ(PixelAt(bitmap, 2, 2), (TBgr{c.BottomRight, c.BottomRight, c.BottomRight}));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, KernelTest,
    ::testing::Values(
        // (24C - N) / 16: (240 - 250) / 16 -> 0; 2040 / 16 = 127.5; 670 / 16 = 41.9
        TKernelCase{efSharpenWeak, 0, 127, 41},
        TKernelCase{efSharpenMedium, 0, 155, 33},  // 1240 / 8; 270 / 8
        TKernelCase{efSharpenStrong, 0, 210, 17},  // 840 / 4; 70 / 4
        TKernelCase{efSoften, 23, 60, 60},         // 370 >> 4; 960 >> 4; 970 >> 4
        TKernelCase{efLowPass, 23, 60, 60},
        TKernelCase{efMean, 28, 51, 64},  // 260 * 3640 >> 15; 460 * ...; 580 * ...
        TKernelCase{efMaximum, 100, 100, 100}, TKernelCase{efMinimum, 10, 10, 50},
        TKernelCase{efMedian, 20, 50, 60},
        TKernelCase{efEmbossDiagonal, 218, 168, 78},  // BR - TL + 128
        TKernelCase{efEmbossSix, 255, 248, 38},       // 258 clamps
        TKernelCase{efLaplacian4, 40, 0, 40}, TKernelCase{efLaplacian8, 170, 0, 130},
        // sqrt(170^2 + 90^2) = 192.4; sqrt(200^2 + 40^2) = 204.0; sqrt(50^2 + 130^2) = 139.3
        TKernelCase{efSobel, 192, 204, 139},
        TKernelCase{efSketch, 63, 51, 116},  // grey is a no-op here: 255 - Sobel
        // (C div 32) * 32 - Sobel / 2 + 32: 0 - 96 + 32; 96 - 102 + 32; 32 - 69 + 32
        TKernelCase{efIllustration1, 0, 26, 0},
        // smoothing makes the centre (160 + 800 + 1600) div 36 = 71; then 8-neighbour Laplacian
        // 221 - 80 = 141 at the corner, 360 - 568 -> 0 at the centre, 501 - 400 = 101
        TKernelCase{efSmooth, 10, 71, 50}, TKernelCase{efPencil, 114, 255, 154},
        TKernelCase{efIllustration2, 0, 96, 0}));

TEST(EffectTest, ChannelsAreFilteredApart) {
  TBitmap24 bitmap(3, 3);
  const TBitmap24 grey = Fixture();
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const int v = PixelAt(grey, x, y)[0];
      test::SetPixel(bitmap, x, y, {v, 255 - v, 128});
    }
  }
  TBitmap24 max = bitmap;
  ApplyEffect(max, efMaximum);
  EXPECT_EQ(PixelAt(max, 1, 1), (TBgr{100, 245, 128}));
  ApplyEffect(bitmap, efSharpenWeak);
  // Green: C = 155, N = 8 * 255 - 360 = 1680, (24 * 155 - 1680) / 16 = 127.5; red stays flat.
  EXPECT_EQ(PixelAt(bitmap, 1, 1), (TBgr{127, 127, 128}));
}

TEST(EffectTest, FlatPicturesStayFlatUnderTheSmoothingKernels) {
  for (const uint8_t code : {efSharpenWeak, efSharpenMedium, efSharpenStrong, efSoften, efMaximum,
                             efMinimum, efMedian, efLowPass, efSmooth, efSoften4x4}) {
    TBitmap24 bitmap = FlatBitmap(6, 5, {37, 201, 255});
    ApplyEffect(bitmap, code);
    EXPECT_TRUE(test::SamePixels(bitmap, FlatBitmap(6, 5, {37, 201, 255}))) << int(code);
  }
  // The mean's factor 3640 / 32768 is a little below 1/9: white comes out as 254.
  TBitmap24 white = FlatBitmap(3, 3, {255, 255, 255});
  ApplyEffect(white, efMean);
  EXPECT_EQ(PixelAt(white, 1, 1), (TBgr{254, 254, 254}));
}

TEST(EffectTest, MedianRemovesASingleBrightPixel) {
  TBitmap24 bitmap = GreyBitmap({{5, 5, 5, 5}, {5, 250, 5, 5}, {5, 5, 5, 5}});
  ApplyEffect(bitmap, efMedian);
  EXPECT_EQ(test::GreyValues(bitmap), test::GreyValues(FlatBitmap(4, 3, {5, 5, 5})));
}

TEST(EffectTest, PointEffects) {
  struct TCase {
    uint8_t Code;
    TBgr Expected;
  };
  // Y = (9798 * 200 + 19234 * 100 + 3736 * 10 + 16384) >> 15 = 120; sepia red
  // 255 * (120/255)^0.75 = 144.9, blue 255 * (120/255)^(4/3) = 93.3.
  for (const TCase& c :
       {TCase{efGreyScale, {120, 120, 120}}, TCase{efSepia, {93, 120, 145}},
        TCase{efNegative, {245, 155, 55}}, TCase{efNone, {10, 100, 200}}, TCase{5, {10, 100, 200}},
        TCase{41, {10, 100, 200}}, TCase{0x80 | efNegative, {245, 155, 55}}}) {
    TBitmap24 bitmap = FlatBitmap(2, 2, {10, 100, 200});
    ApplyEffect(bitmap, c.Code);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), c.Expected) << int(c.Code);
  }
}

TEST(EffectTest, InPlaceSmoothingSeesItsOwnNewValues) {
  // (1,1) becomes 71 as in the 3x3 case; (2,1) then reads 71 on its left:
  // (20 + 40 + 80 + 20 + 4 * (30 + 71 + 90 + 50) + 16 * 60) div 36 = 2084 div 36 = 57.
  TBitmap24 bitmap = GreyBitmap({{10, 20, 30, 40}, {40, 100, 60, 90}, {70, 80, 50, 20}});
  ApplyEffect(bitmap, efSmooth);
  EXPECT_EQ(test::GreyValues(bitmap),
            (std::vector<std::vector<int>>{{10, 20, 30, 40}, {40, 71, 57, 90}, {70, 80, 50, 20}}));

  // 4x4 soften: 255 * 113 * 113 div 64009 = 50 at (1,1); (2,1) then sees 50 at dx = -1:
  // 50 * 75 * 113 div 64009 = 6. Only columns 1..W-3 of rows 1..H-3 change.
  TBitmap24 dot = FlatBitmap(5, 4, {0, 0, 0});
  test::SetPixel(dot, 1, 1, {255, 255, 255});
  ApplyEffect(dot, efSoften4x4);
  std::vector<std::vector<int>> expected(4, std::vector<int>(5, 0));
  expected[1][1] = 50;
  expected[1][2] = 6;
  EXPECT_EQ(test::GreyValues(dot), expected);

  TBitmap24 narrow = GreyBitmap({{0, 0, 0}, {0, 255, 0}, {0, 0, 0}, {0, 0, 0}});
  ApplyEffect(narrow, efSoften4x4);
  EXPECT_EQ(PixelAt(narrow, 1, 1)[0], 255);
}

// 200 pixels: two at 20, 196 at 120, two at 220. low = trunc(1.5) = 1, high = trunc(199.5) =
// 199, so m = 19 and h = 219: v -> (v - 19) * 255 / 200.
TBitmap24 StretchFixture(int (*channel)(int v, int k)) {
  TBitmap24 bitmap(20, 10);
  for (int i = 0; i < 200; ++i) {
    const int v = i < 2 ? 20 : i >= 198 ? 220 : 120;
    test::SetPixel(bitmap, i % 20, i / 20, {channel(v, 0), channel(v, 1), channel(v, 2)});
  }
  return bitmap;
}

TEST(EffectTest, Stretches) {
  auto grey = [](int v, int) { return v; };
  TBitmap24 bitmap = StretchFixture(grey);
  ApplyEffect(bitmap, efStretchBrightness);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (TBgr{1, 1, 1}));        // 1.275
  EXPECT_EQ(PixelAt(bitmap, 5, 5), (TBgr{129, 129, 129}));  // 128.775
  EXPECT_EQ(PixelAt(bitmap, 19, 9), (TBgr{255, 255, 255}));

  // Automatic correction: the same, then per channel with m = 0, h = 254: 129 -> 129.5 -> 130.
  bitmap = StretchFixture(grey);
  ApplyEffect(bitmap, efAutoContrast);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (TBgr{1, 1, 1}));
  EXPECT_EQ(PixelAt(bitmap, 5, 5), (TBgr{130, 130, 130}));

  // Per channel: blue as above; green 10/60/110 gives m = 9, h = 109; red 235/135/35 gives
  // m = 34, h = 234.
  bitmap = StretchFixture([](int v, int k) { return k == 0 ? v : k == 1 ? v / 2 : 255 - v; });
  ApplyEffect(bitmap, efStretchChannels);
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (TBgr{1, 3, 255}));
  EXPECT_EQ(PixelAt(bitmap, 5, 5), (TBgr{129, 130, 129}));
  EXPECT_EQ(PixelAt(bitmap, 19, 9), (TBgr{255, 255, 1}));

  // One flat channel keeps all three as they are.
  bitmap = StretchFixture([](int v, int k) { return k == 2 ? 128 : v; });
  const TBitmap24 before = bitmap;
  ApplyEffect(bitmap, efStretchChannels);
  EXPECT_TRUE(test::SamePixels(bitmap, before));

  // More than 100 pixels of one luminance: m equals h, nothing changes (100 pixels would not do:
  // high would then be all of them).
  TBitmap24 flat = FlatBitmap(11, 10, {77, 77, 77});
  ApplyEffect(flat, efStretchBrightness);
  EXPECT_TRUE(test::SamePixels(flat, FlatBitmap(11, 10, {77, 77, 77})));
}

TEST(EffectTest, EveryCodeCopesWithTinyAndEmptyBitmaps) {
  for (int code = 0; code < 256; ++code) {
    for (const auto& [w, h] : {std::pair{0, 0}, {1, 1}, {2, 1}, {1, 3}, {3, 2}, {4, 4}, {5, 7}}) {
      TBitmap24 bitmap = test::NoiseBitmap(w, h, static_cast<uint32_t>(code));
      ApplyEffect(bitmap, static_cast<uint8_t>(code));
      EXPECT_EQ(bitmap.Width(), w);
      EXPECT_EQ(bitmap.Height(), h);
    }
  }
}

TEST(EffectNameTest, NamesOfTheLists) {
  EXPECT_EQ(EffectName(efNone), QStringLiteral("無し"));
  EXPECT_EQ(EffectName(efSepia), QStringLiteral("セピアカラー"));
  EXPECT_EQ(EffectName(efLaplacian4), QStringLiteral("ﾗﾌﾟﾗｼｱﾝ (4)"));
  EXPECT_EQ(EffectName(efAutoContrast), QStringLiteral("ｺﾝﾄﾗｽﾄ改善3"));
  EXPECT_EQ(EffectName(efPencil), QStringLiteral("鉛筆風？"));
  EXPECT_EQ(EffectName(efIllustration2), QStringLiteral("イラスト風?2"));
  EXPECT_EQ(EffectName(0x80 | efSharpenStrong), QStringLiteral("シャープ(強)"));  // low 7 bits
  for (const uint8_t code : {41, 127, 255, 4, 7, 23, 32}) {
    EXPECT_EQ(EffectName(code), QStringLiteral("Unknown")) << int(code);
  }
}

}  // namespace
}  // namespace marlo::imaging
