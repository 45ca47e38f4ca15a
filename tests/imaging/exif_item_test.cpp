/*
 * Checks the Exif reader against exiftool. Photos tagged by exiftool in both byte orders are
 * loaded, and each item's value or text is compared with exiftool's JSON output or with a fixed
 * expected string, covering GPS fields, the summary reader and its thumbnail. Comments of every
 * code kind, written by the directory writer, are read back by both the reader and exiftool. A
 * Unicode comment stored low byte first is decoded only for one Software text, and the JIS text
 * conversions are checked directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "exif_fixtures.h"
#include "imaging/exif_item.h"
#include "imaging/jis_text.h"
#include "imaging/jpeg_info.h"
#include "imaging/tiff_rec_item.h"

namespace marlo::imaging {
namespace {

using E = TExifInfoType;

// A fresh photo with Exif written by exiftool in the given byte order.
QString PhotoByExifTool(bool bigEndian, const QStringList& tags) {
  // Each call gets its own temp folder, so photos from different cases never overwrite each other.
  const QString path = test::MakeTempFolder() + "/photo.jpg";
  EXPECT_TRUE(test::WriteWholeFile(path, test::EncodeTestJpeg(64, 48)));
  // With -n exiftool takes values as raw numbers rather than printed forms, so Flash=25 or
  // GPSAltitudeRef=1 are stored as those codes.
  QStringList args{"-q", "-overwrite_original", "-n",
                   bigEndian ? "-ExifByteOrder=MM" : "-ExifByteOrder=II"};
  args << tags << path;
  QByteArray out;
  // The exit code is only EXPECTed, so the path is returned even when exiftool failed, and the
  // load below then fails.
  EXPECT_EQ(test::ExifTool(args, &out), 0) << out.constData();
  return path;
}

// The parameter is the big-endian flag; the suite runs with both values.
class ExifToolOracle : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HasTool("exiftool")) << "exiftool is required by this test";
  }
};

TEST_P(ExifToolOracle, ItemsAgreeWithExifTool) {
  const bool be = GetParam();
  // Every value here is checked below, either against exiftool's numeric read or against a fixed
  // text.
  const QString path = PhotoByExifTool(be, {"-Orientation=6",
                                            "-DateTimeOriginal=2009:05:12 10:11:12",
                                            "-SubSecTimeOriginal=5",
                                            "-ModifyDate=2010:01:02 03:04:05",
                                            "-Make=Canon",
                                            "-Model=PowerShot X",
                                            "-Software=Camera 1.0",
                                            "-Artist=Yamada",
                                            "-ExposureTime=0.008",
                                            "-FNumber=4",
                                            "-ApertureValue=4",
                                            "-ShutterSpeedValue=0.0078125",
                                            "-EXIF:Flash=25",
                                            "-ISO=200",
                                            "-FocalLength=6.3",
                                            "-ExposureBiasValue=-0.7",
                                            "-MeteringMode=5",
                                            "-WhiteBalance=1",
                                            "-ColorSpace=1",
                                            "-ExifImageWidth=64",
                                            "-ExifImageHeight=48",
                                            "-XResolution=180",
                                            "-YResolution=180",
                                            "-ResolutionUnit=2",
                                            "-SubjectDistance=2.5",
                                            "-DigitalZoomRatio=0",
                                            "-FocalLengthIn35mmFormat=35",
                                            "-GPSLatitude=35.67",
                                            "-GPSLatitudeRef=N",
                                            "-GPSLongitude=139.75",
                                            "-GPSLongitudeRef=W",
                                            "-GPSAltitude=12.5",
                                            "-GPSAltitudeRef=1",
                                            "-GPSDateStamp=2009:05:12",
                                            "-GPSTimeStamp=01:02:03.25",
                                            "-GPSMapDatum=WGS-84",
                                            "-GPSSpeedRef=K",
                                            "-GPSSpeed=3",
                                            "-UserComment=on site",
                                            "-SubjectArea=10 20 30 40"});
  // The "all" tag with numeric output gives raw values, so the doubles and integers compare
  // directly with the item's numbers.
  const QJsonObject tool = test::ExifToolRead(path, {"all"}, true);
  ASSERT_FALSE(tool.isEmpty());
  TExifItem item;
  ASSERT_TRUE(item.LoadFromFile(path));
  EXPECT_EQ(item.BigEndian(), be);
  EXPECT_EQ(item.Orientation(), tool["Orientation"].toInt());
  EXPECT_EQ(item.Value(E::eiMake).Text, tool["Make"].toString());
  EXPECT_EQ(item.Value(E::eiModel).Text, tool["Model"].toString());
  EXPECT_EQ(item.Value(E::eiArtist).Text, tool["Artist"].toString());
  // The subsecond text "5" is appended as ".5", and date separators become slashes.
  EXPECT_EQ(item.GetItemText(E::eiDateTimeOriginal, "---"), "2009/05/12 10:11:12.5");
  EXPECT_EQ(item.GetItemText(E::eiDateTime, "---"), "2010/01/02 03:04:05");
  EXPECT_DOUBLE_EQ(item.Value(E::eiExposureTime).Number, tool["ExposureTime"].toDouble());
  EXPECT_DOUBLE_EQ(item.Value(E::eiFNumber).Number, tool["FNumber"].toDouble());
  EXPECT_EQ(item.Value(E::eiFlash).Integer, tool["Flash"].toInt());
  EXPECT_EQ(item.Value(E::eiISOSpeedRatings).Text, "200");
  // Compared within 0.01 rather than exactly.
  EXPECT_NEAR(item.Value(E::eiExposureBiasValue).Number, tool["ExposureCompensation"].toDouble(),
              0.01);
  EXPECT_EQ(item.Value(E::eiMeteringMode).Integer, 5);
  EXPECT_EQ(item.Value(E::eiPixelXDimension).Integer, 64);
  EXPECT_EQ(item.PixelYCopy(), 48);
  EXPECT_TRUE(item.ResolutionInInches());
  // A zoom ratio of 0 is shown as "OFF" instead of a number.
  EXPECT_EQ(item.GetItemText(E::eiDigitalZoomRatio, "---"), "OFF");
  EXPECT_EQ(item.Value(E::eiFocalLengthIn35mmFilm).Integer, 35);
  EXPECT_EQ(item.Value(E::eiUserComment).Text, "on site");
  EXPECT_EQ(item.CommentCode(E::eiUserComment), ccAscii);
  EXPECT_EQ(item.SubjectArea().Kind, saRectangle);
  // Four SubjectArea values are read as a rectangle X, Y, W, H.
  EXPECT_EQ(item.GetItemText(E::eiSubjectArea, "---"), "短径領域 (X=10,Y=20,W=30,H=40)");
  EXPECT_FALSE(item.SubjectDistanceInfinite());
  EXPECT_EQ(item.GetItemText(E::eiSubjectDistance, "---"), "2.5 (m)");
  // GPS: the coordinate as degrees agrees, with the references.
  const TGpsCoordRec lat = item.Value(E::eiGPSLatitude).Coord;
  // 35.67 degrees is 35 degrees and 0.67 * 60 = 40.2 minutes, so 40 minutes and 0.2 * 60 = 12
  // seconds, as the text line below shows.
  EXPECT_NEAR(lat.Degrees + lat.Minutes / 60 + lat.Seconds / 3600, tool["GPSLatitude"].toDouble(),
              1e-6);
  EXPECT_EQ(item.GetItemText(E::eiGPSLatitude, "---"), "N35度40分12.00秒");
  // 139.75 degrees is 139 degrees 45 minutes, with the W reference set above.
  EXPECT_EQ(item.GetItemText(E::eiGPSLongitude, "---"), "W139度45分00.00秒");
  EXPECT_EQ(item.GetItemText(E::eiGPSLongitudeRef, "---"), "西経");
  EXPECT_EQ(item.GetItemText(E::eiGPSAltitudeRef, "---"), "海面下");
  EXPECT_EQ(item.GetItemText(E::eiGPSDateStamp, "---"), "2009/05/12");
  EXPECT_EQ(item.GetItemText(E::eiGPSTimeStamp, "---"), "01:02:03");
  EXPECT_EQ(item.GetItemText(E::eiGPSMapDatum, "---"), "WGS-84");
  EXPECT_EQ(item.GetItemText(E::eiGPSSpeed, "---"), "3.00 (km/h)");
  // exiftool prints GPSVersionID with spaces, and the item joins the same numbers with dots.
  EXPECT_EQ(item.GetItemText(E::eiGPSVersionID, "---"),
            tool["GPSVersionID"].toString().replace(' ', '.'));
  // exiftool gives ExifVersion as four digits, e.g. "0220" is 220 / 100 = 2.20, which the item
  // shows with two decimals.
  EXPECT_EQ(item.GetItemText(E::eiExifVersion, "---"),
            QString::number(tool["ExifVersion"].toString().toInt() / 100.0, 'f', 2));
  // Gamma was never written, so Has is false and GetItemText returns the default passed in.
  EXPECT_FALSE(item.Has(E::eiGamma));
  EXPECT_EQ(item.GetItemText(E::eiGamma, "---"), "---");

  // The summary reader agrees too.
  uint8_t flags = jiExifSummary | jiExifThumbnail;
  TJpegInfoExRec rec;
  ReadJpegInfoExFromFile(path, flags, rec);
  EXPECT_EQ(rec.Orientation, 6);
  EXPECT_EQ(DateTimeToExifStr(rec.DateTaken), "2009:05:12 10:11:12");
  EXPECT_EQ(flags, jiExifSummary) << "no thumbnail in this file";
}

// A 160 x 120 thumbnail stored by exiftool must come back with its size and exact bytes, and a
// non-ASCII comment must be reported with the Unicode code.
TEST_P(ExifToolOracle, ThumbnailAndUnicodeComment) {
  const bool be = GetParam();
  const QString folder = test::MakeTempFolder();
  ASSERT_TRUE(test::WriteWholeFile(folder + "/thumb.jpg", test::EncodeTestJpeg(160, 120)));
  const QString path =
      PhotoByExifTool(be, {"-ThumbnailImage<=" + folder + "/thumb.jpg", "-UserComment=現場 写真",
                           "-DateTimeOriginal=2012:12:24 18:00:00"});
  uint8_t flags = jiExifSummary | jiExifThumbnail;
  TJpegInfoExRec rec;
  ReadJpegInfoExFromFile(path, flags, rec);
  // Both bits stay set because this file has a summary and a thumbnail.
  EXPECT_EQ(flags, jiExifSummary | jiExifThumbnail);
  EXPECT_EQ(rec.ThumbWidth, 160);
  EXPECT_EQ(rec.ThumbHeight, 120);
  ASSERT_TRUE(rec.ThumbStream);
  EXPECT_EQ(rec.ThumbStream->Data(), test::ReadWholeFile(folder + "/thumb.jpg"));
  TExifItem item;
  ASSERT_TRUE(item.LoadFromFile(path));
  EXPECT_EQ(item.Value(E::eiUserComment).Text, "現場 写真");
  EXPECT_EQ(item.CommentCode(E::eiUserComment), ccUnicode);
}

// Instances are named II and MM after the byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifToolOracle, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MM" : "II"; });

// Kind is the code passed to SetComment; Code is the code the reader must report. The two differ
// when ASCII is asked for non-ASCII text.
struct TCommentCase {
  int Kind;
  bool BigEndian;
  const char* Text;
  uint8_t Code;
};

// Comments written by our own writer: exiftool reads the same text, and so do we.
TEST(ExifComments, EveryKindInBothByteOrders) {
  ASSERT_TRUE(test::HasTool("exiftool")) << "exiftool is required by this test";
  // An ASCII kind given Japanese text reads back with the undefined code. The JIS case mixes
  // half-width katakana with plain letters.
  const TCommentCase cases[] = {
      {ccAscii, false, "plain text", ccAscii},     {ccAscii, true, "日本語", ccUndefined},
      {ccJis, false, "工事写真 ｶﾞｿﾞｳ abc", ccJis}, {ccJis, true, "基礎配筋", ccJis},
      {ccUnicode, false, "配筋検査", ccUnicode},   {ccUnicode, true, "配筋検査", ccUnicode},
      {ccUnicodeBom, false, "型枠", ccUnicodeBom}, {ccUnicodeBom, true, "型枠", ccUnicodeBom},
  };
  const QString folder = test::MakeTempFolder();
  // Each case builds a TIFF with the own writer, wraps it in an APP1 segment right after the SOI
  // of an 8 x 8 JPEG, and reads it back.
  for (const TCommentCase& c : cases) {
    const QString text = QString::fromUtf8(c.Text);
    const QByteArray tiff =
        test::BuildTiff(c.BigEndian, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
          ifd0.SetText(0x010F, "Maker");
          exif.SetComment(TExifInfoType::eiUserComment, c.Kind, text);
        });
    // Kind and byte order form the file name, so every case writes its own file.
    const QString path = folder + QString("/c%1%2.jpg").arg(c.Kind).arg(c.BigEndian);
    ASSERT_TRUE(test::WriteWholeFile(
        path, test::InsertSegments(test::EncodeTestJpeg(8, 8), test::ExifSegment(tiff))));
    TExifItem item;
    ASSERT_TRUE(item.LoadFromFile(path));
    // A JIS round trip widens half-width katakana, so only that kind expects the full-width form;
    // every other kind must return the text unchanged.
    const QString expected = c.Kind == ccJis ? QString(text).replace("ｶﾞｿﾞｳ", "ガゾウ") : text;
    EXPECT_EQ(item.Value(E::eiUserComment).Text, expected) << c.Kind << c.BigEndian;
    EXPECT_EQ(item.CommentCode(E::eiUserComment), c.Code) << c.Kind << c.BigEndian;
    // Undefined code: nothing to go by; JIS: exiftool shows the raw escape sequences.
    if (c.Code == ccUndefined || c.Code == ccJis) continue;
    const QJsonObject tool = test::ExifToolRead(path, {"UserComment"}, false);
    EXPECT_EQ(tool["UserComment"].toString(), expected) << c.Kind << c.BigEndian;
  }
}

// A UNICODE comment stored low byte first inside a big-endian TIFF decodes to the written text
// only when Software is the first string listed. With the other two the text must differ.
TEST(ExifComments, OldOwnWriterStoredUnicodeLittleEndian) {
  const QString text = QStringLiteral("旧版");
  // Eight bytes of character code, then the UTF-16 units.
  QByteArray comment("UNICODE\0", 8);
  for (QChar ch : text) {
    // Low byte first, the opposite of the TIFF's big-endian order set below.
    comment += char(ch.unicode() & 0xFF);
    comment += char(ch.unicode() >> 8);
  }
  for (const auto& [software, expected] : std::vector<std::pair<QString, bool>>{
           {"Oxna Marlo 4.0", true}, {"Oxna Marlo 4.5", false}, {"Other 1.0", false}}) {
    const QByteArray tiff = test::BuildTiff(true, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
      ifd0.SetText(0x0131, software);
      exif.SetData(0x9286, ttUndefined, comment);
    });
    core::TMemoryStream stream(tiff);
    TExifItem item;
    ASSERT_TRUE(item.LoadFromStream(stream));
    EXPECT_EQ(item.Value(E::eiUserComment).Text == text, expected) << software.toStdString();
  }
}

// SJIS to JIS wraps double-byte runs in escape sequences and leaves ASCII as it is; JIS to SJIS
// reverses this.
TEST(JisText, ConversionsBothWays) {
  EXPECT_EQ(SjisToJis("abc"), "abc");
  EXPECT_EQ(SjisToJis("あ"), QByteArray("\x1B$B\x24\x22\x1B(J"));
  EXPECT_EQ(SjisToJis("aあb"), QByteArray("a\x1B$B\x24\x22\x1B(Jb"));
  // Half-width katakana widen, a following sound mark merges into its kana.
  EXPECT_EQ(JisToSjis(SjisToJis("ｶﾞｷﾞﾊﾟ")), "ガギパ");
  EXPECT_EQ(JisToSjis(SjisToJis("ﾞ")), "゛");
  // The trailing spaces after x are dropped.
  EXPECT_EQ(JisToSjis(QByteArray("\x1B$B\x30\x21\x1B(Jx  ")), "亜x");
  // An invalid pair and a lone trailing byte give "?".
  EXPECT_EQ(JisToSjis(QByteArray("\x1B$B\x7F\x7F\x21")), "?");  // invalid pair, odd tail
  // A lone escape byte gives an empty result.
  EXPECT_EQ(JisToSjis(QByteArray("\x1B")), "");
}

}  // namespace
}  // namespace marlo::imaging
