#include <gtest/gtest.h>

#include <QFileInfo>
#include <cstring>

#include "core/file_functions.h"
#include "exif_write_fixtures.h"
#include "imaging/exif_item.h"
#include "imaging/exif_item_ex.h"
#include "imaging/exif_save.h"
#include "imaging/exif_types.h"
#include "imaging/jpeg_info.h"

namespace marlo::imaging {
namespace {

using E = TExifInfoType;

double Date(const char* text) {
  return ExifStrToDateTime(QByteArray(text));
}

// A TIFF block written by hand, the way some phones write it: the directory entries are not in
// ascending tag order (IFD0: Exif pointer before Orientation; Exif: PixelXDimension and a tag
// above DateTimeOriginal before it).
QByteArray OutOfOrderTiff(bool bigEndian) {
  QByteArray t(80 + 20, '\0');
  char* p = t.data();
  auto u16 = [&](int at, uint16_t v) { StoreU16(p + at, v, bigEndian); };
  auto u32 = [&](int at, uint32_t v) { StoreU32(p + at, v, bigEndian); };
  auto entry = [&](int at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(at, tag);
    u16(at + 2, type);
    u32(at + 4, count);
    if (type == ttShort && count == 1)
      u16(at + 8, static_cast<uint16_t>(value));
    else
      u32(at + 8, value);
  };
  p[0] = p[1] = bigEndian ? 'M' : 'I';
  u16(2, 42);
  u32(4, 8);
  u16(8, 2);  // IFD0 at 8: two entries, next 0
  entry(10, 0x8769, ttLong, 1, 38);
  entry(22, 0x0112, ttShort, 1, 6);
  u16(38, 3);  // Exif directory at 38: three entries, next 0
  entry(40, 0xA002, ttLong, 1, 64);
  entry(52, 0xA420, ttAscii, 4, 0);  // ImageUniqueID "ABC", inline
  std::memcpy(p + 60, "ABC", 4);
  entry(64, 0x9003, ttAscii, 20, 80);
  std::memcpy(p + 80, "2009:05:12 10:11:12", 20);
  return t;
}

class OutOfOrderEntries : public testing::TestWithParam<bool> {};

// Every reader finds the orientation and the shooting date of such a photo, the date can be
// patched, and a saved copy keeps it (written in tag order).
TEST_P(OutOfOrderEntries, ShootingDateIsKept) {
  const QString folder = test::MakeTempFolder();
  const QByteArray jpeg = test::InsertSegments(test::EncodeTestJpeg(64, 48),
                                               test::ExifSegment(OutOfOrderTiff(GetParam())));
  const QString path = test::WriteTestJpeg(folder, "phone.jpg", jpeg);

  uint8_t flags = jiExifSummary;
  TJpegInfoExRec rec;
  ReadJpegInfoExFromFile(path, flags, rec);
  EXPECT_EQ(rec.Orientation, 6);
  EXPECT_EQ(DateTimeToExifStr(rec.DateTaken), "2009:05:12 10:11:12");

  TExifItem item;
  ASSERT_TRUE(item.LoadFromFile(path));
  EXPECT_EQ(item.Orientation(), 6);
  EXPECT_EQ(item.GetItemText(E::eiDateTimeOriginal, "---"), "2009/05/12 10:11:12");
  EXPECT_EQ(item.Value(E::eiImageUniqueID).Text, "ABC");

  const QString copy = folder + "/copy.jpg";
  TBitmap24 edited(64, 48);
  edited.Fill(20, 120, 220);
  ASSERT_GT(SaveJpegWithExif(edited, 90, path, copy, false, false, 0), 0);
  TExifItem saved;
  ASSERT_TRUE(saved.LoadFromFile(copy));
  EXPECT_EQ(saved.Orientation(), 6) << "pixels not transformed: the orientation stays";
  EXPECT_EQ(saved.GetItemText(E::eiDateTimeOriginal, "---"), "2009/05/12 10:11:12");
  TExifItemEx ex;
  ASSERT_TRUE(ex.LoadFromFile(copy, false));
  TIFDItem& exif = ex.Dir(TExifDir::edExif);
  for (int i = 1; i < exif.Count(); ++i) EXPECT_LT(exif.Entry(i - 1)->Tag(), exif.Entry(i)->Tag());

  ASSERT_TRUE(PatchDateTimeOriginal(path, Date("2020:01:02 03:04:05")));
  const QList<qsizetype> changed = test::DifferingBytes(jpeg, test::ReadWholeFile(path));
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_LT(changed.last() - changed.first(), 19);
  ReadJpegInfoExFromFile(path, flags = jiExifSummary, rec);
  EXPECT_EQ(DateTimeToExifStr(rec.DateTaken), "2020:01:02 03:04:05");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, OutOfOrderEntries, testing::Bool());

// exiftool's reading before and after a date patch: DateTimeOriginal went from one date to the
// other, and every other tag it reads (but the ones it derives) is as it was.
void ExpectOnlyTheShootingDateChanged(QMap<QString, QString> before, QMap<QString, QString> after,
                                      const QString& from, const QString& to) {
  EXPECT_EQ(before.take("[ExifIFD] DateTimeOriginal"), from);
  EXPECT_EQ(after.take("[ExifIFD] DateTimeOriginal"), to);
  for (QMap<QString, QString>* tags : {&before, &after})
    tags->removeIf([](const auto& it) { return it.key().startsWith("[Composite]"); });
  EXPECT_EQ(after, before);
}

class DatePatchOracle : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { MARLO_REQUIRE_TOOL("exiftool"); }
};

// The patch changes the 19 characters of the date and nothing else: exiftool sees every other
// tag as before, and the image data is untouched byte for byte.
TEST_P(DatePatchOracle, OnlyTheDateChanges) {
  const QString folder = test::MakeTempFolder();
  const QString path = test::ExifToolPhoto(
      folder, "photo.jpg", test::EncodeTestJpeg(64, 48),
      {GetParam() ? "-ExifByteOrder=MM" : "-ExifByteOrder=II",
       "-DateTimeOriginal=2009:05:12 10:11:12", "-CreateDate=2009:05:12 10:11:12",
       "-ModifyDate=2009:05:12 10:11:12", "-Make=Maker", "-XMP:Title=kept"},
      true);
  const QByteArray before = test::ReadWholeFile(path);
  QMap<QString, QString> tagsBefore = test::ExifToolTags(path);

  ASSERT_TRUE(PatchDateTimeOriginal(path, Date("2011:12:13 14:15:16")));
  const QByteArray after = test::ReadWholeFile(path);
  ASSERT_EQ(after.size(), before.size());
  const QList<qsizetype> changed = test::DifferingBytes(before, after);
  ASSERT_FALSE(changed.isEmpty());
  const qsizetype at = after.indexOf("2011:12:13 14:15:16");
  ASSERT_GE(at, 0);
  EXPECT_GE(changed.first(), at);
  EXPECT_LT(changed.last(), at + 19);
  EXPECT_EQ(after.mid(at + 19, 1), QByteArray(1, '\0'));

  ExpectOnlyTheShootingDateChanged(tagsBefore, test::ExifToolTags(path), "2009:05:12 10:11:12",
                                   "2011:12:13 14:15:16");
  EXPECT_EQ(ChangeShootingDate(path, Date("2012:01:01 00:00:00")), TDateChangeResult::dcPatched);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, DatePatchOracle, testing::Bool());

// DateTimeOriginal of our own making, for the cases the patch must refuse.
QString PhotoWithDate(const QString& folder, const QString& name, uint16_t type,
                      const QByteArray& value) {
  const QByteArray tiff = test::BuildTiff(false, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
    ifd0.SetText(0x010F, "Maker");
    exif.SetData(0x9003, type, value);
    exif.SetInteger(0xA002, 64, ttLong);
  });
  return test::WriteTestJpeg(
      folder, name, test::InsertSegments(test::EncodeTestJpeg(64, 48), test::ExifSegment(tiff)));
}

