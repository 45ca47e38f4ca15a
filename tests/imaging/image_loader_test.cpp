/*
 * Tests the image loading entry points against JPEGs made by the shared fixtures and written to
 * temporary folders: LoadImage at each scale, LoadImageFitted into a bounding box, and
 * ReadImageFacts. Each test encodes a two-colour picture, then may wrap or damage it, and writes
 * it to disk. It then checks the bitmap size, sample pixels from each half and the facts record.
 * The failure cases check which exception type each file kind raises, so the loader's choice
 * between the fast decoder and the standard fallback is tested through real files rather than
 * streams.
 */
#include "imaging/image_loader.h"

#include <gtest/gtest.h>

#include <QDate>

#include "core/stream.h"
#include "decode_fixtures.h"
#include "imaging/byte_reader.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/jpeg_info.h"

namespace marlo::imaging {
namespace {

using marlo::test::DefaultColours;
using marlo::test::EncodeTestJpeg;

// Writes the bytes under the given name in a folder from MakeTempFolder and returns the full path
// the loader is given.
QString WriteJpeg(const QString& name, const QByteArray& data) {
  return test::WriteTestJpeg(test::MakeTempFolder(), name, data);
}

// Bitmap rows hold three bytes per pixel in blue, green, red order, so the RGB triple is compared
// reversed. A tolerance of 10 per channel absorbs JPEG compression error, and the streamed
// coordinates name the pixel on failure.
void ExpectColour(const TBitmap24& bitmap, int x, int y, const uint8_t rgb[3]) {
  const uint8_t* p = bitmap.ScanLine(y) + x * 3;
  EXPECT_NEAR(p[0], rgb[2], 10) << x << "," << y;
  EXPECT_NEAR(p[1], rgb[1], 10) << x << "," << y;
  EXPECT_NEAR(p[2], rgb[0], 10) << x << "," << y;
}

TEST(LoadImageTest, EachScaleAndAHeaderBeforeTheJpeg) {
  const QByteArray jpeg = EncodeTestJpeg(333, 222);
  const QString plain = WriteJpeg(QStringLiteral("p.jpg"), jpeg);
  // A 128-byte header in front: the fast decoder refuses it, the fallback finds the JPEG.
  const QString headed = WriteJpeg(QStringLiteral("h.jpg"), QByteArray(128, '\x01') + jpeg);
  for (const QString& path : {plain, headed}) {
    for (int scale = 0; scale <= 3; ++scale) {
      TBitmap24 bitmap;
      LoadImage(bitmap, fkJpeg, path, {}, scale);
      // Sizes round up: with a denominator of 2, 333 becomes (333 + 1) / 2 = 167 and 222 becomes
      // 111.
      const int n = ScaleDenominator(scale);
      EXPECT_EQ(bitmap.Width(), (333 + n - 1) / n);
      EXPECT_EQ(bitmap.Height(), (222 + n - 1) / n);
      // The samples sit two pixels in from the left and right sides, one in each colour half, at
      // every scale.
      ExpectColour(bitmap, 2, 2, DefaultColours.Left);
      ExpectColour(bitmap, bitmap.Width() - 2, 2, DefaultColours.Right);
    }
  }
}

TEST(LoadImageTest, TruncatedFileFallsBackToTheStandardDecoder) {
  const QByteArray jpeg = EncodeTestJpeg(320, 240);
  const QString path = WriteJpeg(QStringLiteral("cut.jpg"), test::CutInScan(jpeg, 0.5));
  TBitmap24 bitmap;
  // The fast decoder refuses the cut file outright, so a full-width bitmap afterwards shows that
  // LoadImage fell back to the decoder that tolerates truncation.
  EXPECT_FALSE(DecodeJpegFile(path, bitmap, scFull));
  LoadImage(bitmap, fkJpeg, path, {}, scFull);
  EXPECT_EQ(bitmap.Width(), 320);
  ExpectColour(bitmap, 5, 5, DefaultColours.Left);
}

// The same broken files raise different exception types depending on the kind passed, so callers
// can tell a missing file, a non-JPEG and a damaged JPEG apart.
TEST(LoadImageTest, FailuresReachTheCaller) {
  const QString folder = test::MakeTempFolder();
  const QString notJpeg =
      test::WriteTestJpeg(folder, QStringLiteral("n.jpg"), QByteArray(2000, 'a'));
  // Only the first 100 bytes are kept, so the file ends inside its headers.
  const QString headerOnly =
      test::WriteTestJpeg(folder, QStringLiteral("h.jpg"), EncodeTestJpeg(32, 32).left(100));
  TBitmap24 bitmap;
  EXPECT_THROW(LoadImage(bitmap, fkJpeg, folder + QStringLiteral("/none.jpg"), {}, 0),
               core::EFOpenError);
  EXPECT_THROW(LoadImage(bitmap, fkJpeg, notJpeg, {}, 0), EExifAbort);
  EXPECT_THROW(LoadImage(bitmap, fkThumbJpeg, headerOnly, {}, 0), EJpegError);
  EXPECT_THROW(LoadImage(bitmap, fkMedia, notJpeg, {}, 0), EImageAbort);
  EXPECT_THROW(LoadImage(bitmap, fkBitmap, notJpeg, {}, 0), EImageLoadError);
  TImageFactsRec facts;
  EXPECT_THROW(LoadImageFitted(bitmap, notJpeg, fkJpeg, facts, 160, 160), EExifAbort);
  // No frame header: no size to fit, so nothing to show.
  EXPECT_THROW(LoadImageFitted(bitmap, headerOnly, fkJpeg, facts, 16, 16), EImageAbort);
  QByteArray badPrecision = EncodeTestJpeg(32, 32);
  // The frame marker is followed by a two-byte length, so offset 4 from the marker is the sample
  // precision byte; 7 is a precision the decoders reject.
  badPrecision[badPrecision.indexOf("\xFF\xC0") + 4] = 7;
  const QString damaged = test::WriteTestJpeg(folder, QStringLiteral("d.jpg"), badPrecision);
  // Both the small and the large box raise EJpegError, so the bad precision is caught at whatever
  // scale the box selects.
  EXPECT_THROW(LoadImageFitted(bitmap, damaged, fkJpeg, facts, 16, 16), EJpegError);
  EXPECT_THROW(LoadImageFitted(bitmap, damaged, fkJpeg, facts, 160, 160), EJpegError);
  EXPECT_THROW(LoadImage(bitmap, fkJpeg, damaged, {}, scFull), EJpegError);
}

// One fitting case: source size, box size, expected bitmap size, and whether facts.Reduced should
// be set.
struct TFitCase {
  int32_t Width, Height, BoxWidth, BoxHeight, FitWidth, FitHeight;
  bool Reduced;
};

class LoadImageFittedTest : public ::testing::TestWithParam<TFitCase> {};

TEST_P(LoadImageFittedTest, FitsTheBoxKeepingTheAspect) {
  const TFitCase c = GetParam();
  const QString path = WriteJpeg(QStringLiteral("fit.jpg"), EncodeTestJpeg(c.Width, c.Height));
  TBitmap24 bitmap;
  TImageFactsRec facts;
  LoadImageFitted(bitmap, path, fkJpeg, facts, c.BoxHeight, c.BoxWidth);
  EXPECT_EQ(bitmap.Width(), c.FitWidth);
  EXPECT_EQ(bitmap.Height(), c.FitHeight);
  // The facts keep the source dimensions even when the bitmap is smaller.
  EXPECT_EQ(facts.Reduced, c.Reduced);
  EXPECT_EQ(facts.Width, c.Width);
  EXPECT_EQ(facts.Height, c.Height);
  // Left and right halves stay where they were, and resampling keeps flat colours flat.
  ExpectColour(bitmap, 0, 0, DefaultColours.Left);
  ExpectColour(bitmap, bitmap.Width() / 4, bitmap.Height() - 1, DefaultColours.Left);
  ExpectColour(bitmap, bitmap.Width() * 3 / 4, bitmap.Height() / 2, DefaultColours.Right);
  ExpectColour(bitmap, bitmap.Width() - 1, bitmap.Height() - 1, DefaultColours.Right);
}

// Worked examples: 6000 x 4000 at 1/8 is 750 x 500, then averaged to 160 x 107 since 4000 * 160 /
// 6000 is 106.7. 1280 x 960 at 1/8 is already 160 x 120, so Reduced stays false. 4000 x 3000 at
// 1/2 is 2000 x 1500, then resampled to 1920 x 1440. 5000 x 10 still keeps one row.
INSTANTIATE_TEST_SUITE_P(
    Boxes, LoadImageFittedTest,
    ::testing::Values(TFitCase{6000, 4000, 160, 160, 160, 107, true},      // 1/8, then area average
                      TFitCase{100, 80, 160, 160, 100, 80, false},         // fits: unchanged
                      TFitCase{1280, 960, 160, 120, 160, 120, false},      // 1/8 is exactly the box
                      TFitCase{4000, 3000, 1920, 1920, 1920, 1440, true},  // 1/2, then bilinear
                      TFitCase{3000, 4000, 1920, 1920, 1440, 1920, true},
                      TFitCase{4000, 3000, 1024, 1024, 1024, 768, true},
                      TFitCase{300, 200, 250, 250, 250, 167, true},  // full size, bilinear
                      TFitCase{5000, 10, 160, 160, 160, 1, true}));

TEST(LoadImageFittedTest, OversizeHeaderIsRefused) {
  QByteArray jpeg = EncodeTestJpeg(16, 16);
  const qsizetype sof = jpeg.indexOf("\xFF\xC0");
  // Bytes 5-6 and 7-8 after the frame marker hold the height and width, big-endian; 0xFF 0xF0 in
  // both claims 65520 x 65520.
  for (int i : {5, 7}) {
    jpeg[sof + i] = static_cast<char>(0xFF);
    jpeg[sof + i + 1] = static_cast<char>(0xF0);
  }
  const QString path = WriteJpeg(QStringLiteral("huge.jpg"), jpeg);
  TBitmap24 bitmap;
  TImageFactsRec facts;
  EXPECT_THROW(LoadImageFitted(bitmap, path, fkJpeg, facts, 160, 160), EJpegError);
  // The header is read into facts before the size check throws, so the record still shows the
  // claimed width.
  EXPECT_EQ(facts.Width, 65520);
  EXPECT_THROW(LoadImage(bitmap, fkJpeg, path, {}, scFull), EJpegError);
}

TEST(ReadImageFactsTest, ExifFactsFromAFileTaggedByExiftool) {
  ASSERT_TRUE(test::HasTool(QStringLiteral("exiftool"))) << "exiftool is required by this test";
  const QString path = WriteJpeg(QStringLiteral("exif.jpg"), EncodeTestJpeg(120, 90));
  // exiftool writes the capture date and orientation 6 into the file in place; a nonzero exit
  // stops the test before anything is read.
  ASSERT_EQ(test::RunTool(QStringLiteral("exiftool"),
                          {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                           QStringLiteral("-DateTimeOriginal=2023:05:08 10:20:30"),
                           QStringLiteral("-Orientation#=6"), path}),
            0);
  const QString grey = WriteJpeg(QStringLiteral("grey.jpg"), EncodeTestJpeg(64, 48, true));

  TImageFactsRec facts;
  // Set beforehand so that the check below shows ReadImageFacts clears it.
  facts.Reduced = true;
  ReadImageFacts(path, fkJpeg, facts);
  EXPECT_EQ(facts.PixelFormat, 6);
  EXPECT_EQ(facts.Width, 120);
  EXPECT_EQ(facts.Height, 90);
  EXPECT_TRUE(facts.HasExif);
  EXPECT_TRUE(facts.Turned);
  EXPECT_EQ(facts.Orientation, 6);
  EXPECT_FALSE(facts.Reduced);
  // DateTaken counts whole days from the base date above plus the time of day as a fraction, so
  // 10:20:30 adds 37230 / 86400; the tolerance is half a second.
  const double expected =
      QDate(1899, 12, 30).daysTo(QDate(2023, 5, 8)) + (10 * 3600 + 20 * 60 + 30) / 86400.0;
  EXPECT_NEAR(facts.DateTaken, expected, 0.5 / 86400);

  // The loader reports the same facts.
  TImageFactsRec loaded;
  TBitmap24 bitmap;
  LoadImageFitted(bitmap, path, fkJpeg, loaded, 160, 160);
  EXPECT_EQ(loaded.Orientation, 6);
  EXPECT_EQ(loaded.DateTaken, facts.DateTaken);
  // Reduced stays false because 120 x 90 already fits the 160 box.
  EXPECT_FALSE(loaded.Reduced);

  // The grey file has no Exif block, so the orientation falls back to 1 and the date to 0.
  ReadImageFacts(grey, fkThumbJpeg, facts);
  EXPECT_EQ(facts.PixelFormat, 3);
  EXPECT_FALSE(facts.HasExif);
  EXPECT_FALSE(facts.Turned);
  EXPECT_EQ(facts.Orientation, 1);
  EXPECT_EQ(facts.DateTaken, 0.0);

  ReadImageFacts(path, fkRaw, facts);  // not a kind read here: reset record
  EXPECT_EQ(facts.Width, 0);
  EXPECT_FALSE(facts.HasExif);
  // A missing file still raises rather than returning an empty record.
  EXPECT_THROW(ReadImageFacts(path + QStringLiteral(".none"), fkJpeg, facts), core::EFOpenError);
}

// The file stops inside its frame header; ReadImageFacts swallows the failure and leaves Width at
// zero or below.
TEST(ReadImageFactsTest, DamagedJpegDoesNotRaise) {
  const QString path = WriteJpeg(QStringLiteral("bad.jpg"), QByteArray("\xFF\xD8\xFF\xC0\x00", 5));
  TImageFactsRec facts;
  EXPECT_NO_THROW(ReadImageFacts(path, fkJpeg, facts));
  EXPECT_LE(facts.Width, 0);
}

}  // namespace
}  // namespace marlo::imaging
