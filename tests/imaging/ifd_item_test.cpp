/*
 * Tests how TIFF directories inside Exif data are read and written, mostly through round trips.
 * Parse walks a payload from its header into IFD0, then into the Exif and GPS subdirectories it
 * points to, then into the next directory and its thumbnail bytes. Write lays the same directories
 * out again behind a padding block, so every offset changes, and patches the pointer tags and the
 * header afterwards. The results are checked against exiftool readouts, against maker notes placed
 * by hand behind per-make headers, against damaged tables and pointer loops, and against the
 * single-entry setters on their own.
 */
#include <gtest/gtest.h>

#include "exif_fixtures.h"
#include "imaging/byte_reader.h"
#include "imaging/exif_item.h"
#include "imaging/ifd_item.h"
#include "imaging/jpeg_info.h"

namespace marlo::imaging {
namespace {

using E = TExifInfoType;

// The Exif payload (TIFF structure) of a JPEG file.
QByteArray TiffOf(const QString& path) {
  core::TMemoryStream segment;
  EXPECT_TRUE(ReadAppSegmentFromFile(path, 1, segment));
  // An Exif APP1 segment carries six bytes before the TIFF header, so mid(6) leaves a payload
  // whose offsets count from its own first byte.
  return segment.Data().mid(6);
}

// Holds the four directories read from one payload, plus the byte order and the thumbnail bytes,
// so that Write can lay them out again.
struct TParsedTiff {
  bool BigEndian = false;
  TIFDItem Ifd0, Exif, Gps, Ifd1;
  QByteArray Thumbnail;
};

void Parse(const QByteArray& tiff, TParsedTiff& t) {
  core::TMemoryStream s(tiff);
  // Anything that does not start with "MM" is read as little-endian.
  t.BigEndian = tiff.startsWith("MM");
  // The 32-bit word at byte 4 is the offset of IFD0 within the payload.
  s.SetPosition(LoadU32(tiff.constData() + 4, t.BigEndian));
  t.Ifd0.ReadFrom(s, 0, t.BigEndian);
  // A zero pointer or next offset means the directory is absent, and it stays empty with Count()
  // 0.
  if (t.Ifd0.ExifPointer()) {
    s.SetPosition(t.Ifd0.ExifPointer());
    t.Exif.ReadFrom(s, 0, t.BigEndian);
    // The maker note is decoded according to the Make text (tag 0x010F) of IFD0, so IFD0 must be
    // read before the Exif directory.
    t.Exif.ReadMakerNote(s, t.Ifd0.GetText(0x010F));
  }
  if (t.Ifd0.GpsPointer()) {
    s.SetPosition(t.Ifd0.GpsPointer());
    t.Gps.ReadFrom(s, 0, t.BigEndian);
  }
  if (t.Ifd0.NextOffset()) {
    s.SetPosition(t.Ifd0.NextOffset());
    t.Ifd1.ReadFrom(s, 0, t.BigEndian);
    // The thumbnail bytes are copied out now because Write puts them at a new place and moves the
    // offset entry to match.
    t.Thumbnail = tiff.mid(t.Ifd1.ImageDataOffset(), t.Ifd1.ImageDataLength());
  }
}

// Writes the directories back in a different layout (padding first, so every offset moves).
QByteArray Write(TParsedTiff& t, int padding) {
  // The output order is header, padding, Exif, GPS, thumbnail, IFD1 and finally IFD0. IFD0 goes
  // last because its pointer tags can only be set once the other offsets are known.
  core::TMemoryStream out;
  out.WriteBuffer(t.BigEndian ? "MM\0*" : "II*\0", 4);
  // This is a placeholder for the IFD0 offset, which is patched at the end.
  out.WriteBuffer("\0\0\0\0", 4);
  out.WriteBuffer(QByteArray(padding, '\xAA').constData(), padding);
  const int64_t exifAt = out.Size();
  // The third argument of WriteTo is the next-directory offset, and zero ends the chain here.
  t.Exif.WriteTo(out, 0, 0);
  const int64_t gpsAt = out.Size();
  t.Gps.WriteTo(out, 0, 0);
  int64_t ifd1At = 0;
  if (t.Ifd1.Count() > 0) {
    const int64_t thumbAt = out.Size();
    out.WriteBuffer(t.Thumbnail.constData(), t.Thumbnail.size());
    // Tag 0x0201 holds the thumbnail offset. RelocateValues shifts its values so that the first
    // one lands on thumbAt.
    t.Ifd1.FindEntry(0x0201)->RelocateValues(static_cast<uint32_t>(thumbAt));
    // This rounds up to an even offset: a size of 77 gives 78, and 78 stays 78.
    ifd1At = out.Size() + (out.Size() & 1);
    out.SetPosition(ifd1At);
    t.Ifd1.WriteTo(out, 0, 0);
  }
  // The Exif (0x8769) and GPS (0x8825) pointer tags get the new offsets, but only for directories
  // that have entries.
  if (t.Exif.Count() > 0) t.Ifd0.SetInteger(0x8769, static_cast<int32_t>(exifAt), ttLong);
  if (t.Gps.Count() > 0) t.Ifd0.SetInteger(0x8825, static_cast<int32_t>(gpsAt), ttLong);
  const int64_t ifd0At = out.Size();
  // IFD0 links on to IFD1. When there is no thumbnail directory, ifd1At stays 0 and the chain
  // ends.
  t.Ifd0.WriteTo(out, 0, static_cast<uint32_t>(ifd1At));
  QByteArray data = out.Data();
  // Fills the header placeholder with IFD0's position, in the payload's own byte order.
  StoreU32(data.data() + 4, static_cast<uint32_t>(ifd0At), t.BigEndian);
  return data;
}

// Wraps a payload as the Exif segment of a fresh 32x32 JPEG in a temporary folder, so that
// exiftool and the JPEG reader can open it.
QString WriteJpeg(const QByteArray& tiff, const QString& name) {
  const QString path = test::MakeTempFolder() + "/" + name;
  EXPECT_TRUE(test::WriteWholeFile(
      path, test::InsertSegments(test::EncodeTestJpeg(32, 32), test::ExifSegment(tiff))));
  return path;
}

// The parameter picks the byte order: false gives "II" (little-endian), true gives "MM"
// (big-endian). Every test in this suite fails at once without exiftool.
class DirectoryRoundTrip : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::HasTool("exiftool")) << "exiftool is required by this test";
  }
};

