#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include "core/file_functions.h"
#include "exif_write_fixtures.h"
#include "imaging/exif_item.h"
#include "imaging/exif_item_ex.h"
#include "imaging/exif_save.h"
#include "imaging/exif_types.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/image_turns.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/jpeg_info.h"

namespace marlo::imaging {
namespace {

using D = TExifDir;

QString NowExifText() {
  return DateTimeToExifStr(core::QDateTimeToDateTime(QDateTime::currentDateTime()));
}

// Tags that an edit is expected to change; everything else must come through unchanged.
bool ChangedByEdit(const QString& key) {
  static const char* const Changed[] = {"[File]",
                                        "[Composite]",
                                        "[IFD0] Orientation",
                                        "[IFD0] ModifyDate",
                                        "[ExifIFD] ExifImageWidth",
                                        "[ExifIFD] ExifImageHeight",
                                        "[ExifIFD] SubjectArea",
                                        "[ExifIFD] SceneType",
                                        "[InteropIFD] RelatedImage",
                                        "[IFD1]",
                                        "[JFIF]"};
  for (const char* c : Changed)
    if (key.startsWith(QLatin1String(c))) return true;
  return false;
}

class ExifWriterOracle : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { MARLO_REQUIRE_TOOL("exiftool"); }
};

// An edited copy (turned right, so now portrait) keeps every tag of its source except those the
// edit changes, and those change as they should; exiftool validates it without new errors.
TEST_P(ExifWriterOracle, EditedCopyKeepsTheExif) {
  const bool be = GetParam();
  const QString folder = test::MakeTempFolder();
  const QString source = test::ExifToolPhoto(folder, "source.jpg", test::EncodeTestJpeg(64, 48),
                                             {be ? "-ExifByteOrder=MM" : "-ExifByteOrder=II",
                                              "-Orientation=6",
                                              "-DateTimeOriginal=2009:05:12 10:11:12",
                                              "-SubSecTimeOriginal=25",
                                              "-Make=Maker",
                                              "-Model=Model 7",
                                              "-Artist=Yamada",
                                              "-Software=Camera 1.0",
                                              "-ExposureTime=0.008",
                                              "-FNumber=4",
                                              "-ISO=200",
                                              "-ExifImageWidth=64",
                                              "-ExifImageHeight=48",
                                              "-SubjectArea=32 12",
                                              "-InteropIndex=R98",
                                              "-RelatedImageWidth=64",
                                              "-RelatedImageHeight=48",
                                              "-GPSLatitude=35.67",
                                              "-GPSLatitudeRef=N",
                                              "-GPSLongitude=139.75",
                                              "-GPSLongitudeRef=E",
                                              "-UserComment=on site",
                                              "-XResolution=180",
                                              "-YResolution=180",
                                              "-ResolutionUnit=2"},
                                             true);
  const QMap<QString, QString> before = test::ExifToolTags(source);
  ASSERT_TRUE(before.contains("[IFD1] ThumbnailLength"));

  TBitmap24 bitmap;
  LoadImage(bitmap, fkJpeg, source, {}, scFull);
  ApplyTurnAndFlips(1, false, false, {}, bitmap);
  const QString copy = folder + "/copy.jpg";
  const QString earliest = NowExifText();
  const int64_t size = SaveJpegWithExif(bitmap, 90, source, copy, false, false, 1);
  const QString latest = NowExifText();
  ASSERT_GT(size, 0);
  EXPECT_EQ(size, QFileInfo(copy).size());

  const QMap<QString, QString> after = test::ExifToolTags(copy);
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (ChangedByEdit(it.key())) continue;
    EXPECT_EQ(after.value(it.key(), "(missing)"), it.value()) << it.key().toStdString();
  }
  EXPECT_EQ(after["[File] ImageWidth"], "48");
  EXPECT_EQ(after["[File] ImageHeight"], "64");
  EXPECT_EQ(after["[File] ExifByteOrder"], be ? "MM" : "II");
  EXPECT_EQ(after["[IFD0] Orientation"], "1");
  EXPECT_EQ(after["[ExifIFD] ExifImageWidth"], "48");
  EXPECT_EQ(after["[ExifIFD] ExifImageHeight"], "64");
  EXPECT_EQ(after["[InteropIFD] RelatedImageWidth"], "48");
  EXPECT_EQ(after["[InteropIFD] RelatedImageHeight"], "64");
  // (32, 12) of 64 x 48 turned right: (48 - 12, 32).
  EXPECT_EQ(after["[ExifIFD] SubjectArea"], "36 32");
  EXPECT_EQ(after["[ExifIFD] SceneType"], "2");
  const QString changed = after["[IFD0] ModifyDate"];
  EXPECT_TRUE(changed >= earliest && changed <= latest) << changed.toStdString();
  // A new thumbnail for a portrait picture: stored landscape, orientation 6.
  EXPECT_EQ(after["[IFD1] Compression"], "6");
  EXPECT_EQ(after["[IFD1] Orientation"], "6");
  EXPECT_EQ(after["[IFD1] XResolution"], "72");
  const QByteArray thumb = test::RunExifToolChecked({"-b", "-ThumbnailImage", copy});
  core::TMemoryStream thumbStream(thumb);
  TBitmap24 small;
  StdDecodeJpeg(thumbStream, small, scFull);
  ASSERT_EQ(small.Width(), 160);
  ASSERT_EQ(small.Height(), 120);
  // The edit put the source's red left half on top; lying on its side that is the left.
  EXPECT_GT(small.ScanLine(60)[3 * 30 + 2], 150);  // red at the left
  EXPECT_GT(small.ScanLine(60)[3 * 130], 150);     // blue at the right

