/*
 * Tests the first-start import of sample projects from a folder of folder-data masters named in
 * the machine registry. Each master with a readable root becomes a tree under the type-9
 * destination root, and each distinct root name gets one call to a project maker. The fixture
 * writes the registry value before each test and deletes it afterwards, writes masters with
 * WriteFolderDataLines, and runs ImportSampleProjects with a maker that records its calls and can
 * refuse or throw. Tests check the returned count, the calls, the trees, the config's done flag,
 * and that damaged masters are skipped and left untouched.
 */
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "core/config_item.h"
#include "core/errors.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "platform/registry.h"
#include "projects/folder_data_file.h"
#include "projects/sample_kouji.h"

namespace marlo::projects {
namespace {

using TCall = std::pair<QString, QString>;

// Only direct children, in child order, so a tree level compares with one vector equality; deeper
// levels are checked by calling it on a child.
std::vector<QString> ChildNames(const engine::TAlbum* album) {
  std::vector<QString> names;
  for (int i = 0; i < album->ChildCount(); ++i) names.push_back(album->ChildAt(i)->Name());
  return names;
}

// A sample-photo folder with masters, named in the machine hive as the installer leaves it.
class SampleKoujiTest : public ::testing::Test {
 protected:
  // FFolder is already made here, because member initializers run before the constructor body; the
  // destructor removes the value so it does not reach the next test.
  SampleKoujiTest() { SetSamplePhoto(FFolder); }
  ~SampleKoujiTest() override { SetSamplePhoto(QString()); }

  // An empty folder deletes the value rather than writing an empty string; if the key cannot be
  // opened, nothing is written or deleted.
  static void SetSamplePhoto(const QString& folder) {
    platform::TRegistry reg(platform::TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QStringLiteral("SOFTWARE\\Dunmarsh\\marlo"), true)) return;
    if (folder.isEmpty())
      reg.DeleteValue(QStringLiteral("SamplePhoto"));
    else
      reg.WriteString(QStringLiteral("SamplePhoto"), folder);
  }
  // lines.value(0) passes the first line and returns a default string for an empty list instead of
  // reading out of range.
  void Master(const QString& name, const QStringList& lines) {
    WriteFolderDataLines(lines, FFolder + u'/' + name, lines.value(0));
  }
  // In road.fd, 迷子 names parent 42, which no line has, and the tests expect it directly under the
  // root; 土工 and 舗装工 go under 施工状況 (3). hall.FD has an upper-case extension and still counts.
  // junk.fd has the right extension but no valid content, and the JPG is not a master.
  void StandardMasters() {
    Master(QStringLiteral("road.fd"), {"1,\"道路改良工事\",0", "2,\"着工前\",1", "3,\"施工状況\",1",
                                       "4,\"土工\",3", "5,\"迷子\",42", "6,\"舗装工\",3"});
    Master(QStringLiteral("hall.FD"), {"1,\"公民館改修工事\",0", "2,\"解体工\",1"});
    marlo::test::WriteWholeFile(FFolder + QStringLiteral("/junk.fd"), QByteArray(400, 'j'));
    marlo::test::WriteWholeFile(FFolder + QStringLiteral("/IMG_0001.JPG"), QByteArray(10, 'p'));
  }
  // The maker appends (root name, source folder) before deciding, so refused and throwing calls
  // are counted too. It throws on the call whose 1-based number equals FThrowAt, and otherwise
  // returns FMakerResult.
  int Import() {
    return ImportSampleProjects(FConfig, FAlbums, [this](const QString& root, const QString& src) {
      FCalls.emplace_back(root, src);
      if (FThrowAt == static_cast<int>(FCalls.size())) throw std::runtime_error("maker failed");
      return FMakerResult;
    });
  }
  // Null when the import made no top-level tree of that name.
  engine::TAlbum* Destination(const QString& name) {
    return engine::TAlbumList::FindChildByName(FAlbums.GetRootAlbum(9), name);
  }

