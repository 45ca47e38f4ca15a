/*
 * Tests the image-correction record and how it is applied. The cases cover the record's fixed byte
 * layout, the Applied flag that marks a non-neutral record, per-channel levels with hand-worked
 * values, the order in which the tone step and the three effect slots run, and the progress events
 * each operation reports.
 */
#include "imaging/image_correction.h"

#include <gtest/gtest.h>

#include <vector>

#include "bitmap_fixtures.h"
#include "imaging/image_effects.h"
#include "imaging/tone_adjust.h"

namespace marlo::imaging {
namespace {

using test::FlatBitmap;
using test::PixelAt;
using test::TBgr;

// After the one-byte Applied flag come six little-endian int32 fields, then three effect bytes at
// 25 to 27. ToBytes must give back exactly the bytes that FromBytes read.
TEST(ImageCorrectionRecTest, LayoutIsPackedLittleEndian) {
  TImageCorrectionBytes bytes{};
  bytes[0] = 1;
  const uint8_t exposure[4] = {0xF6, 0xFF, 0xFF, 0xFF};  // -10
  std::copy(exposure, exposure + 4, bytes.begin() + 1);
  bytes[5] = 15;                                                           // contrast
  // The bytes 0x2C and 1 read as 44 + 256 = 300.
  bytes[9] = 0x2C, bytes[10] = 1;                                          // gamma 300
  bytes[13] = 0x9C, bytes[14] = 0xFF, bytes[15] = 0xFF, bytes[16] = 0xFF;  // red -100
  // The bytes 1 at 17 and 1 at 19 read as 1 + 65536 = 65537.
  bytes[17] = 1, bytes[19] = 1;                                            // green 65537
  // Setting only the top byte, 0x80, gives INT32_MIN.
  bytes[24] = 0x80;                                                        // blue INT32_MIN
  bytes[25] = 8, bytes[26] = 2, bytes[27] = 35;
  const TImageCorrectionRec record = TImageCorrectionRec::FromBytes(bytes);
  EXPECT_EQ(record.Applied, 1);
  EXPECT_EQ(record.Exposure, -10);
  EXPECT_EQ(record.Contrast, 15);
  EXPECT_EQ(record.Gamma, 300);
  EXPECT_EQ(record.RedGain, -100);
  EXPECT_EQ(record.GreenGain, 65537);
  EXPECT_EQ(record.BlueGain, INT32_MIN);
  EXPECT_EQ(record.Effect1, 8);
  EXPECT_EQ(record.Effect2, 2);
  EXPECT_EQ(record.Effect3, efAutoContrast);
  EXPECT_EQ(record.ToBytes(), bytes);

  TImageCorrectionBytes reset{};
  // The neutral record is all zeros except gamma, which is 100.
  reset[9] = 100;
  EXPECT_EQ(TImageCorrectionRec::Neutral().ToBytes(), reset);
  EXPECT_EQ(TImageCorrectionRec::FromBytes(reset), TImageCorrectionRec::Neutral());
}

// A default record is neutral. Changing any one of the nine fields on its own must make
// UpdateApplied set the flag. Gamma 0 counts as a change because neutral gamma is 100.
TEST(ImageCorrectionRecTest, AppliedFlagFollowsEveryField) {
  TImageCorrectionRec neutral;
  neutral.UpdateApplied();
  EXPECT_EQ(neutral.Applied, 0);
  const std::vector<void (*)(TImageCorrectionRec&)> changes = {[](TImageCorrectionRec& r) { r.Exposure = 1; },
                                                               [](TImageCorrectionRec& r) { r.Contrast = -15; },
                                                               [](TImageCorrectionRec& r) { r.Gamma = 0; },
                                                               [](TImageCorrectionRec& r) { r.RedGain = 5; },
                                                               [](TImageCorrectionRec& r) { r.GreenGain = 5; },
                                                               [](TImageCorrectionRec& r) { r.BlueGain = 5; },
                                                               [](TImageCorrectionRec& r) { r.Effect1 = 37; },
                                                               [](TImageCorrectionRec& r) { r.Effect2 = 1; },
                                                               [](TImageCorrectionRec& r) { r.Effect3 = 35; }};
  for (size_t i = 0; i < changes.size(); ++i) {
    TImageCorrectionRec record;
    changes[i](record);
    record.UpdateApplied();
    EXPECT_EQ(record.Applied, 1) << i;
  }
}

// Tone settings and one pixel, given as blue, green, red, before and after.
struct TLevelsCase {
  int32_t Exposure, Contrast, Gamma, Red, Green, Blue;
  TBgr Input, Expected;
};

class LevelsTest : public ::testing::TestWithParam<TLevelsCase> {};

// The pixel checked is (2,1), the far corner of the flat 3x2 bitmap.
TEST_P(LevelsTest, MapsEachChannelThroughItsTable) {
  const TLevelsCase c = GetParam();
  TBitmap24 bitmap = FlatBitmap(3, 2, c.Input);
  ApplyLevels(bitmap, c.Exposure, c.Contrast, c.Gamma, c.Red, c.Green, c.Blue);
  EXPECT_EQ(PixelAt(bitmap, 2, 1), c.Expected);
}

// Exposure adds a percentage of 255: 10 gives 25.5, truncated to 25. Contrast scales around 127 by
// 1 + c/100, and each gain scales its channel by 1 + g/100. In the gain case, blue -50 turns 100
// into 50 and red +20 turns 100 into 120.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelsTest,
    ::testing::Values(
        TLevelsCase{0, 0, 100, 0, 0, 0, {0, 128, 255}, {0, 128, 255}},
        TLevelsCase{10, 0, 100, 0, 0, 0, {100, 0, 240}, {125, 25, 255}},  // + trunc(25.5)
        TLevelsCase{-10, 0, 100, 0, 0, 0, {100, 10, 255}, {75, 0, 230}},
        TLevelsCase{0, 0, 200, 0, 0, 0, {64, 0, 255}, {127, 0, 255}},  // 255 * sqrt(64/255)
        // 1.45 * (200 - 127) + 127 = 232.85; 1.45 * (50 - 127) + 127 = 15.35
        TLevelsCase{0, 45, 100, 0, 0, 0, {200, 127, 50}, {233, 127, 15}},
        TLevelsCase{0, 0, 100, 20, 0, -50, {100, 100, 100}, {50, 100, 120}},
        // gamma 50: g(128) = trunc(128^2 / 255) = 64; contrast 0.7 * (64 - 127) + 127 = 82.9;
        // + 51; red gain 0.5: 41.45 + 51 = 92.45
        TLevelsCase{20, -30, 50, -50, 0, 0, {128, 128, 128}, {134, 134, 92}},
        TLevelsCase{10, 0, 0, 0, 0, 0, {0, 128, 255}, {25, 25, 25}},  // gamma 0: all 0
        // A stored negative gamma gives curve values far above 255: clamped, never wrapped.
        TLevelsCase{0, 0, -100, 0, 0, 0, {0, 100, 255}, {0, 255, 255}},
        // Extreme stored numbers: huge factors of both signs end at 0 or 255 (blue has no gain).
        TLevelsCase{
            INT32_MAX, INT32_MIN, 1, INT32_MAX, INT32_MIN, 0, {3, 100, 200}, {255, 0, 255}}));

// A record without the flag is skipped even though it has changes. A flagged record whose fields
// are all neutral changes nothing either.
TEST(ApplyCorrectionRecordTest, NeutralOrUnflaggedRecordsChangeNothing) {
  const TBitmap24 original = test::NoiseBitmap(9, 7);
  TImageCorrectionRec unflagged;
  unflagged.Exposure = 50;
  unflagged.Effect2 = efNegative;
  TImageCorrectionRec reset;
  reset.Applied = 1;  // flagged, but every field neutral
  for (const TImageCorrectionRec& record : {unflagged, reset, TImageCorrectionRec::Neutral()}) {
    TBitmap24 bitmap = original;
    ApplyCorrectionRecord(bitmap, record);
    EXPECT_TRUE(test::SamePixels(bitmap, original));
  }
}

// ApplyCorrectionRecord accepts both the byte form and the record itself, and both are exercised
// here.
TEST(ApplyCorrectionRecordTest, ToneFirstThenTheEffectsInRecordOrder) {
  // Exposure then negative: 255 - (100 + 25) = 130 (the other order would give 180).
  TImageCorrectionRec record;
  record.Exposure = 10;
  record.Effect3 = efNegative;
  record.UpdateApplied();
  TBitmap24 bitmap = FlatBitmap(2, 2, {100, 100, 100});
  ApplyCorrectionRecord(bitmap, record.ToBytes());
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (TBgr{130, 130, 130}));