  const QStringList oldIssues = test::ExifToolIssues(source);
  for (const QString& issue : test::ExifToolIssues(copy)) {
    if (oldIssues.contains(issue)) continue;
    EXPECT_TRUE(issue.contains("[minor]")) << issue.toStdString();
  }

  // Our own readers see the same.
  TExifItem item;
  ASSERT_TRUE(item.LoadFromFile(copy));
  EXPECT_EQ(item.Orientation(), 1);
  EXPECT_EQ(item.GetItemText(TExifInfoType::eiDateTimeOriginal, "---"), "2009/05/12 10:11:12.25");
  EXPECT_EQ(item.Value(TExifInfoType::eiUserComment).Text, "on site");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifWriterOracle, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Motorola" : "Intel");
                         });

// A source whose Exif holds a big comment, for the APP1 limit. commentBytes is the length of
// the comment text; the source is written by our writer with a small thumbnail when asked.
struct TBigExifSource {
  QString Path;
  QByteArray Picture;
};

TBigExifSource BigExifSource(const QString& folder, int commentBytes, bool withThumbnail) {
  TBigExifSource s;
  s.Picture = test::EncodeTestJpeg(64, 48);
  TExifItemEx exif;
  exif.Dir(D::edIfd0).SetText(0x010F, "Maker");
  exif.Dir(D::edExif).SetText(0x9003, "2009:05:12 10:11:12");
  exif.Dir(D::edExif).SetData(0x9286, ttUndefined,
                              QByteArray(8, '\0') + QByteArray(commentBytes, 'c'));
  core::TMemoryStream picture(s.Picture);
  exif.SetImageData(picture, FindAppSegmentEnd(picture), 48, 64, false);
  // Left without the entries an edit adds, so that an edit makes the block grow.
  for (uint16_t tag : {0x0132}) exif.Dir(D::edIfd0).DeleteTag(tag);
  for (uint16_t tag : {0xA002, 0xA003, 0xA301}) exif.Dir(D::edExif).DeleteTag(tag);
  if (withThumbnail) {
    // A thumbnail of one colour is small; the noisy edit below needs a much bigger one.
    TBitmap24 flat(160, 120);
    flat.Fill(80, 80, 80);
    core::TMemoryStream flatJpeg;
    EncodeJpeg(flat, 90, flatJpeg);
    exif.SetThumbnail(flatJpeg);
  }
  s.Path = folder + "/big.jpg";
  exif.SaveToFile(s.Path, false);
  return s;
}

// APP1 length of a file our writer made.
int App1Length(const QByteArray& file) {
  return (uint8_t(file[4]) << 8) | uint8_t(file[5]);
}

