/*
 * Checks the text that the Exif item makes for each value. Small TIFFs built by the directory
 * writer, with raw rational and short data encoded in the fixture's byte order, are loaded in both
 * byte orders, and each item's GetItemText is compared with a fixed string. A US English locale is
 * set for every test, so group and decimal separators are "," and ".". Line layout with padded
 * names, item names and the number, picture and printf-like format helpers are checked in the same
 * locale.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "exif_fixtures.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_format.h"
#include "imaging/exif_item.h"

namespace marlo::imaging {
namespace {

using E = TExifInfoType;

// Byte order of the fixture being built; raw data below is made in it.
bool gBigEndian = false;

// Eight bytes: numerator, then denominator, each 32 bits in gBigEndian order.
QByteArray Rational(uint32_t n, uint32_t d) {
  QByteArray b(8, '\0');
  StoreU32(b.data(), n, gBigEndian);
  StoreU32(b.data() + 4, d, gBigEndian);
  return b;
}

// Two bytes per value, in the order given.
QByteArray Shorts(std::initializer_list<uint16_t> values) {
  QByteArray b;
  for (uint16_t v : values) {
    char p[2];
    StoreU16(p, v, gBigEndian);
    b.append(p, 2);
  }
  return b;
}

// Values in a fixed locale, so that separators are "," and ".".
class ExifTexts : public testing::Test {
 protected:
  // The previous default locale is restored in TearDown, so later tests keep their own separators.
  void SetUp() override {
    FSaved = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { QLocale::setDefault(FSaved); }

  // Loads a TIFF whose directories are filled by fill.
  static void Load(TExifItem& item, bool be,
                   const std::function<void(TIFDItem&, TIFDItem&, TIFDItem&)>& fill) {
    // ASSERT inside a void helper returns only from Load, so after a failed load the caller goes
    // on with an empty item.
    core::TMemoryStream s(test::BuildTiff(be, fill));
    ASSERT_TRUE(item.LoadFromStream(s));
  }

 private:
  QLocale FSaved;
};

// Item is the value to format, Fill writes the tags into IFD0, Exif and GPS, and Expected is the
// UTF-8 text.
struct TTextCase {
  E Item;
  std::function<void(TIFDItem& ifd0, TIFDItem& exif, TIFDItem& gps)> Fill;
  const char* Expected;
};

// Each case builds a TIFF, loads it and compares one item's text; the whole table runs once
// little-endian and once big-endian.
TEST_F(ExifTexts, ValueTexts) {
  // 8/1000 = 0.008 s shows as 1/125 with the decimal after the arrow. APEX 6.97 gives 2^6.97 ≈
  // 125.4, so 1/125, and APEX -1 gives 2^1 = 2 s. Aperture APEX 4 gives √2^4 = 4, so F4.
  const TTextCase cases[] = {
      {E::eiExposureTime, [](auto&, auto& x, auto&) { x.SetRational(0x829A, 8, 1000); },
       "1/125 秒   ←  0.008 秒"},
      {E::eiExposureTime, [](auto&, auto& x, auto&) { x.SetRational(0x829A, 5, 2); }, "2.5 秒"},
      {E::eiShutterSpeedValue,
       [](auto&, auto& x, auto&) { x.SetRational(E::eiShutterSpeedValue, 697, 100); },
       "1/125 秒   ←  6.970(Apex)"},
      {E::eiShutterSpeedValue,
       [](auto&, auto& x, auto&) { x.SetRational(E::eiShutterSpeedValue, -1, 1); },
       "2 秒       ← -1.000(Apex)"},
      {E::eiApertureValue, [](auto&, auto& x, auto&) { x.SetRational(0x9202, 4, 1); },
       "F4         ←  4.000(Apex)"},
      {E::eiFNumber, [](auto&, auto& x, auto&) { x.SetRational(0x829D, 28, 10); }, "F2.8"},
      {E::eiFlash, [](auto&, auto& x, auto&) { x.SetInteger(0x9209, 0x19); },
       "発光(自動); 赤目(無し); ｽﾄﾛﾎﾞ(有り); ﾘﾀｰﾝ(機能無し)"},
      {E::eiFlash, [](auto&, auto& x, auto&) { x.SetInteger(0x9209, 0x5F); },
       "発光(自動); 赤目(有り); ｽﾄﾛﾎﾞ(有り); ﾘﾀｰﾝ(検出)"},
      {E::eiDateTimeOriginal,
       [](auto&, auto& x, auto&) {
         x.SetText(0x9003, "2009:05:12 10:11:12");
         // A subsecond "5" adds ".5" to the time; the next case's "0" adds no fraction. An
         // impossible day of month gives the unknown text.
         x.SetText(0x9291, "5");
       },
       "2009/05/12 10:11:12.5"},
      {E::eiDateTimeOriginal,
       [](auto&, auto& x, auto&) {
         x.SetText(0x9003, "2009:05:12 10:11:12");
         x.SetText(0x9291, "0");
       },
       "2009/05/12 10:11:12"},
      {E::eiDateTimeOriginal,
       [](auto&, auto& x, auto&) { x.SetText(0x9003, "2009:02:30 10:00:00"); }, "不明"},
      {E::eiSubSecTimeOriginal, [](auto&, auto& x, auto&) { x.SetText(0x9291, "1234"); },
       "1,234 (ms)"},
      {E::eiSubSecTimeOriginal, [](auto&, auto& x, auto&) { x.SetText(0x9291, "ab"); }, "0 (ms)"},
      {E::eiGPSLatitude,
       [](auto&, auto&, auto& g) {
         g.SetText(0x0001, "N");
         // Three rationals are degrees, minutes and seconds: 35, 40 and 1234/100 = 12.34.
         g.SetData(0x0002, ttRational, Rational(35, 1) + Rational(40, 1) + Rational(1234, 100));
       },
       "N35度40分12.34秒"},
      // Minutes and seconds above 60 are carried over.
      {E::eiGPSLongitude,
       [](auto&, auto&, auto& g) {
         g.SetText(0x0003, "E");
         // 130 s carry as 2 min 10 s, then 70 + 2 = 72 min carry as 1 degree 12 min, giving 140
         // degrees 12 minutes 10 seconds.
         g.SetData(0x0004, ttRational, Rational(139, 1) + Rational(70, 1) + Rational(130, 1));
       },
       "E140度12分10.00秒"},
      {E::eiGPSLongitude,
       [](auto&, auto&, auto& g) {
         // Zero denominators read as 0 for degrees and seconds, and with no reference tag the
         // reference shows "?".
         g.SetData(0x0004, ttRational, Rational(5, 0) + Rational(30, 1) + Rational(0, 0));
       },
       "?00度30分00.00秒"},
      {E::eiExifVersion, [](auto&, auto& x, auto&) { x.SetData(0x9000, ttUndefined, "0220"); },
       "2.20"},
      {E::eiExifVersion, [](auto&, auto& x, auto&) { x.SetData(0x9000, ttUndefined, "02x0"); },
       "Error"},
      {E::eiGPSVersionID,
       [](auto&, auto&, auto& g) { g.SetData(0x0000, ttByte, QByteArray("\2\2\0\0", 4)); },
       "2.2.0.0"},
      {E::eiSubjectDistance, [](auto&, auto& x, auto&) { x.SetRational(0x9206, 1, 0); },
       "無限遠 ∞"},
      {E::eiSubjectDistance, [](auto&, auto& x, auto&) { x.SetRational(0x9206, 12345, 10); },
       "1,234.5 (m)"},
      {E::eiXResolution,
       [](auto& i, auto&, auto&) {
         i.SetRational(0x011A, 72, 1);
         // Unit 3 adds "dot/cm". Without a unit, as in the next case, only the number is shown,
         // right-aligned in 5 columns.
         i.SetInteger(0x0128, 3);
       },
       "   72 (dot/cm)"},
      {E::eiXResolution, [](auto& i, auto&, auto&) { i.SetRational(0x011A, 300, 1); }, "  300"},
      {E::eiPixelXDimension, [](auto&, auto& x, auto&) { x.SetInteger(0xA002, 4000, ttLong); },
       "4,000 (Pixel)"},
      {E::eiCompressedBitsPerPixel, [](auto&, auto& x, auto&) { x.SetRational(0x9102, 5, 2); },
       "2.5 (bit/Pixel)"},
      {E::eiFocalLength, [](auto&, auto& x, auto&) { x.SetRational(0x920A, 63, 10); }, "6.3 (mm)"},
      {E::eiDigitalZoomRatio, [](auto&, auto& x, auto&) { x.SetRational(0xA404, 3, 2); }, "x 1.5"},
      {E::eiMeteringMode, [](auto&, auto& x, auto&) { x.SetInteger(0x9207, 255); }, "その他"},
      {E::eiMeteringMode, [](auto&, auto& x, auto&) { x.SetInteger(0x9207, 42); }, "予約"},
      {E::eiColorSpace, [](auto&, auto& x, auto&) { x.SetInteger(0xA001, 0xFFFF); },
       "Uncalibrated"},
      {E::eiSubjectArea,
       [](auto&, auto& x, auto&) {
         // Two values are a centre point, three a circle; one or five values give the unknown
         // text.
         x.SetData(0x9214, ttShort, Shorts({1, 2}));
       },
       "中心座標 (X=1,Y=2 )"},
      {E::eiSubjectArea,
       [](auto&, auto& x, auto&) {
         x.SetData(0x9214, ttShort, Shorts({1, 2, 3}));
       },
       "円領域 (X=1,Y=2,R=3)"},
      {E::eiSubjectArea, [](auto&, auto& x, auto&) { x.SetData(0x9214, ttShort, Shorts({1})); },
       "不明"},
      {E::eiSubjectArea,
       [](auto&, auto& x, auto&) {
         x.SetData(0x9214, ttShort, Shorts({1, 2, 3, 4, 5}));
       },
       "不明"},
      {E::eiCopyrightEditor,
       [](auto& i, auto&, auto&) { i.SetData(0x8298, ttAscii, QByteArray("Taro\0Hanako\0", 12)); },
       "Hanako"},
      {E::eiGPSSpeed,
       [](auto&, auto&, auto& g) {
         g.SetText(0x000C, "N");
         // Speed reference "N" gives knots, and 12345 is shown with a group separator and two
         // decimals.
         g.SetRational(0x000D, 12345, 1);
       },
       "12,345.00 (knot)"},
      {E::eiGPSStatus, [](auto&, auto&, auto& g) { g.SetText(0x0009, "v"); }, "未測定"},
      {E::eiGPSTimeStamp,
       [](auto&, auto&, auto& g) {
         // 5999/100 = 59.99 seconds is shown as 59, cut off rather than rounded.
         g.SetData(0x0007, ttRational, Rational(13, 1) + Rational(5, 1) + Rational(5999, 100));
       },
       "13:05:59"},
      {E::eiGPSDateStamp, [](auto&, auto&, auto& g) { g.SetText(0x001D, "2009:02:28"); },
       "2009/02/28"},
      {E::eiGPSDateStamp, [](auto&, auto&, auto& g) { g.SetText(0x001D, "2009:02:29"); }, "---"},
      {E::eiDeviceSettingDescription,
       [](auto&, auto& x, auto&) { x.SetData(0xA40B, ttUndefined, "abcdefgh"); }, "未対応"},
      {E::eiMakerNote, [](auto&, auto& x, auto&) { x.SetData(0x927C, ttUndefined, "abcdefgh"); },
       "有り ($0000001A ～ 8 Bytes)"},
      {E::eiGamma, [](auto& i, auto&, auto&) { i.SetText(0x010F, "Maker"); }, "---"},
  };
  // gBigEndian is set before the cases are built, so Rational and Shorts match the TIFF's byte
  // order.
  for (bool be : {false, true}) {
    gBigEndian = be;
    for (const TTextCase& c : cases) {
      // The trace names the item, so a failure shows which case and pass it came from.
      SCOPED_TRACE(ExifItemName(c.Item).toStdString());
      TExifItem item;
      Load(item, be, c.Fill);
      EXPECT_EQ(item.GetItemText(c.Item, "---"), QString::fromUtf8(c.Expected))
          << ExifItemName(c.Item).toStdString() << (be ? " MM" : " II");
    }
  }
}

// CR LF inside a description becomes two spaces and a trailing space is cut. With names, %-17s
// pads by display columns, counting full-width characters as two.
TEST_F(ExifTexts, LinesAndNames) {
  TExifItem item;
  Load(item, false, [](auto& i, auto&, auto&) { i.SetText(0x010E, "two\r\nlines "); });
  EXPECT_EQ(item.GetItemLine(E::eiImageDescription, false, "---", "%-17s:%s"), "two  lines");
  // Full-width names take two columns each: "画像タイトル" is 12 columns, padded to 17.
  EXPECT_EQ(item.GetItemLine(E::eiImageDescription, true, "---", "%-17s:%s"),
            "画像タイトル     :two  lines");
  EXPECT_EQ(item.GetItemLine(E::eiMake, true, "---", "%-17s:%s"), "メーカー名       :---");
  EXPECT_EQ(item.GetItemText(E::eiNone, "---"), "---");
  EXPECT_EQ(ExifItemName(E::eiNone), "不明");
  EXPECT_EQ(ExifItemName(E::eiGPSDifferential), "GPS補正測位");
  EXPECT_EQ(ExifItemName(E::eiISOSpeedRatings), "ISOｽﾋﾟｰﾄﾞﾚｰﾄ");
}

// FormatNumber rounds and drops the sign of a value that rounds to zero. In pictures "#" is an
// optional and "0" a forced digit, and quoted parts are literal, so 1999.6 rounds to 2,000.
// FormatText's %5.0n rounds 3.7 to 4 in five columns, and too few arguments throw.
TEST_F(ExifTexts, Formats) {
  EXPECT_EQ(FormatNumber(1234567.891, 2), "1,234,567.89");
  EXPECT_EQ(FormatNumber(-0.004, 2), "0.00");
  EXPECT_EQ(FormatPicture("#,##0.##", 1234.5), "1,234.5");
  EXPECT_EQ(FormatPicture("#,##0.##", 2), "2");
  EXPECT_EQ(FormatPicture("\"1/\"#,##0 \"秒\"", 1999.6), "1/2,000 秒");
  EXPECT_EQ(FormatPicture("00.00", 5.5), "05.50");
  EXPECT_EQ(FormatText("%5.0n|%-4s|%d|%%", {3.7, QString("ab"), 42}), "    4|ab  |42|%");
  EXPECT_THROW(FormatText("%s %s", {QString("one")}), std::exception);
}

}  // namespace
}  // namespace marlo::imaging
