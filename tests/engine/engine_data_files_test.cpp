// The engine data files through the engine lifecycle: what a stop saves, the next start loads.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <set>

#include "common/test_support.h"
#include "core/config_item.h"
#include "core/stream.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"
#include "engine/data_file_header.h"
#include "engine/data_files_test_support.h"
#include "engine/engine_data_files.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/history_list.h"
#include "engine/image_cache_ex.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"

namespace marlo::engine {
namespace {

template <class T>
T At(const QByteArray& bytes, qsizetype offset) {
  T value{};
  std::memcpy(&value, bytes.constData() + offset, sizeof(T));
  return value;
}

QString LoadMessage(const QString& component, const QString& inner, const QString& innerClass) {
  return QStringLiteral("%1 のデータの読込に失敗しました。\r\n\r\n%2\r\n%3\r\n")
      .arg(component, innerClass, inner);
}

TEST_F(DataFilesTest, StopSavesWhatTheNextStartLoads) {
  StartEngine();
  BuildWorld();
  TEngineSnapshot expected = TakeSnapshot();
  // The save drops the empty folder nobody asked to keep and the tray's albums.
  ASSERT_EQ(expected.Folders.erase(QStringLiteral("/vol/data/empty")), 1u);
  ASSERT_EQ(expected.Albums.erase(QStringLiteral("トレイ\\tray")), 1u);
  ASSERT_EQ(expected.Registrations.size(), 4u);
  ASSERT_EQ(expected.Projects.size(), 2u);
  StopEngine();

  for (const char* name :
       {"NorkaData.tdb", "NorkaGroup.tdb", "NorkaHistory.tdb", "NorkaSubData.tdb"})
    EXPECT_TRUE(QFile::exists(DataPath(QString::fromLatin1(name)))) << name;
  EXPECT_TRUE(DataFiles(QStringLiteral("NorkaData.tdb.")).isEmpty());  // no .bak, no leftovers

  StartEngine();
  ExpectSameSnapshot(expected, TakeSnapshot());
  // Every photo left the calendar at the start; the workers file them again.
  TCatalogItem* photo = PhotoAt(QStringLiteral("/vol/data/現場/a"), QStringLiteral("写真00.JPG"));
  ASSERT_NE(photo, nullptr);
  EXPECT_FALSE(photo->InCalendar());
  // Album members and registration slots refer to the loaded photos themselves.
  TAlbum* destination = NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\工事A\\基礎\\配筋"));
  ASSERT_NE(destination, nullptr);
  EXPECT_NE(destination->FindMember(photo), nullptr);
  EXPECT_EQ(photo->RegistrationAlbum(9), destination);
  EXPECT_EQ(destination->MaxCount(), 12);
  EXPECT_EQ(NorkaHistorys()->CurrentFolder()->GetPath(), QStringLiteral("/vol/card/DCIM"));

  // The second stop keeps the first version of each file as its ".bak".
  const QByteArray first = test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb")));
  const QByteArray firstAlbums = test::ReadWholeFile(DataPath(QStringLiteral("NorkaGroup.tdb")));
  StopEngine();
  EXPECT_EQ(test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb.bak"))), first);
  EXPECT_EQ(test::ReadWholeFile(DataPath(QStringLiteral("NorkaGroup.tdb.bak"))), firstAlbums);
  EXPECT_TRUE(QFile::exists(DataPath(QStringLiteral("NorkaHistory.tdb.bak"))));
  EXPECT_EQ(DataFiles(QStringLiteral("NorkaData.tdb")),
            QStringList({QStringLiteral("NorkaData.tdb"), QStringLiteral("NorkaData.tdb.bak")}));
}

// The program's close does not take a million records apart one by one: after StopEngine the
// records stay readable (a view that still holds them reads no freed memory), nothing of the
// stopped engine sends or is reachable through the engine any more, and the next start frees
// them and loads what was saved.
TEST_F(DataFilesTest, StopLeavesTheRecordsToTheProcessEnd) {
  StartEngine();
  std::vector<TCatalogItem*> photos = BuildWorld();
  ASSERT_FALSE(photos.empty());
  TCatalogItem* photo = photos.front();
  const QString name = photo->FileName();
  StopEngine();
  EXPECT_EQ(NorkaFolders(), nullptr);
  EXPECT_EQ(photo->FileName(), name);
  EXPECT_NE(photo->Owner(), nullptr);
  photo->SetStarLevel(2);  // nobody is told: the tree has no handler any more

  StartEngine();
  TCatalogItem* loaded = PhotoAt(QStringLiteral("/vol/data/現場/a"), name);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, photo);
  EXPECT_EQ(loaded->StarLevel(), 0);  // what was saved, not what changed after the stop
}

TEST_F(DataFilesTest, HeadersCountItemsAndShareTheSaveTime) {
  StartEngine();
  TFolder* a = NorkaFolders()->FindFolder(DataVolume(), QStringLiteral("/vol/data/A"));
  TFolder* b = NorkaFolders()->FindFolder(DataVolume(), QStringLiteral("/vol/data/A/B"));
  for (const char* name : {"2.jpg", "1.jpg"}) AddPhoto(a, QString::fromLatin1(name), 1);
  for (const char* name : {"5.jpg", "3.jpg", "4.jpg"}) AddPhoto(b, QString::fromLatin1(name), 2);
  const double saveTime = 45123.5;
  SaveFolders(saveTime);
  SaveAlbums(saveTime);
  SaveHistory(saveTime);

  const QByteArray folders = test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb")));
  ASSERT_GT(folders.size(), 30);
  EXPECT_EQ(folders.left(8), QByteArray("NORKADF\0", 8));
  EXPECT_EQ(At<int32_t>(folders, 8), 10);
  EXPECT_EQ(At<int32_t>(folders, 12), 5);
  EXPECT_EQ(At<double>(folders, 16), saveTime);
  EXPECT_EQ(At<uint16_t>(folders, 24), 0xF0F0);
  EXPECT_EQ(At<int32_t>(folders, 26), 1);
  // A's photos get 0 and 1 in name order, then B's 2, 3, 4.
  int32_t id = 0;
  for (TFolder* folder : {a, b}) {
    std::vector<TCatalogItem*> items;
    folder->GetItems(items);
    for (TCatalogItem* item : items)
      EXPECT_EQ(item->ItemID(), id++) << item->FileName().toStdString();
  }
  for (const char* name : {"NorkaGroup.tdb", "NorkaHistory.tdb"}) {
    const QByteArray bytes = test::ReadWholeFile(DataPath(QString::fromLatin1(name)));
    EXPECT_EQ(bytes.left(8), QByteArray("NORKADF\0", 8)) << name;
    EXPECT_EQ(At<int32_t>(bytes, 8), 10) << name;
    EXPECT_EQ(At<int32_t>(bytes, 12), 0) << name;
    EXPECT_EQ(At<double>(bytes, 16), saveTime) << name;
  }
}

TEST_F(DataFilesTest, KeptCalendarDaysTravelInTheSecondHistoryList) {
  StartEngine();
  BuildWorld();
  const double date = EncodeCalendarDate(2009, 5, 12);
  TCalendar* day = NorkaCalendars()->FindNode(true, date);
  ASSERT_NE(day, nullptr);
  ASSERT_TRUE(day->IsLeaf());
  TCatalogItem* photo = PhotoAt(QStringLiteral("/vol/data/現場/b"), QStringLiteral("写真03.JPG"));
  day->AddItem(photo, date);
  day->SetKeepFlag(true);
  const QByteArray path = day->GetPath().toUtf8();
  StopEngine();

  // The file ends with a second list holding the one day.
  const QByteArray bytes = test::ReadWholeFile(DataPath(QStringLiteral("NorkaHistory.tdb")));
  const int32_t length = int32_t(path.size());
  const QByteArray tail = QByteArray("\x01\x10\x00\x00\x01\x00\x00\x00\x03", 9) +
                          QByteArray(reinterpret_cast<const char*>(&length), 4) + path;
  EXPECT_TRUE(bytes.endsWith(tail));

  // The next start finds the day again (the calendar is still empty then) and flags it.
  StartEngine();
  TCalendar* loaded = NorkaCalendars()->FindNode(false, date);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->IsLeaf());
  EXPECT_TRUE(loaded->KeepFlag());
  EXPECT_FALSE(NorkaCalendars()->KeepFlag());
  EXPECT_EQ(NorkaCalendars()->FindNode(false, EncodeCalendarDate(2010, 1, 2)), NorkaCalendars());
  // No photo of the day is filed in this session: it stays kept over the next save and start.
  EXPECT_FALSE(loaded->GetHasItems());
  StopEngine();
  StartEngine();
  loaded = NorkaCalendars()->FindNode(false, date);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->KeepFlag());
  loaded->SetKeepFlag(false);  // until the user clears it
  StopEngine();