// exiftool builds a source with known tags and a 160x120 thumbnail. The test then changes some
// tags through the setters, rewrites the payload and compares the two exiftool readouts.
TEST_P(DirectoryRoundTrip, ExifToolReadsTheSameTagsAfterARewrite) {
  const QString folder = test::MakeTempFolder();
  ASSERT_TRUE(test::WriteWholeFile(folder + "/t.jpg", test::EncodeTestJpeg(160, 120)));
  const QString source = folder + "/source.jpg";
  ASSERT_TRUE(test::WriteWholeFile(source, test::EncodeTestJpeg(32, 32)));
  QByteArray log;
  ASSERT_EQ(test::ExifTool(
                {"-q", "-overwrite_original", "-n",
                 GetParam() ? "-ExifByteOrder=MM" : "-ExifByteOrder=II", "-Orientation=3",
                 "-Make=Zeta", "-Model=Z1", "-Software=Cam 2", "-Artist=Suzuki",
                 "-DateTimeOriginal=2008:08:08 08:08:08", "-ExposureTime=0.004", "-FNumber=5.6",
                 "-ISO=400", "-UserComment=first", "-GPSLatitude=35.5", "-GPSLatitudeRef=N",
                 "-GPSAltitude=7", "-ThumbnailImage<=" + folder + "/t.jpg", source},
                &log),
            0)
      << log.constData();
  // The readout taken before the rewrite is the reference for every tag the setters leave alone.
  const QJsonObject before = test::ExifToolRead(source, {"EXIF:all"}, true);

  TParsedTiff t;
  Parse(TiffOf(source), t);
  // These checks make sure the source really has an Exif subdirectory and an IFD1 thumbnail to
  // move.
  ASSERT_GT(t.Exif.Count(), 3);
  ASSERT_FALSE(t.Thumbnail.isEmpty());
  // Changes through the setters; everything else must come out as it went in.
  t.Ifd0.SetText(E::eiArtist, "田中");
  t.Ifd0.SetInteger(0x0112, 8);
  // 0x0131 is the Software tag, which must be missing after the rewrite.
  t.Ifd0.DeleteTag(0x0131);
  t.Exif.SetDateTime(E::eiDateTimeOriginal, ExifStrToDateTime("2020:02:29 23:59:58"));
  t.Exif.SetRational(E::eiFNumber, 28, 10);
  // The rational is negative, -2/3, and exiftool reports it as ExposureCompensation, about
  // -0.6667.
  t.Exif.SetRational(E::eiExposureBiasValue, -2, 3);
  t.Exif.SetComment(E::eiUserComment, ccUnicodeBom, "検査");
  TSubjectAreaRec area;
  area.Kind = saCircle;
  area.Values[0] = 5;
  area.Values[1] = 6;
  area.Values[2] = 7;
  t.Exif.SetSubjectArea(area);
  // A padding of 33 moves every offset by an odd amount.
  const QString written = WriteJpeg(Write(t, 33), "written.jpg");
  QJsonObject after = test::ExifToolRead(written, {"EXIF:all"}, true);

  EXPECT_EQ(after["Artist"].toString(), "田中");
  EXPECT_EQ(after["Orientation"].toInt(), 8);
  EXPECT_FALSE(after.contains("Software"));
  EXPECT_EQ(after["DateTimeOriginal"].toString(), "2020:02:29 23:59:58");
  EXPECT_DOUBLE_EQ(after["FNumber"].toDouble(), 2.8);
  EXPECT_NEAR(after["ExposureCompensation"].toDouble(), -0.6667, 1e-3);
  EXPECT_EQ(after["UserComment"].toString(), "検査");
  EXPECT_EQ(after["SubjectArea"].toString(), "5 6 7");
  // The file name and where the thumbnail lies differ by design.
  for (const char* changed :
       {"Artist", "Orientation", "Software", "DateTimeOriginal", "FNumber", "ExposureCompensation",
        "UserComment", "SubjectArea", "SourceFile", "ThumbnailOffset"}) {
    after.remove(changed);
  }
  QJsonObject expected = before;
  // ExposureCompensation and SubjectArea are not dropped from the reference. They are new tags, so
  // the comparison below only holds if the source never had them.
  for (const char* changed : {"Artist", "Orientation", "Software", "DateTimeOriginal", "FNumber",
                              "UserComment", "SourceFile", "ThumbnailOffset"}) {
    expected.remove(changed);
  }
  // The check runs both ways: every old tag keeps its value, and no tag appears that was not there
  // before.
  for (const QString& key : expected.keys())
    EXPECT_EQ(after.value(key), expected.value(key)) << key.toStdString();
  for (const QString& key : after.keys()) EXPECT_TRUE(expected.contains(key)) << key.toStdString();

  // Our own reader agrees with what was written, thumbnail included.
  uint8_t flags = jiExifSummary | jiExifThumbnail;
  TJpegInfoExRec rec;
  // ThumbWidth 160 shows that the moved thumbnail is found through the relocated 0x0201 entry and
  // is then decoded.
  ReadJpegInfoExFromFile(written, flags, rec);
  EXPECT_EQ(rec.Orientation, 8);
  EXPECT_EQ(rec.ThumbWidth, 160);
  EXPECT_EQ(DateTimeToExifStr(rec.DateTaken), "2020:02:29 23:59:58");
}

