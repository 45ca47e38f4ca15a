#include "imaging/image_turns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_fixtures.h"

namespace marlo::imaging {
namespace {

// A 3x2 bitmap whose pixels are the letters
//   a b c
//   d e f
// (each letter's code in all three channels), and the reverse to read a bitmap back as rows of
// letters.
TBitmap24 Letters() {
  return test::GreyBitmap({{'a', 'b', 'c'}, {'d', 'e', 'f'}});
}

std::vector<std::string> Rows(const TBitmap24& bitmap) {
  std::vector<std::string> rows;
  for (const auto& values : test::GreyValues(bitmap)) {
    rows.emplace_back();
    for (const int v : values) rows.back().push_back(static_cast<char>(v));
  }
  return rows;
}

using TRows = std::vector<std::string>;

TEST(OrientationTest, EveryExifCodeGivesTheUprightPicture) {
  struct TCase {
    int Code;
    TRows Expected;
  };
  for (const TCase& c : {
           TCase{1, {"abc", "def"}},
           TCase{2, {"cba", "fed"}},      // mirrored left-right
           TCase{3, {"fed", "cba"}},      // half turn
           TCase{4, {"def", "abc"}},      // mirrored top-bottom
           TCase{5, {"ad", "be", "cf"}},  // transposed
           TCase{6, {"da", "eb", "fc"}},  // quarter turn clockwise
           TCase{7, {"fc", "eb", "da"}},  // transverse
           TCase{8, {"cf", "be", "ad"}},  // quarter turn counter-clockwise
           TCase{0, {"abc", "def"}},
           TCase{9, {"abc", "def"}},
       }) {
    TBitmap24 bitmap = Letters();
    ApplyOrientation(bitmap, c.Code);
    EXPECT_EQ(Rows(bitmap), c.Expected) << c.Code;
  }
}

TEST(OrientationTest, PhotoTurnsAndMirrors) {
  struct TCase {
    int Turn;
    bool MirrorA, MirrorB;
    TRows Expected;
  };
  for (const TCase& c : {
           TCase{0, false, false, {"abc", "def"}}, TCase{1, false, false, {"da", "eb", "fc"}},
           TCase{2, false, false, {"fed", "cba"}}, TCase{3, false, false, {"cf", "be", "ad"}},
           TCase{0, true, false, {"def", "abc"}}, TCase{0, false, true, {"cba", "fed"}},
           TCase{1, true, false, {"fc", "eb", "da"}},  // turn first, then the mirror
           TCase{1, false, true, {"ad", "be", "cf"}}, TCase{3, true, false, {"ad", "be", "cf"}},
           TCase{2, true, true, {"abc", "def"}},
           TCase{4, false, false, {"abc", "def"}},  // not a turn
       }) {
    TBitmap24 bitmap = Letters();
    ApplyTurnAndFlips(c.Turn, c.MirrorA, c.MirrorB, {}, bitmap);
    EXPECT_EQ(Rows(bitmap), c.Expected) << c.Turn << c.MirrorA << c.MirrorB;
  }
}

TEST(OrientationTest, QuarterTurnsOfALargeBitmap) {
  // Larger than the tiles the turns work in, with sides that are not multiples of them.
  const TBitmap24 original = test::NoiseBitmap(130, 67);
  TBitmap24 right = original;
  RotateBitmapRight(right);
  ASSERT_EQ(right.Width(), 67);
  ASSERT_EQ(right.Height(), 130);
  for (int y = 0; y < right.Height(); ++y) {
    for (int x = 0; x < right.Width(); ++x) {
      ASSERT_EQ(test::PixelAt(right, x, y), test::PixelAt(original, y, 66 - x)) << x << "," << y;
    }
  }
  TBitmap24 back = right;
  RotateBitmapLeft(back);
  EXPECT_TRUE(test::SamePixels(back, original));
  ApplyOrientation(back, 6);
  ApplyOrientation(back, 8);
  EXPECT_TRUE(test::SamePixels(back, original));
  TBitmap24 half = original;
  RotateBitmap180(half);
  RotateBitmap180(half);
  EXPECT_TRUE(test::SamePixels(half, original));
}

TEST(OrientationTest, TinyAndEmptyBitmaps) {
  for (const auto& [w, h] : {std::pair{0, 0}, {0, 5}, {1, 1}, {1, 4}, {4, 1}}) {
    for (int code = 1; code <= 8; ++code) {
      TBitmap24 bitmap = test::NoiseBitmap(w, h);
      ApplyOrientation(bitmap, code);
      const bool swapped = code >= 5;
      EXPECT_EQ(bitmap.Width(), swapped ? h : w);
      EXPECT_EQ(bitmap.Height(), swapped ? w : h);
    }
  }
}

}  // namespace
}  // namespace marlo::imaging