  QString FFolder = marlo::test::MakeTempFolder(QStringLiteral("sample"));
  core::TNorkaConfigItem FConfig;
  engine::TAlbumList FAlbums;
  std::vector<TCall> FCalls;
  bool FMakerResult = true;
  // 0 never throws, because the call count is at least 1 when it is compared.
  int FThrowAt = 0;
};

TEST_F(SampleKoujiTest, EachMasterBecomesADestinationTreeAndOneProject) {
  StandardMasters();
  // hall.FD and road.fd give two projects; the junk master and the JPG give no call.
  EXPECT_EQ(Import(), 2);
  // Masters in name order ("hall.FD" before "road.fd"); the junk master yields nothing.
  EXPECT_EQ(FCalls, (std::vector<TCall>{{"公民館改修工事", FFolder}, {"道路改良工事", FFolder}}));
  EXPECT_TRUE(FConfig.SampleKoujiInported());

  engine::TAlbum* road = Destination(QStringLiteral("道路改良工事"));
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->AlbumType(), 9);
  // 迷子 has no valid parent, so it sits under the root after the rows read before it.
  EXPECT_EQ(ChildNames(road), (std::vector<QString>{"着工前", "施工状況", "迷子"}));
  EXPECT_EQ(ChildNames(road->ChildAt(1)), (std::vector<QString>{"土工", "舗装工"}));
  ASSERT_NE(Destination(QStringLiteral("公民館改修工事")), nullptr);
  EXPECT_EQ(ChildNames(Destination(QStringLiteral("公民館改修工事"))),
            (std::vector<QString>{"解体工"}));

  // Once imported, never again.
  FCalls.clear();
  // With the flag set the import returns 0 without calling the maker, and road keeps its 3
  // children, so nothing is added twice.
  EXPECT_EQ(Import(), 0);
  EXPECT_TRUE(FCalls.empty());
  EXPECT_EQ(road->ChildCount(), 3);
}

// An album made before the import must be reused, and road.fd and road2.fd share the root 道路改良工事.
TEST_F(SampleKoujiTest, ExistingTreesAreMergedAndSharedRootsMakeOneProject) {
  engine::TAlbum* existing =
      FAlbums.FindOrCreateAlbumByPath(9, QStringLiteral("道路改良工事\\着工前"));
  StandardMasters();
  Master(QStringLiteral("road2.fd"), {"1,\"道路改良工事\",0", "2,\"完成\",1"});
  EXPECT_EQ(Import(), 2);
  // Three masters but only two calls: one per distinct root name.
  EXPECT_EQ(FCalls.size(), 2u);
  engine::TAlbum* road = Destination(QStringLiteral("道路改良工事"));
  EXPECT_EQ(road->ChildAt(0), existing);
  // road2's 完成 is merged in after road's children.
  EXPECT_EQ(ChildNames(road), (std::vector<QString>{"着工前", "施工状況", "迷子", "完成"}));
}

TEST_F(SampleKoujiTest, NothingHappensWithoutASampleFolderOrWithTheFlagSet) {
  StandardMasters();
  FConfig.SetSampleKoujiInported(true);
  // Restored to false afterwards, so the later checks test only the folder conditions.
  EXPECT_EQ(Import(), 0);
  FConfig.SetSampleKoujiInported(false);

  // The registry names a folder that does not exist.
  SetSamplePhoto(FFolder + QStringLiteral("/absent"));
  EXPECT_EQ(Import(), 0);
  SetSamplePhoto(QString());
  EXPECT_EQ(Import(), 0);
  EXPECT_TRUE(FCalls.empty());
  EXPECT_EQ(FAlbums.GetRootAlbum(9)->ChildCount(), 0);
  EXPECT_FALSE(FConfig.SampleKoujiInported());

  // A folder without masters: no project, so the import stays due.
  SetSamplePhoto(marlo::test::MakeTempFolder(QStringLiteral("empty")));
  // The maker is never called, so the flag stays false and the import is tried again at a later
  // start.
  EXPECT_EQ(Import(), 0);
  EXPECT_FALSE(FConfig.SampleKoujiInported());
}