// Names the two instances "II" and "MM".
INSTANTIATE_TEST_SUITE_P(ByteOrders, DirectoryRoundTrip, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MM" : "II"; });

// Five entries are set out of tag order. The written table must come out sorted, and WriteTo's
// return value must equal the stream's end and lie within GetSize bytes of where the table starts.
TEST(DirectoryWrite, EntriesSortedAndDataOnEvenOffsets) {
  TIFDItem ifd;
  ifd.SetText(0x9003, "2001:01:01 01:01:01");
  ifd.SetText(0x0110, "odd");     // inline
  ifd.SetText(0x010F, "Maker");   // six bytes with the zero
  ifd.SetText(0x010E, "seven!");  // seven bytes: odd-sized data
  ifd.SetRational(0x829A, 1, 60);
  core::TMemoryStream out;
  // This is a little-endian header whose IFD0 offset is 8, where the table is written.
  out.WriteBuffer("II*\0\x08\0\0\0", 8);
  const int64_t end = ifd.WriteTo(out, 0, 0);
  EXPECT_EQ(end, out.Size());
  EXPECT_LE(end - 8, ifd.GetSize());
  TIFDItem back;
  out.SetPosition(8);
  back.ReadFrom(out, 0, false);
  ASSERT_EQ(back.Count(), 5);
  for (int i = 1; i < back.Count(); ++i) EXPECT_LT(back.Entry(i - 1)->Tag(), back.Entry(i)->Tag());
  for (int i = 0; i < back.Count(); ++i) {
    // DataSize > 0 marks a value stored outside the entry. Its offset must be even even after the
    // seven-byte string, which would otherwise leave the next data on an odd offset.
    if (back.Entry(i)->DataSize() > 0) EXPECT_EQ(back.Entry(i)->ValueOffset() % 2, 0u) << i;
  }
  EXPECT_EQ(back.GetText(0x010E), "seven!");
  EXPECT_EQ(back.GetText(0x0110), "odd");
  EXPECT_EQ(back.GetDateTime(E::eiDateTimeOriginal), ExifStrToDateTime("2001:01:01 01:01:01"));
}

// A maker note of a make we do not parse, or one carrying our own signature, is rewritten byte
// for byte although every offset around it moves.
TEST(MakerNote, UnparsedNotesSurviveARewrite) {
  static const char OddBytes[] = "\x01\x02\x03unparsed maker note bytes\xFF\x00\x7F";
  // The "- 1" drops the literal's terminating zero while keeping the zero inside it, so the note
  // has an odd length.
  const QByteArray odd(OddBytes, sizeof OddBytes - 1);  // odd length, with a zero inside
  const QByteArray own = QByteArray("OXNA_MNH") + QByteArray(40, '\x05');
  const QByteArray nikonOwnHeader =
      QByteArray("Nikon\0\x02\x10\0\0MM\0*\0\0\0\x08", 18) + QByteArray(20, '\0');
  // Each make/note pair is tried in both byte orders. For all of them the note must stay raw bytes
  // and come back unchanged.
  for (const auto& [make, note] : std::vector<std::pair<QString, QByteArray>>{
           {"Zeta", odd}, {"Canon", own}, {"NIKON CORPORATION", nikonOwnHeader}}) {
    for (bool be : {false, true}) {
      const QByteArray tiff = test::BuildTiff(be, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
        ifd0.SetText(0x010F, make);
        exif.SetData(0x927C, ttUndefined, note);
        exif.SetText(0x9003, "2001:01:01 01:01:01");
      });
      TParsedTiff t;
      Parse(tiff, t);
      // A null MakerNoteDir means the note is kept as plain bytes rather than a directory.
      EXPECT_EQ(t.Exif.MakerNoteDir(), nullptr) << make.toStdString();
      TParsedTiff again;
      // A padding of 11 shifts every offset by an odd amount, yet the bytes must match exactly.
      Parse(Write(t, 11), again);
      EXPECT_EQ(again.Exif.GetData(0x927C), note) << make.toStdString() << be;
    }
  }
}

