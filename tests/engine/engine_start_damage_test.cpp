// The engine's start and stop over a data folder in which one data file at a time is missing,
// empty, cut, junk, a folder, a FIFO or unreadable, while its ".bak" is sound: the start loads
// what can be loaded and says what it did, and no later close replaces a good version by less
// than was loaded.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include "common/other_file_system.h"
#include "common/test_support.h"
#include "core/ansi.h"
#include "engine/data_file_report.h"
#include "engine/data_files_test_support.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"

namespace marlo::engine {
namespace {

const QString kData = QStringLiteral("NorkaData.tdb");
const QString kGroup = QStringLiteral("NorkaGroup.tdb");
const QString kSubData = QStringLiteral("NorkaSubData.tdb");
const QString kHistory = QStringLiteral("NorkaHistory.tdb");
const QStringList kFiles = {kData, kGroup, kSubData, kHistory};

// One way a file can be damaged. Content damages give the bytes that stand in the file's
// place; the others make something else stand there.
struct TDamage {
  const char* Name;
  std::function<QByteArray(const QByteArray&)> Content;  // null: see Other
  enum { dkContent, dkMissing, dkFolder, dkFifo, dkUnreadable } Kind = dkContent;
};

QByteArray Junk(qsizetype size) {
  QByteArray junk(size, Qt::Uninitialized);
  uint32_t x = 0x9E3779B9u;
  for (char& c : junk) {
    x = x * 1664525u + 1013904223u;
    c = char(x >> 24);
  }
  return junk;
}

const std::vector<TDamage>& Damages() {
  static const std::vector<TDamage> damages = {
      {"missing", nullptr, TDamage::dkMissing},
      {"0 bytes", [](const QByteArray&) { return QByteArray(); }},
      {"cut at 5", [](const QByteArray& b) { return b.left(5); }},
      {"cut at 24", [](const QByteArray& b) { return b.left(24); }},
      {"cut at 30", [](const QByteArray& b) { return b.left(30); }},
      {"cut in half", [](const QByteArray& b) { return b.left(b.size() / 2); }},
      {"cut by one byte", [](const QByteArray& b) { return b.left(b.size() - 1); }},
      {"junk", [](const QByteArray& b) { return Junk(b.size()); }},
      {"header and junk", [](const QByteArray& b) { return b.left(24) + Junk(b.size() - 24); }},
      {"a folder", nullptr, TDamage::dkFolder},
#ifndef _WIN32
      // Windows has neither FIFOs nor files that their owner cannot read.
      {"a FIFO", nullptr, TDamage::dkFifo},
      {"unreadable", nullptr, TDamage::dkUnreadable},
#endif
  };
  return damages;
}

#ifndef _WIN32
// Whether a file of mode 000 can still be read here (the tests may run as root).
bool Mode000IsReadable(const QString& folder) {
  const QString probe = folder + QStringLiteral("/mode000-probe");
  test::WriteWholeFile(probe, "x");
  ::chmod(core::StringToAnsi(probe).constData(), 0);
  const int fd = ::open(core::StringToAnsi(probe).constData(), O_RDONLY);
  if (fd >= 0) ::close(fd);
  QFile::remove(probe);
  return fd >= 0;
}
#endif

// The snapshot without what photo records hold about the thumbnail cache (state, index and
// flags of each size): the cache is made again whenever it does not fit, so those fields follow
// whatever cache file the start found, not the user's data.
TEngineSnapshot WithoutCacheFields(TEngineSnapshot snapshot) {
  constexpr int kHead = 6, kThumbState = 58, kThumbIndex = 63, kThumbFlags = 83;
  for (auto& [path, folder] : snapshot.Folders)
    for (auto& [name, bytes] : folder.second) {
      std::fill_n(bytes.data() + kHead + kThumbState, 5, char(0));
      std::fill_n(bytes.data() + kHead + kThumbIndex, 20, char(0));
      std::fill_n(bytes.data() + kHead + kThumbFlags, 5, char(0));
    }
  return snapshot;
}

class EngineStartDamageTest : public DataFilesTest {
 protected:
  // Two saves: the second adds a photo and changes a comment, so that each data file holds
  // version 2 and its ".bak" version 1.
  void SetUp() override {
    DataFilesTest::SetUp();
    StartEngine();
    BuildWorld();
    StopEngine();
    for (const QString& name : kFiles) FVersion1[name] = test::ReadWholeFile(DataPath(name));
    StartEngine();
    bool created = false;
    NorkaFolders()
        ->FindFolder(DataVolume(), QStringLiteral("/vol/data/現場/a"))
        ->FindOrCreateItem(QStringLiteral("000.JPG"), created);
    StopEngine();
    for (const QString& name : kFiles) FVersion2[name] = test::ReadWholeFile(DataPath(name));
    ASSERT_NE(FVersion1[kData], FVersion2[kData]);
    FSnapshot1 = SnapshotOf(FVersion1, {});
    FSnapshot2 = SnapshotOf(FVersion2, {});
  }