// A DateTimeOriginal of 19 characters without the terminating zero (count 19), as an image
// editor writes it: the 19 characters are replaced in place and nothing else changes.
class NineteenCharacterDate : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { MARLO_REQUIRE_TOOL("exiftool"); }
};

TEST_P(NineteenCharacterDate, IsPatchedInPlace) {
  const QString folder = test::MakeTempFolder();
  const QByteArray tiff =
      test::BuildTiff(GetParam(), [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
        ifd0.SetText(0x010F, "Maker");
        exif.SetData(0x9003, ttAscii, QByteArray("2009:05:12 10:11:12"));
        exif.SetData(0x9004, ttAscii, QByteArray("2009:05:12 10:11:13", 20));
        exif.SetInteger(0xA002, 64, ttLong);
      });
  const QString path = test::WriteTestJpeg(
      folder, "edited.jpg",
      test::InsertSegments(test::EncodeTestJpeg(64, 48), test::ExifSegment(tiff)));
  const QByteArray before = test::ReadWholeFile(path);
  // The fixture really holds the bare 19 characters.
  {
    TExifItemEx exif;
    ASSERT_TRUE(exif.LoadFromFile(path, false));
    const TTiffRecItem* e = exif.Dir(TExifDir::edExif).FindEntry(0x9003);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Count(), 19u);
  }
  const qsizetype at = before.indexOf("2009:05:12 10:11:12");
  ASSERT_GE(at, 0);
  QMap<QString, QString> tagsBefore = test::ExifToolTags(path);

  EXPECT_EQ(ChangeShootingDate(path, Date("2011:12:13 14:15:16")), TDateChangeResult::dcPatched);
  const QByteArray after = test::ReadWholeFile(path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.mid(at, 19), QByteArray("2011:12:13 14:15:16"));
  const QList<qsizetype> changed = test::DifferingBytes(before, after);
  ASSERT_FALSE(changed.isEmpty());
  EXPECT_GE(changed.first(), at);
  EXPECT_LT(changed.last(), at + 19);

  ExpectOnlyTheShootingDateChanged(tagsBefore, test::ExifToolTags(path), "2009:05:12 10:11:12",
                                   "2011:12:13 14:15:16");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, NineteenCharacterDate, testing::Bool());

