/*
 * Tests the project list file on disk. A hand-written file is checked field by field and written
 * back byte for byte. Each save replaces the list and keeps the previous one as ".bak", and a file
 * that fails to load is kept beside it as "NorkaSubData.tdb.damaged-*". A failed load either
 * throws EKoujiItemsError with a nested message or, when a ".bak" exists, loads that instead and
 * logs the switch. The fixture gives each test a fresh temporary folder, and tests that loop over
 * cases call SetUp again so each case starts in an empty folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <random>
#include <vector>

#include "common/other_file_system.h"
#include "common/test_support.h"
#include "core/errors.h"
#include "core/log_file.h"
#include "core/stream.h"
#include "engine/kouji_items.h"

namespace marlo::engine {
namespace {

// The project list file as the format defines it, written out by hand: two projects, the second
// current.
QByteArray GoldenList() {
  // The header is 14 bytes (4 + 2 + 4 + 4). The first record is 67 bytes: 2 for the version, 4 +
  // 32 for the ID, 4 + 5, 4 + 6 and 4 + 5 for the texts, and 1 for the flag. So the first record
  // ends at byte 81. All numbers are little-endian, and every text is a 32-bit byte count followed
  // by its bytes.
  return QByteArray::fromHex(
      // signature 0xC08BA001, version 1, count 2, current index 1
      "01a08bc0"
      "0100"
      "02000000"
      "01000000"
      // record: version 0xA001, ID "0123456789abcdef0123456789abcdef"
      "01a0"
      "20000000"
      "30313233343536373839616263646566"
      "30313233343536373839616263646566"
      // KoujiName "Alpha", SourcePath "/p/src", ServerPath "Alpha", not deleted
      "05000000"
      "416c706861"
      "06000000"
      "2f702f737263"
      "05000000"
      "416c706861"
      "00"
      // record: ID "fedcba9876543210fedcba9876543210"
      "01a0"
      "20000000"
      "66656463626139383736353433323130"
      "66656463626139383736353433323130"
      // KoujiName "工事" (narrow encoding UTF-8 here), no source folder, ServerPath "工事"
      "06000000"
      "e5b7a5e4ba8b"
      "00000000"
      "06000000"
      "e5b7a5e4ba8b"
      "00");
}

class KoujiFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = test::MakeTempFolder(QStringLiteral("koujifile"));
    FFile = FFolder + QStringLiteral("/NorkaSubData.tdb");
  }

  // The names in the folder, sorted.
  QStringList Names() const { return QDir(FFolder).entryList(QDir::Files, QDir::Name); }
  // Lists the copies kept beside the list; any suffix after "damaged-" matches.
  QStringList DamagedNames() const {
    return QDir(FFolder).entryList({QStringLiteral("NorkaSubData.tdb.damaged-*")}, QDir::Files);
  }
  // Returns a marker instead of bytes when there is no damaged copy or more than one, so a
  // comparison with real bytes fails in both situations.
  QByteArray Damaged() const {
    const QStringList names = DamagedNames();
    return names.size() == 1 ? test::ReadWholeFile(FFolder + QLatin1Char('/') + names[0])
                             : QByteArray("<not exactly one>");
  }

  // Builds a list with one created project per name, using each name also as the server path, and
  // returns its serialized form without touching disk.
  static QByteArray SavedBytes(const std::vector<const char*>& names) {
    TKoujiItems items;
    for (const char* name : names)
      items.FindKoujiItem(QString::fromUtf8(name), QString(), true, QString::fromUtf8(name));
    core::TMemoryStream stream;
    items.SaveToStream(&stream);
    return stream.Data();
  }

  QString FFolder;
  QString FFile;
};

TEST_F(KoujiFileTest, HandWrittenFileReadsRightAndIsWrittenBackByteForByte) {
  ASSERT_TRUE(test::WriteWholeFile(FFile, GoldenList()));
  TKoujiItems items;
  items.LoadFromFile(FFile);
  std::vector<TKoujiItem*> list;
  items.ListupItems(&list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->ID(), QStringLiteral("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(list[0]->KoujiName(), QStringLiteral("Alpha"));
  EXPECT_EQ(list[0]->SourcePath(), QStringLiteral("/p/src"));
  EXPECT_EQ(list[0]->ServerPath(), QStringLiteral("Alpha"));
  EXPECT_EQ(list[1]->ID(), QStringLiteral("fedcba9876543210fedcba9876543210"));
  EXPECT_EQ(list[1]->KoujiName(), QStringLiteral("工事"));
  EXPECT_EQ(list[1]->SourcePath(), QString());
  EXPECT_EQ(list[1]->ServerPath(), QStringLiteral("工事"));
  // The saved current index 1 selects the second record.
  EXPECT_EQ(items.Current(), list[1]);

  const QString copy = FFolder + QStringLiteral("/copy.tdb");
  items.SaveToFile(copy);
  // Saving the loaded list writes exactly the hand-written bytes, so reading and writing agree on
  // field order and encoding.
  EXPECT_EQ(test::ReadWholeFile(copy), GoldenList());
}

TEST_F(KoujiFileTest, SavingReplacesTheFileAndKeepsThePreviousVersionAsBak) {
  TKoujiItems items;
  items.FindKoujiItem(QStringLiteral("A"), QString(), true, QStringLiteral("A"));
  // The first save finds no earlier list, so no ".bak" appears.
  items.SaveToFile(FFile);
  const QByteArray first = test::ReadWholeFile(FFile);
  EXPECT_EQ(Names(), QStringList{QStringLiteral("NorkaSubData.tdb")});

  items.FindKoujiItem(QStringLiteral("B"), QString(), true, QStringLiteral("B"));
  items.SaveToFile(FFile);
  const QByteArray second = test::ReadWholeFile(FFile);
  EXPECT_NE(first, second);
  // The second save turns the previous list into the ".bak".
  EXPECT_EQ(test::ReadWholeFile(FFile + QStringLiteral(".bak")), first);

  items.SaveToFile(FFile);  // an older ".bak" gives way to the newer previous version
  EXPECT_EQ(test::ReadWholeFile(FFile + QStringLiteral(".bak")), second);
  // No temporary file is left behind.
  EXPECT_EQ(Names(), (QStringList{QStringLiteral("NorkaSubData.tdb"),
                                  QStringLiteral("NorkaSubData.tdb.bak")}));
}

// A full disk: the save fails with an error; neither the list nor its ".bak" is replaced by an
// empty or cut file (a buffered write that failed must never be committed).
TEST_F(KoujiFileTest, AFullDiskKeepsTheListAndItsBak) {
  // Builds a small file system under the temporary folder that can be filled to act as a full
  // disk.
  test::TSmallFileSystem disk(QFile::encodeName(FFolder), 64);
  MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk);
  const QString file = disk.PathText() + QStringLiteral("/NorkaSubData.tdb");
  TKoujiItems items;
  items.FindKoujiItem(QStringLiteral("A"), QString(), true, QStringLiteral("A"));
  // Two saves leave both a list and a ".bak" in place before the disk is filled.
  items.SaveToFile(file);
  items.FindKoujiItem(QStringLiteral("B"), QString(), true, QStringLiteral("B"));
  items.SaveToFile(file);
  const QByteArray list = test::ReadWholeFile(file);
  const QByteArray bak = test::ReadWholeFile(file + QStringLiteral(".bak"));
  ASSERT_FALSE(list.isEmpty());
  ASSERT_FALSE(bak.isEmpty());

  ASSERT_TRUE(disk.Fill());
  items.FindKoujiItem(QStringLiteral("C"), QString(), true, QStringLiteral("C"));
  // The failing save throws, and both files keep their earlier bytes.
  EXPECT_THROW(items.SaveToFile(file), EKoujiItemsError);
  EXPECT_EQ(test::ReadWholeFile(file), list);
  EXPECT_EQ(test::ReadWholeFile(file + QStringLiteral(".bak")), bak);
  // Hidden files are listed too, so a leftover temporary file would show. Only the filler written
  // by Fill, the list and its ".bak" may remain.
  EXPECT_EQ(QDir(disk.PathText()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{".filler", "NorkaSubData.tdb", "NorkaSubData.tdb.bak"}));
}

TEST_F(KoujiFileTest, AMissingFileLoadsNothing) {
  TKoujiItems items;
  // A missing file is not an error and produces no damaged copy.
  items.LoadFromFile(FFile);
  EXPECT_FALSE(items.HasItems());
  EXPECT_TRUE(Names().isEmpty());
}

TEST_F(KoujiFileTest, AWrongSignatureFailsWithTheValueInLowerCaseHex) {
  // Read little-endian, the first four bytes give the signature 0x12345678, which the message
  // prints as "12345678".
  ASSERT_TRUE(test::WriteWholeFile(FFile, QByteArray::fromHex("78563412010000000000")));
  TKoujiItems items;
  try {
    items.LoadFromFile(FFile);
    FAIL();
  } catch (const EKoujiItemsError& e) {
    // Errors nest: LoadFromFile wraps the message raised by LoadFromStream in parentheses.
    EXPECT_EQ(e.Message(), QStringLiteral("EKoujiItemsError Raised in TKoujiItems.LoadFromFile "
                                          "(EKoujiItemsError Raised in TKoujiItems.LoadFromStream "
                                          "(Unknown Data( Sig = 12345678 )))"));
  }
  // The unreadable file is kept beside the list with its bytes unchanged.
  EXPECT_EQ(Damaged(), QByteArray::fromHex("78563412010000000000"));
}

// Every cut of a good file fails to load, never crashes, keeps the records read before the cut,
// and keeps the file beside; the next save neither destroys it nor turns it into the ".bak".
TEST_F(KoujiFileTest, EveryCutOfAFileIsKeptBesideAndNeverOverwritten) {
  const QByteArray golden = GoldenList();
  // Every proper prefix is tried, from the empty file to one byte short. Even a zero-length file
  // fails to load, unlike a missing one.
  for (qsizetype length = 0; length < golden.size(); ++length) {
    SCOPED_TRACE(length);
    // Calling SetUp again gives each length a new empty folder, so damaged copies from earlier
    // lengths are not counted.
    SetUp();
    const QByteArray cut = golden.left(length);
    ASSERT_TRUE(test::WriteWholeFile(FFile, cut));
    TKoujiItems items;
    EXPECT_THROW(items.LoadFromFile(FFile), EKoujiItemsError);
    // The first record ends at byte 81; a cut after it keeps that record.
    EXPECT_EQ(items.Count(), length >= 81 ? 1 : 0);
    EXPECT_EQ(Damaged(), cut);
    // Saving over the damaged file must keep the single damaged copy and must not move the damaged
    // bytes into ".bak".
    items.FindKoujiItem(QStringLiteral("New"), QString(), true, QStringLiteral("New"));
    items.SaveToFile(FFile);
    EXPECT_EQ(Damaged(), cut);  // kept once, not twice
    EXPECT_FALSE(QFileInfo::exists(FFile + QStringLiteral(".bak")));
    TKoujiItems reloaded;
    reloaded.LoadFromFile(FFile);
    // The saved file reloads to the records recovered before the cut plus "New".
    EXPECT_EQ(reloaded.Count(), items.Count());
  }
}

TEST_F(KoujiFileTest, JunkAndHostileLengthsFailCleanly) {
  // The signature and list version 1: the same six bytes that start the golden list.
  const QByteArray header = QByteArray::fromHex("01a08bc00100");
  std::vector<QByteArray> junk = {
      header + QByteArray::fromHex("ffffff7f00000000"),  // 2^31-1 records, none there
      header + QByteArray::fromHex("ffffff7f00000000"
                                   "01a0ffffff7f"),  // ID of 2 GiB
      header + QByteArray::fromHex("0100000000000000"
                                   "01a0feffffff"),  // negative ID length
      header + QByteArray::fromHex("0100000000000000"
                                   "02a0"),  // unknown record version
      QByteArray::fromHex("01a08bc00200"),   // unknown list version
  };
  // A fixed seed makes the random files the same on every run, with lengths of 0 to 299 bytes.
  // Half of them start with a good header so the reader gets past the signature.
  std::mt19937 random(7);
  for (int i = 0; i < 20; ++i) {
    QByteArray bytes(static_cast<qsizetype>(random() % 300), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    if (i % 2 == 0) bytes = header + bytes;
    junk.push_back(bytes);
  }
  for (const QByteArray& bytes : junk) {
    SetUp();
    ASSERT_TRUE(test::WriteWholeFile(FFile, bytes));
    TKoujiItems items;
    try {
      items.LoadFromFile(FFile);
      // Random bytes after a good header may happen to hold a list of nothing.
    } catch (const EKoujiItemsError& e) {
      // A failure must name LoadFromFile and keep the file beside the list; a successful load is
      // also accepted.
      EXPECT_TRUE(e.Message().startsWith(
          QStringLiteral("EKoujiItemsError Raised in TKoujiItems.LoadFromFile (")));
      EXPECT_EQ(Damaged(), bytes);
    }
  }
}

TEST_F(KoujiFileTest, UnknownVersionsAreNamedInTheMessage) {
  // The golden signature followed by version 2.
  ASSERT_TRUE(test::WriteWholeFile(FFile, QByteArray::fromHex("01a08bc00200")));
  TKoujiItems items;
  try {
    items.LoadFromFile(FFile);
    FAIL();
  } catch (const EKoujiItemsError& e) {
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("(Unknown Version( 2 )))")))
        << e.Message().toStdString();
  }
}

TEST_F(KoujiFileTest, ADamagedFileFallsBackToItsBakAndSaysSoInTheLog) {
  const QString logFolder = test::MakeTempFolder(QStringLiteral("log"));
  // Any log left open earlier is closed first, so the log written here goes to this test's folder.
  core::CloseLogFile();
  ASSERT_TRUE(core::OpenLogFile(logFolder, QStringLiteral("kouji.log")));

  const QByteArray good = SavedBytes({"Old1", "Old2"});
  // The first 40 bytes of a three-record list. With a 14-byte header, that cuts inside the first
  // record's ID.
  const QByteArray bad = SavedBytes({"New1", "New2", "New3"}).left(40);
  ASSERT_TRUE(test::WriteWholeFile(FFile + QStringLiteral(".bak"), good));
  ASSERT_TRUE(test::WriteWholeFile(FFile, bad));

  TKoujiItems items;
  // The fallback succeeds, so nothing is thrown, and the two records come from the ".bak".
  items.LoadFromFile(FFile);  // recovered: no failure
  std::vector<TKoujiItem*> list;
  items.ListupItems(&list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->KoujiName(), QStringLiteral("Old1"));
  EXPECT_EQ(items.Current(), list[0]);
  EXPECT_EQ(Damaged(), bad);
  const QString log = QString::fromUtf8(test::ReadWholeFile(core::LogFileName()));
  core::CloseLogFile();
  EXPECT_TRUE(
      log.contains(QStringLiteral("TKoujiItems\t") + FFile + QStringLiteral(" does not load")))
      << log.toStdString();
  // The log names both the damaged file and the ".bak" loaded in its place.
  EXPECT_TRUE(log.contains(QStringLiteral("loaded ") + FFile + QStringLiteral(".bak instead")));

  items.SaveToFile(FFile);
  // Saving after a fallback keeps the last good ".bak" rather than replacing it with the damaged
  // bytes, which survive only in the damaged copy.
  EXPECT_EQ(test::ReadWholeFile(FFile + QStringLiteral(".bak")), good);  // the last good one
  EXPECT_EQ(Damaged(), bad);
  TKoujiItems reloaded;
  reloaded.LoadFromFile(FFile);
  EXPECT_EQ(reloaded.Count(), 2);
}

TEST_F(KoujiFileTest, ADamagedFileThatWasNeverLoadedIsKeptBesideBySaving) {
  const QByteArray good = SavedBytes({"Old"});
  ASSERT_TRUE(test::WriteWholeFile(FFile + QStringLiteral(".bak"), good));
  // The list is never loaded, so the save itself must notice the unreadable file before replacing
  // it.
  ASSERT_TRUE(test::WriteWholeFile(FFile, QByteArray("junk")));
  TKoujiItems items;
  items.FindKoujiItem(QStringLiteral("X"), QString(), true, QString());
  items.SaveToFile(FFile);
  EXPECT_EQ(Damaged(), QByteArray("junk"));
  // The damaged file does not become the ".bak"; the earlier good one stays.
  EXPECT_EQ(test::ReadWholeFile(FFile + QStringLiteral(".bak")), good);
  TKoujiItems reloaded;
  reloaded.LoadFromFile(FFile);
  EXPECT_EQ(reloaded.Count(), 1);
}

TEST_F(KoujiFileTest, AnOversizedFileIsNotReadAndTheBakIsUsed) {
  ASSERT_TRUE(test::WriteWholeFile(FFile + QStringLiteral(".bak"), SavedBytes({"Old"})));
  {
    QFile big(FFile);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(GoldenList());
    // One byte above kMaxFileSize makes the reader refuse the file by size alone. The resize
    // leaves a hole rather than written data.
    ASSERT_TRUE(big.resize(TKoujiItems::kMaxFileSize + 1));  // sparse: costs no disk
  }
  TKoujiItems items;
  items.LoadFromFile(FFile);
  // The one record comes from the ".bak", and the oversized file is kept beside the list.
  EXPECT_EQ(items.Count(), 1);
  EXPECT_EQ(DamagedNames().size(), 1);
}

}  // namespace
}  // namespace marlo::engine