// A picture of noise, whose thumbnail does not compress well.
TBitmap24 NoisePicture() {
  TBitmap24 b(320, 240);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width() * 3; ++x) {
      seed = seed * 1103515245u + 12345u;
      b.ScanLine(y)[x] = static_cast<uint8_t>(seed >> 24);
    }
  return b;
}

// Comment length that makes a source (written without thumbnail) end target bytes below the
// APP1 limit.
int CommentFor(int target) {
  const TBigExifSource probe = BigExifSource(test::MakeTempFolder(), 1000, false);
  return 1000 + (65535 - App1Length(test::ReadWholeFile(probe.Path))) - target;
}

TEST(ExifWriterLimit, ThumbnailIsDroppedWhenTheBlockWouldNotFit) {
  MARLO_REQUIRE_TOOL("exiftool");
  const QString folder = test::MakeTempFolder();
  const int comment = CommentFor(2000);
  const TBigExifSource source = BigExifSource(folder, comment, true);
  const QByteArray sourceBytes = test::ReadWholeFile(source.Path);
  ASSERT_LE(App1Length(sourceBytes), 65535);
  ASSERT_TRUE(test::ExifToolTags(source.Path).contains("[IFD1] ThumbnailLength"));

  const QString copy = folder + "/copy.jpg";
  const int64_t size = SaveJpegWithExif(NoisePicture(), 95, source.Path, copy, false, false, 0);
  ASSERT_GT(size, 0);
  const QMap<QString, QString> tags = test::ExifToolTags(copy);
  EXPECT_EQ(tags["[ExifIFD] DateTimeOriginal"], "2009:05:12 10:11:12");
  EXPECT_EQ(tags["[ExifIFD] ExifImageWidth"], "320");
  EXPECT_EQ(tags["[ExifIFD] UserComment"].size(), comment);
  for (const QString& key : tags.keys())
    EXPECT_FALSE(key.startsWith("[IFD1]")) << key.toStdString();
  EXPECT_LE(App1Length(test::ReadWholeFile(copy)), 65535);

  // The same save with a quiet picture keeps a thumbnail: only the size forced the drop.
  TBitmap24 quiet(320, 240);
  quiet.Fill(10, 200, 10);
  const QString quietCopy = folder + "/quiet.jpg";
  ASSERT_GT(SaveJpegWithExif(quiet, 95, source.Path, quietCopy, false, false, 0), 0);
  EXPECT_TRUE(test::ExifToolTags(quietCopy).contains("[IFD1] ThumbnailLength"));
}

TEST(ExifWriterLimit, BlockThatCannotFitFallsBackToAPlainJpeg) {
  MARLO_REQUIRE_TOOL("exiftool");
  const QString folder = test::MakeTempFolder();
  // Without thumbnail and 10 bytes below the limit: the date of change and the picture size that
  // an edit adds take 68 more.
  const TBigExifSource source = BigExifSource(folder, CommentFor(10), false);
  const QString copy = folder + "/copy.jpg";
  core::TMemoryStream edited;
  EncodeJpeg(NoisePicture(), 80, edited);
  EXPECT_EQ(SaveJpegWithExif(edited, source.Path, copy, false, false, 0), -1);
  // The picture is kept, without Exif.
  EXPECT_EQ(test::ReadWholeFile(copy), edited.Data());
  const QMap<QString, QString> tags = test::ExifToolTags(copy);
  EXPECT_EQ(tags["[File] ImageWidth"], "320");
  for (const QString& key : tags.keys()) EXPECT_FALSE(key.startsWith("[ExifIFD]"));
}