// A date entry whose offset points into the TIFF header or a directory table (crafted or
// damaged): writing a date there would overwrite directory entries, so nothing is written.
TEST(DatePatch, OffsetsIntoTheHeaderOrADirectoryAreRefused) {
  const QString folder = test::MakeTempFolder();
  const QByteArray picture = test::EncodeTestJpeg(64, 48);
  // OutOfOrderTiff: header 0..8, IFD0 table 8..38, Exif table 38..80, the date at 80.
  const struct {
    uint32_t Offset;
    uint32_t Count;
  } cases[] = {{0, 20}, {4, 19}, {10, 20}, {30, 20}, {40, 20}, {52, 19}, {70, 20}, {62, 19}};
  for (const bool bigEndian : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << bigEndian << " " << c.Offset << " " << c.Count);
      QByteArray tiff = OutOfOrderTiff(bigEndian);
      StoreU32(tiff.data() + 64 + 4, c.Count, bigEndian);
      StoreU32(tiff.data() + 64 + 8, c.Offset, bigEndian);
      const QByteArray jpeg = test::InsertSegments(picture, test::ExifSegment(tiff));
      const QString path = test::WriteTestJpeg(folder, "crafted.jpg", jpeg);
      EXPECT_FALSE(PatchDateTimeOriginal(path, Date("2011:12:13 14:15:16")));
      EXPECT_EQ(ChangeShootingDate(path, Date("2011:12:13 14:15:16")), TDateChangeResult::dcFailed);
      EXPECT_EQ(test::ReadWholeFile(path), jpeg);
    }
  }
  // Right behind the Exif table is the value area: that one is patched.
  QByteArray tiff = OutOfOrderTiff(false);
  const QString path = test::WriteTestJpeg(folder, "sound.jpg",
                                           test::InsertSegments(picture, test::ExifSegment(tiff)));
  EXPECT_TRUE(PatchDateTimeOriginal(path, Date("2011:12:13 14:15:16")));
}

