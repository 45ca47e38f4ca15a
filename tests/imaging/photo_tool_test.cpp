#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cstring>

#include "core/file_functions.h"
#include "core/stream.h"
#include "exif_write_fixtures.h"
#include "imaging/exif_item.h"
#include "imaging/exif_save.h"
#include "imaging/exif_types.h"
#include "imaging/photo_writer.h"
#include "imaging/qendc_marker.h"

namespace marlo::imaging {
namespace {

class PhotoToolCommands : public testing::Test {
 protected:
  void SetUp() override {
    MARLO_REQUIRE_TOOL("exiftool");
    FFolder = test::MakeTempFolder();
    FPhoto = test::ExifToolPhoto(
        FFolder, "photo.jpg", test::EncodeTestJpeg(64, 48),
        {"-DateTimeOriginal=2009:05:12 10:11:12", "-Make=Maker", "-Orientation=6",
         "-ExposureTime=0.008", "-Flash=25", "-GPSLatitude=35.67035", "-GPSLatitudeRef=N"},
        true);
  }

  static QString Text(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

  QString FFolder, FPhoto;
};

TEST_F(PhotoToolCommands, InfoShowsTheSummaryAndEveryExifLine) {
  const test::TToolRun run = test::PhotoTool({"info", FPhoto});
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  const QString out = Text(run.Out);
  EXPECT_TRUE(out.contains("Size:          64 x 48\n"));
  EXPECT_TRUE(out.contains("Orientation:   6\n"));
  EXPECT_TRUE(out.contains("Date taken:    2009/05/12 10:11:12\n"));
  EXPECT_TRUE(out.contains("Thumbnail:     160 x 120, orientation 1\n"));
  // The Exif lines are the program's own, in item order, one per item present.
  TExifItem exif;
  ASSERT_TRUE(exif.LoadFromFile(FPhoto));
  QStringList expected;
  for (int i = 0; i < ExifInfoCount; ++i) {
    const auto item = static_cast<TExifInfoType>(i);
    if (exif.Has(item)) expected << exif.GetItemLine(item, true, "---", "%-17s:%s");
  }
  ASSERT_GE(expected.size(), 6);
  const QString lines = out.mid(out.indexOf("Exif items:\n") + 12);
  EXPECT_EQ(lines, expected.join('\n') + '\n');
  EXPECT_TRUE(lines.contains(QStringLiteral("緯度             :N35度40分13.26秒")));
}

TEST_F(PhotoToolCommands, SetDate) {
  test::TToolRun run = test::PhotoTool({"set-date", FPhoto, "2011:12:13 14:15:16"});
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_EQ(test::ExifToolTags(FPhoto)["[ExifIFD] DateTimeOriginal"], "2011:12:13 14:15:16");
  // A photo without Exif gets the file time.
  const QString plain = test::WriteTestJpeg(FFolder, "plain.jpg", test::EncodeTestJpeg(16, 16));
  run = test::PhotoTool({"set-date", plain, "2001:02:03 04:05:06"});
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_EQ(DateTimeToExifStr(core::GetFileUpdateDateTime(plain)), "2001:02:03 04:05:06");
  // Bad dates are usage errors; nothing changes.
  const QByteArray before = test::ReadWholeFile(FPhoto);
  for (const char* bad : {"2011-12-13 14:15:16", "2011:02:30 10:00:00", "2011:12:13 25:00:00",
                          "2011:12:13", "0000:00:00 00:00:00"}) {
    run = test::PhotoTool({"set-date", FPhoto, bad});
    EXPECT_EQ(run.Code, 2) << bad;
    EXPECT_TRUE(run.Err.contains("photo_tool:")) << bad;
  }
  EXPECT_EQ(test::ReadWholeFile(FPhoto), before);
  // 19 characters without the terminating zero, as image editors write it: patched in place.
  const QByteArray tiff = test::BuildTiff(false, [](TIFDItem&, TIFDItem& exif, TIFDItem&) {
    exif.SetData(0x9003, ttAscii, "2009:05:12 10:11:12");  // count 19
  });
  const QString edited = test::WriteTestJpeg(
      FFolder, "edited.jpg",
      test::InsertSegments(test::EncodeTestJpeg(16, 16), test::ExifSegment(tiff)));
  run = test::PhotoTool({"set-date", edited, "2001:02:03 04:05:06"});
  EXPECT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_EQ(test::ExifToolTags(edited)["[ExifIFD] DateTimeOriginal"], "2001:02:03 04:05:06");
  // A date field that cannot be patched in place is a failure, not a file-time change.
  const QByteArray odd21 = test::BuildTiff(false, [](TIFDItem&, TIFDItem& exif, TIFDItem&) {
    exif.SetData(0x9003, ttAscii, QByteArray("2009:05:12 10:11:12 ", 21));
  });
  const QString odd = test::WriteTestJpeg(
      FFolder, "odd.jpg",
      test::InsertSegments(test::EncodeTestJpeg(16, 16), test::ExifSegment(odd21)));
  run = test::PhotoTool({"set-date", odd, "2001:02:03 04:05:06"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(run.Err.contains("cannot be changed")) << run.Err.constData();
  // A date entry whose offset was made to point at the Exif directory itself: refused, and the
  // directory stays as it was.
  QByteArray crafted = test::BuildTiff(false, [](TIFDItem&, TIFDItem& exif, TIFDItem&) {
    exif.SetData(0x9003, ttAscii, QByteArray("2009:05:12 10:11:12", 20));
    exif.SetInteger(0xA002, 16, ttLong);
    exif.SetInteger(0xA003, 16, ttLong);
  });
  const qsizetype pointer = crafted.indexOf(QByteArray("\x69\x87\x04\x00\x01\x00\x00\x00", 8));
  const qsizetype dateEntry = crafted.indexOf(QByteArray("\x03\x90\x02\x00\x14\x00\x00\x00", 8));
  ASSERT_GT(pointer, 0);
  ASSERT_GT(dateEntry, 0);
  std::memcpy(crafted.data() + dateEntry + 8, crafted.constData() + pointer + 8, 4);
  const QByteArray craftedJpeg =
      test::InsertSegments(test::EncodeTestJpeg(16, 16), test::ExifSegment(crafted));
  const QString aimed = test::WriteTestJpeg(FFolder, "aimed.jpg", craftedJpeg);
  run = test::PhotoTool({"set-date", aimed, "2001:02:03 04:05:06"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(run.Err.contains("cannot be changed")) << run.Err.constData();
  EXPECT_EQ(test::ReadWholeFile(aimed), craftedJpeg);
  run = test::PhotoTool({"set-date", FFolder + "/missing.jpg", "2001:02:03 04:05:06"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(run.Err.contains("no such file"));
}

TEST_F(PhotoToolCommands, SaveCopyCarriesExifAndMarker) {
  TQendcAppMarkerItem marker;
  marker.SetText(0x1202, "dest");
  marker.SetInteger(0x1601, 6, ttLong);
  ASSERT_TRUE(marker.SaveToFile(FPhoto, FPhoto));
  const QString copy = FFolder + "/copy.jpg";
  test::TToolRun run =
      test::PhotoTool({"save-copy", FPhoto, copy, "--turn", "1", "--flip-h", "--quality", "80"});
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_TRUE(run.Out.contains("with Exif")) << run.Out.constData();
  const QMap<QString, QString> tags = test::ExifToolTags(copy);
  EXPECT_EQ(tags["[File] ImageWidth"], "48");
  EXPECT_EQ(tags["[IFD0] Orientation"], "1");
  EXPECT_EQ(tags["[ExifIFD] DateTimeOriginal"], "2009:05:12 10:11:12");
  run = test::PhotoTool({"marker", copy});
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_TRUE(run.Out.contains("Byte order: II"));
  EXPECT_TRUE(run.Out.contains("0x1202 destination folder"));
  EXPECT_TRUE(run.Out.contains("dest"));
  // Over the photo itself: the marker is kept.
  run = test::PhotoTool({"save-copy", FPhoto, FPhoto});
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  TQendcAppMarkerItem back;
  EXPECT_TRUE(back.LoadFromFile(FPhoto));
  EXPECT_EQ(back.GetText(0x1202), "dest");
}

TEST_F(PhotoToolCommands, FailuresAreReported) {
  const QString copy = FFolder + "/copy.jpg";
  // The reset record after its applied flag: gamma 100, everything else 0.
  const QString reset = QString("00").repeated(8) + "64000000" + QString("00").repeated(15);
  struct TCase {
    QStringList Args;
    int Code;
    const char* Message;
  };
  const TCase cases[] = {
      {{}, 2, "no command"},
      {{"rotate", FPhoto}, 2, "unknown command"},
      {{"info"}, 2, "missing arguments"},
      {{"info", FFolder + "/missing.jpg"}, 1, "no such file"},
      {{"marker", FPhoto}, 1, "no project marker"},
      {{"save-copy", FPhoto, copy, "--turn", "4"}, 2, "--turn"},
      {{"save-copy", FPhoto, copy, "--spin"}, 2, "unknown option"},
      {{"save-copy", FPhoto, copy, "--correction", "00ff"}, 2, "28 bytes"},
      {{"save-copy", FPhoto, copy, "--correction", QString(56, 'g')}, 2, "28 bytes"},
      {{"save-copy", FPhoto, copy, "--correction", "02" + reset}, 2, "applied flag"},
      {{"save-copy", FFolder + "/missing.jpg", copy}, 1, "no such file"},
  };
  for (const TCase& c : cases) {
    const test::TToolRun run = test::PhotoTool(c.Args);
    EXPECT_EQ(run.Code, c.Code) << c.Args.join(' ').toStdString();
    EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.constData();
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy)) << c.Args.join(' ').toStdString();
  }
  // Not a picture: the decode fails and nothing is written.
  const QString text = FFolder + "/text.jpg";
  ASSERT_TRUE(test::WriteWholeFile(text, QByteArray(500, 't')));
  test::TToolRun run = test::PhotoTool({"save-copy", text, copy});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(run.Err.contains("cannot decode")) << run.Err.constData();
  EXPECT_FALSE(QFileInfo::exists(copy));
  run = test::PhotoTool({"info", text});
  EXPECT_EQ(run.Code, 1);
  run = test::PhotoTool({"set-date", text, "2001:02:03 04:05:06"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_EQ(test::ReadWholeFile(text), QByteArray(500, 't'));
  // A source without Exif still gives its copy, as a plain JPEG, and says so.
  const QString plain = test::WriteTestJpeg(FFolder, "plain.jpg", test::EncodeTestJpeg(16, 16));
  run = test::PhotoTool({"save-copy", plain, copy});
  EXPECT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_TRUE(run.Out.contains("plain JPEG")) << run.Out.constData();
  ASSERT_TRUE(QFile::remove(copy));
  // A record whose applied flag is clear changes nothing, so it is accepted.
  run = test::PhotoTool({"save-copy", FPhoto, copy, "--correction", "00" + reset});
  EXPECT_EQ(run.Code, 0) << run.Err.constData();
}

// A photo that does not decode completely (cut short: its lower part would come out grey) is not
// saved, not as a copy and not over itself, unless asked for; a read-only photo is never written.
TEST_F(PhotoToolCommands, DamagedSourcesAndReadOnlyPhotosAreRefused) {
  const QByteArray whole = test::ReadWholeFile(FPhoto);
  // Cut in the middle of the picture's compressed data (behind its start-of-scan marker).
  const qsizetype scan = whole.lastIndexOf("\xff\xda");
  ASSERT_GT(scan, 0);
  const QByteArray cutBytes = whole.left(scan + (whole.size() - scan) / 2);
  const QString cut = FFolder + "/cut.jpg";
  ASSERT_TRUE(test::WriteWholeFile(cut, cutBytes));
  const QString copy = FFolder + "/copy.jpg";
  for (const QString& target : {copy, cut}) {
    const test::TToolRun run = test::PhotoTool({"save-copy", cut, target});
    EXPECT_EQ(run.Code, 1) << run.Out.constData();
    EXPECT_TRUE(run.Err.contains("does not decode completely")) << run.Err.constData();
    EXPECT_TRUE(run.Err.contains("--allow-damaged")) << run.Err.constData();
    EXPECT_TRUE(run.Out.isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_EQ(test::ReadWholeFile(cut), cutBytes);
  // Asked for explicitly, what can be decoded is saved.
  test::TToolRun run = test::PhotoTool({"save-copy", cut, copy, "--allow-damaged"});
  EXPECT_EQ(run.Code, 0) << run.Err.constData();
  EXPECT_TRUE(QFileInfo::exists(copy));

  // Read-only (checked by the permission bits, so also when the tests run as a superuser).
  const QByteArray copyBefore = test::ReadWholeFile(copy);
  ASSERT_TRUE(QFile::setPermissions(
      copy, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  ASSERT_TRUE(QFile::setPermissions(
      FPhoto, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  run = test::PhotoTool({"save-copy", FPhoto, copy});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(run.Err.contains("read-only")) << run.Err.constData();
  run = test::PhotoTool({"save-copy", FPhoto, FPhoto});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(run.Err.contains("read-only")) << run.Err.constData();
  run = test::PhotoTool({"set-date", FPhoto, "2011:12:13 14:15:16"});
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(run.Err.contains("read-only")) << run.Err.constData();
  EXPECT_EQ(test::ReadWholeFile(copy), copyBefore);
  EXPECT_EQ(test::ReadWholeFile(FPhoto), whole);
  // The writer itself refuses as well, whoever calls it.
  EXPECT_TRUE(IsWriteProtectedFile(FPhoto));
  EXPECT_THROW(WritePhotoFile(FPhoto, "new"), core::EWriteError);
  EXPECT_FALSE(PatchDateTimeOriginal(FPhoto, ExifStrToDateTime("2011:12:13 14:15:16")));
  EXPECT_EQ(test::ReadWholeFile(FPhoto), whole);
}

// The correction record reaches the saved pixels: the negative colour effect turns every pixel
// of the copy into the complement of the uncorrected copy's (within the JPEG's rounding).
TEST_F(PhotoToolCommands, SavedCopyCarriesTheCorrection) {
  const QString plainCopy = FFolder + "/plain-copy.jpg", negative = FFolder + "/negative.jpg";
  const QString reset = QString("00").repeated(8) + "64000000" + QString("00").repeated(15);
  const QString negate =
      "01" + QString("00").repeated(8) + "64000000" + QString("00").repeated(12) + "000300";
  ASSERT_EQ(test::PhotoTool({"save-copy", FPhoto, plainCopy, "--correction", "00" + reset}).Code,
            0);
  const test::TToolRun run =
      test::PhotoTool({"save-copy", FPhoto, negative, "--correction", negate});
  ASSERT_EQ(run.Code, 0) << run.Err.constData();
  const QImage a(plainCopy), b(negative);
  ASSERT_FALSE(a.isNull());
  ASSERT_EQ(a.size(), b.size());
  int worst = 0;
  for (int y = 0; y < a.height(); y += 3)
    for (int x = 0; x < a.width(); x += 3) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst =
          std::max({worst, std::abs(qRed(p) + qRed(q) - 255), std::abs(qGreen(p) + qGreen(q) - 255),
                    std::abs(qBlue(p) + qBlue(q) - 255)});
    }
  EXPECT_LE(worst, 24);
}

}  // namespace
}  // namespace marlo::imaging
