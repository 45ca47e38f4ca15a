/*
 * Checks how file extensions become numeric keys, and how the extension registry is built,
 * searched and reset. Build fills the registry in ascending key order and marks it ready; Find
 * answers only once it is ready, and Add does nothing after that; Clear empties it and drops the
 * ready state. FitSize is checked against a table of box and picture sizes.
 */
#include "imaging/ext_items.h"

#include <gtest/gtest.h>

#include "imaging/image_facts.h"

namespace marlo::imaging {
namespace {

TEST(ExtKeyTest, KeysOfKnownExtensions) {
  const struct {
    const char* Ext;
    int32_t Key;
  } cases[] = {
      {".JPG", 208683}, {".jpg", 208683},  {".Jpg", 208683}, {".JP", 208494},
      {".JPE", 208629}, {".JPEG", 208636}, {"", 0},          {".", 0},
  };
  // Keys ignore letter case, so the three spellings of JPG share one key; an empty extension or a
  // bare dot gives 0.
  for (const auto& c : cases) EXPECT_EQ(ExtKey(QString::fromLatin1(c.Ext)), c.Key) << c.Ext;
  // Four letters at most are distinct: a fifth letter may collide but must not crash.
  EXPECT_NE(ExtKey(QStringLiteral(".JPEG")), ExtKey(QStringLiteral(".JPEH")));
  ExtKey(QStringLiteral(".VERYLONGEXTENSIONNAME"));
}

TEST(ExtItemsTest, JpegOnlyRegistryHoldsThreeItemsInKeyOrder) {
  TExtItems items;
  // Build with fksJpegOnly registers only the three JPEG spellings and makes the registry ready.
  items.Build(fksJpegOnly);
  ASSERT_TRUE(items.Ready());
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Item(0)->Key(), 208629);  // .JPE
  EXPECT_EQ(items.Item(1)->Key(), 208636);  // .JPEG
  EXPECT_EQ(items.Item(2)->Key(), 208683);  // .JPG
  EXPECT_EQ(items.KindsPresent(), fksJpegOnly);
  for (const char* ext : {".jpg", ".Jpg", ".JPG", ".jpeg", ".JPE"}) {
    const TExtItem* item = items.Find(QString::fromLatin1(ext));
    ASSERT_NE(item, nullptr) << ext;
    EXPECT_EQ(item->Kind(), fkJpeg);
    EXPECT_TRUE(item->NotMedia());
    EXPECT_EQ(item->SystemIconIndex(), -1);
  }
  // Both spellings find the same stored item, not two equal ones.
  EXPECT_EQ(items.Find(QStringLiteral(".jpg")), items.Find(QStringLiteral(".JPG")));
  // .JP has a nonzero key of its own but is not registered, so a near match is not enough for
  // Find.
  for (const char* ext : {".THM", ".BMP", ".WMF", ".EMF", ".CR2", ".CRW", ".DNG", ".MRW", ".NEF",
                          ".NSK", ".ORF", ".PEF", ".RAF", ".JP", ".TXT", ""}) {
    EXPECT_EQ(items.Find(QString::fromLatin1(ext)), nullptr) << ext;
  }
}

TEST(ExtItemsTest, FullRegistryKnowsEveryKind) {
  TExtItems items;
  items.Build(0xFF);
  EXPECT_EQ(items.Count(), 16);
  EXPECT_EQ(items.KindsPresent(), 0x3B);  // kinds 0, 1, 3, 4, 5
  const struct {
    const char* Ext;
    uint8_t Kind;
  } cases[] = {{".bmp", fkBitmap}, {".thm", fkThumbJpeg}, {".emf", fkMetafile},
               {".raf", fkRaw},    {".nef", fkRaw},       {".jpeg", fkJpeg}};
  for (const auto& c : cases) {
    const TExtItem* item = items.Find(QString::fromLatin1(c.Ext));
    ASSERT_NE(item, nullptr) << c.Ext;
    EXPECT_EQ(item->Kind(), c.Kind) << c.Ext;
  }
  // Strictly rising keys show the full registry is sorted and holds no duplicate key.
  for (int i = 1; i < items.Count(); ++i) EXPECT_LT(items.Item(i - 1)->Key(), items.Item(i)->Key());
}

TEST(ExtItemsTest, ClearAndReadyRules) {
  TExtItems items;
  items.Add(QStringLiteral(".MOV"), fkJpeg);
  items.Add(QStringLiteral(".AVI"), fkMedia);
  items.Add(QStringLiteral(".PNG"), fkMedia);
  ASSERT_EQ(items.Count(), 3);
  EXPECT_FALSE(items.Item(0)->NotMedia());  // a media extension, whatever its kind
  EXPECT_FALSE(items.Item(1)->NotMedia());
  EXPECT_FALSE(items.Item(2)->NotMedia());  // kind 6 is media
  // Before Build, Find returns nothing even for an extension that Add just stored.
  EXPECT_EQ(items.Find(QStringLiteral(".MOV")), nullptr) << "not ready yet";

  // The three added items are gone afterwards, so the count of 3 is only the JPEG items.
  items.Build(fksJpegOnly);  // starts from scratch
  EXPECT_EQ(items.Count(), 3);
  items.Add(QStringLiteral(".PNG"), fkJpeg);
  EXPECT_EQ(items.Count(), 3) << "no item is added once ready";
  EXPECT_EQ(items.Find(QStringLiteral(".PNG")), nullptr);

  items.Clear();
  EXPECT_FALSE(items.Ready());
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(items.Find(QStringLiteral(".JPG")), nullptr);
  EXPECT_EQ(items.KindsPresent(), 0);
}

TEST(ExtItemsTest, AtMost256Items) {
  TExtItems items;
  // Three hundred distinct extensions go in, but the count stops at MaxItems.
  for (int i = 0; i < 300; ++i) items.Add(QStringLiteral(".X%1").arg(i), fkJpeg);
  EXPECT_EQ(items.Count(), TExtItems::MaxItems);
}

TEST(FitSizeTest, Table) {
  const struct {
    int32_t BoxWidth, BoxHeight, Width, Height, FitWidth, FitHeight;
  } cases[] = {
      {160, 120, 4000, 3000, 160, 120},  {160, 120, 3000, 4000, 90, 120},
      {0, 120, 4000, 3000, 160, 120},    {160, 120, 10000, 1, 160, 1},
      {160, 160, 6000, 4000, 160, 107},  {1920, 1920, 4000, 3000, 1920, 1440},
      {1920, 0, 4000, 3000, 1920, 1440}, {160, 120, 1, 10000, 1, 120},
      {160, 120, 0, 0, 160, 1},
  };
  for (const auto& c : cases) {
    // The aspect ratio is kept. For example, 3000 x 4000 in 160 x 120 is bounded by height and
    // gives 90 x 120. A zero box side leaves that side free, and a thin picture such as 10000 x 1
    // keeps a height of 1.
    const TFitSize fit = FitSize(c.BoxWidth, c.BoxHeight, c.Width, c.Height);
    EXPECT_EQ(fit.Width, c.FitWidth)
        << c.BoxWidth << "x" << c.BoxHeight << " " << c.Width << "x" << c.Height;
    EXPECT_EQ(fit.Height, c.FitHeight)
        << c.BoxWidth << "x" << c.BoxHeight << " " << c.Width << "x" << c.Height;
  }
}

}  // namespace
}  // namespace marlo::imaging
