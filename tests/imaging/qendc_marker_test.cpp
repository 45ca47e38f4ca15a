#include <gtest/gtest.h>

#include <QFileInfo>

#include "exif_write_fixtures.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_save.h"
#include "imaging/exif_types.h"
#include "imaging/qendc_marker.h"

namespace marlo::imaging {
namespace {

// A marker with every kind of fact it carries, the entries added out of tag order.
void FillMarker(TQendcAppMarkerItem& m) {
  QByteArray correction(28, '\0');
  correction[0] = 1;
  correction[9] = 100;
  m.SetData(0x1602, ttByte, correction);
  m.SetInteger(0x1601, 6, ttLong);
  m.SetDateTime(0x1101, ExifStrToDateTime("2009:05:12 10:11:12"));
  m.SetComment(0x1102, ccUndefined, QStringLiteral("山田 太郎"));
  m.SetDateTime(0x1201, ExifStrToDateTime("2010:01:02 03:04:05"));
  m.SetText(0x1202, QStringLiteral("現場/基礎"));
  m.SetInteger(0x1301, 1, ttByte);
  m.SetInteger(0x1311, 0, ttByte);
  m.SetComment(0x1401, ccUndefined, QStringLiteral("配筋 確認"));
  m.SetComment(0x1402, ccUndefined, QStringLiteral("工事A"));
  m.SetComment(0x1403, ccUndefined, QStringLiteral("基礎\\配筋"));
  for (uint16_t tag = 0x1501; tag <= 0x1504; ++tag)
    m.SetInteger(tag, 0x11111111 * (tag & 7), ttLong);
}

struct TEntryRec {
  uint16_t Tag, Type;
  uint32_t Count;
  QByteArray Value;
  bool operator==(const TEntryRec&) const = default;
};

std::vector<TEntryRec> Entries(TIFDItem& dir) {
  std::vector<TEntryRec> list;
  for (int i = 0; i < dir.Count(); ++i) {
    const TTiffRecItem& e = *dir.Entry(i);
    list.push_back({e.Tag(), e.DataType(), e.Count(), e.ValueBytes()});
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.Tag < b.Tag; });
  return list;
}

// SOI, APP0 (JFIF), APP1 (Exif), then the tables and the scan.
QByteArray PhotoWithApp0AndApp1() {
  const QByteArray jpeg = test::EncodeTestJpeg(64, 48);
  const qsizetype app0End = 4 + ((uint8_t(jpeg[4]) << 8) | uint8_t(jpeg[5]));
  const QByteArray tiff = test::BuildTiff(false, [](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
    ifd0.SetText(0x010F, "Maker");
    exif.SetText(0x9003, "2009:05:12 10:11:12");
  });
  return jpeg.left(app0End) + test::ExifSegment(tiff) + jpeg.mid(app0End);
}

class MarkerSplice : public testing::TestWithParam<bool> {};

TEST_P(MarkerSplice, FollowsTheAppSegmentsAndReadsBackTheSame) {
  const bool be = GetParam();
  const QString folder = test::MakeTempFolder();
  const QByteArray photo = PhotoWithApp0AndApp1();
  const QString source = test::WriteTestJpeg(folder, "photo.jpg", photo);
  TQendcAppMarkerItem marker;
  EXPECT_FALSE(marker.LoadFromFile(source)) << "no marker yet";
  marker.SetBigEndian(be);
  FillMarker(marker);
  const QString target = folder + "/marked.jpg";
  ASSERT_TRUE(marker.SaveToFile(source, target));

  const QByteArray marked = test::ReadWholeFile(target);
  core::TMemoryStream sourceStream(photo);
  const int64_t tables = FindAppSegmentEnd(sourceStream);
  // The marker sits right behind the APP1 segment and before the first table segment.
  ASSERT_EQ(uint8_t(marked[tables]), 0xFF);
  ASSERT_EQ(uint8_t(marked[tables + 1]), 0xE6);
  const int length = (uint8_t(marked[tables + 2]) << 8) | uint8_t(marked[tables + 3]);
  EXPECT_EQ(marked.mid(tables + 4, 8), QByteArray("NORKA-C\0", 8));
  EXPECT_EQ(length, static_cast<int>(marker.GetSize()) + 2) << "block size + 10";
  EXPECT_EQ(marked.left(tables), photo.left(tables));
  EXPECT_EQ(marked.mid(tables + 2 + length), photo.mid(tables));
  // The block: its header, entries in ascending tag order.
  const QByteArray block = marked.mid(tables + 12, length - 10);
  EXPECT_EQ(block.left(2), be ? "MM" : "II");
  EXPECT_EQ(LoadU16(block.constData() + 2, be), 42);
  EXPECT_EQ(LoadU32(block.constData() + 4, be), 8u);
  const uint16_t count = LoadU16(block.constData() + 8, be);
  EXPECT_EQ(count, 15);
  for (int i = 1; i < count; ++i)
    EXPECT_LT(LoadU16(block.constData() + 10 + 12 * (i - 1), be),
              LoadU16(block.constData() + 10 + 12 * i, be));

  TQendcAppMarkerItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(target));
  EXPECT_EQ(loaded.BigEndian(), be);
  EXPECT_TRUE(Entries(loaded) == Entries(marker));
  EXPECT_EQ(loaded.GetComment(0x1102, false), QStringLiteral("山田 太郎"));
  EXPECT_EQ(DateTimeToExifStr(loaded.GetDateTime(0x1101)), "2009:05:12 10:11:12");
  EXPECT_EQ(loaded.GetInteger(0x1601), 6);