// A note directory with out-of-line data is placed inside the maker note value. exiftool must read
// OwnerName both before and after a rewrite, which holds only if the note's own offsets are moved
// along with it.
TEST(MakerNote, ParsedNoteIsRelocated) {
  ASSERT_TRUE(test::HasTool("exiftool")) << "exiftool is required by this test";
  for (bool be : {false, true}) {
    // A maker note directory as the camera writes it: offsets relative to the TIFF header.
    TIFDItem note;
    note.SetBigEndian(be);
    note.SetText(0x0009, "Owner Name Here");
    note.SetText(0x0006, "IMG:Camera JPEG");
    note.SetData(0x0E00, ttUndefined, QByteArray("junk that is not a print block"));
    // First a placeholder of the note's table size, then the note written over it; its data
    // goes to the end of the structure, where offsets from the TIFF header still reach it.
    const QByteArray placeholder(static_cast<qsizetype>(note.GetSize()), '\0');
    const QByteArray tiff = test::BuildTiff(be, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
      ifd0.SetText(0x010F, "Canon");
      exif.SetText(0x9003, "2001:01:01 01:01:01");
      exif.SetData(0x927C, ttUndefined, placeholder);
    });
    TParsedTiff t;
    Parse(tiff, t);
    core::TMemoryStream out(tiff);
    // The note's table is written over the placeholder, at the payload offset held by the 0x927C
    // entry.
    out.SetPosition(t.Exif.FindEntry(0x927C)->ValueOffset());
    note.WriteTo(out, 0, 0);
    const QByteArray camera = out.Data();
    const QString cameraPath = WriteJpeg(camera, "camera.jpg");
    const QJsonObject tool = test::ExifToolRead(cameraPath, {"OwnerName"}, false);
    ASSERT_EQ(tool["OwnerName"].toString(), "Owner Name Here") << "fixture is a Canon note";

    TParsedTiff parsed;
    Parse(camera, parsed);
    ASSERT_NE(parsed.Exif.MakerNoteDir(), nullptr) << be;
    // The third entry, 0x0E00, holds bytes that do not form a valid block, and the parser drops
    // it.
    EXPECT_EQ(parsed.Exif.MakerNoteDir()->Count(), 2) << "the damaged PrintIM entry is dropped";
    const QString rewritten = WriteJpeg(Write(parsed, 301), "rewritten.jpg");
    EXPECT_EQ(test::ExifToolRead(rewritten, {"OwnerName"}, false)["OwnerName"].toString(),
              "Owner Name Here");
  }
}