  // Without flagged days the file ends right after the first list, and nothing is flagged.
  const QByteArray single = test::ReadWholeFile(DataPath(QStringLiteral("NorkaHistory.tdb")));
  core::TMemoryStream stream(single);
  stream.SetPosition(TDataFileHeader::kSize);
  THistoryList list;
  ASSERT_TRUE(list.ReadFrom(stream));
  EXPECT_EQ(stream.Position(), stream.Size());
  StartEngine();
  EXPECT_FALSE(NorkaCalendars()->FindNode(true, date)->KeepFlag());
}

TEST_F(DataFilesTest, WrongMarkersRaiseTheMarkerErrorOfTheirFile) {
  StartEngine();  // a first run: nothing to load
  const struct {
    const char* File;
    const char* Component;
    void (*Load)();
  } cases[] = {{"NorkaData.tdb", "NorkaFolders", LoadFolders},
               {"NorkaGroup.tdb", "NorkaAlbums", LoadAlbums},
               {"NorkaHistory.tdb", "NorkaHistorys", LoadHistory}};
  const QByteArray junk = QByteArray("NORKADX\0", 8) + QByteArray(40, '\x11');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    ASSERT_TRUE(test::WriteWholeFile(DataPath(QString::fromLatin1(c.File)), junk));
    const QString component = QString::fromLatin1(c.Component);
    const QString marker = component + QStringLiteral(":データファイルのマーカが異常です。");
    EXPECT_EQ(MarkerErrorText(component), marker);
    try {
      c.Load();
      ADD_FAILURE() << "no error";
    } catch (const ENorkaEngineError& e) {
      EXPECT_EQ(e.Message(), LoadMessage(component, marker, QStringLiteral("ENorkaEngineError")));
    }
  }
  // Through the lifecycle the marker error is the first failure; the later files still load.
  try {
    LoadEngineData();
    ADD_FAILURE() << "no error";
  } catch (const ENorkaEngineError& e) {
    const QString inner =
        LoadMessage(QStringLiteral("NorkaFolders"), MarkerErrorText(QStringLiteral("NorkaFolders")),
                    QStringLiteral("ENorkaEngineError"));
    EXPECT_EQ(e.Message(), LoadMessage(QStringLiteral("NorkaEngine"), inner,
                                       QStringLiteral("ENorkaEngineError")));
  }
  // A file shorter than the header cannot even show its marker.
  ASSERT_TRUE(test::WriteWholeFile(DataPath(QStringLiteral("NorkaData.tdb")), "NORK"));
  try {
    LoadFolders();
    ADD_FAILURE() << "no error";
  } catch (const ENorkaEngineError& e) {
    EXPECT_TRUE(e.Message().startsWith(
        QStringLiteral("NorkaFolders のデータの読込に失敗しました。\r\n\r\nEReadError\r\n")))
        << e.what();
  }
}