  void ClearDataFolder() {
    QDir dir(DataFolder());
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
      QFile::setPermissions(entry.filePath(),
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      if (entry.isDir() && !entry.isSymLink())
        QDir(entry.filePath()).removeRecursively();
      else
        QFile::remove(entry.filePath());
    }
  }
  void PutFiles(const std::map<QString, QByteArray>& files,
                const std::map<QString, QByteArray>& baks) {
    ClearDataFolder();
    for (const auto& [name, bytes] : files)
      ASSERT_TRUE(test::WriteWholeFile(DataPath(name), bytes));
    for (const auto& [name, bytes] : baks)
      ASSERT_TRUE(test::WriteWholeFile(DataPath(name + QStringLiteral(".bak")), bytes));
  }
  TEngineSnapshot SnapshotOf(const std::map<QString, QByteArray>& files,
                             const std::map<QString, QByteArray>& baks) {
    PutFiles(files, baks);
    StartEngine();
    TEngineSnapshot snapshot = TakeSnapshot();
    TDataFileLoadReport::Instance().Reset();
    StopEngine();
    return snapshot;
  }
  // Entries of the data folder whose names start with prefix (files, folders, FIFOs, links).
  QStringList Entries(const QString& prefix) const {
    return QDir(DataFolder())
        .entryList({prefix + u'*'}, QDir::AllEntries | QDir::System | QDir::Hidden);
  }

  std::map<QString, QByteArray> FVersion1, FVersion2;
  TEngineSnapshot FSnapshot1, FSnapshot2;
};

TEST_F(EngineStartDamageTest, EachDataFileDamagedInTurnLosesNothingOverThreeSessions) {
#ifndef _WIN32
  const bool mode000Readable = Mode000IsReadable(DataFolder());
#endif
  for (const QString& name : kFiles) {
    for (const TDamage& damage : Damages()) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(name, QString::fromUtf8(damage.Name)).toStdString());
      PutFiles(FVersion2, FVersion1);
      const QString path = DataPath(name);
      QByteArray damaged;
      switch (damage.Kind) {
        case TDamage::dkContent:
          damaged = damage.Content(FVersion2[name]);
          ASSERT_TRUE(test::WriteWholeFile(path, damaged));
          break;
        case TDamage::dkMissing:
          ASSERT_TRUE(QFile::remove(path));
          break;
        case TDamage::dkFolder:
          ASSERT_TRUE(QFile::remove(path));
          ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
          break;
#ifndef _WIN32
        case TDamage::dkFifo:
          ASSERT_TRUE(QFile::remove(path));
          ASSERT_EQ(::mkfifo(core::StringToAnsi(path).constData(), 0600), 0);
          break;
        case TDamage::dkUnreadable:
          if (!mode000Readable) {
            ASSERT_EQ(::chmod(core::StringToAnsi(path).constData(), 0), 0);
          } else {
            // As root a file of mode 000 is read like any other; a link to itself cannot be
            // opened by anyone.
            ASSERT_TRUE(QFile::remove(path));
            ASSERT_EQ(::symlink(core::StringToAnsi(path).constData(),
                                core::StringToAnsi(path).constData()),
                      0);
          }
          break;
#else
        default:
          FAIL() << "no such damage on Windows";
#endif
      }
      // The folder and album files of one save are loaded as a pair: when one of them has to
      // give way to its ".bak", so does the other.
      const bool pairFile = name == kData || name == kGroup;
      const TEngineSnapshot& expected = pairFile ? FSnapshot1 : FSnapshot2;

      ASSERT_NO_THROW(StartEngine());
      ExpectSameSnapshot(TakeSnapshot(), expected);
      const std::vector<TLoadEvent> events = TDataFileLoadReport::Instance().Events();
      bool restored = false;
      for (const TLoadEvent& e : events)
        restored |= e.Kind == TLoadEventKind::lekRestoredFromBak && e.FileName == name;
      EXPECT_TRUE(restored);
      EXPECT_FALSE(TakeDataFileLoadReport().isEmpty());
      ASSERT_NO_THROW(StopEngine());

      // The damaged version is kept aside: its bytes, or whatever stood in the file's place.
      if (!damaged.isEmpty()) EXPECT_TRUE(SomeFileHolds(damaged));
      if (damage.Kind == TDamage::dkFolder || damage.Kind == TDamage::dkFifo ||
          damage.Kind == TDamage::dkUnreadable)
        EXPECT_EQ(Entries(name + QStringLiteral(".damaged-")).size(), 1)
            << Entries(QString()).join(u' ').toStdString();

      // The next two sessions start clean with everything, and after them the ".bak"s alone
      // still give everything back.
      for (int session = 2; session <= 3; ++session) {
        SCOPED_TRACE(session);
        ASSERT_NO_THROW(StartEngine());
        ExpectSameSnapshot(TakeSnapshot(), expected);
        EXPECT_EQ(TakeDataFileLoadReport(), QString());
        ASSERT_NO_THROW(StopEngine());
      }
      for (const QString& file : kFiles) ASSERT_TRUE(QFile::remove(DataPath(file)));
      ASSERT_NO_THROW(StartEngine());
      ExpectSameSnapshot(TakeSnapshot(), expected);
      TDataFileLoadReport::Instance().Reset();
      ASSERT_NO_THROW(StopEngine());
      if (HasFailure() && !qEnvironmentVariableIsSet("MARLO_ALL_CASES")) return;
    }
  }
}

