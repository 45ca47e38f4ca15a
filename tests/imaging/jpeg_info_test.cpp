/*
 * Tests the JPEG header readers against small encoded JPEGs with extra segments spliced in by the
 * Exif fixtures. It covers finding the image start behind filler, the frame walk, the extended
 * info record, APP segment lookup, Exif summary thumbnails, and Exif date and tag conversions.
 * ReadJpegInfoEx takes the requested ji flag bits and hands back only those it could satisfy, so
 * the tests compare the flags after the call. Most readers are expected to report failure through
 * fields such as Width rather than by raising; FindJpegStart raises EExifAbort.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "exif_fixtures.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_item.h"
#include "imaging/exif_types.h"
#include "imaging/jpeg_info.h"

namespace marlo::imaging {
namespace {

using test::ExifSegment;
using test::InsertSegments;
using test::Segment;

// A 40 x 24 picture used by most cases here; grey selects a one-channel encoding.
QByteArray SmallJpeg(bool grey = false) {
  return test::EncodeTestJpeg(40, 24, grey);
}

// Builds a TIFF block with the orientation tag in IFD0 and the original capture date in the Exif
// IFD, leaving the third IFD empty.
QByteArray DateTiff(bool bigEndian, const QString& date, int orientation = 1) {
  return test::BuildTiff(bigEndian, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
    ifd0.SetInteger(0x0112, orientation);
    exif.SetText(0x9003, date);
  });
}

struct TStartCase {
  int Prefix;
  int64_t Expected;  // -1: not a JPEG
};

class JpegStart : public testing::TestWithParam<TStartCase> {};

TEST_P(JpegStart, FindsTheImageBehindAHeader) {
  const TStartCase c = GetParam();
  // The filler prefix puts the start of the JPEG at offset Prefix.
  const QByteArray data = QByteArray(c.Prefix, '\x11') + SmallJpeg();
  core::TMemoryStream stream(data);
  // When the start lies too far in, FindJpegStart raises, while ReadJpegFrame just reports a width
  // of -1.
  if (c.Expected < 0) {
    EXPECT_THROW(FindJpegStart(stream), EExifAbort);
    TJpegFrameRec frame;
    ReadJpegFrame(stream, true, frame);
    EXPECT_EQ(frame.Width, -1);
    return;
  }
  EXPECT_EQ(FindJpegStart(stream), c.Expected);
  EXPECT_EQ(stream.Position(), c.Expected);
  stream.SetPosition(0);
  uint8_t flags = 0;
  TJpegInfoExRec rec;
  ReadJpegInfoEx(stream, flags, rec);
  EXPECT_EQ(rec.Width, 40);
  EXPECT_EQ(rec.Height, 24);
  EXPECT_EQ(stream.Position(), 0) << "the stream goes back where it was";
}

// Prefixes up to 1022 are found and 1023 is not, so both start bytes must lie within the first
// 1024.
INSTANTIATE_TEST_SUITE_P(Prefixes, JpegStart,
                         testing::Values(TStartCase{0, 0}, TStartCase{128, 128}, TStartCase{1, 1},
                                         TStartCase{7, 7}, TStartCase{1022, 1022},
                                         TStartCase{1023, -1}, TStartCase{4000, -1}));

TEST(JpegStart, TooShortIsNotAJpeg) {
  core::TMemoryStream stream(QByteArray("\xFF", 1));
  EXPECT_THROW(FindJpegStart(stream), EExifAbort);
  // The flags come back cleared, since a single byte holds none of what was asked for.
  uint8_t flags = jiExifSummary;
  TJpegInfoExRec rec;
  ReadJpegInfoEx(stream, flags, rec);
  EXPECT_EQ(flags, 0);
}

TEST(JpegFrame, StrayBytesBeforeAMarker) {
  // Up to 15 stray bytes are stepped over by the simple walk, never by the full one.
  const QByteArray jpeg = SmallJpeg(true);
  for (int strays : {0, 1, 15, 16}) {
    // An APP5 segment followed by the given number of zero bytes ahead of the next marker.
    const QByteArray data = InsertSegments(jpeg, Segment(0xE5, "abc") + QByteArray(strays, '\0'));
    core::TMemoryStream stream(data);
    TJpegFrameRec frame;
    // Preset to zero to show whether ReadJpegFrame writes the pixel format.
    frame.PixelFormat = 0;
    ReadJpegFrame(stream, true, frame);
    if (strays <= 15) {
      EXPECT_EQ(frame.Width, 40) << strays;
      EXPECT_EQ(frame.PixelFormat, pfGrey8) << strays;
    } else {
      EXPECT_EQ(frame.Width, 0) << strays;
      EXPECT_EQ(frame.PixelFormat, 0) << "left alone without a frame header";
    }
    uint8_t flags = 0;
    TJpegInfoExRec rec;
    ReadJpegInfoEx(stream, flags, rec);
    EXPECT_EQ(rec.Width, strays == 0 ? 40 : 0) << strays;
  }
}

// Only the first four bytes of the APP1 identifier are compared: "ExifXY" still counts as Exif,
// while a changed fourth letter or a URL prefix does not.
TEST(JpegFrame, ExifIdentifierIgnoresItsLastTwoBytes) {
  const QByteArray jpeg = SmallJpeg();
  for (const auto& [id, exif] :
       std::vector<std::pair<QByteArray, bool>>{{QByteArray("Exif\0\0", 6), true},
                                                {QByteArray("ExifXY"), true},
                                                {QByteArray("Exix\0\0", 6), false},
                                                {QByteArray("http:/"), false}}) {
    core::TMemoryStream stream(InsertSegments(jpeg, Segment(0xE1, id + "rest")));
    TJpegFrameRec frame;
    ReadJpegFrame(stream, false, frame);
    EXPECT_EQ(frame.HasExif, exif) << id.constData();
    uint8_t flags = 0;
    TJpegInfoExRec rec;
    ReadJpegInfoEx(stream, flags, rec);
    EXPECT_EQ(rec.HasExif, exif) << id.constData();
    EXPECT_EQ(flags, 0) << "nothing asked, nothing read";
  }
}

TEST(JpegInfoEx, SummaryFromOurOwnTiffInBothByteOrders) {
  for (bool be : {false, true}) {
    const QByteArray data =
        InsertSegments(SmallJpeg(), ExifSegment(DateTiff(be, "2009:05:12 10:11:12", 6)));
    core::TMemoryStream stream(data);
    // All four info bits are asked for; only the summary comes back, because the file has no
    // thumbnail, comment or embedded JPEG.
    uint8_t flags = jiExifSummary | jiExifThumbnail | jiComment | jiEmbeddedJpeg;
    TJpegInfoExRec rec;
    ReadJpegInfoEx(stream, flags, rec);
    EXPECT_EQ(flags, jiExifSummary) << be;
    EXPECT_TRUE(rec.HasExif);
    EXPECT_EQ(rec.Orientation, 6);
    // DateTimeToExifStr reverses ExifStrToDateTime, so the text round-trips exactly.
    EXPECT_EQ(DateTimeToExifStr(rec.DateTaken), "2009:05:12 10:11:12");
    EXPECT_EQ(rec.Width, 40);
    EXPECT_FALSE(rec.ThumbStream);
  }
}

TEST(JpegInfoEx, XmpBeforeExifHidesItOnlyFromTheItemReader) {
  const QString folder = test::MakeTempFolder();
  // An APP1 with an XMP namespace identifier, placed in front of the Exif APP1.
  const QByteArray xmp = Segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x/>");
  const QByteArray exif = ExifSegment(DateTiff(false, "2010:01:02 03:04:05"));
  const QString path = folder + "/xmp.jpg";
  ASSERT_TRUE(test::WriteWholeFile(path, InsertSegments(SmallJpeg(), xmp + exif)));
  uint8_t flags = jiExifSummary;
  TJpegInfoExRec rec;
  ReadJpegInfoExFromFile(path, flags, rec);
  EXPECT_EQ(flags, jiExifSummary);
  EXPECT_EQ(DateTimeToExifStr(rec.DateTaken), "2010:01:02 03:04:05");
  TExifItem item;
  // TExifItem gives up when the first APP1 is not Exif, whereas ReadJpegInfoExFromFile goes on to
  // the next one.
  EXPECT_FALSE(item.LoadFromFile(path));
  const QString plain = folder + "/plain.jpg";
  ASSERT_TRUE(test::WriteWholeFile(plain, InsertSegments(SmallJpeg(), exif)));
  EXPECT_TRUE(item.LoadFromFile(plain));
  EXPECT_TRUE(item.Has(TExifInfoType::eiDateTimeOriginal));
}

TEST(JpegInfoEx, CommentAndEmbeddedJpeg) {
  const QByteArray inner = test::EncodeTestJpeg(16, 8);
  // An APP13 block with a JPEG early in its payload, and one whose JPEG starts too late.
  const QByteArray early = Segment(0xED, QByteArray("Photoshop 3.0\0", 14) + inner);
  const QByteArray late = Segment(0xED, QByteArray(inner.size() + 10, 'x') + inner);
  for (const auto& [segment, found] :
       std::vector<std::pair<QByteArray, bool>>{{early, true}, {late, false}}) {
    const QByteArray data = InsertSegments(SmallJpeg(), segment + Segment(0xFE, "site 3"));
    core::TMemoryStream stream(data);
    uint8_t flags = jiEmbeddedJpeg | jiComment;
    TJpegInfoExRec rec;
    ReadJpegInfoEx(stream, flags, rec);
    EXPECT_EQ(rec.Comment, "site 3");
    // The comment is reported whether or not the embedded JPEG is found.
    EXPECT_EQ((flags & jiComment) != 0, true);
    EXPECT_EQ((flags & jiEmbeddedJpeg) != 0, found);
    if (found) {
      ASSERT_TRUE(rec.EmbeddedStream);
      EXPECT_EQ(rec.EmbeddedWidth, 16);
      EXPECT_EQ(rec.EmbeddedHeight, 8);
      // 14 is the length of the identifier text, so the embedded stream is left at the start of
      // the inner JPEG.
      EXPECT_EQ(rec.EmbeddedStream->Position(), 14);
    }
    // FreeJpegInfoEx releases the owned stream and clears the pointer.
    FreeJpegInfoEx(rec);
    EXPECT_FALSE(rec.EmbeddedStream);
  }
}

TEST(JpegInfoEx, TruncatedFilesNeverRaise) {
  const QByteArray thumb = test::EncodeTestJpeg(32, 16);
  const QByteArray tiff = test::BuildTiff(false, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
    ifd0.SetInteger(0x0112, 3);
    exif.SetText(0x9003, QStringLiteral("2011:11:11 11:11:11"));
  });
  const QByteArray full = InsertSegments(SmallJpeg(), ExifSegment(tiff));
  const qsizetype sos = full.indexOf("\xFF\xDA");
  // Cuts go byte by byte up to just past the scan marker, where the results change, and then every
  // 37th byte to keep the run short.
  for (qsizetype cut = 0; cut <= full.size(); cut += (cut < sos + 8 ? 1 : 37)) {
    core::TMemoryStream stream(full.left(cut));
    uint8_t flags = 0x0F;
    TJpegInfoExRec rec;
    ReadJpegInfoEx(stream, flags, rec);
    // Once the scan marker is whole, the frame header and Exif block before it are complete, so
    // the width and orientation must be right; shorter cuts may give 0, -1 or the full width.
    if (cut >= sos + 2) {
      EXPECT_EQ(rec.Width, 40) << cut;
      EXPECT_EQ(rec.Orientation, 3) << cut;
    } else {
      EXPECT_TRUE(rec.Width == 0 || rec.Width == -1 || rec.Width == 40) << cut;
    }
    TJpegFrameRec frame;
    // The frame walk on the cut data must not raise either.
    ReadJpegFrame(stream, true, frame);
  }
}

TEST(JpegInfoEx, AppSegments) {
  const QByteArray data = InsertSegments(
      SmallJpeg(), Segment(0xE3, "three") + Segment(0xE1, "one") + Segment(0xE3, "second three"));
  core::TMemoryStream stream(data);
  // Finds the first APP3, leaves the stream at it and returns that offset.
  const int64_t at = FindAppMarker(stream, 3);
  EXPECT_GT(at, 0);
  EXPECT_EQ(stream.Position(), at);
  stream.SetPosition(5);
  // There is no APP9: the result is -1 and the position is left where it was.
  EXPECT_EQ(FindAppMarker(stream, 9), -1);
  EXPECT_EQ(stream.Position(), 5);
  core::TMemoryStream segment;
  // Reading from the current position yields the first APP3's payload, not the second, and the
  // copy is rewound to 0.
  ASSERT_TRUE(ReadAppSegment(stream, 3, segment));
  EXPECT_EQ(segment.Data(), "three");
  EXPECT_EQ(segment.Position(), 0);
  EXPECT_FALSE(ReadAppSegment(stream, 7, segment));
}

// The thumbnail is copied only when it lies wholly inside the data.
TEST(ExifSummary, ThumbnailBounds) {
  const QByteArray thumb = test::EncodeTestJpeg(24, 16);
  struct TCase {
    int64_t OffsetShift;  // added to the true offset
    int64_t Length;       // -1: the true length
    bool Copied;
  };
  // The cases are the true offset and length, a zero length, one byte late so the end overruns, a
  // one-megabyte length, and an offset far before the start.
  const TCase cases[] = {
      {0, -1, true}, {0, 0, false}, {1, -1, false}, {0, 1 << 20, false}, {-100000, -1, false}};
  for (bool be : {false, true}) {
    for (const TCase& c : cases) {
      // IFD1 with placeholder offsets; the thumbnail bytes follow the structure.
      QByteArray tiff;
      tiff = test::BuildTiff(
          be, [&](TIFDItem& ifd0, TIFDItem&, TIFDItem&) { ifd0.SetInteger(0x0112, 1); });
      TIFDItem ifd1;
      ifd1.SetBigEndian(be);
      ifd1.SetInteger(0x0103, 6);
      ifd1.SetInteger(0x0112, 8);
      // Placeholder offset and length entries; the real values are set below once the thumbnail
      // offset is known.
      ifd1.SetInteger(0x0201, 0, ttLong);
      ifd1.SetInteger(0x0202, 0, ttLong);
      core::TMemoryStream out(tiff);
      out.Seek(0, core::TSeekOrigin::soEnd);
      const int64_t ifd1At = out.Size();
      // The IFD1 table is a 2-byte count, four 12-byte entries and a 4-byte next offset, so the
      // thumbnail starts 54 bytes after ifd1At.
      const int64_t thumbAt = ifd1At + 2 + 4 * 12 + 4;
      ifd1.SetInteger(0x0201, static_cast<int32_t>(thumbAt + c.OffsetShift), ttLong);
      ifd1.SetInteger(0x0202, static_cast<int32_t>(c.Length < 0 ? thumb.size() : c.Length), ttLong);
      ifd1.WriteTo(out, 0, 0);
      out.WriteBuffer(thumb.constData(), thumb.size());
      QByteArray data = out.Data();
      // IFD0's next offset is the four bytes after its table.
      const uint32_t ifd0At = LoadU32(data.constData() + 4, be);
      const uint16_t count = LoadU16(data.constData() + ifd0At, be);
      // Links IFD1 into the chain by overwriting IFD0's next offset.
      StoreU32(data.data() + ifd0At + 2 + 12 * count, static_cast<uint32_t>(ifd1At), be);
      core::TMemoryStream s(data);
      TExifSummaryRec rec;
      ReadExifSummary(s, true, rec);
      // The thumbnail orientation comes from IFD1 even when the thumbnail bytes are not copied.
      EXPECT_EQ(rec.ThumbOrientation, 8);
      EXPECT_EQ(rec.ThumbStream != nullptr, c.Copied) << c.OffsetShift << " " << c.Length;
      if (c.Copied) EXPECT_EQ(rec.ThumbStream->Data(), thumb);
      EXPECT_EQ(s.Position(), 0);
      // Without the thumbnail request the record is reset: no stream, and the orientation back to
      // 1.
      ReadExifSummary(s, false, rec);
      EXPECT_FALSE(rec.ThumbStream);
      EXPECT_EQ(rec.ThumbOrientation, 1);
    }
  }
}

struct TDateCase {
  const char* Text;
  const char* Expected;  // "" for 0
};

TEST(ExifDates, TextConversions) {
  const TDateCase cases[] = {
      {"2009:05:12 10:11:12", "2009:05:12 10:11:12"},
      {"2009:02:30 10:00:00", ""},                     // no such day
      {"2009:02:03 25:00:00", "2009:02:03 00:00:00"},  // no such hour: the date alone
      {"2009:02:03", "2009:02:03 00:00:00"},
      {"0000:00:00 00:00:00", ""},
      {"    :  :     :  :  ", ""},
      {"abcd:ef:gh ij:kl:mn", ""},
      {"1850:01:01 12:00:00", "1850:01:01 12:00:00"},
  };
  for (const TDateCase& c : cases) {
    const double v = ExifStrToDateTime(QByteArray(c.Text));
    // An empty expected text marks input that must convert to 0.
    if (*c.Expected == 0)
      EXPECT_EQ(v, 0) << c.Text;
    else
      EXPECT_EQ(DateTimeToExifStr(v), c.Expected) << c.Text;
  }
  // Pins day zero one day before this value, matching the base date used by the facts tests.
  EXPECT_EQ(ExifStrToDateTime("1899:12:31 00:00:00"), 1.0);
}

TEST(ExifTags, ItemsAndTagsMapBothWays) {
  for (int n = 0; n < ExifInfoCount; ++n) {
    const auto item = static_cast<TExifInfoType>(n);
    // Every item survives the round trip through its tag except eiCopyrightEditor, which comes
    // back as eiCopyrightPhotographer because both map to the same tag.
    const TExifInfoType back = TagToExifInfo(ExifInfoToTag(item));
    EXPECT_EQ(back, item == TExifInfoType::eiCopyrightEditor
                        ? TExifInfoType::eiCopyrightPhotographer
                        : item)
        << n;
  }
  EXPECT_EQ(TagToExifInfo(0x1234), TExifInfoType::eiNone);
  EXPECT_EQ(ExifInfoToTag(TExifInfoType::eiGPSDifferential), 0x001E);
}

TEST(ExifTags, SignaturesAndWriterVersion) {
  // A block starting with the signature and a version passes; one with the signature's last letter
  // changed fails.
  EXPECT_TRUE(
      IsPrintIMBlock(QByteArray("PrintIM\0"
                                "0300",
                                12)));
  EXPECT_FALSE(IsPrintIMBlock(QByteArray("PrintIX\0", 8)));
  core::TMemoryStream own(QByteArray("xxOXNA_MNHrest"));
  own.SetPosition(2);
  // IsOwnMakerNote checks the bytes at the current position and leaves the position unchanged.
  EXPECT_TRUE(IsOwnMakerNote(own));
  EXPECT_EQ(own.Position(), 2);
  // Writer strings up to version 4.0 count as old, a three-part 3.51.2 included. Version 4.1,
  // another name, or the name with no version do not count.
  EXPECT_TRUE(IsOldOwnWriter("Oxna Marlo 4.0"));
  EXPECT_TRUE(IsOldOwnWriter("Oxna 3.51.2"));
  EXPECT_FALSE(IsOldOwnWriter("Oxna Marlo 4.1"));
  EXPECT_FALSE(IsOldOwnWriter("Marlo 2.0"));
  EXPECT_FALSE(IsOldOwnWriter("Oxna"));
}

}  // namespace
}  // namespace marlo::imaging