TEST_F(DataFilesTest, WithoutTheFolderFileTheOtherFilesLoadAndOldProjectsAreConverted) {
  // A missing folder file costs nothing else: the albums, projects and history still load
  // (and so are not saved over empty at the next close).
  StartEngine();
  BuildWorld();
  StopEngine();
  ASSERT_TRUE(QFile::remove(DataPath(QStringLiteral("NorkaData.tdb"))));
  StartEngine();
  EXPECT_EQ(NorkaSubData()->Count(), 2);
  EXPECT_NE(NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\工事A")), nullptr);
  EXPECT_GT(NorkaHistorys()->Count(), 0);
  // With no projects at all, the configuration's servers become projects.
  NorkaConfig()->SetServers({QStringLiteral("S1"), QString(), QStringLiteral("S2")});
  StopEngine();
  ASSERT_TRUE(QFile::remove(DataPath(QStringLiteral("NorkaSubData.tdb"))));
  ASSERT_TRUE(QFile::remove(DataPath(QStringLiteral("NorkaSubData.tdb.bak"))));
  StartEngine();
  std::vector<TKoujiItem*> projects;
  NorkaSubData()->ListupItems(&projects);
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0]->KoujiName(), QStringLiteral("S1"));
  EXPECT_EQ(projects[1]->ServerPath(), QStringLiteral("S2"));
  EXPECT_EQ(NorkaSubData()->Current(), projects[0]);
}