  // Saving the marker again over the marked file replaces it: still exactly one.
  ASSERT_TRUE(loaded.SaveToFile(target, target));
  EXPECT_EQ(test::ReadWholeFile(target), marked);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MarkerSplice, testing::Bool());

TEST(MarkerRead, WrongIdentifierOrHeaderIsNoMarker) {
  const QString folder = test::MakeTempFolder();
  TQendcAppMarkerItem marker;
  FillMarker(marker);
  const QString good = folder + "/good.jpg";
  ASSERT_TRUE(
      marker.SaveToFile(test::WriteTestJpeg(folder, "p.jpg", PhotoWithApp0AndApp1()), good));
  const QByteArray marked = test::ReadWholeFile(good);
  const qsizetype at = marked.indexOf("NORKA-C");
  ASSERT_GT(at, 0);
  for (int i = 0; i < 8; ++i) {
    QByteArray bad = marked;
    bad[at + i] = char(bad[at + i] ^ 0x20);
    TQendcAppMarkerItem m;
    EXPECT_FALSE(m.LoadFromFile(test::WriteTestJpeg(folder, "bad.jpg", bad))) << i;
  }
  QByteArray wrongCode = marked;
  wrongCode[at + 8 + 2] = 43;  // TIFF number 43 instead of 42 (little-endian)
  TQendcAppMarkerItem m;
  EXPECT_FALSE(m.LoadFromFile(test::WriteTestJpeg(folder, "bad.jpg", wrongCode)));

  // The errors behind those answers name the object, the operation and the reason.
  core::TMemoryStream stream(wrongCode);
  stream.SetPosition(at - 4);
  try {
    m.LoadFromStream(&stream);
    ADD_FAILURE() << "no error";
  } catch (const EQendcIFDError& e) {
    EXPECT_EQ(e.Message(),
              QStringLiteral("TQendcAppMarkerItem.LoadFromStream でエラーが発生しました。\r\n"
                             "TifHeader.Code = 43"));
  }
  stream.SetPosition(0);
  try {
    m.LoadFromStream(&stream);
    ADD_FAILURE() << "no error";
  } catch (const EQendcIFDError& e) {
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\r\n未対応の形式です。")));
  }
  // A directory the reader refuses (more than 200 entries) is an error for the caller.
  QByteArray huge = marked;
  StoreU16(huge.data() + at + 16, 300, false);
  EXPECT_THROW(m.LoadFromFile(test::WriteTestJpeg(folder, "huge.jpg", huge)), EExifAbort);
}

