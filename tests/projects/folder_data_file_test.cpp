/*
 * Tests the folder data file format: its fixed 168-byte header, the enciphered line sections that
 * follow it, the title, the key and IV, and how the file list is built from such files. A
 * hand-built reference file checks the reader, and the written bytes are checked against the
 * reference CBC steps. Damaged, random, missing and failed-write cases check that reads give empty
 * or unchanged lists and that writes keep the old file or throw EFolderDataSaveError. Each test
 * gets its own temp folder from the fixture, and the key test leaves the machine registry values
 * deleted at its end.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstring>
#include <random>

#include "common/other_file_system.h"
#include "common/test_support.h"
#include "core/errors.h"
#include "core/file_functions.h"
#include "core/stream.h"
#include "platform/registry.h"
#include "projects/fd_cipher_settings.h"
#include "projects/folder_data_file.h"
#include "projects/folder_lines.h"
#include "projects/projects_test_support.h"

namespace marlo::projects {
namespace {

using test::CountPadded;
using test::ReferenceCbc;

// Built-in cipher key used when the installation gives no valid override; the IV below is held as
// hex text and decoded to bytes.
const QByteArray kDefaultKey = kFolderDataDefaultKey;
const QByteArray kDefaultIV = QByteArray::fromHex(kFolderDataDefaultIV);

// Lines in folder-line form: number, quoted name, parent line number, where parent 0 marks the
// root line.
const QStringList kLines = {QStringLiteral("1,\"市道3号線道路改良工事\",0"),
                            QStringLiteral("2,\"着工前\",1"), QStringLiteral("3,\"施工状況\",1"),
                            QStringLiteral("4,\"土工\",3")};

// Stores value little-endian over eight bytes, so 0x0102 puts 0x02 at offset and 0x01 at offset +
// 1; Get64 reads the same order back.
void Put64(QByteArray& bytes, int offset, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}
uint64_t Get64(const QByteArray& bytes, int offset) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
  return value;
}

// A file as the header table lays it out, sections enciphered by the reference steps.
QByteArray HandMadeFile(const QByteArray& plain1, const QByteArray& plain2, double created,
                        const QByteArray& title, const QByteArray& key = kDefaultKey,
                        const QByteArray& iv = kDefaultIV) {
  // An empty section is stored as nothing, with length 0, rather than as a padded block.
  const QByteArray stored1 =
      plain1.isEmpty() ? QByteArray() : ReferenceCbc(key, iv, CountPadded(plain1));
  const QByteArray stored2 =
      plain2.isEmpty() ? QByteArray() : ReferenceCbc(key, iv, CountPadded(plain2));
  // The header is zero-filled so that bytes 4..7 and every byte after the title stay zero, as the
  // written-file test expects.
  QByteArray file(168, '\0');
  file[0] = '\xBC';
  file[1] = '\xBC';
  file[2] = '\x01';
  file[3] = '\xA0';
  Put64(file, 8, static_cast<uint64_t>(stored1.size()));
  Put64(file, 16, static_cast<uint64_t>(stored2.size()));
  uint64_t bits = 0;
  // Copies the double's bit pattern, not a rounded integer, so the reader gets the exact value
  // back.
  std::memcpy(&bits, &created, 8);
  Put64(file, 24, bits);
  // The title length fits in a single byte, so a title here must stay within 255 bytes; the writer
  // cuts titles to 128.
  file[32] = static_cast<char>(title.size());
  file.replace(33, title.size(), title);
  return file + stored1 + stored2;
}

struct TReadResult {
  QStringList Lines1, Lines2;
  QString Title;
};

TReadResult Read(const QString& path) {
  TReadResult r;
  // Preset with "stale" so a test can tell lists the read left alone apart from lists it cleared.
  r.Lines1 = {QStringLiteral("stale")};
  r.Lines2 = {QStringLiteral("stale")};
  r.Title = QStringLiteral("stale");
  ReadFolderDataFile(path, &r.Lines1, &r.Lines2, &r.Title);
  return r;
}

class FolderDataFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) { return FFolder + u'/' + name; }
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = Path(name);
    EXPECT_TRUE(marlo::test::WriteWholeFile(path, bytes));
    return path;
  }
  QString FFolder = marlo::test::MakeTempFolder(QStringLiteral("fd"));
};

TEST_F(FolderDataFileTest, HandMadeFileReadsBothSectionsAndTitle) {
  // The trailing CRLF ends the second line without adding an empty third one.
  const QByteArray text1 = "memo line\r\nsecond\r\n";
  const QByteArray text2 = LinesToText(kLines);
  const QString path =
      Write(QStringLiteral("golden.fd"),
            HandMadeFile(text1, text2, 45123.25, QStringLiteral("道路改良").toUtf8()));
  EXPECT_TRUE(IsFolderDataFile(path));
  EXPECT_EQ(ReadFolderDataTitle(path), QStringLiteral("道路改良"));
  const TReadResult r = Read(path);
  EXPECT_EQ(r.Lines1, (QStringList{"memo line", "second"}));
  EXPECT_EQ(r.Lines2, kLines);
  EXPECT_EQ(r.Title, QStringLiteral("道路改良"));
}

TEST_F(FolderDataFileTest, WrittenFileHasTheHeaderLayoutAndReferenceCipherText) {
  const QString path = Path(QStringLiteral("out.fd"));
  // The creation time is bracketed by readings taken just before and just after the write.
  const double before = core::QDateTimeToDateTime(QDateTime::currentDateTime());
  WriteFolderDataLines(kLines, path, QStringLiteral("市道3号線道路改良工事"));
  const double after = core::QDateTimeToDateTime(QDateTime::currentDateTime());

  const QByteArray bytes = marlo::test::ReadWholeFile(path);
  const QByteArray body = ReferenceCbc(kDefaultKey, kDefaultIV, CountPadded(LinesToText(kLines)));
  // Exactly one header and one section: WriteFolderDataLines stores its lines only as section 2.
  ASSERT_EQ(bytes.size(), 168 + body.size());
  EXPECT_EQ(bytes.left(8), QByteArray("\xBC\xBC\x01\xA0\0\0\0\0", 8));
  EXPECT_EQ(Get64(bytes, 8), 0u);
  EXPECT_EQ(Get64(bytes, 16), static_cast<uint64_t>(body.size()));
  const uint64_t bits = Get64(bytes, 24);
  double created = 0;
  std::memcpy(&created, &bits, 8);
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  const QByteArray title = QStringLiteral("市道3号線道路改良工事").toUtf8();
  EXPECT_EQ(static_cast<uint8_t>(bytes[32]), title.size());
  EXPECT_EQ(bytes.mid(33, title.size()), title);
  // Every byte after the title up to the 168-byte header end is zero.
  EXPECT_EQ(bytes.mid(33 + title.size(), 168 - 33 - title.size()),
            QByteArray(168 - 33 - title.size(), '\0'));
  EXPECT_EQ(bytes.mid(168), body);
}

TEST_F(FolderDataFileTest, SectionsRoundTripAndEmptyStreamsAreLeftOut) {
  const QString path = Path(QStringLiteral("both.fd"));
  core::TMemoryStream s1(QByteArray("a\r\nb\r\n")), s2(LinesToText(kLines));
  s1.SetPosition(3);  // sections are taken from their start
  WriteFolderDataFile(&s1, &s2, path, FolderDataKey(), QStringLiteral("t"));
  TReadResult r = Read(path);
  EXPECT_EQ(r.Lines1, (QStringList{"a", "b"}));
  EXPECT_EQ(r.Lines2, kLines);

  core::TMemoryStream empty;
  // An empty stream and a null stream are both left out, so only the header remains, with both
  // lengths 0.
  WriteFolderDataFile(&empty, nullptr, path, FolderDataKey(), QString());
  const QByteArray bytes = marlo::test::ReadWholeFile(path);
  EXPECT_EQ(bytes.size(), 168);
  EXPECT_EQ(Get64(bytes, 8), 0u);
  EXPECT_EQ(Get64(bytes, 16), 0u);
  r = Read(path);
  EXPECT_TRUE(r.Lines1.isEmpty());
  EXPECT_TRUE(r.Lines2.isEmpty());
  EXPECT_EQ(r.Title, QString());
}

TEST_F(FolderDataFileTest, TitleIsCutTo128BytesWithoutSplittingACharacter) {
  const struct {
    QString Title;
    QString Stored;
  } cases[] = {
      {QString(200, u'a'), QString(128, u'a')},
      {QString(50, u'工'), QString(42, u'工')},  // 3 bytes each: 42 fit in 126
      {QString(128, u'b'), QString(128, u'b')},
  };
  for (const auto& c : cases) {
    const QString path = Path(QStringLiteral("title.fd"));
    WriteFolderDataLines(kLines, path, c.Title);
    EXPECT_EQ(ReadFolderDataTitle(path), c.Stored);
    // The stored length byte never exceeds 128, whatever the title's length.
    EXPECT_LE(static_cast<uint8_t>(marlo::test::ReadWholeFile(path)[32]), 128);
  }
}

// Damage of every kind leaves both lists empty (and never crashes or allocates the claimed size).
TEST_F(FolderDataFileTest, DamagedFilesGiveEmptyLists) {
  // Section 1 is empty, so the stored body is section 2 alone and len2 is its stored,
  // block-aligned length.
  const QByteArray good = HandMadeFile(QByteArray(), LinesToText(kLines), 45000.0, "t");
  const qsizetype len2 = good.size() - 168;
  const auto withLengths = [&](int64_t l1, int64_t l2) {
    QByteArray b = good;
    Put64(b, 8, static_cast<uint64_t>(l1));
    Put64(b, 16, static_cast<uint64_t>(l2));
    return b;
  };
  // A body whose last deciphered byte (the pad count) is forced out of 1..8: in CBC the previous
  // cipher block is XORed into the last plain block.
  const auto withPadCount = [&](uint8_t count) {
    QByteArray b = good;
    const QByteArray plainLast = CountPadded(LinesToText(kLines)).right(8);
    // Changing this byte by plainLast[7] XOR count turns the deciphered last byte from
    // plainLast[7] into count, and leaves the other bytes of the last block as they were.
    const qsizetype at = b.size() - 9;  // last byte of the second-to-last block
    b[at] =
        static_cast<char>(static_cast<uint8_t>(b[at]) ^ static_cast<uint8_t>(plainLast[7]) ^ count);
    return b;
  };
  QByteArray wrongMagic = good, wrongVersion = good;
  wrongMagic[1] = '\xBD';
  wrongVersion[3] = '\xA1';
  const struct {
    const char* Name;
    QByteArray Bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"cut header", good.left(167)},
      {"wrong magic", wrongMagic},
      {"wrong version", wrongVersion},
      {"cut section", good.left(good.size() - 1)},
      {"junk blocks", good.left(168) + QByteArray(len2, '\x5A')},
      {"not whole blocks", withLengths(0, len2 - 3)},
      {"pad count 0", withPadCount(0)},
      {"pad count 9", withPadCount(9)},
      {"huge length", withLengths(0, int64_t{1} << 62)},
      {"negative length", withLengths(0, -8)},
      {"negative first length", withLengths(-8, len2)},
      {"first length at the limit", withLengths(INT64_MAX, len2)},
      {"text file", QByteArray("1,\"x\",0\r\n").repeated(30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = Write(QStringLiteral("bad.fd"), c.Bytes);
    const TReadResult r = Read(path);
    EXPECT_TRUE(r.Lines1.isEmpty());
    EXPECT_TRUE(r.Lines2.isEmpty());
  }
  // A section cut short is skipped on its own: here section 1 claims the stored bytes, so section 2
  // lies past the end.
  const TReadResult r = Read(Write(QStringLiteral("bad.fd"), withLengths(len2, len2)));
  EXPECT_EQ(r.Lines1, kLines);
  EXPECT_TRUE(r.Lines2.isEmpty());

  EXPECT_FALSE(IsFolderDataFile(Write(QStringLiteral("bad.fd"), wrongMagic)));
  // bad.fd still holds wrongMagic from the line above, so no title is read.
  EXPECT_EQ(ReadFolderDataTitle(Path(QStringLiteral("bad.fd"))), QString());
}

// Random damage anywhere in a good file: whatever is read, nothing crashes or runs away.
TEST_F(FolderDataFileTest, RandomlyDamagedFilesAreReadSafely) {
  const QByteArray good = HandMadeFile("memo\r\n", LinesToText(kLines), 45000.0, "t");
  // A fixed seed makes every run try the same damage.
  std::mt19937 random(20240601);
  for (int round = 0; round < 300; ++round) {
    QByteArray b = good;
    const int flips = 1 + static_cast<int>(random() % 6);
    for (int f = 0; f < flips; ++f)
      b[static_cast<qsizetype>(random() % b.size())] = static_cast<char>(random());
    // Every third round also cuts the file to a length below its full size, which can be zero.
    if (round % 3 == 0) b.truncate(static_cast<qsizetype>(random() % b.size()));
    const QString path = Write(QStringLiteral("random.fd"), b);
    EXPECT_NO_THROW(Read(path));
  }
}

TEST_F(FolderDataFileTest, MissingFileOrMissingListChangesNothing) {
  TReadResult r = Read(Path(QStringLiteral("absent.fd")));
  EXPECT_EQ(r.Lines1, QStringList{"stale"});
  EXPECT_EQ(r.Lines2, QStringList{"stale"});
  EXPECT_FALSE(IsFolderDataFile(Path(QStringLiteral("absent.fd"))));
  // A folder path is not a folder data file.
  EXPECT_FALSE(IsFolderDataFile(FFolder));

  const QString path = Path(QStringLiteral("ok.fd"));
  WriteFolderDataLines(kLines, path, QStringLiteral("t"));
  QStringList lines = {QStringLiteral("keep")};
  // With either list pointer null, the call changes nothing, even though section 2 holds kLines.
  ReadFolderDataFile(path, &lines, nullptr, nullptr);
  ReadFolderDataFile(path, nullptr, &lines, nullptr);
  EXPECT_EQ(lines, QStringList{"keep"});
}

TEST_F(FolderDataFileTest, WritingReplacesTheOldFileWholeAndReportsFailure) {
  const QString path = Path(QStringLiteral("replace.fd"));
  Write(QStringLiteral("replace.fd"), QByteArray(5000, 'x'));
  WriteFolderDataLines(kLines, path, QStringLiteral("new"));
  EXPECT_EQ(Read(path).Lines2, kLines);
  // The folder holds only the target file afterward, so the write leaves no temporary or backup
  // file behind.
  EXPECT_EQ(QDir(FFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"replace.fd"});

  // A missing parent folder makes the save throw instead of failing silently.
  EXPECT_THROW(
      WriteFolderDataLines(kLines, FFolder + QStringLiteral("/no/such/x.fd"), QStringLiteral("t")),
      EFolderDataSaveError);
}

// A full disk: the write is reported and the old file stays whole (never an empty file).
TEST_F(FolderDataFileTest, AFullDiskKeepsTheOldFile) {
  marlo::test::TSmallFileSystem disk(QFile::encodeName(FFolder), 64);
  MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk);
  const QString path = disk.PathText() + QStringLiteral("/master.fd");
  WriteFolderDataLines(kLines, path, QStringLiteral("old"));
  const QByteArray before = marlo::test::ReadWholeFile(path);
  ASSERT_TRUE(disk.Fill());
  // Doubled lines make a larger file than the filled disk can take.
  EXPECT_THROW(WriteFolderDataLines(kLines + kLines, path, QStringLiteral("new")),
               EFolderDataSaveError);
  EXPECT_EQ(marlo::test::ReadWholeFile(path), before);
  EXPECT_EQ(Read(path).Title, QStringLiteral("old"));
  // Only the filler and the old file remain, so the failed write left no partial file behind.
  EXPECT_EQ(QDir(disk.PathText()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{".filler", "master.fd"}));
}

TEST_F(FolderDataFileTest, MasterListTakesFolderDataFilesInNameOrder) {
  // An upper-case extension is accepted; below, c.txt is a valid file under another extension,
  // d.fd is junk and e.fd is a folder, and all three are left out.
  WriteFolderDataLines(kLines, Path(QStringLiteral("b.FD")), QStringLiteral("B"));
  WriteFolderDataLines(kLines, Path(QStringLiteral("a.fd")), QStringLiteral("A"));
  WriteFolderDataLines(kLines, Path(QStringLiteral("c.txt")), QStringLiteral("C"));
  Write(QStringLiteral("d.fd"), QByteArray(300, 'j'));
  QDir(FFolder).mkdir(QStringLiteral("e.fd"));
  std::vector<std::unique_ptr<TFolderDataItem>> items;
  ListupFolderDataItems(FFolder, 1, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->FileName, Path(QStringLiteral("a.fd")));
  EXPECT_EQ(items[0]->Title, QStringLiteral("A"));
  EXPECT_EQ(items[1]->Title, QStringLiteral("B"));
  // The level passed to ListupFolderDataItems is stored in each item as IsUserMaster.
  EXPECT_EQ(items[1]->IsUserMaster, 1);
  // A missing folder adds nothing and does not clear the list already filled.
  ListupFolderDataItems(FFolder + QStringLiteral("/absent"), 0, items);
  EXPECT_EQ(items.size(), 2u);
}

// The key material comes from the machine hive when it holds valid values, else the built-ins.
TEST_F(FolderDataFileTest, KeyAndIvCanBeOverriddenByTheInstallation) {
  const QString machineKey = QStringLiteral("SOFTWARE\\Dunmarsh\\marlo");
  const auto setOverride = [&](const QString& key, const QString& iv) {
    platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(machineKey, true));
    reg.WriteString(kFolderDataKeyValue, key);
    reg.WriteString(kFolderDataIVValue, iv);
  };
  // Without override values, the built-in key and IV are returned.
  EXPECT_EQ(FolderDataKey(), kDefaultKey);
  EXPECT_EQ(FolderDataIV(), kDefaultIV);

  const QByteArray otherKey = "0123456789abcdef0123456789abcdef";
  setOverride(QString::fromLatin1(otherKey), QStringLiteral("0011223344556677"));
  // A valid key override is used as the text bytes themselves, while the IV override is hex text
  // decoded to 8 bytes.
  EXPECT_EQ(FolderDataKey(), otherKey);
  EXPECT_EQ(FolderDataIV(), test::Hex("0011223344556677"));
  const QString path = Path(QStringLiteral("override.fd"));
  WriteFolderDataLines(kLines, path, QStringLiteral("t"));
  EXPECT_EQ(
      marlo::test::ReadWholeFile(path).mid(168),
      ReferenceCbc(otherKey, test::Hex("0011223344556677"), CountPadded(LinesToText(kLines))));
  EXPECT_EQ(Read(path).Lines2, kLines);

  // Malformed overrides (upper case or short key, short IV) fall back to the built-in values.
  setOverride(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), QStringLiteral("00112233"));
  EXPECT_EQ(FolderDataKey(), kDefaultKey);
  EXPECT_EQ(FolderDataIV(), kDefaultIV);
  setOverride(QStringLiteral("0123"), QStringLiteral("zz11223344556677"));
  EXPECT_EQ(FolderDataKey(), kDefaultKey);
  EXPECT_EQ(FolderDataIV(), kDefaultIV);

  platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(machineKey, false));
  // Removes the overrides so later tests see the built-in values again.
  reg.DeleteValue(kFolderDataKeyValue);
  reg.DeleteValue(kFolderDataIVValue);
}

}  // namespace
}  // namespace marlo::projects
