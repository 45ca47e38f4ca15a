/*
 * Builds a fixed world of folders, photos, albums, history and projects on the running engine, and
 * turns the engine's state into a comparable snapshot of strings and raw item bytes. BuildWorld
 * and AddPhoto write through the engine's lists from NorkaFolders, NorkaAlbums, NorkaHistorys and
 * NorkaSubData. TakeSnapshot reads those same lists back, and ExpectSameSnapshot compares two
 * snapshots field by field. The DataFilesTest fixture points the data home and registry at a fresh
 * temp folder in SetUp and opens a process log if none is open. TearDown stops the engine and
 * restores both environment values.
 */
#include "engine/data_files_test_support.h"

#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <functional>

#include "common/test_support.h"
#include "core/log_file.h"
#include "core/stream.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/folder_tree_list.h"
#include "engine/history_list.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"

namespace marlo::engine {

namespace {

// Pre-order depth-first walk: a folder is visited before its children, so parents always come
// before their subfolders.
void WalkFolders(TFolder* folder, const std::function<void(TFolder*)>& visit) {
  visit(folder);
  std::vector<TCustomFolder*> children;
  folder->GetChildren(children);
  for (TCustomFolder* child : children) WalkFolders(static_cast<TFolder*>(child), visit);
}

// Same pre-order walk over the album tree, reaching children through ChildCount and ChildAt.
void WalkAlbums(TAlbum* album, const std::function<void(TAlbum*)>& visit) {
  visit(album);
  for (int i = 0; i < album->ChildCount(); ++i) WalkAlbums(album->ChildAt(i), visit);
}

// The two-argument arg fills %3 and %4 in one call, which yields "type|serial|name|root" as
// documented for TEngineSnapshot::Roots.
QString VolumeText(const core::TDriveInfoRec& r) {
  return QStringLiteral("%1|%2|%3|%4")
      .arg(r.DriveType)
      .arg(r.VolumeSerial)
      .arg(r.VolumeName, r.RootPath);
}

}  // namespace

core::TDriveInfoRec DataVolume() {
  return {3, 0x12345678, QStringLiteral("Data"), QStringLiteral("/vol/data")};
}

core::TDriveInfoRec CardVolume() {
  return {2, -7, QStringLiteral("CARD"), QStringLiteral("/vol/card")};
}

// Every field comes from seed, so photos built with different seeds differ in most fields. For
// seed 4 the kind is 5, the width 4004, the height 2996, the print count is raised four times, and
// the retake and read-only flags are both true.
TCatalogItem* AddPhoto(TFolder* folder, const QString& name, int seed) {
  bool created = false;
  // The created flag is not used, so a name already in the folder has its fields overwritten.
  TCatalogItem* p = folder->FindOrCreateItem(name, created);
  p->SetFileKind(seed % 5 == 4 ? 5 : 1);
  p->SetPixelFormat(uint8_t(seed % 9));
  p->SetWidth(4000 + seed);
  p->SetHeight(3000 - seed);
  p->SetFileSize(1000000 + seed * 77);
  p->SetFileDate(40000.25 + seed);
  std::array<uint8_t, TCatalogItem::kCorrectionSize> correction{};
  for (int i = 0; i < TCatalogItem::kCorrectionSize; ++i) correction[size_t(i)] = uint8_t(seed + i);
  p->SetCorrection(correction);
  for (int s = 0; s < 5; ++s) {
    p->SetThumbnailState(s, uint8_t((seed + s) % 3));
    p->SetThumbnailIndex(s, seed * 10 + s);
    p->SetThumbnailFlags(s, uint8_t(s + 1));
  }
  p->SetPackPosition(int16_t(seed));
  p->SetExifState(uint8_t(seed % 3));
  p->SetReservedFlag(uint8_t(seed & 1));
  for (int i = 0; i < seed % 9; ++i) p->IncPrintCount();
  p->SetRetakeRequest(seed % 2 == 0);
  p->SetDeleteReserve(seed % 3 == 0);
  p->SetReadOnly(seed % 4 == 0);
  p->SetOrientation(uint16_t(1 + seed % 8));
  p->SetReserved96(seed);
  p->SetReserved100(-seed);
  p->SetShootingDate(39000.5 + seed);
  p->SetStarLevel(uint8_t(seed % 4));
  p->SetXResolution(72.0f + float(seed));
  p->SetYResolution(96.0f);
  p->SetFocalLength(35.5f);
  p->SetExposureTime(1.0f / float(60 + seed));
  p->SetFNumber(2.8f);
  p->SetExposureBias(-0.3f * float(seed % 3));
  p->SetMarkerPending(seed % 2 == 1);
  p->SetIsNew(seed % 3 == 1);
  p->SetIsCopied(seed % 3 == 2);
  p->SetRegistrationFlag(seed % 2 == 0);
  for (int i = 0; i < 4; ++i) p->SetMarkerValue(i, seed * 100 + i);
  p->SetPhotographer(QStringLiteral("撮影者%1").arg(seed));
  p->SetCopiedName(seed % 2 == 0 ? QStringLiteral("%1.jpg").arg(seed, 3, 10, QChar(u'0'))
                                 : QString());
  p->SetComment(QStringLiteral("基礎\r\n配筋 %1").arg(seed));
  p->SetModelName(QStringLiteral("Cam %1").arg(seed % 2));
  // seed % 4 picks the shift, giving "100", "200", "400" or "800".
  p->SetISOText(QString::number(100 << (seed % 4)));
  p->SetSourceID(seed == 3 ? QStringLiteral("src-3") : QString());
  // Slots 7 to 9 are filled only where (seed + t) % 3 is not 0. For seed 0 that means slots 7 and
  // 8, with 9 left empty.
  for (int t = 7; t <= 9; ++t) {
    if ((seed + t) % 3 == 0) continue;
    p->SetRegistrationName(t, QStringLiteral("名前%1").arg(t));
    p->SetRegistrationPath(t, QStringLiteral("名前%1\\a\\%2").arg(t).arg(seed));
  }
  return p;
}

std::vector<TCatalogItem*> BuildWorld() {
  TFolderTreeListEx* folders = NorkaFolders();
  std::vector<TCatalogItem*> photos;
  // FindFolder is called on paths not yet in the tree, and its result is used straight away, so
  // each of these calls yields a usable folder.
  TFolder* a = folders->FindFolder(DataVolume(), QStringLiteral("/vol/data/現場/a"));
  TFolder* b = folders->FindFolder(DataVolume(), QStringLiteral("/vol/data/現場/b"));
  TFolder* c = folders->FindFolder(CardVolume(), QStringLiteral("/vol/card/DCIM/100"));
  folders->FindFolder(DataVolume(), QStringLiteral("/vol/data/kept"))->SetKeepFlag(true);
  folders->FindFolder(DataVolume(), QStringLiteral("/vol/data/shown"))->SetDisplayState(1);
  folders->FindFolder(DataVolume(), QStringLiteral("/vol/data/empty"));  // purged by the save
  a->SetDisplayState(2);
  c->SetFlags(uint8_t(c->Flags() | 0x80));  // a reserved bit travels too
  int seed = 0;
  // Nine photos: folder a gets seeds 0–2, b gets 3–4 and c gets 5–8. Names are zero-padded to two
  // digits, from 写真00.JPG to 写真08.JPG.
  for (TFolder* folder : {a, a, a, b, b, c, c, c, c}) {
    photos.push_back(
        AddPhoto(folder, QStringLiteral("写真%1.JPG").arg(seed, 2, 10, QChar(u'0')), seed));
    ++seed;
  }

  TAlbumList* albums = NorkaAlbums();
  TAlbum* destination = albums->FindOrCreateAlbumByPath(9, QStringLiteral("工事A\\基礎\\配筋"));
  // The result is dereferenced without a check, so this path must resolve once the destination
  // album exists.
  TAlbum* project = albums->FindAlbumByPath(QStringLiteral("仕分先\\工事A"));
  destination->SetMaxCount(12);
  destination->SetLocation(QStringLiteral("\\\\server\\工事A\\基礎\\配筋"));
  project->SetMaxCount(40);
  // Photos 0, 4 and 7 lie in folders a, b and c, so the destination holds one member from each
  // folder.
  for (int i : {0, 4, 7}) {
    destination->AddMember(photos[size_t(i)], 0);
    photos[size_t(i)]->SetRegistration(9, destination, project);
  }
  // A tray order other than the one AddMember gives, so the snapshot can show whether it survives.
  destination->FindMember(photos[4])->TrayOrder = 5;
  TAlbum* check = albums->FindOrCreateAlbumByPath(8, QStringLiteral("検査\\一回目"));
  check->AddMember(photos[3], -1);
  photos[3]->SetRegistration(8, check, albums->FindAlbumByPath(QStringLiteral("検査用\\検査")));
  TAlbum* plain = albums->CreateAlbum(albums->GetRootAlbum(0), 0, QStringLiteral("まとめ"),
                                      QStringLiteral("場所"));
  plain->AddMember(photos[1], -1);
  plain->AddMember(photos[2], 0);
  plain->AddMember(photos[8], 0);
  plain->SetFlags(0x04);
  albums->GetRootAlbum(5)->AddMember(photos[6], 3);  // a root's own member
  albums->CreateAlbum(albums->GetRootAlbum(6), 6, QStringLiteral("tray"), QString())
      ->AddMember(photos[5], 0);  // pruned by the save

  // The order of visits is kept, and TakeSnapshot records history entries in index order.
  THistoryList* history = NorkaHistorys();
  history->Visit(b);
  history->Visit(destination);
  history->Visit(a);
  history->Visit(folders->FindFolder(CardVolume(), QStringLiteral("/vol/card/DCIM")));

  TKoujiItems* projects = NorkaSubData();
  projects->FindKoujiItem(QStringLiteral("工事A"), QStringLiteral("/src/a"), true,
                          QStringLiteral("工事A"));
  // The second project is made current, so CurrentProject is neither empty nor the first project's
  // ID.
  TKoujiItem* second = projects->FindKoujiItem(QStringLiteral("工事B"), QStringLiteral("/src/b"),
                                               true, QStringLiteral("工事B"));
  projects->SetCurrent(second);
  return photos;
}

// Scans every root and matches the folder path exactly. If several items match, the last one wins;
// null if none does.
TCatalogItem* PhotoAt(const QString& folderPath, const QString& name) {
  std::vector<TFolderRoot*> roots;
  NorkaFolders()->GetRoots(roots);
  TCatalogItem* found = nullptr;
  for (TFolderRoot* root : roots)
    WalkFolders(root, [&](TFolder* folder) {
      if (folder->Path() != folderPath) return;
      std::vector<TCatalogItem*> items;
      folder->GetItems(items);
      for (TCatalogItem* item : items)
        if (item->FileName() == name) found = item;
    });
  return found;
}

TEngineSnapshot TakeSnapshot() {
  TEngineSnapshot s;
  std::vector<TFolderRoot*> roots;
  NorkaFolders()->GetRoots(roots);
  for (TFolderRoot* root : roots) {
    core::TDriveInfoRec record;
    root->GetVolumeRecord(record);
    s.Roots.push_back(VolumeText(record));
    WalkFolders(root, [&](TFolder* folder) {
      // operator[] creates the entry, so folders without photos still appear with their flags
      // byte.
      auto& entry = s.Folders[folder->Path()];
      entry.first = folder->Flags();
      std::vector<TCatalogItem*> items;
      folder->GetItems(items);
      for (TCatalogItem* item : items) {
        core::TMemoryStream bytes;
        item->WriteTo(bytes);
        QByteArray data = bytes.Data();
        // The offsets assume the layout WriteTo produces, with the record starting 6 bytes into
        // the stream.
        std::fill_n(data.data() + 6, 4, char(0));  // item ID
        data[6 + 157] = 0;                         // in calendar
        entry.second[item->FileName()] = data;
        // Only slots 7 to 9 are read, the same range AddPhoto fills.
        for (int t = 7; t <= 9; ++t)
          if (TCustomFolder* album = item->RegistrationAlbum(t))
            s.Registrations[item->FullPath()].push_back(
                QStringLiteral("%1:%2").arg(t).arg(album->GetPath()));
      }
    });
  }
  // Walks the tree of every album type, roots included, so a root's own members are captured too.
  for (int type = 0; type < kAlbumTypeCount; ++type)
    WalkAlbums(NorkaAlbums()->GetRootAlbum(type), [&](TAlbum* album) {
      // The first line holds the album's own fields and the member lines follow it. Readers that
      // want only members skip index 0.
      std::vector<QString>& lines = s.Albums[album->GetPath()];
      lines.push_back(QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                          .arg(album->AlbumType())
                          .arg(album->Location())
                          .arg(album->Flags())
                          .arg(album->MaxCount())
                          .arg(album->ReservedByte())
                          .arg(album->FirstReservedText(), album->SecondReservedText()));
      std::vector<TCatalogItem*> photos;
      album->GetItems(photos);
      std::vector<QString> members;
      for (TCatalogItem* photo : photos) {
        // Used without a check, so each item GetItems returns must have a member record.
        const TAlbumItem* member = album->FindMember(photo);
        members.push_back(QStringLiteral("%1|%2|%3")
                              .arg(photo->FullPath())
                              .arg(member->Value)
                              .arg(member->TrayOrder));
      }
      // Sorting makes the comparison independent of the order in which GetItems returns the
      // photos.
      std::sort(members.begin(), members.end());
      lines.insert(lines.end(), members.begin(), members.end());
    });
  THistoryList* history = NorkaHistorys();
  for (int i = 0; i < history->Count(); ++i)
    s.History.push_back(
        QStringLiteral("%1|%2").arg(history->ItemAt(i)->Kind()).arg(history->ItemAt(i)->Path()));
  std::vector<TKoujiItem*> projects;
  NorkaSubData()->ListupItems(&projects);
  for (TKoujiItem* p : projects)
    s.Projects.push_back(QStringLiteral("%1|%2|%3|%4")
                             .arg(p->KoujiName(), p->ID(), p->SourcePath(), p->ServerPath()));
  // Stays an empty string when no project is current.
  if (NorkaSubData()->Current() != nullptr) s.CurrentProject = NorkaSubData()->Current()->ID();
  return s;
}

void ExpectSameSnapshot(const TEngineSnapshot& a, const TEngineSnapshot& b) {
  EXPECT_EQ(a.Roots, b.Roots);
  // The size check catches folders present only in b, which the loop below would not see.
  EXPECT_EQ(a.Folders.size(), b.Folders.size());
  for (const auto& [path, folder] : a.Folders) {
    SCOPED_TRACE(path.toStdString());
    const auto found = b.Folders.find(path);
    // A failed ASSERT ends only this helper, so the checks after the folder loop are skipped for
    // that call.
    ASSERT_NE(found, b.Folders.end());
    EXPECT_EQ(folder.first, found->second.first);
    EXPECT_EQ(folder.second, found->second.second);
  }
  EXPECT_EQ(a.Albums, b.Albums);
  EXPECT_EQ(a.Registrations, b.Registrations);
  EXPECT_EQ(a.History, b.History);
  EXPECT_EQ(a.Projects, b.Projects);
  EXPECT_EQ(a.CurrentProject, b.CurrentProject);
}

void DataFilesTest::SetUp() {
  FHome = test::MakeTempFolder(QStringLiteral("datafiles"));
  // The previous values are saved before they are overridden, so TearDown can put them back.
  FOldData = qgetenv("XDG_DATA_HOME");
  FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
  test::SetDataHome((FHome + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
  // A log is opened only when the process has none. FOpenedLog records that, so TearDown closes
  // only a log this test opened.
  if (core::LogFileName().isEmpty()) {
    QDir().mkpath(FHome + QStringLiteral("/log"));
    FOpenedLog = core::OpenLogFile(FHome + QStringLiteral("/log"));
  }
}

void DataFilesTest::TearDown() {
  try {
    // Exceptions are swallowed so the log and environment are always restored, including when the
    // test never started the engine.
    StopEngine();
  } catch (...) {
  }
  if (FOpenedLog) core::CloseLogFile();
  test::SetDataHome(FOldData);
  qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
}

QString DataFilesTest::LogText() const {
  return QString::fromUtf8(test::ReadWholeFile(core::LogFileName()));
}

QStringList DataFilesTest::DataFiles(const QString& prefix) const {
  // Hidden files are included and names are sorted. The prefix filter is case-sensitive.
  QStringList names = QDir(DataFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  if (!prefix.isEmpty())
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString& n) { return !n.startsWith(prefix); }),
                names.end());
  return names;
}

// Compares whole file contents, so ".bak" and kept damaged copies count as well.
bool DataFilesTest::SomeFileHolds(const QByteArray& bytes) const {
  for (const QString& name : DataFiles())
    if (test::ReadWholeFile(DataPath(name)) == bytes) return true;
  return false;
}

}  // namespace marlo::engine