TEST_F(DataFilesTest, ProjectListJoinsTheEngineWithItsComponentNames) {
  EXPECT_EQ(NorkaSubData(), nullptr);
  StartEngine();
  ASSERT_NE(NorkaSubData(), nullptr);
  // A project file that cannot be read reports through its own step name.
  ASSERT_TRUE(test::WriteWholeFile(DataPath(QStringLiteral("NorkaSubData.tdb")), "junk"));
  try {
    LoadSubData();
    ADD_FAILURE() << "no error";
  } catch (const ENorkaEngineError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
        "LoadNorkaSubData のデータの読込に失敗しました。\r\n\r\nEKoujiItemsError\r\n")))
        << e.what();
  }
  // A project file that cannot be written (its folder is gone, a file stands there) reports
  // through the saving step name.
  ASSERT_TRUE(QDir(DataFolder()).removeRecursively());
  ASSERT_TRUE(test::WriteWholeFile(DataFolder(), "not a folder"));
  try {
    SaveSubData();
    ADD_FAILURE() << "no error";
  } catch (const ENorkaEngineError& e) {
    EXPECT_TRUE(e.Message().startsWith(
        QStringLiteral("SaveNorkaSubData のデータの保存に失敗しました。\r\n\r\n")))
        << e.what();
  }
  ASSERT_TRUE(QFile::remove(DataFolder()));
  ASSERT_TRUE(QDir().mkpath(DataFolder()));
  StopEngine();
  EXPECT_EQ(NorkaSubData(), nullptr);
}

TEST_F(DataFilesTest, AFileThatCannotBeWrittenLeavesTheOldOneAndItsBak) {
  StartEngine();
  BuildWorld();
  SaveFolders(1.0);
  SaveFolders(2.0);
  const QByteArray main = test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb")));
  const QByteArray bak = test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb.bak")));
  // Where the new version would be written stands a folder.
  ASSERT_TRUE(QDir().mkpath(DataPath(QStringLiteral("NorkaData.tdb.new"))));
  try {
    SaveFolders(3.0);
    ADD_FAILURE() << "no error";
  } catch (const ENorkaEngineError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral(
        "NorkaFolders のデータの保存に失敗しました。\r\n\r\nEFCreateError\r\nファイル \"")))
        << e.what();
  }
  EXPECT_EQ(test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb"))), main);
  EXPECT_EQ(test::ReadWholeFile(DataPath(QStringLiteral("NorkaData.tdb.bak"))), bak);
  ASSERT_TRUE(QDir(DataPath(QStringLiteral("NorkaData.tdb.new"))).removeRecursively());
}