// One make's case: Parsed says whether a maker-note directory is expected, and Header is the byte
// prefix written before the note's table.
struct TMakeCase {
  const char* Make;
  QByteArray Header;
  bool Parsed;
  int Entries;        // entries kept in the maker-note directory
  bool OwnBigEndian;  // the note's own byte order (Pentax "MM")
};

// Every make's header rule: the maker-note directory follows the header, some tags are dropped,
// and a header that does not match leaves the note as plain bytes.
TEST(MakerNote, HeadersByMake) {
  const TMakeCase cases[] = {
      {"NIKON", QByteArray("Nikon\0\x01\0", 8), true, 3, false},
      {"NIKON", QByteArray(), true, 3, false},
      {"OLYMPUS OPTICAL", QByteArray("OLYMP\0\x01\0", 8), true, 3, false},
      {"OLYMPUS OPTICAL", QByteArray("OLYMPUS\0", 8).replace(0, 5, "OLYMQ"), false, 0, false},
      {"SEIKO EPSON", QByteArray("EPSON\0\x01\0", 8), true, 3, false},
      {"CASIO", QByteArray(), true, 3, false},
      {"SONY", QByteArray("SONY DSC \0\0\0", 12), true, 3, false},
      {"Minolta", QByteArray(), true, 2, false},                        // 0x0010 dropped
      {"PENTAX Corporation", QByteArray("AOC\0MM", 6), true, 2, true},  // 0x0002-4 dropped
      {"PENTAX Corporation", QByteArray("AOC\0II", 6), true, 2, false},
      {"Panasonic", QByteArray("Panasonic\0\0\0", 12), true, 3, false},
      {"Leica", QByteArray(), false, 0, false},
  };
  for (bool be : {false, true}) {
    for (const TMakeCase& c : cases) {
      // Only the make tested by startsWith here takes its byte order from the case. Every other
      // note follows the TIFF's byte order.
      const bool noteBe = QByteArray(c.Make).startsWith("PENTAX") ? c.OwnBigEndian : be;
      TIFDItem note;
      note.SetBigEndian(noteBe);
      // The note has three entries. In the cases with Entries 2, the make's rule drops 0x0010 or
      // 0x0002.
      note.SetInteger(0x0002, 2);
      note.SetInteger(0x0010, 16);
      note.SetText(0x0100, "inline");
      // Place the header and the note's table at a known spot after the structure.
      const QByteArray tiff = test::BuildTiff(be, [&](TIFDItem& ifd0, TIFDItem& exif, TIFDItem&) {
        ifd0.SetText(0x010F, c.Make);
        // The placeholder is just large enough for the header followed by the note's table.
        exif.SetData(0x927C, ttUndefined, QByteArray(c.Header.size() + note.GetSize(), '\0'));
      });
      TParsedTiff t;
      Parse(tiff, t);
      // Header and table are written at this payload offset, over the placeholder.
      const uint32_t at = t.Exif.FindEntry(0x927C)->ValueOffset();
      core::TMemoryStream out(tiff);
      out.SetPosition(at);
      out.WriteBuffer(c.Header.constData(), c.Header.size());
      note.WriteTo(out, 0, 0);
      TParsedTiff parsed;
      Parse(out.Data(), parsed);
      SCOPED_TRACE(std::string(c.Make) + (be ? " MM" : " II"));
      ASSERT_EQ(parsed.Exif.MakerNoteDir() != nullptr, c.Parsed);
      if (!c.Parsed) continue;
      EXPECT_EQ(parsed.Exif.MakerNoteDir()->Count(), c.Entries);
      EXPECT_EQ(parsed.Exif.MakerNoteDir()->BigEndian(), noteBe);
      // The header is kept apart from the directory so that it can be written back in front of it.
      EXPECT_EQ(parsed.Exif.MakerNoteHeader(), c.Header);
      EXPECT_EQ(parsed.Exif.MakerNoteDir()->GetText(0x0100), "inline");
      // Written back, the note reads the same from its new place.
      TParsedTiff again;
      // A padding of 77 moves the note. It must still parse with the same entries from its new
      // place.
      Parse(Write(parsed, 77), again);
      ASSERT_NE(again.Exif.MakerNoteDir(), nullptr);
      EXPECT_EQ(again.Exif.MakerNoteDir()->Count(), c.Entries);
      EXPECT_EQ(again.Exif.MakerNoteDir()->GetText(0x0100), "inline");
    }
  }
}