TEST_F(EngineStartDamageTest, WithoutTheFolderFileTheOtherFilesStillLoad) {
  // No folder file and no ".bak" of it: albums, projects and history are still loaded (the
  // albums without members, which would find other photos), and the next closes keep them.
  std::map<QString, QByteArray> files = FVersion2;
  files.erase(kData);
  PutFiles(files, {});
  StartEngine();
  const TEngineSnapshot loaded = TakeSnapshot();
  EXPECT_EQ(loaded.Projects, FSnapshot2.Projects);
  EXPECT_EQ(loaded.Albums.size(), FSnapshot2.Albums.size());
  EXPECT_FALSE(TakeDataFileLoadReport().isEmpty());
  StopEngine();
  // The album file with its members is kept aside over the following sessions.
  for (int session = 0; session < 2; ++session) {
    StartEngine();
    EXPECT_EQ(TakeSnapshot().Projects, FSnapshot2.Projects);
    StopEngine();
  }
  EXPECT_TRUE(SomeFileHolds(FVersion2[kGroup]));
}

TEST_F(EngineStartDamageTest, AFolderFileCutByOneByteWithoutBakKeepsWhatItReadAndTheAlbumFile) {
  std::map<QString, QByteArray> files = FVersion2;
  files[kData].chop(1);
  PutFiles(files, {});
  const auto photoCount = [] {
    size_t count = 0;
    for (const auto& [path, folder] : TakeSnapshot().Folders) count += folder.second.size();
    return count;
  };
  size_t all = 0;
  for (const auto& [path, folder] : FSnapshot2.Folders) all += folder.second.size();

  StartEngine();
  // Only the photo the cut went through is lost, not the rest of its volume.
  EXPECT_GE(photoCount(), all - 1);
  EXPECT_FALSE(TakeDataFileLoadReport().isEmpty());
  StopEngine();
  // The album file, whose members of the lost photo could not be linked, outlives the next two
  // saves (the ".bak" alone would not).
  for (int session = 0; session < 2; ++session) {
    StartEngine();
    EXPECT_GE(photoCount(), all - 1);
    StopEngine();
  }
  EXPECT_TRUE(SomeFileHolds(FVersion2[kGroup]));
  EXPECT_TRUE(SomeFileHolds(files[kData]));
}