  // Maximum (effect 1) then negative (effect 2): the dark fixture pixel becomes 255 - max.
  record = {};
  record.Effect1 = efMaximum;
  record.Effect2 = efNegative;
  record.UpdateApplied();
  bitmap = test::GreyBitmap({{10, 20, 30}, {40, 100, 60}, {70, 80, 50}});
  ApplyCorrectionRecord(bitmap, record);
  // The 3x3 maximum at (0,0) reaches the centre's 100, and the negative turns it into 255 - 100 =
  // 155.
  EXPECT_EQ(PixelAt(bitmap, 0, 0), (TBgr{155, 155, 155}));
}

// One start with 0, whole percentages that only rise, one end with 100 - also for operations
// made of several passes.
TEST(ProgressTest, OneRunPerOperation) {
  struct TEvent {
    TProgressStage Stage;
    int Percent;
  };
  const std::vector<std::pair<const char*, std::function<void(TBitmap24&, const TProgressEvent&)>>>
      operations = {
          {"levels",
           [](TBitmap24& b, const TProgressEvent& p) { ApplyLevels(b, 5, 0, 100, 0, 0, 0, p); }},
          {"sketch", [](TBitmap24& b, const TProgressEvent& p) { ApplyEffect(b, efSketch, p); }},
          {"auto",
           [](TBitmap24& b, const TProgressEvent& p) { ApplyEffect(b, efAutoContrast, p); }},
      };
  for (const auto& [name, operation] : operations) {
    std::vector<TEvent> events;
    // A tall bitmap of 333 rows gives enough steps for several running events.
    TBitmap24 bitmap = test::NoiseBitmap(20, 333);
    operation(bitmap, [&](TProgressStage stage, int percent) {
      events.push_back({stage, percent});
    });
    ASSERT_GE(events.size(), 3u) << name;
    EXPECT_EQ(events.front().Stage, TProgressStage::psStarting) << name;
    EXPECT_EQ(events.front().Percent, 0) << name;
    EXPECT_EQ(events.back().Stage, TProgressStage::psEnding) << name;
    EXPECT_EQ(events.back().Percent, 100) << name;
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].Stage, TProgressStage::psRunning) << name;
      EXPECT_GT(events[i].Percent, events[i - 1].Percent) << name;
      EXPECT_LE(events[i].Percent, 100) << name;
    }
    // The last running event already reports 100, before the ending event.
    EXPECT_EQ(events[events.size() - 2].Percent, 100) << name;
  }
}

}  // namespace
}  // namespace marlo::imaging
