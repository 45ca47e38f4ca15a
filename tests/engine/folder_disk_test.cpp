// Folder scans against awkward disks: files that vanish while the scan runs, a folder rescanned
// while it is read.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "core/ansi.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder_root.h"
#include "imaging/decode_fixtures.h"
#include "imaging/ext_items.h"

namespace marlo::engine {
namespace {

std::unique_ptr<TFolderRoot> RootAt(const QString& path) {
  core::TDriveInfoRec volume;
  core::GetVolumeRecord(path, volume);
  volume.RootPath = path;
  return std::make_unique<TFolderRoot>(volume);
}

std::unique_ptr<imaging::TExtItems> JpegTable() {
  auto table = std::make_unique<imaging::TExtItems>();
  table->Build(imaging::fksJpegOnly);
  return table;
}

std::vector<TCatalogItem*> ItemsOf(const TFolder& folder) {
  std::vector<TCatalogItem*> items;
  folder.GetItems(items);
  return items;
}

// A file deleted between the listing and the reading of its facts is gone, not changed: its
// record keeps its facts and never stays present with a blank time and size.
TEST(FolderDisk, FilesVanishingDuringTheScanAreMissingNeverChanged) {
  const QString base = test::MakeTempFolder(QStringLiteral("vanish"));
  constexpr int kFiles = 1500;
  std::vector<QByteArray> paths;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = base + QStringLiteral("/img%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    ASSERT_TRUE(test::WriteWholeFile(path, "photo bytes"));
    paths.push_back(QFile::encodeName(path));
  }
  auto root = RootAt(base);
  const auto table = JpegTable();
  root->ScanFiles(*table, nullptr);
  ASSERT_EQ(root->ItemCount(), kFiles);
  for (TCatalogItem* item : ItemsOf(*root)) {
    item->SetWidth(10);
    item->SetHeight(20);
    item->SetOrientation(6);
    item->SetIsNew(false);
    item->SetFileChanged(false);
  }

  std::atomic<bool> go{false};
  std::thread deleter([&] {
    while (!go.load()) std::this_thread::yield();
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) std::remove(it->constData());
  });
  go = true;
  root->ScanFiles(*table, nullptr);
  deleter.join();

  std::vector<TCatalogItem*> all = ItemsOf(*root);
  root->GetRemovedItems(all);
  ASSERT_EQ(all.size(), static_cast<size_t>(kFiles));
  int reset = 0;
  for (TCatalogItem* item : all) {
    if (item->Presence() != psPresent) continue;
    reset += item->Width() != 10 || item->FileSize() == 0 || item->FileDate() == 0.0;
  }
  EXPECT_EQ(reset, 0) << "records of vanished files were taken as changed";
}

// A rescan of an unchanged folder never shows a photo as missing, not even for a moment: a
// listing or a view that reads the records meanwhile would drop it.
TEST(FolderDisk, RescanNeverShowsAPresentPhotoMissing) {
  const QString base = test::MakeTempFolder(QStringLiteral("rescan"));
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(test::WriteWholeFile(
        base + QStringLiteral("/img%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "photo bytes"));
  auto root = RootAt(base);
  const auto table = JpegTable();
  root->ScanFiles(*table, nullptr);
  const std::vector<TCatalogItem*> items = ItemsOf(*root);
  ASSERT_EQ(items.size(), 300u);
  std::atomic<bool> done{false};
  std::atomic<int> seenMissing{0};
  std::thread reader([&] {
    while (!done.load())
      for (TCatalogItem* item : {items.front(), items.back()})
        if (item->Presence() != psPresent) ++seenMissing;
  });
  for (int scan = 0; scan < 200; ++scan) root->ScanFiles(*table, nullptr);
  done = true;
  reader.join();
  EXPECT_EQ(seenMissing.load(), 0);
  EXPECT_EQ(ItemsOf(*root).size(), 300u);
}

}  // namespace
}  // namespace marlo::engine