TEST_F(SampleKoujiTest, MakerRefusalsAndFailuresKeepTheCountSoFar) {
  StandardMasters();
  FMakerResult = false;
  // Both masters reach the maker, both refusals count as nothing, and the flag stays unset.
  EXPECT_EQ(Import(), 0);
  EXPECT_EQ(FCalls.size(), 2u);
  EXPECT_FALSE(FConfig.SampleKoujiInported());

  FCalls.clear();
  FMakerResult = true;
  FThrowAt = 2;
  // The second call throws after the first succeeded. ImportSampleProjects does not pass the
  // exception on; it returns the count so far and sets the flag.
  EXPECT_EQ(Import(), 1);
  EXPECT_TRUE(FConfig.SampleKoujiInported());
}

// The first start over a sample folder in which the first master in name order ("hall.FD") is
// in turn missing, empty, cut, junk, a folder, a FIFO or unreadable: the start neither hangs nor
// fails, the other master still becomes its tree and project, and the damaged file is left as
// it was (it belongs to the installation).
TEST_F(SampleKoujiTest, ADamagedMasterCostsNothingButItself) {
  StandardMasters();
  const QString hall = FFolder + QStringLiteral("/hall.FD");
  const QByteArray sound = marlo::test::ReadWholeFile(hall);
  // The cut cases (5 bytes, header only, half) are only distinct from the whole file if it is
  // clearly longer than the header.
  ASSERT_GT(sound.size(), kFolderDataHeaderSize + 16);
#ifndef _WIN32
  const QByteArray path = QFile::encodeName(hall);
  // As root a file of mode 000 is read like any other; a link to itself cannot be opened.
  const bool rootReads = ::geteuid() == 0;
#endif
  const struct {
    const char* Name;
    std::function<void()> Damage;
  } cases[] = {
      {"missing", [&] { QFile::remove(hall); }},
      {"0 bytes", [&] { marlo::test::WriteWholeFile(hall, {}); }},
      {"cut at 5", [&] { marlo::test::WriteWholeFile(hall, sound.left(5)); }},
      {"header only",
       [&] { marlo::test::WriteWholeFile(hall, sound.left(kFolderDataHeaderSize)); }},
      {"cut in half", [&] { marlo::test::WriteWholeFile(hall, sound.left(sound.size() / 2)); }},
      {"cut by one byte", [&] { marlo::test::WriteWholeFile(hall, sound.chopped(1)); }},
      {"header and junk",
       [&] {
         // The intact header is followed by a body of the full file's length that is not valid
         // data.
         marlo::test::WriteWholeFile(
             hall, sound.left(kFolderDataHeaderSize) + QByteArray(sound.size(), '\x5A'));
       }},
      {"a folder",
       [&] {
         QFile::remove(hall);
         // The master path becomes a non-empty folder.
         QDir().mkpath(hall + QStringLiteral("/inside"));
       }},
#ifndef _WIN32
      // Windows has neither FIFOs nor files that their owner cannot read.
      {"a FIFO",
       [&] {
         // Opening a FIFO for reading blocks until a writer appears, which is the hang this case
         // guards against.
         QFile::remove(hall);
         ::mkfifo(path.constData(), 0600);
       }},
      {"unreadable",
       [&] {
         // Mode 000 does not stop root, so a link to itself stands in for an unreadable file
         // there.
         if (rootReads) {
           QFile::remove(hall);
           ::symlink(path.constData(), path.constData());
         } else {
           ::chmod(path.constData(), 0);
         }
       }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // This undoes the previous case, whatever it left: owner read/write is restored, a folder or
    // file at the path is removed, and the sound master is written again.
    QFile::setPermissions(hall, QFile::ReadOwner | QFile::WriteOwner);
    QDir(hall).removeRecursively();
    QFile::remove(hall);
    ASSERT_TRUE(marlo::test::WriteWholeFile(hall, sound));
    c.Damage();
#ifdef _WIN32
    const QFileInfo beforeInfo(hall);
    const bool existed = beforeInfo.exists();
    const bool wasFolder = beforeInfo.isDir();
    const qint64 sizeBefore = beforeInfo.size();
    const QByteArray bytes =
        existed && beforeInfo.isFile() ? marlo::test::ReadWholeFile(hall) : QByteArray();
#else
    // lstat describes a symlink itself instead of following it, which the self-link needs.
    struct stat before {};
    const bool existed = ::lstat(path.constData(), &before) == 0;
    // Its bytes, where they can be read (an unreadable file gives none).
    const QByteArray bytes =
        existed && S_ISREG(before.st_mode) ? marlo::test::ReadWholeFile(hall) : QByteArray();
#endif
    // Each case starts as a fresh first start.
    FConfig.SetSampleKoujiInported(false);
    FCalls.clear();

    EXPECT_EQ(Import(), 1);
    EXPECT_EQ(FCalls, (std::vector<TCall>{{"道路改良工事", FFolder}}));
    ASSERT_NE(Destination(QStringLiteral("道路改良工事")), nullptr);
    EXPECT_EQ(ChildNames(Destination(QStringLiteral("道路改良工事"))),
              (std::vector<QString>{"着工前", "施工状況", "迷子"}));
    // Even a master cut by one byte yields no tree, so a partly read master is dropped whole.
    EXPECT_EQ(Destination(QStringLiteral("公民館改修工事")), nullptr);
    // Left as it was.
#ifdef _WIN32
    const QFileInfo afterInfo(hall);
    EXPECT_EQ(afterInfo.exists(), existed);
    if (existed) {
      EXPECT_EQ(afterInfo.isDir(), wasFolder);
      EXPECT_EQ(afterInfo.size(), sizeBefore);
    }
#else
    struct stat after {};
    EXPECT_EQ(::lstat(path.constData(), &after) == 0, existed);
    if (existed) {
      // The same inode and mode show the file was neither replaced nor re-permissioned.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_size, before.st_size);
    }
#endif
    // Contents are compared only where they could be read before; otherwise the stat comparison is
    // all.
    if (!bytes.isEmpty()) EXPECT_EQ(marlo::test::ReadWholeFile(hall), bytes);
  }
  // Owner rights are restored so the temp folder can be cleaned up after the unreadable case.
  QFile::setPermissions(hall, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(SampleKoujiTest, StepsReportTheirFailuresInTheirOwnWords) {
  QStringList files;
  try {
    // The message names the step, the error type and the missing path.
    ListupSampleFolders(FFolder + QStringLiteral("/absent"), files);
    FAIL() << "no error";
  } catch (const ESampleKoujiError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ListupSampleFolders : ESampleKoujiError Raised. "
                                          "(Directory not Exists. ( %1/absent ))")
                               .arg(FFolder));
  }
  std::vector<TSampleKoujiRoot> roots;
  try {
    CreateSampleKoujiAlbum(FFolder + QStringLiteral("/x.fd"), FAlbums, &roots);
    FAIL() << "no error";
  } catch (const ESampleKoujiError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("CreateSampleKoujiAlbum : ESampleKoujiError Raised. "
                                          "(File not Exists. ( %1/x.fd ))")
                               .arg(FFolder));
  }
  // Passing the folder itself where a master file is expected, with no roots vector, throws the
  // same type.
  EXPECT_THROW(CreateSampleKoujiAlbum(FFolder, FAlbums, nullptr), ESampleKoujiError);
}

}  // namespace
}  // namespace marlo::projects