// The limit itself. Every part of the block has an even size, so the largest APP1 segment the
// writer makes is 65,534 bytes; two more do not fit. Dropping needs a thumbnail and leave.
TEST(ExifWriterLimit, ExactBoundary) {
  const QString folder = test::MakeTempFolder();
  auto loaded = [&](int comment, bool thumbnail, TExifItemEx& exif) {
    const TBigExifSource s = BigExifSource(folder, comment, thumbnail);
    ASSERT_TRUE(exif.LoadFromFile(s.Path, true));
  };
  int comment = 0;
  {
    TExifItemEx exif;
    loaded(1000, false, exif);
    core::TMemoryStream out;
    exif.SaveToStream(out, false);
    comment = 1000 + 65534 - App1Length(out.Data());
  }
  for (const auto& [extra, fits] : {std::pair{0, true}, std::pair{2, false}}) {
    TExifItemEx exif;
    loaded(1000, false, exif);
    exif.Dir(D::edExif).SetData(0x9286, ttUndefined,
                                QByteArray(8, '\0') + QByteArray(comment + extra, 'c'));
    core::TMemoryStream out;
    if (fits) {
      exif.SaveToStream(out, false);
      EXPECT_EQ(App1Length(out.Data()), 65534);
      TExifItemEx again;
      out.SetPosition(0);
      EXPECT_TRUE(again.LoadFromStream(out, true));
      EXPECT_EQ(again.Dir(D::edExif).GetData(0x9286).size(), comment + extra + 8);
    } else {
      EXPECT_THROW(exif.SaveToStream(out, true), EExifWriteError);  // no thumbnail to drop
    }
  }
  TExifItemEx withThumb;
  loaded(1000, true, withThumb);
  withThumb.Dir(D::edExif).SetData(0x9286, ttUndefined,
                                   QByteArray(8, '\0') + QByteArray(comment - 100, 'c'));
  core::TMemoryStream refused;
  EXPECT_THROW(withThumb.SaveToStream(refused, false), EExifWriteError);
  core::TMemoryStream dropped;
  withThumb.SaveToStream(dropped, true);
  EXPECT_EQ(withThumb.Dir(D::edIfd1).Count(), 0);
  EXPECT_EQ(withThumb.Thumbnail().Size(), 0);
  EXPECT_LE(App1Length(dropped.Data()), 65535);
}

TEST(ExifWriter, RefusesRawTargetsAndShortResults) {
  const QString folder = test::MakeTempFolder();
  TExifItemEx exif;
  exif.Dir(D::edIfd0).SetText(0x010F, "Maker");
  for (const char* name : {"a.NEF", "b.cr2", "c.Dng"}) {
    const QString raw = folder + "/" + name;
    ASSERT_TRUE(test::WriteWholeFile(raw, "raw data"));
    EXPECT_THROW(exif.SaveToFile(raw, true), EExifWriteError);
    EXPECT_EQ(test::ReadWholeFile(raw), "raw data");
    EXPECT_THROW(SaveJpegWithExif(NoisePicture(), 80, raw, raw, false, false, 0), EExifWriteError);
    EXPECT_EQ(test::ReadWholeFile(raw), "raw data");
  }
  // Exif with no picture behind it is far too short to be a photo.
  const QString photo = folder + "/short.jpg";
  ASSERT_TRUE(test::WriteWholeFile(photo, "old"));
  EXPECT_THROW(exif.SaveToFile(photo, true), EExifWriteError);
  EXPECT_EQ(test::ReadWholeFile(photo), "old");
}

// Loading with the rest and saving again changes nothing a reader sees and keeps the image data
// byte for byte; every pointer and offset is recomputed.
TEST(ExifWriter, LoadSaveRoundTripKeepsImageData) {
  MARLO_REQUIRE_TOOL("exiftool");
  const QString folder = test::MakeTempFolder();
  const QString source =
      test::ExifToolPhoto(folder, "source.jpg", test::EncodeTestJpeg(64, 48),
                          {"-ExifByteOrder=MM", "-DateTimeOriginal=2001:02:03 04:05:06",
                           "-Make=Maker", "-GPSLatitude=1.5", "-GPSLatitudeRef=S",
                           "-InteropIndex=R98", "-ExifVersion=0230", "-FlashpixVersion=0100"},
                          true);
  const QByteArray original = test::ReadWholeFile(source);
  TExifItemEx exif;
  ASSERT_TRUE(exif.LoadFromFile(source, true));
  EXPECT_TRUE(exif.HasApp1());
  EXPECT_TRUE(exif.BigEndian());
  const QString copy = folder + "/copy.jpg";
  exif.SaveToFile(copy, false);
  const QByteArray written = test::ReadWholeFile(copy);
  core::TMemoryStream originalStream(original);
  EXPECT_TRUE(written.endsWith(original.mid(FindAppSegmentEnd(originalStream))));
  // The JFIF segment before the Exif is not part of what follows it, so it is not kept.
  QMap<QString, QString> a = test::ExifToolTags(source), b = test::ExifToolTags(copy);
  for (QMap<QString, QString>* tags : {&a, &b}) {
    tags->remove("[IFD1] ThumbnailOffset");
    tags->remove("[File] FileSize");
    tags->removeIf([](const auto& it) { return it.key().startsWith("[JFIF]"); });
  }
  EXPECT_EQ(a, b);
}

