// Photos that other programs wrote, with the odd but valid structures they use: progressive
// scans, grey pictures, restart markers, comment and XMP segments, both byte orders.
#include <gtest/gtest.h>

#include "exif_write_fixtures.h"
#include "imaging/exif_item_ex.h"
#include "imaging/exif_save.h"
#include "imaging/exif_types.h"
#include "imaging/image_facts.h"
#include "imaging/image_loader.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/qendc_marker.h"

namespace marlo::imaging {
namespace {

// One producer case: Name picks the branch in MakePhoto and names the test instance, and Tool is
// the program SetUp requires before the photo is made.
struct TProducer {
  const char* Name;
  const char* Tool;  // the program that makes the picture
};

// Each entry runs every ForeignFiles test once. A Name that matches none of MakePhoto's strings
// falls through to its last branch, which uses cjpeg and wrjpgcom.
const TProducer Producers[] = {
    {"TurboJpegAndExifTool", "exiftool"},
    {"ConvertProgressiveWithCommentAndXmp", "convert"},
    {"CjpegGreyRestartMarkers", "cjpeg"},
    {"CjpegProgressiveWithComment", "wrjpgcom"},
};

// A 96 x 64 picture in binary PPM, a gradient with some pattern in it.
QByteArray Ppm() {
  // The header declares 96 x 64 pixels with a maximum of 255, so exactly 96 * 64 * 3 = 18432 bytes
  // of RGB must follow.
  QByteArray ppm("P6\n96 64\n255\n");
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      // Red rises from 0 at x = 0 to 255 at x = 95, and green does the same over the rows. Blue
      // keeps the low six bits of x ^ y, so it stays in 0..63.
      ppm += char(x * 255 / 95);
      ppm += char(y * 255 / 63);
      ppm += char((x ^ y) & 0x3F);
    }
  return ppm;
}

// Makes the picture with the chosen producer, then lets exiftool add the same date, make, model
// and Exif size to it in place. Returns the path of the finished photo.
QString MakePhoto(const QString& folder, const QString& kind) {
  const QString path = folder + "/photo.jpg";
  const QString ppm = folder + "/picture.ppm";
  EXPECT_TRUE(test::WriteWholeFile(ppm, Ppm()));
  // These options are shared by every producer. The branches below add a byte order or an XMP
  // title, and the photo path is added last.
  QStringList exif{"-q",
                   "-overwrite_original",
                   "-DateTimeOriginal=2009:05:12 10:11:12",
                   "-Make=Maker",
                   "-Model=Model",
                   "-ExifImageWidth=96",
                   "-ExifImageHeight=64"};
  // The exit code is checked with EXPECT, so a failing tool records its stderr but setup goes on,
  // and the missing or short file fails SetUp's later asserts.
  auto run = [](const QString& program, const QStringList& args) {
    const test::TToolRun r = test::RunProgram(program, args);
    EXPECT_EQ(r.Code, 0) << program.toStdString() << ": " << r.Err.constData();
  };
  if (kind == "TurboJpegAndExifTool") {
    EXPECT_TRUE(test::WriteWholeFile(path, test::EncodeTestJpeg(96, 64)));
    // The byte order is chosen here only for two producers (II here, MM for the grey cjpeg case);
    // the others keep exiftool's default.
    exif << "-ExifByteOrder=II";
  } else if (kind == "ConvertProgressiveWithCommentAndXmp") {
    run("convert",
        {ppm, "-interlace", "JPEG", "-set", "comment", "made by convert", "-quality", "85", path});
    exif << "-XMP:Title=kept";
  } else if (kind == "CjpegGreyRestartMarkers") {
    run("cjpeg", {"-grayscale", "-restart", "1", "-optimize", "-outfile", path, ppm});
    exif << "-ExifByteOrder=MM";
  } else {
    // wrjpgcom writes its result to standard output, so cjpeg first writes a bare file and the
    // captured output becomes the photo.
    const QString bare = folder + "/bare.jpg";
    run("cjpeg", {"-progressive", "-quality", "70", "-outfile", bare, ppm});
    const test::TToolRun r = test::RunProgram("wrjpgcom", {"-comment", "a comment", bare});
    EXPECT_EQ(r.Code, 0);
    EXPECT_TRUE(test::WriteWholeFile(path, r.Out));
  }
  test::RunExifToolChecked(exif << path);
  return path;
}

// Each test gets a fresh folder, the tagged photo, its original bytes and exiftool's tag map,
// which the tests compare against after changing or copying the file.
class ForeignFiles : public testing::TestWithParam<TProducer> {
 protected:
  void SetUp() override {
    MARLO_REQUIRE_TOOL("exiftool");
    // ASSERT turns a missing producer program into a test failure, not a skip.
    ASSERT_TRUE(test::HasTool(GetParam().Tool)) << GetParam().Tool << " is required by this test";
    FFolder = test::MakeTempFolder();
    FPhoto = MakePhoto(FFolder, GetParam().Name);
    FBytes = test::ReadWholeFile(FPhoto);
    ASSERT_GT(FBytes.size(), 500);
    FTags = test::ExifToolTags(FPhoto);
    // Confirms that exiftool really stored the date, so the tests start from a known value.
    ASSERT_EQ(FTags["[ExifIFD] DateTimeOriginal"], "2009:05:12 10:11:12");
  }