TEST(MarkerWrite, BlockAtTheLimitIsNotWritten) {
  const QString folder = test::MakeTempFolder();
  const QString photo = test::WriteTestJpeg(folder, "p.jpg", PhotoWithApp0AndApp1());
  // One entry of n bytes: block = 8 header + 2 count + 12 entry + 4 next + n.
  for (const auto& [n, written] : {std::pair{65252, true}, std::pair{65254, false}}) {
    TQendcAppMarkerItem m;
    m.SetData(0x1401, ttUndefined, QByteArray(n, 'x'));
    const QString out = folder + "/out.jpg";
    // An older marker in the source goes either way.
    TQendcAppMarkerItem old;
    FillMarker(old);
    ASSERT_TRUE(old.SaveToFile(photo, out));
    ASSERT_TRUE(m.SaveToFile(out, out));
    const QByteArray bytes = test::ReadWholeFile(out);
    EXPECT_EQ(bytes.count("NORKA-C"), written ? 1 : 0) << n;
    TQendcAppMarkerItem back;
    EXPECT_EQ(back.LoadFromFile(out), written);
    if (written) EXPECT_EQ(back.GetData(0x1401).size(), n);
  }
  // A marker without entries is the bare TIFF header, and reads back as such from a file,
  // where its directory offset points at the next segment.
  TQendcAppMarkerItem empty;
  core::TMemoryStream segment;
  empty.SaveToStream(&segment);
  EXPECT_EQ(segment.Data(), QByteArray("\xFF\xE6\0\x12NORKA-C\0II*\0\x08\0\0\0", 20));
  const QString out = folder + "/empty.jpg";
  ASSERT_TRUE(empty.SaveToFile(photo, out));
  TQendcAppMarkerItem back;
  FillMarker(back);
  EXPECT_TRUE(back.LoadFromFile(out));
  EXPECT_EQ(back.Count(), 0);
}

// Another program's APP6 segment is kept; ours goes before it so that it is the first APP6.
TEST(MarkerWrite, ForeignAppSixIsKept) {
  const QString folder = test::MakeTempFolder();
  const QByteArray photo = PhotoWithApp0AndApp1();
  const QByteArray foreign = test::Segment(0xE6, QByteArray("OTHER\0\0\0payload", 15));
  core::TMemoryStream s(photo);
  const int64_t tables = FindAppSegmentEnd(s);
  const QByteArray withForeign = photo.left(tables) + foreign + photo.mid(tables);
  const QString path = test::WriteTestJpeg(folder, "foreign.jpg", withForeign);
  TQendcAppMarkerItem m;
  EXPECT_FALSE(m.LoadFromFile(path));
  FillMarker(m);
  ASSERT_TRUE(m.SaveToFile(path, path));
  const QByteArray bytes = test::ReadWholeFile(path);
  EXPECT_TRUE(bytes.contains(foreign));
  EXPECT_LT(bytes.indexOf("NORKA-C"), bytes.indexOf("OTHER"));
  TQendcAppMarkerItem back;
  EXPECT_TRUE(back.LoadFromFile(path));
}

TEST(MarkerWrite, MissingOrBrokenSources) {
  const QString folder = test::MakeTempFolder();
  TQendcAppMarkerItem m;
  FillMarker(m);
  EXPECT_FALSE(m.SaveToFile(folder + "/missing.jpg", folder + "/out.jpg"));
  EXPECT_FALSE(m.LoadFromFile(folder + "/missing.jpg"));
  const QString text = folder + "/text.jpg";
  ASSERT_TRUE(test::WriteWholeFile(text, QByteArray(300, 'a')));
  EXPECT_THROW(m.SaveToFile(text, folder + "/out.jpg"), EExifAbort);
  EXPECT_FALSE(QFileInfo::exists(folder + "/out.jpg"));
}

// The save page's order: the marker is read first, so a copy saved over the photo keeps it.
TEST(MarkerWrite, SavingOverThePhotoKeepsItsMarker) {
  const QString folder = test::MakeTempFolder();
  const QString photo = test::WriteTestJpeg(folder, "p.jpg", PhotoWithApp0AndApp1());
  TQendcAppMarkerItem original;
  FillMarker(original);
  ASSERT_TRUE(original.SaveToFile(photo, photo));

  TQendcAppMarkerItem marker;
  ASSERT_TRUE(marker.LoadFromFile(photo));
  TBitmap24 edited(48, 64);
  edited.Fill(0, 0, 255);
  ASSERT_GT(SaveJpegWithExif(edited, 85, photo, photo, false, false, 1), 0);
  ASSERT_TRUE(marker.SaveToFile(photo, photo));
  TQendcAppMarkerItem back;
  ASSERT_TRUE(back.LoadFromFile(photo));
  EXPECT_TRUE(Entries(back) == Entries(original));
}

}  // namespace
}  // namespace marlo::imaging
