// Worker threads walk the whole folder tree (as the listing, thumbnail and tree workers do) while
// one thread changes its structure deep down: folders are created, moved, renamed and deleted,
// photo records renamed, moved, created and deleted. Nothing may crash or hang, the tree must be
// consistent afterwards, and under ThreadSanitizer (the MARLO_TSAN build) no race or lock-order
// inversion may be reported.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/norka_sort_list.h"

namespace marlo::engine {
namespace {

constexpr int kReaders = 3;
constexpr int kRounds = 120;
// Deeper than any tree this test builds: a reader that goes further is walking a cycle.
constexpr int kMaxDepth = 64;

struct TPlaced {
  TFolder* Folder;
  int Depth;  // the root's children are at depth 1
};

// The live folders below folder, parents before children. Only the structure thread calls it.
void CollectLive(TFolder* folder, int depth, std::vector<TPlaced>& out) {
  std::vector<TCustomFolder*> children;
  folder->GetChildren(children);
  for (TCustomFolder* c : children) {
    auto* child = static_cast<TFolder*>(c);
    out.push_back({child, depth + 1});
    CollectLive(child, depth + 1, out);
  }
}

// What a worker does with one folder and its records, then the same for its children and its
// deleted children (views may still hold those).
void Walk(TFolder* root, TFolder* folder, unsigned& seed, int depth) {
  ASSERT_LT(depth, kMaxDepth);
  // The item list first: the folder's lock was last taken by this thread in its previous walk,
  // so a list changed meanwhile without the lock shows as a race.
  std::vector<TCatalogItem*> items;
  folder->GetItems(items);
  for (TCatalogItem* item : items) {
    ++seed;
    (void)item->FileName();
    (void)item->FullPath();
    (void)item->DisplayText(int(seed % 8));
    (void)item->Owner();
    (void)item->IsHidden();
    (void)item->IsUnavailable();
    (void)item->IsDeleted();
    // Marks change from the UI thread while workers read.
    item->SetStarLevel(uint8_t(seed % 4));
    item->RotateRight();
    if (seed % 5 == 0) item->SetComment(QStringLiteral("c%1").arg(seed));
    if (seed % 7 == 0) item->SetIsNew(seed % 2 == 0);
  }
  if (!items.empty()) (void)folder->FindItem(items.front()->FileName());
  SortItems(items, uint8_t(seed % 3), seed % 2 == 0, seed % 5 == 0);

  (void)folder->Name();
  (void)folder->Path();
  (void)folder->GetDisplayName();
  (void)folder->IsDeleted();
  (void)folder->IsDescendantOf(root);
  (void)folder->TreeNumber();
  (void)folder->HasChildren();
  (void)folder->ItemCount();
  (void)folder->VisibleCount();
  (void)folder->NewCount();
  (void)folder->CountOfKinds(0xFF);
  (void)folder->Colour();
  (void)folder->RefreshCounts(false);
  (void)folder->FindChild(QStringLiteral("c0"));

  std::vector<TCustomFolder*> children;
  folder->GetChildren(children);
  folder->GetDetachedChildren(children);
  for (TCustomFolder* c : children) Walk(root, static_cast<TFolder*>(c), seed, depth + 1);
}

// After the threads have ended: every record is owned by exactly one list of the folder it names
// as owner, lists are sorted, and paths follow the tree.
void CheckTree(TFolder* folder, bool live, std::set<TCatalogItem*>& seen) {
  SCOPED_TRACE(folder->Path().toStdString());
  std::vector<TCatalogItem*> items, removed;
  folder->GetItems(items);
  folder->GetRemovedItems(removed);
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->Owner(), folder);
    if (i > 0) {
      EXPECT_LE(core::CompareFileNames(items[i - 1]->FileName(), items[i]->FileName()), 0);
    }
    if (live) {
      EXPECT_EQ(items[i]->FullPath(),
                core::WithTrailingDelimiter(folder->Path()) + items[i]->FileName());
    }
  }
  for (TCatalogItem* item : removed) EXPECT_EQ(item->Owner(), folder);
  for (auto* list : {&items, &removed})
    for (TCatalogItem* item : *list) EXPECT_TRUE(seen.insert(item).second) << "listed twice";

  std::vector<TCustomFolder*> children, detached;
  folder->GetChildren(children);
  folder->GetDetachedChildren(detached);
  for (size_t i = 0; i < children.size(); ++i) {
    auto* child = static_cast<TFolder*>(children[i]);
    EXPECT_EQ(child->Parent(), folder);
    EXPECT_EQ(child->Path(), core::WithTrailingDelimiter(folder->Path()) + child->Name());
    if (i > 0) {
      EXPECT_LT(static_cast<TFolder*>(children[i - 1])->CompareByName(child), 0);
    }
    CheckTree(child, live, seen);
  }
  for (TCustomFolder* c : detached) CheckTree(static_cast<TFolder*>(c), false, seen);
}

