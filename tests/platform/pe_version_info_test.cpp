/*
 * Tests the reader that pulls ProductName and FileVersion out of a Windows PE image's version
 * resource, both from a file path and from an in-memory buffer. Images come from the shared test
 * writers (WriteVersionBlock, MakeVersionInfo, WritePeImage, WritePeWithVersion), so each case
 * starts from a well-formed image. Cases that must fail patch single little-endian fields with
 * Put16 or Put32, at offsets taken from that writer's layout. A successful read must return both
 * strings, a read of a damaged field must return false with a non-empty reason, and a missing file
 * must also clear both strings.
 */
#include "platform/pe_version_info.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <functional>

#include "common/pe_image_writer.h"
#include "common/test_support.h"

namespace {

using marlo::platform::ReadPeVersionInfo;
using marlo::platform::TPeVersionInfo;
namespace t = marlo::test;

// Wraps the bytes in a read-only QBuffer so the QIODevice overload of ReadPeVersionInfo sees
// exactly this image; error may be null, as the truncation test passes nullptr.
bool ReadBytes(const QByteArray& image, TPeVersionInfo* info, QString* error) {
  QBuffer buffer;
  buffer.setData(image);
  buffer.open(QIODevice::ReadOnly);
  return ReadPeVersionInfo(buffer, info, error);
}

// Overwrites four existing bytes in place through data(), so at + 4 must not exceed b.size().
void Put32(QByteArray& b, int at, uint32_t v) {
  qToLittleEndian<uint32_t>(v, b.data() + at);
}
// Two-byte form of Put32; at + 2 must not exceed b.size().
void Put16(QByteArray& b, int at, uint16_t v) {
  qToLittleEndian<uint16_t>(v, b.data() + at);
}

// Runs once with plus false and once with plus true, so both image kinds that WritePeImage can
// produce are read from disk, each with non-ASCII text that must decode intact.
TEST(PeVersionInfo, ReadsBothStringsOfAFileOnDiskForBothImageKinds) {
  for (bool plus : {false, true}) {
    // The single table key 041104b0 matches the one translation pair 0x0411/0x04B0, so the lookup
    // finds its table at once.
    const QByteArray version = t::WriteVersionBlock(t::MakeVersionInfo(
        {{QStringLiteral("041104b0"),
          {{QStringLiteral("ProductName"), QStringLiteral("ヴァントレル テスマロ 15")},
           {QStringLiteral("FileVersion"), QStringLiteral("15.2.0.1")}}}},
        {{0x0411, 0x04B0}}));
    const QString path = t::MakeTempFolder() + QStringLiteral("/KHollin.EXE");
    ASSERT_TRUE(t::WriteWholeFile(path, t::WritePeImage(version, plus)));
    TPeVersionInfo info;
    QString error;
    ASSERT_TRUE(ReadPeVersionInfo(path, &info, &error)) << error.toStdString();
    EXPECT_EQ(info.ProductName, QStringLiteral("ヴァントレル テスマロ 15"));
    EXPECT_EQ(info.FileVersion, QStringLiteral("15.2.0.1"));
  }
}

TEST(PeVersionInfo, UsesTheStringTableOfTheFirstListedTranslation) {
  // Tables in the other order than the translations, the wanted one with an upper-case key.
  const QByteArray version = t::WriteVersionBlock(t::MakeVersionInfo(
      {{QStringLiteral("040904e4"),
        {{QStringLiteral("ProductName"), QStringLiteral("English")},
         {QStringLiteral("FileVersion"), QStringLiteral("1.0")}}},
       {QStringLiteral("041104B0"), {{QStringLiteral("FileVersion"), QStringLiteral("14,0,3")}}}},
      {{0x0411, 0x04B0}, {0x0409, 0x04E4}}));
  TPeVersionInfo info;
  QString error;
  // The translation list names 0x0411/0x04B0 first, so the reader must pick the table keyed
  // 041104B0 even though it is listed second and written in upper-case hex.
  ASSERT_TRUE(ReadBytes(t::WritePeImage(version), &info, &error)) << error.toStdString();
  EXPECT_EQ(info.FileVersion, QStringLiteral("14,0,3"));
  EXPECT_TRUE(info.ProductName.isEmpty()) << "a key the table lacks reads as empty text";
}

TEST(PeVersionInfo, MissingFileFailsWithAReason) {
  // info starts filled so that the test can see a failed open clearing both fields instead of
  // leaving old values.
  TPeVersionInfo info{QStringLiteral("x"), QStringLiteral("y")};
  QString error;
  EXPECT_FALSE(ReadPeVersionInfo(t::TestRoot() + QStringLiteral("/none.exe"), &info, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(info.ProductName.isEmpty() && info.FileVersion.isEmpty());
}

// Each row damages one field of a good image; every one must fail with a reason.
struct THostileCase {
  // Label streamed into the failure message so that a failing row can be identified.
  const char* Name;
  // Patches a copy of the good image in place; the last two rows replace it entirely.
  std::function<void(QByteArray&)> Damage;
};

TEST(PeVersionInfo, DamagedOrHostileImagesFailCleanly) {
  const QByteArray good = t::WritePeWithVersion(QStringLiteral("P"), QStringLiteral("14.1"));
  // The optional header follows the 4-byte PE signature and the 20-byte file header, hence
  // kPeHeaderAt + 24; the magic and data-directory rows patch fields relative to it.
  const int opt = t::kPeHeaderAt + 24;
  // Section-table offset for the image kind selected by false; the rows patch size and raw-data
  // fields of the first section header relative to it.
  const int sec = t::PeSectionTableAt(false);
  // res is the root resource directory and ver is the start of the version block; each row's label
  // says which field the offset hits.
  const int res = t::kPeResourceAt;
  const int ver = t::kPeVersionAt;
  // Offsets inside the version resource of WritePeWithVersion: the root key ends at 0x26, the
  // fixed information takes 52 bytes, StringFileInfo starts at 0x5C.
  const std::vector<THostileCase> cases = {
      {"empty file", [](QByteArray& b) { b.clear(); }},
      {"no MZ", [](QByteArray& b) { b[0] = 'X'; }},
      {"PE header past the end", [](QByteArray& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
      {"no PE signature", [](QByteArray& b) { b[t::kPeHeaderAt + 1] = 'X'; }},
      {"no sections", [](QByteArray& b) { Put16(b, t::kPeHeaderAt + 6, 0); }},
      {"65535 sections", [](QByteArray& b) { Put16(b, t::kPeHeaderAt + 6, 0xFFFF); }},
      {"huge optional header", [](QByteArray& b) { Put16(b, t::kPeHeaderAt + 20, 0xFFFF); }},
      {"short optional header", [](QByteArray& b) { Put16(b, t::kPeHeaderAt + 20, 8); }},
      {"unknown magic", [opt](QByteArray& b) { Put16(b, opt, 0x0107); }},
      {"two data directories", [opt](QByteArray& b) { Put32(b, opt + 92, 2); }},
      {"resource outside every section", [opt](QByteArray& b) { Put32(b, opt + 96 + 16, 0x9000); }},
      {"section raw data past the end", [sec](QByteArray& b) { Put32(b, sec + 20, 0x7FFFFFF0u); }},
      {"section shorter than its resources", [sec](QByteArray& b) { Put32(b, sec + 16, 0x40); }},
      {"no version type", [res](QByteArray& b) { Put32(b, res + 16, 3); }},
      {"version type is data", [res](QByteArray& b) { Put32(b, res + 20, 0x48); }},
      {"directory of 131070 entries",
       [res](QByteArray& b) {
         // Named and id entry counts both at 65535 make 131070 entries, far more than the bytes
         // after the directory could hold, and the row expects a refusal.
         Put16(b, res + 12, 0xFFFF);
         Put16(b, res + 14, 0xFFFF);
       }},
      {"directory of 30000 entries", [res](QByteArray& b) { Put16(b, res + 14, 30000); }},
      {"directory pointing at itself", [res](QByteArray& b) { Put32(b, res + 20, 0x80000000u); }},
      {"subdirectory past the end", [res](QByteArray& b) { Put32(b, res + 20, 0xFFFFFFFFu); }},
      {"language entry is a directory",
       [res](QByteArray& b) { Put32(b, res + 0x30 + 20, 0x80000000u | 0x30); }},
      {"data of 4 GiB", [](QByteArray& b) { Put32(b, t::kPeDataEntryAt + 4, 0xFFFFFFFFu); }},
      {"data outside the section", [](QByteArray& b) { Put32(b, t::kPeDataEntryAt, 0x10); }},
      {"block length zero", [ver](QByteArray& b) { Put16(b, ver, 0); }},
      {"block longer than the resource", [ver](QByteArray& b) { Put16(b, ver, 0xFFFF); }},
      {"wrong root key", [ver](QByteArray& b) { b[ver + 6] = 'X'; }},
      {"fixed information overruns", [ver](QByteArray& b) { Put16(b, ver + 2, 0xFFF0); }},
      {"child longer than its parent", [ver](QByteArray& b) { Put16(b, ver + 0x5C, 0xFFF0); }},
      {"no translation list",
       [](QByteArray& b) {
         // Rebuilds the whole image with an empty translation list, so the string table is left
         // with nothing that points to it.
         b = t::WritePeImage(t::WriteVersionBlock(t::MakeVersionInfo(
             {{QStringLiteral("041104b0"), {{QStringLiteral("FileVersion"), QStringLiteral("1")}}}},
             {})));
       }},
      {"no table for the translation",
       [](QByteArray& b) {
         // The only table is keyed 040904b0 while the translation asks for 0x0411/0x04B0, so no
         // table matches.
         b = t::WritePeImage(t::WriteVersionBlock(t::MakeVersionInfo(
             {{QStringLiteral("040904b0"), {{QStringLiteral("FileVersion"), QStringLiteral("1")}}}},
             {{0x0411, 0x04B0}})));
       }},
  };
  // Every row starts from a fresh copy of good, so the damage done by one row never carries into
  // the next.
  for (const THostileCase& c : cases) {
    QByteArray image = good;
    c.Damage(image);
    TPeVersionInfo info;
    QString error;
    EXPECT_FALSE(ReadBytes(image, &info, &error)) << c.Name;
    EXPECT_FALSE(error.isEmpty()) << c.Name;
  }
}

// Every strict prefix, from 0 to size - 1 bytes, must fail; error is null and info is reused, so
// only the return value is checked.
TEST(PeVersionInfo, EveryTruncationFailsAndEveryByteFlipStaysInBounds) {
  const QByteArray good = t::WritePeWithVersion(QStringLiteral("P"), QStringLiteral("14.1"));
  TPeVersionInfo info;
  for (qsizetype n = 0; n < good.size(); ++n)
    EXPECT_FALSE(ReadBytes(good.left(n), &info, nullptr)) << "prefix of " << n << " bytes";
  // A flipped byte may still give a readable file; what counts is that no read leaves the
  // buffer (the sanitizers watch) and that a success still returns the strings it found.
  for (qsizetype at = 0; at < good.size(); ++at) {
    // At each offset the byte is set to zero, to 0x7F and to 0xFF, the last raising any one-byte
    // part of a length or count to its largest value.
    for (char value : {char(0x00), char(0x7F), char(0xFF)}) {
      QByteArray image = good;
      image[at] = value;
      ReadBytes(image, &info, nullptr);
    }
  }
}

}  // namespace
