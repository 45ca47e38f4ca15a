/*
 * Runs the same encoded JPEGs through three decoders behind one Decode helper: the fast file
 * route, the fast stream route and the standard stream decoder. The tests check sizes at each
 * scale, colours in each half, grey and CMYK input, and that decoding starts at the stream
 * position. The fast routes report refusal by returning false, while StdDecodeJpeg raises
 * EJpegError, so the damage tests check each in its own way. Further tests cover the
 * oversize-header guard, the global flag that enables the fast path, and the order of progress
 * callbacks.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cstdlib>
#include <tuple>

#include "core/stream.h"
#include "decode_fixtures.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_decoder.h"

namespace marlo::imaging {
namespace {

using marlo::test::DefaultColours;
using marlo::test::EncodeTestJpeg;

enum class TDecoder { FastFile, FastStream, Standard };

// Decodes with one of the decoders; false when it refused the data.
bool Decode(TDecoder decoder, const QByteArray& jpeg, TBitmap24& bitmap, int scale) {
  // The file route writes the bytes to a temporary file first, while the stream routes read from
  // memory. StdDecodeJpeg returns nothing, so success there means only that it did not throw.
  switch (decoder) {
    case TDecoder::FastFile: {
      const QString path = test::MakeTempFolder() + QStringLiteral("/a.jpg");
      test::WriteWholeFile(path, jpeg);
      return DecodeJpegFile(path, bitmap, scale);
    }
    case TDecoder::FastStream: {
      core::TMemoryStream stream(jpeg);
      return DecodeJpegStream(stream, bitmap, scale);
    }
    case TDecoder::Standard: {
      core::TMemoryStream stream(jpeg);
      StdDecodeJpeg(stream, bitmap, scale);
      return true;
    }
  }
  // Reached only for a value outside the enum.
  return false;
}

// Expects a pixel to be within JPEG noise of an RGB colour.
void ExpectPixel(const TBitmap24& bitmap, int x, int y, const uint8_t rgb[3], bool grey) {
  const uint8_t* p = bitmap.ScanLine(y) + x * 3;
  // A grey picture carries only the green component of each colour, so all three bytes are
  // compared with it.
  const int want[3] = {grey ? rgb[1] : rgb[2], rgb[1], grey ? rgb[1] : rgb[0]};  // B, G, R
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(p[c], want[c], 10) << "pixel " << x << "," << y << " byte " << c;
  }
}

// The parameters are decoder, grey flag and scale code; Combine runs all 3 x 2 x 5 = 30
// combinations.
class JpegDecodeTest : public ::testing::TestWithParam<std::tuple<TDecoder, bool, int>> {};

TEST_P(JpegDecodeTest, SizeAndColoursAtEachScale) {
  const auto [decoder, grey, scale] = GetParam();
  // Odd sides make the rounding show: with a denominator of 8, 401 becomes (401 + 7) / 8 = 51 and
  // 301 becomes 38.
  const QByteArray jpeg = EncodeTestJpeg(401, 301, grey);
  ASSERT_FALSE(jpeg.isEmpty());
  TBitmap24 bitmap;
  ASSERT_TRUE(Decode(decoder, jpeg, bitmap, scale));
  const int n = ScaleDenominator(scale);
  EXPECT_EQ(bitmap.Width(), (401 + n - 1) / n);
  EXPECT_EQ(bitmap.Height(), (301 + n - 1) / n);
  // Away from the edge between the halves.
  ExpectPixel(bitmap, bitmap.Width() / 8, bitmap.Height() / 2, DefaultColours.Left, grey);
  ExpectPixel(bitmap, bitmap.Width() * 7 / 8, bitmap.Height() / 2, DefaultColours.Right, grey);
  // The bottom-right pixel lies in a block that the odd sides leave partly outside the picture.
  ExpectPixel(bitmap, bitmap.Width() - 1, bitmap.Height() - 1, DefaultColours.Right, grey);
}

INSTANTIATE_TEST_SUITE_P(AllDecoders, JpegDecodeTest,
                         ::testing::Combine(::testing::Values(TDecoder::FastFile,
                                                              TDecoder::FastStream,
                                                              TDecoder::Standard),
                                            ::testing::Bool(), ::testing::Values(0, 1, 2, 3, 7)));

TEST(JpegDecodeTest, LargePhotoAtOneQuarter) {
  const QByteArray jpeg = EncodeTestJpeg(4001, 3001);
  TBitmap24 bitmap;
  // 4001 / 4 rounded up is 1001, and 3001 / 4 is 751.
  ASSERT_TRUE(Decode(TDecoder::FastStream, jpeg, bitmap, scQuarter));
  EXPECT_EQ(bitmap.Width(), 1001);
  EXPECT_EQ(bitmap.Height(), 751);
}

TEST(JpegDecodeTest, CmykPhotosBecomeBgr) {
  // Adobe CMYK is stored inverted: 255 means no ink, so (255, 128, 0, 255) is orange.
  const test::TTwoColour colours{{255, 128, 0}, {0, 255, 255}};
  const QByteArray jpeg = EncodeTestJpeg(64, 32, false, true, colours);
  // Only the two stream routes are compared here.
  for (const TDecoder decoder : {TDecoder::FastStream, TDecoder::Standard}) {
    TBitmap24 bitmap;
    ASSERT_TRUE(Decode(decoder, jpeg, bitmap, scFull));
    ExpectPixel(bitmap, 4, 16, colours.Left, false);
    ExpectPixel(bitmap, 60, 16, colours.Right, false);
  }
}

TEST(JpegDecodeTest, StreamDecodeStartsAtThePosition) {
  QByteArray data(300, 'x');
  data += EncodeTestJpeg(40, 30);
  core::TMemoryStream stream(data);
  // The 300 filler bytes sit in front, so decoding must begin at the stream's current position
  // rather than at zero.
  stream.SetPosition(300);
  TBitmap24 bitmap;
  ASSERT_TRUE(DecodeJpegStream(stream, bitmap, scFull));
  EXPECT_EQ(bitmap.Width(), 40);
  stream.SetPosition(300);
  StdDecodeJpeg(stream, bitmap, scHalf);
  EXPECT_EQ(bitmap.Width(), 20);
  stream.SetPosition(0);
  // From offset zero the filler comes first and the fast decoder refuses it; it does not search
  // for the start the way the loader's fallback does.
  EXPECT_FALSE(DecodeJpegStream(stream, bitmap, scFull));
}

// Damaged inputs: the fast decoder refuses every one of them without raising; the standard
// decoder raises EJpegError for the fatal ones and decodes what it can of a cut-off file.
TEST(JpegDecodeTest, DamagedDataFailsCleanly) {
  const QByteArray good = EncodeTestJpeg(160, 120);
  QByteArray noImage = good.left(good.indexOf("\xFF\xDA"));  // everything before the scan
  QByteArray badPrecision = good;
  badPrecision[good.indexOf("\xFF\xC0") + 4] = 7;  // a sample precision no decoder has
  QByteArray garbage(4096, '\0');
  // std::rand without srand gives the same sequence on every run, so the garbage buffer is
  // reproducible.
  for (int i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(std::rand());
  // Empty data, the start marker alone, headers without a scan, random bytes and a bad precision
  // are all fatal to both decoders.
  const QByteArray fatal[] = {QByteArray(), good.left(2), noImage, garbage, badPrecision};
  for (const QByteArray& data : fatal) {
    TBitmap24 bitmap;
    core::TMemoryStream stream(data);
    EXPECT_FALSE(DecodeJpegStream(stream, bitmap, scFull)) << data.size();
    // The raw-buffer entry point is checked as well, at half scale.
    EXPECT_FALSE(DecodeJpegBuffer(reinterpret_cast<const uint8_t*>(data.constData()), data.size(),
                                  bitmap, scHalf));
    // A fresh stream, so the standard decoder does not start where the failed fast decode stopped.
    core::TMemoryStream again(data);
    EXPECT_THROW(StdDecodeJpeg(again, bitmap, scFull), EJpegError) << data.size();
  }

  // Cut off in the middle of the picture, and a stray marker in the entropy data.
  for (const QByteArray& data : {test::CutInScan(good, 0.6), test::MarkerInScan(good)}) {
    TBitmap24 bitmap;
    core::TMemoryStream stream(data);
    EXPECT_FALSE(DecodeJpegStream(stream, bitmap, scFull));
    core::TMemoryStream again(data);
    StdDecodeJpeg(again, bitmap, scFull);
    EXPECT_EQ(bitmap.Width(), 160);
    EXPECT_EQ(bitmap.Height(), 120);
    ExpectPixel(bitmap, 10, 2, DefaultColours.Left, false);  // the top rows came through
  }
}

// A header claiming 60000 x 60000 pixels would need gigabytes; both decoders refuse it before
// allocating anything.
TEST(JpegDecodeTest, OversizeHeaderIsRefused) {
  QByteArray jpeg = EncodeTestJpeg(16, 16);
  const qsizetype sof = jpeg.indexOf("\xFF\xC0");
  ASSERT_GT(sof, 0);
  for (int i : {5, 7}) {  // height, width (big-endian)
    // 0xEA 0x60 is 60000 big-endian, written over both the height and the width.
    jpeg[sof + i] = static_cast<char>(0xEA);
    jpeg[sof + i + 1] = static_cast<char>(0x60);
  }
  // Full and eighth scale are both refused, so the guard does not depend on the reduced output
  // size.
  for (const int scale : {scFull, scEighth}) {
    TBitmap24 bitmap;
    core::TMemoryStream stream(jpeg);
    EXPECT_FALSE(DecodeJpegStream(stream, bitmap, scale));
    EXPECT_TRUE(bitmap.Empty());
    core::TMemoryStream again(jpeg);
    try {
      StdDecodeJpeg(again, bitmap, scale);
      ADD_FAILURE() << "no error";
    } catch (const EJpegError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("too large"))) << e.what();
    }
    EXPECT_TRUE(bitmap.Empty());
  }
  // The bitmap constructor applies its own size limit and also rejects a negative width.
  EXPECT_THROW(TBitmap24(60000, 60000), EBitmapError);
  EXPECT_THROW(TBitmap24(-1, 5), EBitmapError);
}

TEST(JpegDecodeTest, FastDecodeNeedsMemoryStreamAndFlag) {
  const QByteArray jpeg = EncodeTestJpeg(48, 32);
  const QString path = test::MakeTempFolder() + QStringLiteral("/f.jpg");
  test::WriteWholeFile(path, jpeg);
  // The flag is global, so it is saved here and restored at the end for the tests that follow.
  const bool saved = MmxFlag();
  TBitmap24 bitmap;
  OverrideMmxFlag(true);
  core::TMemoryStream memory(jpeg);
  EXPECT_TRUE(FastDecodeJpeg(bitmap, memory));
  EXPECT_EQ(bitmap.Width(), 48);
  core::TFileStream file(path, core::fmOpenRead);
  // A file stream is refused even with the flag on.
  EXPECT_FALSE(FastDecodeJpeg(bitmap, file));
  OverrideMmxFlag(false);
  // Rewound so that the refusal below comes from the flag alone.
  memory.SetPosition(0);
  EXPECT_FALSE(FastDecodeJpeg(bitmap, memory));
  OverrideMmxFlag(saved);
}

TEST(JpegDecodeTest, ProgressRunsFromStartToEnd) {
  const QByteArray jpeg = EncodeTestJpeg(64, 200);
  std::vector<std::pair<TProgressStage, int>> calls;
  core::TMemoryStream stream(jpeg);
  TBitmap24 bitmap;
  StdDecodeJpeg(stream, bitmap, scFull,
                [&](TProgressStage stage, int percent) { calls.emplace_back(stage, percent); });
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), std::make_pair(TProgressStage::psStarting, 0));
  EXPECT_EQ(calls.back(), std::make_pair(TProgressStage::psEnding, 100));
  // Starting at 2 leaves the second call's stage unchecked, but its percent is the base for the
  // strictly rising run.
  for (size_t i = 2; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first, TProgressStage::psRunning);
    EXPECT_GT(calls[i].second, calls[i - 1].second);
  }
}

}  // namespace
}  // namespace marlo::imaging