TEST(DatePatch, RefusedCasesLeaveTheFileAlone) {
  const QString folder = test::MakeTempFolder();
  struct TCase {
    const char* Name;
    uint16_t Type;
    QByteArray Value;
  };
  const TCase cases[] = {
      {"count21.jpg", ttAscii, QByteArray("2009:05:12 10:11:12 ", 21)},
      {"undefined.jpg", ttUndefined, QByteArray("2009:05:12 10:11:12", 20)},
      {"notzero.jpg", ttAscii, QByteArray("2009:05:12 10:11:12x")},  // count 20, no zero at end
  };
  for (const TCase& c : cases) {
    const QString path = PhotoWithDate(folder, c.Name, c.Type, c.Value);
    const QByteArray before = test::ReadWholeFile(path);
    EXPECT_FALSE(PatchDateTimeOriginal(path, Date("2011:12:13 14:15:16"))) << c.Name;
    // The photo has Exif, so the file time is no way out either.
    const double fileTime = core::GetFileUpdateDateTime(path);
    EXPECT_EQ(ChangeShootingDate(path, Date("2011:12:13 14:15:16")), TDateChangeResult::dcFailed);
    EXPECT_EQ(test::ReadWholeFile(path), before) << c.Name;
    EXPECT_EQ(core::GetFileUpdateDateTime(path), fileTime);
  }
  // A date field of blanks ("unknown") is the value the reader reads there: it is patched.
  const QString blank =
      PhotoWithDate(folder, "blank.jpg", ttAscii, QByteArray("    :  :     :  :  ", 20));
  EXPECT_TRUE(PatchDateTimeOriginal(blank, Date("2011:12:13 14:15:16")));
  TExifItem item;
  ASSERT_TRUE(item.LoadFromFile(blank));
  EXPECT_EQ(item.GetItemText(E::eiDateTimeOriginal, "---"), "2011/12/13 14:15:16");
  // Impossible new dates are refused.
  const QByteArray before = test::ReadWholeFile(blank);
  EXPECT_FALSE(PatchDateTimeOriginal(blank, 0));
  EXPECT_FALSE(PatchDateTimeOriginal(blank, -5));
  EXPECT_FALSE(PatchDateTimeOriginal(blank, 3e6));
  EXPECT_EQ(test::ReadWholeFile(blank), before);
}

// Damaged blocks: the date entry's value lies outside the APP1 segment, or the Exif pointer
// does; nothing is written.
TEST(DatePatch, OffsetsOutsideTheSegmentAreRefused) {
  const QString folder = test::MakeTempFolder();
  const QByteArray picture = test::EncodeTestJpeg(64, 48);
  QByteArray tiff = OutOfOrderTiff(false);
  QByteArray outside = tiff;
  StoreU32(outside.data() + 64 + 8, 400, false);  // date value behind the segment
  QByteArray pointer = tiff;
  StoreU32(pointer.data() + 10 + 8, 5000, false);  // Exif directory behind the segment
  for (const QByteArray& t : {outside, pointer}) {
    QByteArray jpeg = test::InsertSegments(picture, test::ExifSegment(t));
    // What lies behind the segment at the offset looks like a date, but it is image data.
    jpeg.replace(12 + 400, 20, QByteArray("2009:05:12 10:11:12", 20));
    const QString path = test::WriteTestJpeg(folder, "damaged.jpg", jpeg);
    EXPECT_FALSE(PatchDateTimeOriginal(path, Date("2011:12:13 14:15:16")));
    EXPECT_EQ(test::ReadWholeFile(path), jpeg);
  }
}

TEST(DatePatch, PhotoWithoutExifGetsTheFileTime) {
  const QString folder = test::MakeTempFolder();
  const QString path = test::WriteTestJpeg(folder, "plain.jpg", test::EncodeTestJpeg(32, 32));
  const QByteArray before = test::ReadWholeFile(path);
  const double when = Date("2011:12:13 14:15:16");
  EXPECT_FALSE(PatchDateTimeOriginal(path, when));
  EXPECT_EQ(ChangeShootingDate(path, when), TDateChangeResult::dcFileTime);
  EXPECT_EQ(test::ReadWholeFile(path), before);
  EXPECT_EQ(DateTimeToExifStr(core::GetFileUpdateDateTime(path)), "2011:12:13 14:15:16");
  EXPECT_EQ(ChangeShootingDate(folder + "/missing.jpg", when), TDateChangeResult::dcFailed);
}

}  // namespace
}  // namespace marlo::imaging