  QString FFolder, FPhoto;
  QByteArray FBytes;
  QMap<QString, QString> FTags;
};

// The date must be patched in place. All changed bytes lie within one 19-byte stretch, and every
// other tag stays as it was.
TEST_P(ForeignFiles, DatePatch) {
  ASSERT_TRUE(PatchDateTimeOriginal(FPhoto, ExifStrToDateTime("2011:12:13 14:15:16")));
  const QList<qsizetype> changed = test::DifferingBytes(FBytes, test::ReadWholeFile(FPhoto));
  ASSERT_FALSE(changed.isEmpty());
  // The date text has 19 characters; first and last changed offsets less than 19 apart mean no
  // byte outside one such stretch moved.
  EXPECT_LT(changed.last() - changed.first(), 19);
  QMap<QString, QString> tags = test::ExifToolTags(FPhoto);
  EXPECT_EQ(tags.take("[ExifIFD] DateTimeOriginal"), "2011:12:13 14:15:16");
  QMap<QString, QString> before = FTags;
  before.remove("[ExifIFD] DateTimeOriginal");
  // Composite tags are derived by exiftool from other tags and may follow the new date, so both
  // maps drop them before comparing.
  for (QMap<QString, QString>* t : {&tags, &before})
    t->removeIf([](const auto& it) { return it.key().startsWith("[Composite]"); });
  EXPECT_EQ(tags, before);
}

// Decodes the photo and saves a re-encoded copy carrying its Exif. The copy must keep date, make
// and model, report width 96, and gain no new exiftool issue except minor ones.
TEST_P(ForeignFiles, EditedCopy) {
  TBitmap24 bitmap;
  LoadImage(bitmap, fkJpeg, FPhoto, {}, scFull);
  ASSERT_EQ(bitmap.Width(), 96);
  const QString copy = FFolder + "/copy.jpg";
  ASSERT_GT(SaveJpegWithExif(bitmap, 90, FPhoto, copy, false, false, 0), 0);
  const QMap<QString, QString> tags = test::ExifToolTags(copy);
  for (const char* key : {"[ExifIFD] DateTimeOriginal", "[IFD0] Make", "[IFD0] Model"})
    EXPECT_EQ(tags[key], FTags[key]) << key;
  EXPECT_EQ(tags["[ExifIFD] ExifImageWidth"], "96");
  const QStringList oldIssues = test::ExifToolIssues(FPhoto);
  // Issues the original already has are tolerated; only issues new to the copy must be marked
  // minor.
  for (const QString& issue : test::ExifToolIssues(copy))
    if (!oldIssues.contains(issue)) EXPECT_TRUE(issue.contains("[minor]")) << issue.toStdString();
}

// Splicing the app marker must leave the bytes up to the end of the app segments unchanged, insert
// an APP6 segment there and keep the rest as the tail. The text must read back and the image must
// still decode.
TEST_P(ForeignFiles, MarkerSplice) {
  TQendcAppMarkerItem marker;
  marker.SetText(0x1202, "dest");
  const QString marked = FFolder + "/marked.jpg";
  ASSERT_TRUE(marker.SaveToFile(FPhoto, marked));
  const QByteArray bytes = test::ReadWholeFile(marked);
  core::TMemoryStream source(FBytes);
  // The splice point comes from the original stream, and the marked file must equal the original
  // up to that offset.
  const int64_t end = FindAppSegmentEnd(source);
  EXPECT_EQ(bytes.left(end), FBytes.left(end));
  EXPECT_EQ(bytes.mid(end, 2), "\xFF\xE6");
  EXPECT_TRUE(bytes.endsWith(FBytes.mid(end)));
  TQendcAppMarkerItem back;
  ASSERT_TRUE(back.LoadFromFile(marked));
  EXPECT_EQ(back.GetText(0x1202), "dest");
  TBitmap24 a, b;
  LoadImage(a, fkJpeg, FPhoto, {}, scFull);
  LoadImage(b, fkJpeg, marked, {}, scFull);
  EXPECT_EQ(b.Width(), a.Width());
  QMap<QString, QString> tags = test::ExifToolTags(marked);
  QMap<QString, QString> before = FTags;
  // File size is the only exiftool tag allowed to differ after the splice.
  for (QMap<QString, QString>* t : {&tags, &before}) t->remove("[File] FileSize");
  EXPECT_EQ(tags, before);
}

// Loading every directory and writing them again keeps what exiftool reads and the data behind
// the Exif segment byte for byte.
TEST_P(ForeignFiles, ExifRewrite) {
  // Reads the photo's Exif into the item and writes it to a new file, so the tail after APP1 and
  // the tags exiftool reads can be compared.
  TExifItemEx exif;
  ASSERT_TRUE(exif.LoadFromFile(FPhoto, true));
  const QString copy = FFolder + "/rewritten.jpg";
  exif.SaveToFile(copy, false);
  const QByteArray bytes = test::ReadWholeFile(copy);
  // The first FF E1 pair marks the APP1 segment. Its big-endian length counts itself but not the
  // marker, so for APP1 at 2 with length 0x0100 the segment ends at 2 + 2 + 256 = 260.
  const qsizetype app1 = FBytes.indexOf("\xFF\xE1");
  const qsizetype app1End =
      app1 + 2 + ((uint8_t(FBytes[app1 + 2]) << 8) | uint8_t(FBytes[app1 + 3]));
  // Everything after the original APP1 segment must reappear unchanged at the end of the rewritten
  // file.
  EXPECT_TRUE(bytes.endsWith(FBytes.mid(app1End)));
  QMap<QString, QString> tags = test::ExifToolTags(copy);
  QMap<QString, QString> before = FTags;
  for (QMap<QString, QString>* t : {&tags, &before}) {
    t->remove("[File] FileSize");
    // JFIF tags are dropped from both maps, so the rewrite may differ from the original in its
    // JFIF segment.
    t->removeIf([](const auto& it) { return it.key().startsWith("[JFIF]"); });
  }
  EXPECT_EQ(tags, before);
}

// Instance names come from Name, so a result reads as
// Producers/ForeignFiles.DatePatch/CjpegGreyRestartMarkers.
INSTANTIATE_TEST_SUITE_P(Producers, ForeignFiles, testing::ValuesIn(Producers),
                         [](const testing::TestParamInfo<TProducer>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace marlo::imaging
