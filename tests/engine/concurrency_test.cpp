// Worker threads walk the whole folder tree (as the listing, thumbnail and tree workers do) while
// one thread changes it deep down, by hand (folders created, moved, renamed and deleted, photo
// records renamed, moved, created and deleted) or by scanning the disk. Nothing may crash or
// hang, the tree must be consistent afterwards, and under ThreadSanitizer (the MARLO_TSAN build)
// no race or lock-order inversion may be reported.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_root.h"
#include "engine/norka_sort_list.h"
#include "imaging/decode_fixtures.h"

namespace marlo::engine {
namespace {

constexpr int kReaders = 3;
// Deeper than any tree these tests build: a walker that goes further is walking a cycle.
constexpr int kMaxDepth = 64;

// What a worker does with one folder and its records, then the same for its children and its
// deleted children (views may still hold those). With readFacts it also reads the image facts
// of records whose facts are unknown, from the file, as the thumbnail workers do.
void Walk(TFolder* root, TFolder* folder, unsigned& seed, int depth, bool readFacts) {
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
    if (readFacts) (void)item->Pixels();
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
  (void)folder->Missing();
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
  for (TCustomFolder* c : children)
    Walk(root, static_cast<TFolder*>(c), seed, depth + 1, readFacts);
}

// kReaders workers walking the tree from its root over and over, from construction until
// destruction; each makes at least one whole walk.
class TWalkers {
 public:
  TWalkers(TFolder* root, bool readFacts) {
    std::atomic<int> started{0};
    for (unsigned t = 0; t < kReaders; ++t) {
      FThreads.emplace_back([this, root, readFacts, &started, seed = t * 7919u]() mutable {
        started.fetch_add(1);
        do {
          Walk(root, root, seed, 0, readFacts);
          FWalks.fetch_add(1);
        } while (!FStop.load());
      });
    }
    while (started.load() < kReaders) std::this_thread::yield();
  }
  ~TWalkers() {
    FStop.store(true);
    for (auto& t : FThreads) t.join();
  }
  TWalkers(const TWalkers&) = delete;
  TWalkers& operator=(const TWalkers&) = delete;

  // Returns after at least one walk has gone over the tree as it is now: of the walks that end
  // from now on, only those that were under way may have missed the latest changes.
  void AwaitFreshWalk() const {
    const long now = FWalks.load();
    while (FWalks.load() < now + kReaders + 1) std::this_thread::yield();
  }
  long Walks() const { return FWalks.load(); }

 private:
  std::atomic<bool> FStop{false};
  std::atomic<long> FWalks{0};
  std::vector<std::thread> FThreads;
};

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
  constexpr int kRounds = 120;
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

  std::mt19937 random(20240611u);
  auto pick = [&](const std::vector<TFolder*>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  {
    TWalkers walkers(&root, false);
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
          if (TFolder* other = pick(deep); other != holder)
            items.front()->MoveToFolder(other, true);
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
      walkers.AwaitFreshWalk();
    }
  }

  std::set<TCatalogItem*> seen;
  CheckTree(&root, true, seen);
  EXPECT_EQ(long(seen.size()), createdItems);
}

// Scans a folder's photo files and subfolders, then those subfolders that are on disk.
void ScanTree(TFolder* folder) {
  std::vector<TCatalogItem*> files;
  folder->SearchFiles(files);
  std::vector<TFolder*> found;
  folder->ScanSubfolders(&found);
  for (TFolder* child : found) ScanTree(child);
}

// After a last scan: a folder is missing exactly when its directory is gone, and every folder
// that is there lists exactly the photo files in its directory.
void CheckMirrorsDisk(TFolder* folder) {
  SCOPED_TRACE(folder->Path().toStdString());
  const QDir dir(folder->Path());
  EXPECT_EQ(folder->Missing(), !dir.exists());
  if (!folder->Missing()) {
    std::set<QString> onDisk, listed;
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files))
      onDisk.insert(name);
    std::vector<TCatalogItem*> items;
    folder->GetItems(items);
    for (TCatalogItem* item : items) {
      listed.insert(item->FileName());
      EXPECT_EQ(item->Presence(), psPresent);
    }
    EXPECT_EQ(listed, onDisk);
  }
  std::vector<TCustomFolder*> children;
  folder->GetChildren(children);
  for (TCustomFolder* c : children) CheckMirrorsDisk(static_cast<TFolder*>(c));
}

// The updater scans the tree while files and folders come and go on disk between its scans; the
// workers walk the tree and read the photos' image facts meanwhile.
TEST(EngineConcurrency, TreeWalkersAlongsideScans) {
  constexpr int kRounds = 30;
  const QString base = test::MakeTempFolder(QStringLiteral("scan"));
  const QByteArray jpeg = test::EncodeTestJpeg(16, 12);
  std::vector<QString> dirs;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 3; ++b) {
      const QString dir = QStringLiteral("%1/a%2/b%3").arg(base).arg(a).arg(b);
      ASSERT_TRUE(QDir().mkpath(dir));
      for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(test::WriteWholeFile(QStringLiteral("%1/img%2.jpg").arg(dir).arg(i), jpeg));
      dirs.push_back(dir);
    }
  }
  core::TDriveInfoRec volume;
  core::GetVolumeRecord(base, volume);
  volume.RootPath = base;
  TFolderRoot root(volume);
  ScanTree(&root);

  {
    TWalkers walkers(&root, true);
    for (int round = 0; round < kRounds; ++round) {
      const QString& here = dirs[size_t(round) % dirs.size()];
      const QString& there = dirs[size_t(round + 2) % dirs.size()];
      // A photo arrives, one is renamed, one is deleted, one is rewritten with other content.
      test::WriteWholeFile(QStringLiteral("%1/n%2.jpg").arg(here).arg(round), jpeg);
      QFile::rename(QStringLiteral("%1/img%2.jpg").arg(there).arg(round % 4),
                    QStringLiteral("%1/r%2.jpg").arg(there).arg(round));
      if (round >= 4)
        QFile::remove(
            QStringLiteral("%1/n%2.jpg").arg(dirs[size_t(round - 4) % dirs.size()]).arg(round - 4));
      test::WriteWholeFile(QStringLiteral("%1/img%2.jpg").arg(here).arg((round + 1) % 4),
                           test::EncodeTestJpeg(8 + round, 8));
      // A folder with a photo arrives; an older one goes away.
      const QString sub = QStringLiteral("%1/s%2").arg(here).arg(round);
      QDir().mkpath(sub + QStringLiteral("/deeper"));
      test::WriteWholeFile(sub + QStringLiteral("/deeper/p.jpg"), jpeg);
      if (round >= 3) {
        const QString& older = dirs[size_t(round - 3) % dirs.size()];
        QDir(QStringLiteral("%1/s%2").arg(older).arg(round - 3)).removeRecursively();
      }

      ScanTree(&root);
      if (round % 5 == 4) {
        root.Verify(true, true);
        root.PurgeDeletedOrMissing(true, true);
      }
      walkers.AwaitFreshWalk();
    }
  }

  ScanTree(&root);
  std::set<TCatalogItem*> seen;
  CheckTree(&root, true, seen);
  CheckMirrorsDisk(&root);
}

}  // namespace
}  // namespace marlo::engine
