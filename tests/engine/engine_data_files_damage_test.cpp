// Damaged data files, the ".bak" fallback and folder and album files that do not belong together.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <random>
#include <set>

#include "common/test_support.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/data_files_test_support.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/history_list.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"

namespace marlo::engine {
namespace {

const QString kData = QStringLiteral("NorkaData.tdb");
const QString kGroup = QStringLiteral("NorkaGroup.tdb");
const QString kHistory = QStringLiteral("NorkaHistory.tdb");
const QString kFolderA = QStringLiteral("/vol/data/現場/a");
const QString kDestination = QStringLiteral("仕分先\\工事A\\基礎\\配筋");

// Album path -> the photos (full paths) of its members.
using TMembership = std::map<QString, std::set<QString>>;

TMembership Membership() {
  TMembership result;
  for (const auto& [path, lines] : TakeSnapshot().Albums)
    for (size_t i = 1; i < lines.size(); ++i) result[path].insert(lines[i].section(u'|', 0, 0));
  return result;
}

// Every member the engine has points at a photo that was a member of the same album before;
// with complete, no member is missing either.
void ExpectMembersPointRight(const TMembership& before, bool complete) {
  for (const auto& [path, members] : Membership()) {
    SCOPED_TRACE(path.toStdString());
    const auto found = before.find(path);
    const std::set<QString> expected = found != before.end() ? found->second : std::set<QString>();
    for (const QString& member : members)
      EXPECT_TRUE(expected.count(member)) << member.toStdString();
    if (complete) EXPECT_EQ(members, expected);
  }
}

int PhotoCount() {
  return NorkaFolders()->TotalItemCount();
}

class DataFileDamageTest : public DataFilesTest {
 protected:
  // Two saves: the second adds a photo that sorts first, so that every item ID moves by one,
  // and changes a comment. Afterwards each file is version 2 and its ".bak" version 1. The saves
  // are moments apart, well inside the window in which an earlier program's album file counts
  // as belonging to the folder file before it: the exact pairs must win over that.
  void SaveTwice() {
    StartEngine();
    BuildWorld();
    FMembership = Membership();
    StopEngine();
    for (const QString& name : {kData, kGroup, kHistory})
      FVersion1[name] = test::ReadWholeFile(DataPath(name));
    StartEngine();
    AddPhoto(NorkaFolders()->FindFolder(DataVolume(), kFolderA), QStringLiteral("000.JPG"), 30);
    PhotoAt(kFolderA, QStringLiteral("写真00.JPG"))->SetComment(QStringLiteral("v2"));
    StopEngine();
    for (const QString& name : {kData, kGroup, kHistory})
      FVersion2[name] = test::ReadWholeFile(DataPath(name));
  }
  // The log written since the mark.
  QString NewLog() const { return LogText().mid(FLogMark); }
  void MarkLog() { FLogMark = LogText().size(); }
  bool IsVersion1Tree() const {
    return PhotoAt(kFolderA, QStringLiteral("000.JPG")) == nullptr &&
           PhotoAt(kFolderA, QStringLiteral("写真00.JPG"))->Comment() != QStringLiteral("v2");
  }