TEST(SubjectArea, MovedAndScaledForTheEdit) {
  struct TCase {
    uint8_t Kind;
    uint16_t In[4];
    int32_t W, H, Turn;
    bool FirstFlip, SecondFlip;
    int32_t NewW, NewH;
    uint16_t Out[4];
  };
  const TCase cases[] = {
      // A point of a 4000 x 3000 picture turned once goes to (3000 - y, x).
      {saPoint, {1000, 500}, 4000, 3000, 1, false, false, 3000, 4000, {2500, 1000}},
      {saPoint, {1000, 500}, 4000, 3000, 1, false, false, 1500, 2000, {1250, 500}},
      {saPoint, {1000, 500}, 4000, 3000, 2, false, false, 4000, 3000, {3000, 2500}},
      {saPoint, {1000, 500}, 4000, 3000, 3, false, false, 3000, 4000, {500, 3000}},
      {saPoint, {1000, 500}, 4000, 3000, 0, true, false, 4000, 3000, {1000, 2500}},
      {saPoint, {1000, 500}, 4000, 3000, 0, false, true, 4000, 3000, {3000, 500}},
      // Turned, then both mirrors against the turned size.
      {saPoint, {1000, 500}, 4000, 3000, 1, true, true, 3000, 4000, {500, 3000}},
      // The diameter goes with the width; a rectangle's sides swap with an odd turn.
      {saCircle, {100, 100, 50}, 4000, 3000, 0, true, false, 2000, 1500, {50, 1450, 25}},
      {saRectangle,
       {2000, 1500, 400, 200},
       4000,
       3000,
       1,
       false,
       false,
       1500,
       2000,
       {750, 1000, 100, 200}},
      // Without a picture size the area is only moved (and kept inside 0..65535).
      {saPoint, {10, 20}, 0, 0, 0, false, true, 640, 480, {0, 20}},
  };
  for (const TCase& c : cases) {
    TExifSubjectAreaRec in;
    in.Kind = c.Kind;
    in.Width = c.W;
    in.Height = c.H;
    std::copy(c.In, c.In + 4, in.Values);
    const TExifSubjectAreaRec out =
        AdaptSubjectArea(in, c.Turn, c.FirstFlip, c.SecondFlip, c.NewW, c.NewH);
    EXPECT_EQ(out.Kind, c.Kind);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(out.Values[i], c.Out[i]) << "case " << (&c - cases) << " value " << i;
  }
}

// A source without Exif, or a damaged one, still gives the edited picture.
TEST(ExifWriter, SourcesWithoutUsableExifGiveAPlainJpeg) {
  const QString folder = test::MakeTempFolder();
  const QByteArray plain = test::EncodeTestJpeg(32, 32);
  QByteArray damaged = test::InsertSegments(
      plain, test::ExifSegment(QByteArray("II*\0\xF0\xFF\0\0", 8) + QByteArray(40, 'x')));
  const QString plainPath = test::WriteTestJpeg(folder, "plain.jpg", plain);
  const QString damagedPath = test::WriteTestJpeg(folder, "damaged.jpg", damaged);
  const QString missing = folder + "/missing.jpg";
  for (const QString& source : {plainPath, damagedPath, missing}) {
    core::TMemoryStream edited;
    EncodeJpeg(NoisePicture(), 70, edited);
    const QString copy = folder + "/copy.jpg";
    EXPECT_EQ(SaveJpegWithExif(edited, source, copy, false, false, 0), -1);
    EXPECT_EQ(test::ReadWholeFile(copy), edited.Data());
  }
}

}  // namespace
}  // namespace marlo::imaging
