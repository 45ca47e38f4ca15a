#include <gtest/gtest.h>

#include <cstring>

#include "imaging/bitmap24.h"
#include "imaging/image_turns.h"
#include "imaging/orientation.h"

namespace marlo::imaging {
namespace {

// A 3 x 2 picture whose six pixels all differ, so every turn and mirror gives its own result.
TBitmap24 Marked() {
  TBitmap24 b(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = static_cast<uint8_t>(10 * y + x);
      p[1] = p[2] = 0;
    }
  return b;
}

bool Same(const TBitmap24& a, const TBitmap24& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int32_t y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
  return true;
}

// The picture as shown for an orientation value: its parts applied in drawing order.
TBitmap24 Shown(int32_t value) {
  TBitmap24 b = Marked();
  const TOrientationParts p = SplitOrientation(value);
  ApplyTurnAndFlips(p.Turn, p.FirstFlip, p.SecondFlip, {}, b);
  return b;
}

TEST(Orientation, SplitAndMakeAreInverse) {
  for (int32_t v = 1; v <= 8; ++v) {
    const TOrientationParts p = SplitOrientation(v);
    EXPECT_EQ(MakeOrientation(p.Turn, p.FirstFlip, p.SecondFlip), v) << v;
  }
  // Values outside 1-8 read as upright.
  for (int32_t v : {0, 9, -1}) {
    const TOrientationParts p = SplitOrientation(v);
    EXPECT_EQ(p.Turn, 0);
    EXPECT_FALSE(p.FirstFlip || p.SecondFlip);
  }
}

// Every value shows the stored picture in a different way, and the transforms of a value agree
// with doing the same to the picture it shows: the two tables check each other against pixels.
TEST(Orientation, TransformsMatchWhatTheyDoToThePicture) {
  for (int32_t a = 1; a <= 8; ++a)
    for (int32_t b = a + 1; b <= 8; ++b) EXPECT_FALSE(Same(Shown(a), Shown(b))) << a << " " << b;
  for (int32_t v = 1; v <= 8; ++v) {
    TBitmap24 right = Shown(v), left = Shown(v), topBottom = Shown(v), leftRight = Shown(v);
    RotateBitmapRight(right);
    RotateBitmapLeft(left);
    MirrorTopBottom(topBottom);
    MirrorLeftRight(leftRight);
    EXPECT_TRUE(Same(Shown(TurnRight(v)), right)) << v;
    EXPECT_TRUE(Same(Shown(TurnLeft(v)), left)) << v;
    EXPECT_TRUE(Same(Shown(FlipTopBottom(v)), topBottom)) << v;
    EXPECT_TRUE(Same(Shown(FlipLeftRight(v)), leftRight)) << v;
  }
}

TEST(Orientation, KnownCases) {
  EXPECT_EQ(TurnLeft(6), 1);
  EXPECT_EQ(FlipLeftRight(8), 7);
  EXPECT_EQ(TurnRight(0), 1);  // anything outside 1-7 counts as 8
  EXPECT_EQ(TurnRight(42), 1);
  EXPECT_EQ(MakeOrientation(5, false, false), 6);  // turns count modulo 4
  EXPECT_EQ(MakeOrientation(-1, false, false), 8);
}

}  // namespace
}  // namespace marlo::imaging