TEST(EngineConcurrency, TreeWalkersAlongsideDeepStructureChanges) {
  core::TDriveInfoRec volume{3, 7, QStringLiteral("V"), QStringLiteral("/v")};
  TFolderRoot root(volume);
  long createdItems = 0;
  auto addItems = [&](TFolder* folder, const QString& prefix, int count) {
    for (int i = 0; i < count; ++i) {
      bool created = false;
      folder->FindOrCreateItem(QStringLiteral("%1%2.jpg").arg(prefix).arg(i), created);
      if (created) ++createdItems;
    }
  };
  // Three levels of folders below the root, records in every one.
  for (int a = 0; a < 3; ++a) {
    TFolder* fa = root.FindOrCreateChild(QStringLiteral("a%1").arg(a));
    addItems(fa, QStringLiteral("img"), 6);
    for (int b = 0; b < 3; ++b) {
      TFolder* fb = fa->FindOrCreateChild(QStringLiteral("b%1").arg(b));
      addItems(fb, QStringLiteral("img"), 6);
      for (int c = 0; c < 2; ++c)
        addItems(fb->FindOrCreateChild(QStringLiteral("c%1").arg(c)), QStringLiteral("img"), 8);
    }
  }

  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::atomic<long> walks{0};
  auto reader = [&](unsigned seed) {
    started.fetch_add(1);
    // At least one whole walk, however fast the structure thread is.
    do {
      Walk(&root, &root, seed, 0);
      walks.fetch_add(1);
    } while (!stop.load());
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < kReaders; ++t) workers.emplace_back(reader, t * 7919u);
  while (started.load() < kReaders) std::this_thread::yield();

  std::mt19937 random(20240611u);
  auto pick = [&](const std::vector<TFolder*>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  for (int round = 0; round < kRounds; ++round) {
    std::vector<TPlaced> placed;
    CollectLive(&root, 0, placed);
    std::vector<TFolder*> top, deep;
    for (const TPlaced& p : placed) (p.Depth == 1 ? top : deep).push_back(p.Folder);
    if (deep.size() < 4) {
      ADD_FAILURE() << "the tree lost its deep folders";
      break;
    }

    // A new folder with a subfolder deep down, moved elsewhere deep down and renamed there.
    TFolder* made = pick(deep)->FindOrCreateChild(QStringLiteral("m%1").arg(round));
    addItems(made, QStringLiteral("x"), 3);
    addItems(made->FindOrCreateChild(QStringLiteral("i")), QStringLiteral("y"), 2);
    if (TFolder* target = pick(deep); made->CanMoveTo(target)) made->SetParent(target);
    made->SetName(QStringLiteral("n%1").arg(round));

    // A whole subtree moves to another top folder under a fresh name.
    TFolder* subtree = deep[round % deep.size()];
    if (TFolder* target = top[size_t(round) % top.size()]; subtree->CanMoveTo(target)) {
      subtree->SetName(QStringLiteral("s%1").arg(round));
      subtree->SetParent(target);
    }

    // A deep folder renamed in place, so its siblings are sorted and numbered again.
    pick(deep)->SetName(QStringLiteral("d%1").arg(round));
    if (round % 2 == 0) made->Delete();
    if (round % 10 == 9) {
      pick(deep)->Delete();
      root.PurgeDeleted(true, true);
    }

    // Records last, after the structure thread's final walk over the tree, so that nothing it
    // locks afterwards orders these list changes before a worker's next look at the lists.
    placed.clear();
    CollectLive(&root, 0, placed);
    deep.clear();
    for (const TPlaced& p : placed)
      if (p.Depth > 1) deep.push_back(p.Folder);
    for (int k = 0; k < 2; ++k) {
      // Records of a deep folder: renamed, deleted, moved to another folder, created, renamed.
      TFolder* holder = pick(deep);
      std::vector<TCatalogItem*> items;
      holder->GetItems(items);
      if (items.size() > 3) {
        items[size_t(round) % items.size()]->SetFileName(
            QStringLiteral("r%1-%2.jpg").arg(round).arg(k));
        items.back()->MarkDeleted();
        if (TFolder* other = pick(deep); other != holder) items.front()->MoveToFolder(other, true);
      }
      bool created = false;
      TCatalogItem* fresh =
          holder->FindOrCreateItem(QStringLiteral("new%1-%2.jpg").arg(round).arg(k), created);
      if (created) ++createdItems;
      fresh->SetFileName(QStringLiteral("q%1-%2.jpg").arg(round).arg(k));
      // A new record that stays under its first name, the list's last change of the round.
      holder->FindOrCreateItem(QStringLiteral("z%1-%2.jpg").arg(round).arg(k), created);
      if (created) ++createdItems;
    }
    // Let the workers walk the changed tree before the next round: of the walks that end from
    // now on, only those that were under way may have missed the changes.
    const long walksNow = walks.load();
    while (walks.load() < walksNow + kReaders + 1) std::this_thread::yield();
  }
  stop.store(true);
  for (auto& w : workers) w.join();

  std::set<TCatalogItem*> seen;
  CheckTree(&root, true, seen);
  EXPECT_EQ(long(seen.size()), createdItems);
  EXPECT_GE(walks.load(), long(kRounds) * 2);
}

}  // namespace
}  // namespace marlo::engine