// Damage is applied to the buffer from TwoEntries. An Entries value of -1 means ReadFrom throws
// EExifAbort.
struct TDamageCase {
  const char* Name;
  std::function<void(QByteArray&, bool)> Damage;  // on a two-entry directory at offset 8
  int Entries;                                    // -1: the directory is refused
};

// Directory: 8-byte header, count 2 at 8, entries at 10 and 22, next offset at 34, data at 38.
QByteArray TwoEntries(bool be) {
  TIFDItem ifd;
  ifd.SetBigEndian(be);
  ifd.SetText(0x010F, "Maker name");
  ifd.SetInteger(0x0112, 6);
  core::TMemoryStream out;
  out.WriteBuffer(be ? "MM\0*\0\0\0\x08" : "II*\0\x08\0\0\0", 8);
  ifd.WriteTo(out, 0, 0);
  return out.Data();
}

TEST(DirectoryRead, DamagedEntriesAreDropped) {
  // The damage at 12 (type), 14 (count) and 18 (value offset) all hits the Make entry, so
  // Orientation survives with Count 1. Truncating to 34 also cuts Make's data at 38 and drops it.
  // Truncating to 20 cuts into entry 1, and a count of 201 is refused outright.
  const TDamageCase cases[] = {
      {"intact", [](QByteArray&, bool) {}, 2},
      {"type 0", [](QByteArray& d, bool be) { StoreU16(d.data() + 12, 0, be); }, 1},
      {"type 13", [](QByteArray& d, bool be) { StoreU16(d.data() + 12, 13, be); }, 1},
      {"offset past the end", [](QByteArray& d, bool be) { StoreU32(d.data() + 18, 9999, be); }, 1},
      {"count past the end",
       [](QByteArray& d, bool be) { StoreU32(d.data() + 14, 0xFFFFFFF0u, be); }, 1},
      {"201 entries", [](QByteArray& d, bool be) { StoreU16(d.data() + 8, 201, be); }, -1},
      {"table cut short", [](QByteArray& d, bool) { d.truncate(20); }, -1},
      {"next offset missing", [](QByteArray& d, bool) { d.truncate(34); }, 1},
  };
  for (bool be : {false, true}) {
    for (const TDamageCase& c : cases) {
      QByteArray data = TwoEntries(be);
      c.Damage(data, be);
      core::TMemoryStream s(data);
      s.SetPosition(8);
      TIFDItem ifd;
      if (c.Entries < 0) {
        EXPECT_THROW(ifd.ReadFrom(s, 0, be), EExifAbort) << c.Name;
      } else {
        ifd.ReadFrom(s, 0, be);
        EXPECT_EQ(ifd.Count(), c.Entries) << c.Name << be;
        EXPECT_EQ(ifd.GetInteger(0x0112), 6) << c.Name << be;
      }
      // The item reader keeps the intact item whatever happens to the other.
      TExifItem item;
      s.SetPosition(0);
      // Read from the header, the item must keep orientation 6 whenever loading succeeds, even
      // when the directory read above was refused.
      if (item.LoadFromStream(s)) EXPECT_EQ(item.Orientation(), 6) << c.Name;
    }
  }
}

