// datafile_bench [--rounds N] [--photos N]
//
// Saves and loads the engine's folder and album files for 100,000 photo records in 1,000
// folders with 200 albums holding 20,000 members, and in the same run writes and reads the same
// number of bytes with plain buffered file I/O as the floor: stdio writes with one fsync per
// file (the save syncs each file too), stdio reads into a fresh buffer. Each load starts from a
// freed and trimmed heap, as a starting program would. Prints the best of N rounds of each, the
// ratios to the floor and the memory. Runs in a private temporary data home.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/config_item.h"
#include "core/stream.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/engine_data_files.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/norka_engine.h"

using namespace marlo;
using namespace marlo::engine;

namespace {

// With the default 100,000 photos, each folder gets 100 records.
constexpr int kFolders = 1000;
constexpr int kAlbums = 200;
// 200 albums of 100 members gives the 20,000 album members in the report.
constexpr int kMembersPerAlbum = 100;

long PeakKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in KiB, so it combines directly with CurrentKiB.
  return usage.ru_maxrss;
}

long CurrentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return 0;
}

void BuildData(int photos) {
  const core::TDriveInfoRec volume{3, 0x1234, QStringLiteral("Data"), QStringLiteral("/bench")};
  std::vector<TCatalogItem*> all;
  all.reserve(size_t(photos));
  // The photo count is rounded down to a multiple of kFolders, with at least one per folder. For
  // example, 100,500 gives 100 per folder and 100,000 records, while 500 gives one per folder and
  // 1,000 records.
  const int perFolder = std::max(1, photos / kFolders);
  for (int f = 0; f < kFolders; ++f) {
    TFolder* folder = NorkaFolders()->FindFolder(
        volume, QStringLiteral("/bench/site%1/day%2").arg(f / 20, 2, 10, QChar(u'0')).arg(f % 20));
    for (int i = 0; i < perFolder; ++i) {
      bool created = false;
      TCatalogItem* p = folder->FindOrCreateItem(
          QStringLiteral("IMG_%1.JPG").arg(f * perFolder + i, 6, 10, QChar(u'0')), created);
      p->SetFileKind(1);
      p->SetWidth(4000);
      p->SetHeight(3000);
      p->SetFileSize(3000000 + i);
      p->SetFileDate(44000.5 + i);
      p->SetShootingDate(44000.25 + i);
      p->SetStarLevel(uint8_t(i % 4));
      p->SetPhotographer(QStringLiteral("山田"));
      // Only every third record has a comment, so the files mix empty and non-empty strings.
      p->SetComment(i % 3 == 0 ? QStringLiteral("基礎配筋 %1").arg(i) : QString());
      p->SetModelName(QStringLiteral("Camera X100"));
      p->SetISOText(QStringLiteral("200"));
      all.push_back(p);
    }
  }
  TAlbumList* albums = NorkaAlbums();
  TAlbum* project = albums->FindOrCreateAlbumByPath(9, QStringLiteral("工事"));
  for (int a = 0; a < kAlbums; ++a) {
    TAlbum* album = albums->FindOrCreateAlbumByPath(
        9, QStringLiteral("工事\\区分%1\\写真%2").arg(a / 10).arg(a));
    for (int m = 0; m < kMembersPerAlbum; ++m) {
      // The stride of 5 spreads members over the folders. With 100,000 photos the indices 0, 5, up
      // to 99,995 are all distinct, so each member is a different photo. With fewer photos the
      // modulo makes records repeat across albums.
      TCatalogItem* p = all[size_t((a * kMembersPerAlbum + m) * 5 % int(all.size()))];
      album->AddMember(p, 0);
      p->SetRegistration(9, album, project);
    }
  }
}

double Seconds(const QElapsedTimer& timer) {
  return double(timer.nsecsElapsed()) / 1e9;
}

// The floor: write bytes with stdio (64 KiB buffer), flush, fsync; read them back with stdio.
double FloorWrite(const QString& path, const QByteArray& bytes) {
  QElapsedTimer timer;
  timer.start();
  FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
  // setvbuf must come before any other operation on the stream. This gives the floor a fixed 64
  // KiB buffer.
  std::setvbuf(file, nullptr, _IOFBF, 65536);
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
  std::fflush(file);
  ::fsync(fileno(file));
  std::fclose(file);
  return Seconds(timer);
}

