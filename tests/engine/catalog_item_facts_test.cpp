/*
 * Checks that a scanned catalog item reads its size, Exif state, orientation and shooting date
 * from the file itself, and that facts handed in from outside are applied with a fallback to the
 * file date. The first test writes JPEGs into a temporary folder, builds a folder root over it,
 * scans with a JPEG-only extension table and looks each item up by name. The second test skips the
 * file system and calls ApplyImageFacts directly.
 */
#include <gtest/gtest.h>

#include "common/test_support.h"
#include "engine/catalog_item.h"
#include "engine/folder_root.h"
#include "imaging/decode_fixtures.h"
#include "imaging/ext_items.h"
#include "imaging/image_facts.h"

namespace marlo::engine {
namespace {

// Facts are read from the file the first time the size is asked for.
TEST(CatalogItemFacts, ReadOnDemandFromTheFile) {
  const QString base = test::MakeTempFolder(QStringLiteral("facts"));
  test::WriteWholeFile(base + QStringLiteral("/plain.jpg"), test::EncodeTestJpeg(64, 48));
  test::WriteWholeFile(base + QStringLiteral("/broken.jpg"), "not a jpeg at all");
  // exiftool is optional. Without it the Exif file is never written and the block below is
  // skipped, so the test still runs on machines lacking the tool.
  const bool withExif = test::HasTool(QStringLiteral("exiftool"));
  if (withExif) {
    test::WriteWholeFile(base + QStringLiteral("/exif.jpg"), test::EncodeTestJpeg(40, 30));
    test::RunTool(
        QStringLiteral("exiftool"),
        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
         QStringLiteral("-Orientation=6"), QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"),
         base + QStringLiteral("/exif.jpg")});
  }
  core::TDriveInfoRec volume;
  core::GetVolumeRecord(base, volume);
  // RootPath is set after GetVolumeRecord so the root scans exactly the temporary folder, whatever
  // the record held before.
  volume.RootPath = base;
  TFolderRoot root(volume);
  imaging::TExtItems table;
  // The table lists only JPEG extensions, so ScanFiles picks up all three .jpg files, the
  // unreadable one included.
  table.Build(imaging::fksJpegOnly);
  root.ScanFiles(table, nullptr);

  TCatalogItem* plain = root.FindItem(QStringLiteral("plain.jpg"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Pixels(), 64 * 48);
  // An encoded test JPEG carries no Exif block, so the expected Exif state is 2 and the
  // orientation stays at its default of 1.
  EXPECT_EQ(plain->ExifState(), 2);
  EXPECT_EQ(plain->Orientation(), 1);

  TCatalogItem* broken = root.FindItem(QStringLiteral("broken.jpg"));
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->Pixels(), 0);  // no crash, no pixels

  if (withExif) {
    TCatalogItem* exif = root.FindItem(QStringLiteral("exif.jpg"));
    ASSERT_NE(exif, nullptr);
    EXPECT_EQ(exif->Pixels(), 40 * 30);
    EXPECT_EQ(exif->ExifState(), 1);
    EXPECT_EQ(exif->Orientation(), 6);
    EXPECT_EQ(exif->DisplayText(2), QStringLiteral("40 x 30"));
    // Only a lower bound is checked here; it shows that the written DateTimeOriginal reached
    // ShootingDate instead of leaving it at zero.
    EXPECT_GT(exif->ShootingDate(), 45000.0);
  }

  // A missing file is not read again.
  TCatalogItem* gone = root.FindItem(QStringLiteral("plain.jpg"));
  // Zeroing the size and marking the item missing must keep Pixels at 0. A fresh read of the file
  // would have restored 64 * 48.
  gone->SetWidth(0);
  gone->SetHeight(0);
  gone->SetPresence(psMissing);
  EXPECT_EQ(gone->Pixels(), 0);
  EXPECT_EQ(gone->Width(), 0);
}

TEST(CatalogItemFacts, WorkerFactsWithFileDateFallback) {
  imaging::TImageFactsRec facts;
  facts.Width = 10;
  facts.Height = 20;
  facts.PixelFormat = 3;
  TCatalogItem item;
  item.SetFileDate(44000.5);
  item.SetOrientation(3);
  // These facts have no Exif and the flag is true. The Exif state becomes 2, the earlier
  // orientation 3 is reset to 1, and the shooting date falls back to the file date 44000.5.
  item.ApplyImageFacts(facts, true);
  EXPECT_EQ(item.ExifState(), 2);
  EXPECT_EQ(item.Orientation(), 1);
  EXPECT_EQ(item.ShootingDate(), 44000.5);
  EXPECT_EQ(item.PixelFormat(), 3);
  facts.HasExif = true;
  facts.Orientation = 8;
  facts.DateTaken = 0;
  TCatalogItem other;
  other.SetFileDate(1.0);
  // With Exif present, orientation 8, no date taken and the flag false, the shooting date stays 0
  // rather than taking the file date 1.0.
  other.ApplyImageFacts(facts, false);
  EXPECT_EQ(other.ExifState(), 1);
  EXPECT_EQ(other.Orientation(), 8);
  EXPECT_EQ(other.ShootingDate(), 0.0);
}

}  // namespace
}  // namespace marlo::engine