// The Exif and GPS pointers lead back to IFD0, and IFD0 names itself as the next directory. Both
// readers must finish and still report orientation 5.
TEST(DirectoryRead, PointerLoopsEnd) {
  for (bool be : {false, true}) {
    // Exif and GPS pointers that lead back to IFD0, and IFD0 naming itself as the next one.
    QByteArray tiff = test::BuildTiff(be, [](TIFDItem& ifd0, TIFDItem&, TIFDItem&) {
      ifd0.SetInteger(0x0112, 5);
      ifd0.SetText(0x010F, "Loop");
    });
    const uint32_t ifd0At = LoadU32(tiff.constData() + 4, be);
    TParsedTiff t;
    Parse(tiff, t);
    t.Ifd0.SetInteger(0x8769, static_cast<int32_t>(ifd0At), ttLong);
    t.Ifd0.SetInteger(0x8825, static_cast<int32_t>(ifd0At), ttLong);
    core::TMemoryStream out(tiff);
    out.SetPosition(ifd0At);
    // IFD0 is written again at its own offset, with the looping pointers added.
    t.Ifd0.WriteTo(out, 0, ifd0At);
    core::TMemoryStream s(out.Data());
    TExifItem item;
    EXPECT_TRUE(item.LoadFromStream(s));
    EXPECT_EQ(item.Orientation(), 5);
    TExifSummaryRec summary;
    ReadExifSummary(s, true, summary);
    EXPECT_TRUE(summary.HasExif);
    EXPECT_EQ(summary.Orientation, 5);
  }
}

TEST(TiffEntry, Setters) {
  for (bool be : {false, true}) {
    TTiffRecItem e(be);
    e.SetDataType(ttShort);
    e.SetValue(0x1234);
    EXPECT_EQ(e.GetValue(), 0x1234);
    EXPECT_EQ(e.Count(), 1u);
    e.SetDataType(ttByte);
    // A byte entry keeps only the low eight bits: 300 becomes 44.
    e.SetValue(300);
    EXPECT_EQ(e.GetValue(), 300 & 0xFF);
    e.SetDataType(ttRational);
    // A single value cannot live inline as a rational, so the type falls back to long.
    e.SetValue(7);
    EXPECT_EQ(e.DataType(), ttLong) << "a single value cannot live inline as a rational";
    EXPECT_EQ(e.GetValue(), 7);
    e.SetRational(3, 4);
    // A rational takes eight bytes, numerator and denominator, which no longer fit the four-byte
    // value field.
    EXPECT_EQ(e.DataSize(), 8u);
    EXPECT_DOUBLE_EQ(e.RationalAt(0), 0.75);
    // A zero date is written as 19 spaces plus the terminating zero, which is 20 bytes.
    e.SetDateTime(0);
    EXPECT_EQ(e.GetText(), QString(19, ' '));
    EXPECT_EQ(e.DataSize(), 20u);
    e.SetDateTime(ExifStrToDateTime("2015:06:07 08:09:10"));
    EXPECT_EQ(e.GetText(), "2015:06:07 08:09:10");
    // Offsets array moved: every value shifts by the same amount.
    e.SetDataType(ttLong);
    QByteArray offsets(12, '\0');
    for (int i = 0; i < 3; ++i) StoreU32(offsets.data() + 4 * i, 100 + 10 * i, be);
    e.SetData(offsets);
    EXPECT_EQ(e.Count(), 3u);
    EXPECT_EQ(e.FirstValue(), 100u);
    // The first value moves from 100 to 1000, so every value shifts by 900 and the third, 120,
    // becomes 1020.
    e.RelocateValues(1000);
    EXPECT_EQ(e.ValueAt(2), 1020u);
    e.SetDataType(ttShort);
    e.SetData(QByteArray("\0\x05\0\x06", 4));
    EXPECT_EQ(e.Count(), 2u);
    // Two shorts take four bytes, so they fit in the value field and DataSize is 0.
    EXPECT_EQ(e.DataSize(), 0u) << "four bytes live in the value field";
    e.RelocateValues(e.FirstValue() + 1);
    EXPECT_EQ(e.GetData().size(), 4);
  }
}

}  // namespace
}  // namespace marlo::imaging