double FloorRead(const QString& path, qsizetype size) {
  QElapsedTimer timer;
  timer.start();
  // The buffer is allocated inside the timing, matching a load that builds fresh memory.
  std::vector<char> buffer(static_cast<size_t>(size));
  FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
  std::setvbuf(file, nullptr, _IOFBF, 65536);
  const size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
  std::fclose(file);
  if (n != buffer.size()) std::fprintf(stderr, "short read\n");
  return Seconds(timer);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rounds = 5, photos = 100000;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    // An option's value is read without skipping it, so the value is also tested as a name on the
    // next pass, which is harmless here.
    if (args[i] == QStringLiteral("--rounds")) rounds = args[i + 1].toInt();
    if (args[i] == QStringLiteral("--photos")) photos = args[i + 1].toInt();
  }
  QTemporaryDir home;
  // Set before CreateEngineObjects, so the file names from NorkaConfig fall inside the temporary
  // directory.
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
  qputenv("MARLO_REGISTRY_DIR", (home.path() + QStringLiteral("/registry")).toLocal8Bit());

  const long before = CurrentKiB();
  CreateEngineObjects();
  BuildData(photos);
  const long built = CurrentKiB();
  const QString dataFile = NorkaConfig()->GetDataFileName();
  const QString groupFile = NorkaConfig()->GetGroupFileName();

  // What the save spends on turning the records into bytes, without any file.
  double bestSerialize = 1e9;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    core::TMemoryStream memory;
    int32_t count = 0;
    // The stream is discarded each round, so this times only the conversion to bytes, with no file
    // I/O.
    NorkaFolders()->WriteTo(memory, count);
    NorkaAlbums()->WriteTo(memory);
    bestSerialize = std::min(bestSerialize, Seconds(timer));
  }
  double bestSave = 1e9, bestLoad = 1e9, bestFloorWrite = 1e9, bestFloorRead = 1e9;
  qsizetype dataSize = 0, groupSize = 0;
  long loadedRss = 0, freedRss = 0;
  std::array<double, 3> loadSteps{};
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    // One time value is shared by both files of the save.
    const double saveTime = DataFileSaveTime();
    SaveFolders(saveTime);
    SaveAlbums(saveTime);
    bestSave = std::min(bestSave, Seconds(timer));

    // The saved files are read back, so the floor writes and reads exactly the same byte counts as
    // the engine's files.
    const QByteArray data = [&] {
      QFile f(dataFile);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    const QByteArray group = [&] {
      QFile f(groupFile);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    dataSize = data.size();
    groupSize = group.size();
    const QString floorA = home.path() + QStringLiteral("/floor-a"),
                  floorB = home.path() + QStringLiteral("/floor-b");
    bestFloorWrite = std::min(bestFloorWrite, FloorWrite(floorA, data) + FloorWrite(floorB, group));
    bestFloorRead =
        std::min(bestFloorRead, FloorRead(floorA, data.size()) + FloorRead(floorB, group.size()));

    // A fresh engine loads what was saved.
    FreeEngineObjects();
    // Returns the freed heap to the system, so freedRss and the following load start close to a
    // fresh process.
    malloc_trim(0);
    freedRss = CurrentKiB();
    CreateEngineObjects();
    timer.restart();
    LoadFolders();
    const double folders = Seconds(timer);
    LoadAlbums();
    const double albums = Seconds(timer) - folders;
    LinkItems();
    const double load = Seconds(timer);
    // The step split comes from the fastest round only, so the three parts add up to bestLoad.
    if (load < bestLoad) {
      bestLoad = load;
      loadSteps = {folders, albums, load - folders - albums};
    }
    // Records the memory after the load and link in the last round, which is the figure reported
    // as after a load.
    loadedRss = CurrentKiB();
    // The expected count is perFolder * kFolders. For inputs below 1,000 it is 0 while 1,000
    // records exist, so the message prints.
    if (NorkaFolders()->TotalItemCount() != photos / kFolders * kFolders)
      std::fprintf(stderr, "loaded %d photos\n", NorkaFolders()->TotalItemCount());
  }
  // The final load is freed before reporting. The peak still covers the built and loaded states.
  FreeEngineObjects();

  std::printf("photos %d in %d folders, %d albums with %d members\n", photos / kFolders * kFolders,
              kFolders, kAlbums, kAlbums * kMembersPerAlbum);
  std::printf("files: NorkaData.tdb %lld bytes, NorkaGroup.tdb %lld bytes\n",
              static_cast<long long>(dataSize), static_cast<long long>(groupSize));
  std::printf("save  %8.1f ms   floor (stdio write + fsync) %8.1f ms   ratio %.2f\n",
              bestSave * 1000, bestFloorWrite * 1000, bestSave / bestFloorWrite);
  std::printf("      of which turning the records into bytes %.1f ms\n", bestSerialize * 1000);
  std::printf("load  %8.1f ms   floor (stdio read)          %8.1f ms   ratio %.2f\n",
              bestLoad * 1000, bestFloorRead * 1000, bestLoad / bestFloorRead);
  std::printf("      folder file %.1f ms, album file %.1f ms, linking %.1f ms\n",
              loadSteps[0] * 1000, loadSteps[1] * 1000, loadSteps[2] * 1000);
  std::printf(
      "memory: %ld KiB before, %ld KiB with the data built, %ld KiB freed, %ld KiB after a load, "
      "peak %ld KiB\n",
      before, built, freedRss, loadedRss, PeakKiB());
  return 0;
}
