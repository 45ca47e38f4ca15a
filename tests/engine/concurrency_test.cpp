#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/norka_sort_list.h"

namespace marlo::engine {
namespace {

// Worker threads read records and folders (as the listing and thumbnail workers do) while the UI
// thread renames, moves and deletes them. Nothing may crash, hang or trip the sanitizers.
TEST(EngineConcurrency, ReadersAlongsideStructureChanges) {
  core::TDriveInfoRec volume{3, 7, QStringLiteral("V"), QStringLiteral("/v")};
  TFolderRoot root(volume);
  std::vector<TFolder*> folders;
  bool created = false;
  for (int f = 0; f < 6; ++f) {
    TFolder* folder = root.FindOrCreateChild(QStringLiteral("f%1").arg(f));
    folders.push_back(folder);
    for (int i = 0; i < 40; ++i)
      folder->FindOrCreateItem(QStringLiteral("img%1.jpg").arg(i), created);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  auto reader = [&](unsigned seed) {
    while (!stop.load()) {
      std::vector<TCustomFolder*> children;
      root.GetChildren(children);
      for (TCustomFolder* c : children) {
        auto* folder = static_cast<TFolder*>(c);
        std::vector<TCatalogItem*> items;
        folder->GetItems(items);
        for (TCatalogItem* item : items) {
          (void)item->FullPath();
          (void)item->DisplayText(int(seed++ % 8));
          (void)item->IsHidden();
          (void)item->IsUnavailable();
          item->SetStarLevel(uint8_t(seed % 4));
          item->RotateRight();
        }
        (void)folder->VisibleCount();
        (void)folder->Colour();
        (void)folder->FindItem(QStringLiteral("img3.jpg"));
        (void)folder->Path();
        (void)folder->IsDeleted();
        SortItems(items, uint8_t(seed % 3), seed % 2 == 0, seed % 5 == 0);
        reads.fetch_add(1);
      }
    }
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < 3; ++t) workers.emplace_back(reader, t * 7919u);

  QElapsedTimer timer;
  timer.start();
  int round = 0;
  while (timer.elapsed() < 3000) {
    ++round;
    for (TFolder* folder : folders) {
      std::vector<TCatalogItem*> items;
      folder->GetItems(items);
      if (items.size() > 2) {
        items[size_t(round) % items.size()]->SetFileName(QStringLiteral("r%1.jpg").arg(round));
        items.back()->MarkDeleted();
        folder->FindOrCreateItem(QStringLiteral("new%1.jpg").arg(round), created);
      }
    }
    TFolder* a = folders[size_t(round) % folders.size()];
    TFolder* b = folders[size_t(round + 1) % folders.size()];
    TFolder* moving = a->FindOrCreateChild(QStringLiteral("m%1").arg(round));
    moving->FindOrCreateItem(QStringLiteral("x.jpg"), created);
    moving->SetParent(b);
    moving->SetName(QStringLiteral("n%1").arg(round));
    if (round % 3 == 0) moving->Delete();
    folders[size_t(round) % folders.size()]->SetName(
        QStringLiteral("f%1-%2").arg(round % 6).arg(round));
    root.PurgeDeleted(true, true);
  }
  stop.store(true);
  for (auto& w : workers) w.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_GT(round, 10);
}

}  // namespace
}  // namespace marlo::engine
