#include "imaging/fit_resample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marlo::imaging {
namespace {

// A horizontal ramp (pixel x holds x in each byte, each channel offset) resampled to a few widths:
// every target pixel must hold the value at its centre's source position (bilinear) or the
// mean of the source pixels it covers (area average), so shifts, swapped channels and weights
// that do not add up show.
TEST(FitResampleTest, RampKeepsItsValues) {
  const int32_t sourceWidth = 240;
  TBitmap24 source(sourceWidth, 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < sourceWidth; ++x) {
      uint8_t* p = source.ScanLine(y) + x * 3;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(x / 2);
      p[2] = static_cast<uint8_t>(255 - x);
    }
  }
  for (const int32_t width : {239, 200, 150, 121, 120, 60, 7}) {
    TBitmap24 target(width, 2);
    ResampleToFit(source, target);
    const double ratio = static_cast<double>(sourceWidth) / width;
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Both resamplers give the source value at the target pixel's centre on a linear ramp.
        const double at = std::clamp((x + 0.5) * ratio - 0.5, 0.0, sourceWidth - 1.0);
        const uint8_t* p = target.ScanLine(y) + x * 3;
        EXPECT_NEAR(p[0], at, 1.01) << width << " x " << x;
        EXPECT_NEAR(p[1], at / 2, 1.01) << width << " x " << x;
        EXPECT_NEAR(p[2], 255 - at, 1.01) << width << " x " << x;
      }
    }
  }
}

TEST(FitResampleTest, OnePixelSourcesAndEnlarging) {
  TBitmap24 dot(1, 1);
  dot.Fill(10, 20, 30);
  TBitmap24 big(5, 4);
  ResampleToFit(dot, big);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t* p = big.ScanLine(y) + x * 3;
      EXPECT_EQ(p[0], 10);
      EXPECT_EQ(p[1], 20);
      EXPECT_EQ(p[2], 30);
    }
  }
  TBitmap24 tall(1, 300);
  tall.Fill(1, 2, 3);
  TBitmap24 small(1, 10);
  ResampleToFit(tall, small);
  EXPECT_EQ(small.ScanLine(9)[2], 3);
}

}  // namespace
}  // namespace marlo::imaging
