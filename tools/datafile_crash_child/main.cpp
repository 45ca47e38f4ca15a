// Saves the engine data of a fixed world, or checks what a start loads from it. The engine
// tests run it with MARLO_DATAFILE_CRASH_AT so that it dies part-way through a save, then check
// that every album member still points at the photo it pointed at before.
//
//   datafile_crash_child save <round>   round 0 builds the world; later rounds add a photo that
//                                       sorts first (every item ID moves) and save again;
//                                       prints "bytes=<n> steps=<n>" for a save that completes
//   datafile_crash_child check [round]  starts the engine and checks the world; exit code 0
//                                       when it is right; nothing is saved. With a round, the
//                                       photo that round added must be there as well
//
// The caller points XDG_DATA_HOME and MARLO_REGISTRY_DIR at a folder of its own.
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/data_file_writer.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"

using namespace marlo;
using namespace marlo::engine;

namespace {

constexpr int kPhotos = 120;
constexpr int kFolders = 4;
constexpr int kAlbums = 5;

core::TDriveInfoRec Volume() {
  return {3, 0x2468, QStringLiteral("Data"), QStringLiteral("/crash")};
}

TFolder* FolderOf(int folder) {
  return NorkaFolders()->FindFolder(Volume(), QStringLiteral("/crash/site/f%1").arg(folder));
}

QString PhotoName(int i) {
  return QStringLiteral("p%1.JPG").arg(i, 3, 10, QChar(u'0'));
}

// Album k holds the photos i with i % 5 == k that are not multiples of 3; "all" holds the even
// photos. Photos added by later rounds belong to no album.
bool InDestination(int i, int k) {
  return i % kAlbums == k && i % 3 != 0;
}

QString DestinationPath(int k) {
  return QStringLiteral("工事\\D%1").arg(k);
}

void BuildWorld() {
  std::vector<TCatalogItem*> photos;
  for (int i = 0; i < kPhotos; ++i) {
    bool created = false;
    TCatalogItem* photo = FolderOf(i % kFolders)->FindOrCreateItem(PhotoName(i), created);
    photo->SetFileKind(1);
    photo->SetComment(QStringLiteral("photo %1").arg(i));
    photos.push_back(photo);
  }
  TAlbumList* albums = NorkaAlbums();
  TAlbum* project = albums->FindOrCreateAlbumByPath(9, QStringLiteral("工事"));
  for (int k = 0; k < kAlbums; ++k) {
    TAlbum* album = albums->FindOrCreateAlbumByPath(9, DestinationPath(k));
    for (int i = 0; i < kPhotos; ++i)
      if (InDestination(i, k)) {
        album->AddMember(photos[size_t(i)], 0);
        photos[size_t(i)]->SetRegistration(9, album, project);
      }
  }
  TAlbum* all = albums->CreateAlbum(albums->GetRootAlbum(0), 0, QStringLiteral("all"), QString());
  for (int i = 0; i < kPhotos; i += 2) all->AddMember(photos[size_t(i)], -1);
}

void AddRoundPhoto(int round) {
  bool created = false;
  TCatalogItem* photo = FolderOf(0)->FindOrCreateItem(
      QStringLiteral("a%1.JPG").arg(round, 4, 10, QChar(u'0')), created);
  photo->SetFileKind(1);
}

// The base photo number of a member, or -1 for a photo no album should hold.
int PhotoNumber(const TCatalogItem* photo) {
  const QString name = photo->FileName();
  if (!name.startsWith(u'p')) return -1;
  return name.mid(1, 3).toInt();
}

bool Check(int round) {
  QStringList faults;
  if (round > 0) {
    bool created = true;
    std::vector<TCatalogItem*> items;
    FolderOf(0)->GetItems(items);
    const QString name = QStringLiteral("a%1.JPG").arg(round, 4, 10, QChar(u'0'));
    created = std::none_of(items.begin(), items.end(),
                           [&](TCatalogItem* item) { return item->FileName() == name; });
    if (created) faults << QStringLiteral("the photo of round %1 is missing").arg(round);
  }
  int present = 0;
  for (int f = 0; f < kFolders; ++f) {
    std::vector<TCatalogItem*> items;
    FolderOf(f)->GetItems(items);
    for (TCatalogItem* item : items)
      if (PhotoNumber(item) >= 0) ++present;
  }
  if (present != kPhotos) faults << QStringLiteral("%1 of %2 photos").arg(present).arg(kPhotos);
  for (int k = 0; k < kAlbums; ++k) {
    TAlbum* album = NorkaAlbums()->FindAlbumByPath(QStringLiteral("仕分先\\") + DestinationPath(k));
    if (album == nullptr) {
      faults << QStringLiteral("album D%1 missing").arg(k);
      continue;
    }
    std::vector<TCatalogItem*> members;
    album->GetItems(members);
    std::set<int> found;
    for (TCatalogItem* photo : members) {
      const int i = PhotoNumber(photo);
      if (i < 0 || !InDestination(i, k))
        faults << QStringLiteral("D%1 holds %2").arg(k).arg(photo->FileName());
      if (photo->RegistrationAlbum(9) != album)
        faults << QStringLiteral("%1 is not registered in D%2").arg(photo->FileName()).arg(k);
      found.insert(i);
    }
    for (int i = 0; i < kPhotos; ++i)
      if (InDestination(i, k) && !found.count(i))
        faults << QStringLiteral("D%1 lost %2").arg(k).arg(PhotoName(i));
  }
  TAlbum* all = NorkaAlbums()->FindAlbumByPath(QStringLiteral("アルバム\\all"));
  std::vector<TCatalogItem*> members;
  if (all != nullptr) all->GetItems(members);
  int even = 0;
  for (TCatalogItem* photo : members) {
    const int i = PhotoNumber(photo);
    if (i < 0 || i % 2 != 0)
      faults << QStringLiteral("all holds %1").arg(photo->FileName());
    else
      ++even;
  }
  if (even != kPhotos / 2) faults << QStringLiteral("all holds %1 even photos").arg(even);
  for (const QString& fault : faults) std::printf("%s\n", qUtf8Printable(fault));
  return faults.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) return 2;
  StartEngine();
  if (args[1] == QStringLiteral("save") && args.size() >= 3) {
    const int round = args[2].toInt();
    if (round == 0)
      BuildWorld();
    else
      AddRoundPhoto(round);
    StopEngine();
    std::printf("bytes=%lld steps=%lld\n", static_cast<long long>(DataFileBytesWritten()),
                static_cast<long long>(DataFileStepsPassed()));
    return 0;
  }
  if (args[1] == QStringLiteral("check")) {
    const bool ok = Check(args.size() >= 3 ? args[2].toInt() : 0);
    std::fflush(stdout);
    // Nothing is saved: the next round starts from what the killed save left.
    ::_exit(ok ? 0 : 1);
  }
  return 2;
}