// A thumbnail cache file that is gone at start is made anew, and the loaded photos forget their
// places in it (that size only): their thumbnails are made again instead of read from nowhere.
TEST_F(DataFilesTest, ACacheFileMadeAnewResetsThatSizeOfEveryPhoto) {
  StartEngine();
  TFolder* a = NorkaFolders()->FindFolder(DataVolume(), QStringLiteral("/vol/data/A"));
  TCatalogItem* photo = AddPhoto(a, QStringLiteral("1.jpg"), 1);
  for (int size = 0; size < 5; ++size) {
    photo->SetThumbnailIndex(size, 10 + size);
    photo->SetThumbnailState(size, 2);
    photo->SetThumbnailFlags(size, 3);
  }
  StopEngine();
  ASSERT_TRUE(QFile::remove(DataPath(ThumbnailCacheFileName(2))));

  StartEngine();
  ASSERT_NE(NorkaImageCache(), nullptr);
  photo = PhotoAt(QStringLiteral("/vol/data/A"), QStringLiteral("1.jpg"));
  ASSERT_NE(photo, nullptr);
  for (int size = 0; size < 5; ++size) {
    SCOPED_TRACE(size);
    const bool reset = size == 2;
    EXPECT_EQ(photo->ThumbnailIndex(size), reset ? -1 : 10 + size);
    EXPECT_EQ(photo->ThumbnailState(size), reset ? 0 : 2);
    EXPECT_EQ(photo->ThumbnailFlags(size), reset ? 0 : 3);
  }
}

TEST_F(DataFilesTest, PruningTheTrayAndSearchAlbumsKeepsWhatTheirPhotosHoldAboutOtherAlbums) {
  StartEngine();
  const std::vector<TCatalogItem*> photos = BuildWorld();
  TCatalogItem* photo = photos[0];  // registered in the destination album
  photo->SetRetakeRequest(true);
  photo->SetIsCopied(true);
  photo->SetCopiedName(QStringLiteral("写真00(copy).JPG"));
  TAlbumList* albums = NorkaAlbums();
  albums->CreateAlbum(albums->GetRootAlbum(6), 6, QStringLiteral("作業"), QString())
      ->AddMember(photo, 0);
  albums->CreateAlbum(albums->GetRootAlbum(2), 2, QStringLiteral("検索"), QString())
      ->AddMember(photo, 0);
  // The album save prunes them; the records as they are then go into the next folder file.
  SaveAlbums(DataFileSaveTime());
  EXPECT_TRUE(photo->RetakeRequest());
  EXPECT_TRUE(photo->IsCopied());
  StopEngine();

  StartEngine();
  TCatalogItem* loaded = PhotoAt(QStringLiteral("/vol/data/現場/a"), QStringLiteral("写真00.JPG"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->RetakeRequest());
  EXPECT_TRUE(loaded->IsCopied());
  EXPECT_EQ(loaded->CopiedName(), QStringLiteral("写真00(copy).JPG"));
  EXPECT_EQ(loaded->RegistrationAlbum(9),
            NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\工事A\\基礎\\配筋")));
  EXPECT_EQ(NorkaAlbums()->GetRootAlbum(6)->ChildCount(), 0);
}

TEST_F(DataFilesTest, APhotoPurgedAsMissingLeavesItsAlbumsBeforeTheSave) {
  StartEngine();
  const std::vector<TCatalogItem*> photos = BuildWorld();
  // The first photo of its folder: after the next load its old item ID is another photo's.
  photos[0]->SetPresence(psMissing);
  NorkaFolders()
      ->FindFolder(DataVolume(), QStringLiteral("/vol/data/現場/a"))
      ->PurgeDeletedOrMissing(false, true);
  StopEngine();

  StartEngine();
  TAlbum* destination = NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\工事A\\基礎\\配筋"));
  ASSERT_NE(destination, nullptr);
  std::vector<TCatalogItem*> members;
  destination->GetItems(members);
  std::set<QString> names;
  for (TCatalogItem* member : members) names.insert(member->FileName());
  EXPECT_EQ(names, (std::set<QString>{QStringLiteral("写真04.JPG"), QStringLiteral("写真07.JPG")}));
}

}  // namespace
}  // namespace marlo::engine