  TMembership FMembership;
  std::map<QString, QByteArray> FVersion1, FVersion2;
  qsizetype FLogMark = 0;
};

TEST_F(DataFileDamageTest, EveryDamageStartsCleanWithTheOtherFilesAndKeepsTheDamagedFile) {
  StartEngine();
  BuildWorld();
  const TMembership before = Membership();
  StopEngine();
  std::map<QString, QByteArray> good;
  for (const QString& name : {kData, kGroup, kHistory, QStringLiteral("NorkaSubData.tdb")})
    good[name] = test::ReadWholeFile(DataPath(name));

  std::mt19937 random(20240611);
  for (const QString& name : {kData, kGroup, kHistory}) {
    const QByteArray bytes = good[name];
    std::vector<QByteArray> damages = {QByteArray(),   bytes.left(5),
                                       bytes.left(23), bytes.left(24),
                                       bytes.left(27), bytes.left(bytes.size() - 1)};
    for (int i = 0; i < 5; ++i)
      damages.push_back(bytes.left(qsizetype(random() % uint32_t(bytes.size()))));
    QByteArray junk(bytes.size(), Qt::Uninitialized);
    for (char& c : junk) c = char(random());
    damages.push_back(junk);
    damages.push_back(QByteArray("NORKADF\0", 8) + junk.mid(8));  // right marker, junk body
    for (const QByteArray& damaged : damages) {
      SCOPED_TRACE(QStringLiteral("%1 with %2 of %3 bytes")
                       .arg(name)
                       .arg(damaged.size())
                       .arg(bytes.size())
                       .toStdString());
      ASSERT_TRUE(QDir(DataFolder()).removeRecursively());
      ASSERT_TRUE(QDir().mkpath(DataFolder()));
      for (const auto& [file, content] : good)
        ASSERT_TRUE(test::WriteWholeFile(DataPath(file), content));
      ASSERT_TRUE(test::WriteWholeFile(DataPath(name), damaged));
      MarkLog();

      ASSERT_NO_THROW(StartEngine());
      EXPECT_TRUE(NewLog().contains(name)) << NewLog().toStdString();
      EXPECT_EQ(NorkaSubData()->Count(), 2);
      ExpectMembersPointRight(before, name != kData);
      if (name != kData) EXPECT_EQ(PhotoCount(), 9);
      if (name != kGroup) EXPECT_NE(NorkaAlbums()->FindAlbumByPath(kDestination), nullptr);
      // The history's album entry finds its album only when the album file had it.
      if (name == kData) EXPECT_EQ(NorkaHistorys()->Count(), 4);
      if (name == kGroup) EXPECT_GE(NorkaHistorys()->Count(), 3);
      ASSERT_NO_THROW(StopEngine());
      EXPECT_TRUE(SomeFileHolds(damaged));
      EXPECT_EQ(DataFiles(name + QStringLiteral(".damaged-")).size(), 1)
          << DataFiles().join(u' ').toStdString();
    }
  }
}

TEST_F(DataFileDamageTest, ADamagedFileGivesWayToItsBak) {
  SaveTwice();
  for (const QString& name : {kData, kGroup, kHistory}) {
    SCOPED_TRACE(name.toStdString());
    for (const QString& file : {kData, kGroup, kHistory}) {
      ASSERT_TRUE(test::WriteWholeFile(DataPath(file), FVersion2[file]));
      ASSERT_TRUE(test::WriteWholeFile(DataPath(file + QStringLiteral(".bak")), FVersion1[file]));
    }
    const QByteArray junk(FVersion2[name].size(), '\x5A');
    ASSERT_TRUE(test::WriteWholeFile(DataPath(name), junk));
    MarkLog();

    StartEngine();
    EXPECT_TRUE(NewLog().contains(name + QStringLiteral(".bak"))) << NewLog().toStdString();
    // A damaged folder or album file takes its partner back to the ".bak" pair as well, so that
    // the members find the photos they were written with.
    EXPECT_EQ(IsVersion1Tree(), name != kHistory);
    ExpectMembersPointRight(FMembership, true);
    EXPECT_EQ(NorkaHistorys()->Count(), 4);
    StopEngine();
    // The last good ".bak" stays, and the damaged file is kept beside.
    EXPECT_EQ(test::ReadWholeFile(DataPath(name + QStringLiteral(".bak"))), FVersion1[name]);
    EXPECT_TRUE(SomeFileHolds(junk));
    for (const QString& file : DataFiles(QStringLiteral("Norka")))
      if (file.contains(QStringLiteral(".damaged-")) || file.contains(QStringLiteral(".unpaired-")))
        QFile::remove(DataPath(file));
  }
}

TEST_F(DataFileDamageTest, FolderAndAlbumFilesOfDifferentSaves) {
  SaveTwice();
  const auto restore = [&](const QByteArray& albums, bool withBaks) {
    for (const QString& file : DataFiles(QStringLiteral("Norka"))) QFile::remove(DataPath(file));
    for (const QString& file : {kData, kHistory})
      ASSERT_TRUE(test::WriteWholeFile(DataPath(file), FVersion2[file]));
    ASSERT_TRUE(test::WriteWholeFile(DataPath(kGroup), albums));
    if (withBaks)
      for (const QString& file : {kData, kGroup, kHistory})
        ASSERT_TRUE(test::WriteWholeFile(DataPath(file + QStringLiteral(".bak")), FVersion1[file]));
  };
  const auto withTime = [](QByteArray bytes, double days) {
    double time = 0;
    std::memcpy(&time, bytes.constData() + 16, 8);
    time += days;
    std::memcpy(bytes.data() + 16, &time, 8);
    return bytes;
  };
  const QByteArray folderOfVersion2 = FVersion2[kData];

  // Killed between the folder file and the album file: the new folder file meets the old album
  // file. The ".bak" pair is loaded; the new folder file is kept beside.
  restore(FVersion1[kGroup], true);
  MarkLog();
  StartEngine();
  EXPECT_TRUE(IsVersion1Tree());
  ExpectMembersPointRight(FMembership, true);
  EXPECT_TRUE(NewLog().contains(QStringLiteral("NorkaData.tdb.bak"))) << NewLog().toStdString();
  StopEngine();
  EXPECT_TRUE(SomeFileHolds(folderOfVersion2));
  StartEngine();  // and the save made a sound pair again
  ExpectMembersPointRight(FMembership, true);
  StopEngine();

  // No pair at all: the albums stay, without the members that would find the wrong photos.
  restore(FVersion1[kGroup], false);
  MarkLog();
  StartEngine();
  EXPECT_FALSE(IsVersion1Tree());
  TAlbum* destination = NorkaAlbums()->FindAlbumByPath(kDestination);
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(destination->ItemCount(), 0);
  EXPECT_EQ(destination->MaxCount(), 12);
  EXPECT_EQ(PhotoAt(kFolderA, QStringLiteral("写真00.JPG"))->RegistrationAlbum(9), nullptr);
  EXPECT_TRUE(NewLog().contains(QStringLiteral("not linked"))) << NewLog().toStdString();
  StopEngine();
  EXPECT_TRUE(SomeFileHolds(FVersion1[kGroup]));

  // Files of an earlier program stamp the album file a moment after the folder file: a pair.
  restore(withTime(FVersion2[kGroup], 1.0 / 1440), false);
  StartEngine();
  ExpectMembersPointRight(FMembership, true);
  StopEngine();
  // A day later is another save.
  restore(withTime(FVersion2[kGroup], 1.0), false);
  StartEngine();
  EXPECT_EQ(NorkaAlbums()->FindAlbumByPath(kDestination)->ItemCount(), 0);
}

TEST_F(DataFileDamageTest, FolderFileDamagedPartWay) {
  SaveTwice();
  const QByteArray cut = FVersion2[kData].left(FVersion2[kData].size() * 2 / 3);
  // With a ".bak": the complete older version wins over the part of the newer one.
  ASSERT_TRUE(test::WriteWholeFile(DataPath(kData), cut));
  StartEngine();
  EXPECT_TRUE(IsVersion1Tree());
  EXPECT_EQ(PhotoCount(), 9);
  ExpectMembersPointRight(FMembership, true);
  StopEngine();
  EXPECT_TRUE(SomeFileHolds(cut));
  EXPECT_EQ(test::ReadWholeFile(DataPath(kData + QStringLiteral(".bak"))), FVersion1[kData]);

  // Without one: what came before the damage is loaded, and its members still find their own
  // photos (item IDs are a prefix of the file's).
  for (const QString& file : DataFiles(QStringLiteral("Norka"))) QFile::remove(DataPath(file));
  for (const QString& file : {kGroup, kHistory})
    ASSERT_TRUE(test::WriteWholeFile(DataPath(file), FVersion2[file]));
  ASSERT_TRUE(test::WriteWholeFile(DataPath(kData), cut));
  MarkLog();
  StartEngine();
  EXPECT_GT(PhotoCount(), 0);
  EXPECT_LT(PhotoCount(), 10);
  ExpectMembersPointRight(FMembership, false);
  EXPECT_TRUE(NewLog().contains(QStringLiteral("up to the damage"))) << NewLog().toStdString();
  StopEngine();
  EXPECT_TRUE(SomeFileHolds(cut));
}

}  // namespace
}  // namespace marlo::engine