// The data folder on a full file system: at start (every write the start makes meets a full
// disk) and at close (the save does). Nothing loaded is lost: the start loads everything, the
// failed save is said (raised by the stop, which the window shows), and once there is room again
// the next start finds everything as it was, from the files and from the ".bak"s alone.
TEST_F(EngineStartDamageTest, AFullDiskAtStartAndAtCloseLosesNothing) {
  test::TSmallFileSystem disk(core::StringToAnsi(FHome), 1024);
  MARLO_REQUIRE_SMALL_FILE_SYSTEM(disk);
  ASSERT_TRUE(QDir(DataFolder()).removeRecursively());
  std::error_code linked;
  std::filesystem::create_directory_symlink(disk.Path().constData(),
                                            core::StringToAnsi(DataFolder()).constData(), linked);
  ASSERT_FALSE(linked) << linked.message();
  const auto freeTheDisk = [&] {
    ASSERT_TRUE(QFile::remove(disk.PathText() + QStringLiteral("/.filler")));
  };

  for (const bool fullAtStart : {true, false}) {
    SCOPED_TRACE(fullAtStart ? "full at start" : "full at close");
    PutFiles(FVersion2, FVersion1);
    if (fullAtStart) ASSERT_TRUE(disk.Fill());
    ASSERT_NO_THROW(StartEngine());
    ExpectSameSnapshot(WithoutCacheFields(TakeSnapshot()), WithoutCacheFields(FSnapshot2));
    TDataFileLoadReport::Instance().Reset();
    if (!fullAtStart) {
      // A change of this session, which the full disk then keeps from being saved.
      bool created = false;
      NorkaFolders()
          ->FindFolder(DataVolume(), QStringLiteral("/vol/data/現場/a"))
          ->FindOrCreateItem(QStringLiteral("001.JPG"), created);
      ASSERT_TRUE(created);
      ASSERT_TRUE(disk.Fill());
    }
    bool told = false;
    try {
      StopEngine();
    } catch (const std::exception&) {
      told = true;
    }
    EXPECT_TRUE(told) << "a save that failed on a full disk must be raised";
    freeTheDisk();

    ASSERT_NO_THROW(StartEngine());
    ExpectSameSnapshot(WithoutCacheFields(TakeSnapshot()), WithoutCacheFields(FSnapshot2));
    TDataFileLoadReport::Instance().Reset();
    ASSERT_NO_THROW(StopEngine());
    for (const QString& file : kFiles) ASSERT_TRUE(QFile::remove(DataPath(file)));
    ASSERT_NO_THROW(StartEngine());
    ExpectSameSnapshot(WithoutCacheFields(TakeSnapshot()), WithoutCacheFields(FSnapshot2));
    TDataFileLoadReport::Instance().Reset();
    ASSERT_NO_THROW(StopEngine());
  }
}

TEST(DataFileLoadReportTest, NamesWhatWasRestoredKeptAndNotLoaded) {
  TDataFileLoadReport report;
  report.Add(TLoadEventKind::lekRestoredFromBak, QStringLiteral("/d/NorkaData.tdb"),
             QStringLiteral("/d/NorkaData.tdb.bak"));
  report.Add(TLoadEventKind::lekSetAside, QStringLiteral("/d/NorkaData.tdb"),
             QStringLiteral("/d/NorkaData.tdb.damaged-20260101000000"));
  report.Add(TLoadEventKind::lekSetAside, QStringLiteral("/d/NorkaData.tdb"),
             QStringLiteral("/d/NorkaData.tdb.damaged-20260101000000"));
  report.Add(TLoadEventKind::lekNotLoaded, QStringLiteral("/d/NorkaHistory.tdb"));
  const std::vector<TLoadEvent> events = report.Take();
  EXPECT_EQ(events.size(), 3u);
  EXPECT_TRUE(report.Events().empty());
  const QString text = LoadReportText(events);
  EXPECT_TRUE(text.contains(QStringLiteral("NorkaData.tdb.bak")));
  EXPECT_TRUE(text.contains(QStringLiteral("/d/NorkaData.tdb.damaged-20260101000000")));
  EXPECT_TRUE(text.contains(QStringLiteral("NorkaHistory.tdb")));
  EXPECT_EQ(LoadReportText({}), QString());
}

}  // namespace
}  // namespace marlo::engine
