/*
 * Tests the worker that lists a target folder's catalog items and the mark filter that selects
 * items afterwards. Each listing test sets up a TListupItemsThreadEx with a target, a depth, a
 * kind set, drop and synchronise flags and a callback, starts it, and makes the main thread wait
 * in PumpUntil until Finished. The callback receives the stage, the current list and the count of
 * new entries, and records them for the test to check. Disk targets come from a temporary tree
 * built by MakeFiles. Album and calendar targets are TFakeFolder objects whose Items point into
 * the fixture's TFolder. Any state the callback captures must outlive the thread, so every helper
 * waits for the end before it returns.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "common/test_support.h"
#include "engine/catalog_item.h"
#include "engine/engine_test_support.h"
#include "engine/fake_folders.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/listup_items_thread.h"
#include "engine/norka_sort_list.h"
#include "engine/select_target_items.h"
#include "platform/thread.h"

namespace marlo::engine {
namespace {

using test::PumpUntil;
using test::TFakeFolder;

// Bit flags combined with | in the cases below; an empty set (0) lists nothing.
constexpr imaging::TFileKindSet kBmp = 0x01, kJpeg = 0x02, kThm = 0x10;
// Bounds each wait, so a hung worker fails the test instead of blocking the run.
constexpr int kWaitMs = 30000;

void WriteJpeg(const QString& path) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  // ASSERT_TRUE in a void helper returns only from this helper, so the calling test goes on after
  // a failed save.
  ASSERT_TRUE(image.save(path, "JPEG"));
}

// Files below base; names ending in .jpg/.JPG are real JPEG files, the others a few bytes.
void MakeFiles(const QString& base, const QStringList& files) {
  for (const QString& file : files) {
    const QString path = base + QLatin1Char('/') + file;
    // mkpath creates every missing parent, e.g. a, a/b and a/b/c before a/b/c/e1.jpg is written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // The match ignores case, so r2.JPG also gets real JPEG content.
    if (file.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
      WriteJpeg(path);
    else
      ASSERT_TRUE(test::WriteWholeFile(path, QByteArray("data")));
  }
}

// The sample disk tree: files at every level down to the fourth, and an empty folder.
QString MakeSampleTree() {
  const QString base = test::MakeTempFolder(QStringLiteral("listup"));
  // Levels below base: the r files at 0, a1 at 1, b1 and b.bmp at 2, c1 at 3 and e1 at 4; note.txt
  // matches no kind set used here.
  MakeFiles(base, {"r1.jpg", "r2.JPG", "r.bmp", "r.thm", "note.txt", "a/a1.jpg", "a/b/b1.jpg",
                   "a/b/b.bmp", "a/b/c/c1.jpg", "a/b/c/e/e1.jpg", "d/d1.jpg"});
  // A folder with no files, which must add nothing to any listing.
  QDir().mkpath(base + QStringLiteral("/empty"));
  return base;
}

// What the callback saw.
struct TListing {
  // One entry per callback call, in call order; NewCounts runs parallel to it.
  std::vector<uint8_t> Stages;
  std::vector<int32_t> NewCounts;
  // Copied on every call, so after the run it holds only the list of the final report.
  std::vector<TCatalogItem*> Items;  // the list at the last report
  QString Error;
  // Both flags start true and are ANDed on each call, so each stays true only if every call ran on
  // (or off) the main thread; with no calls both stay true.
  bool OnUiThread = true;
  bool OffUiThread = true;
};

// Brace-initialised by position as {target, depth, kinds, drop, synchronise}, so a case can give
// only its leading fields.
struct TListingSetup {
  TCustomFolder* Target = nullptr;
  uint8_t Depth = 0;
  imaging::TFileKindSet Kinds = kJpeg;
  bool Drop = false;
  bool Synchronise = true;
};

void Configure(TListupItemsThreadEx& thread, const TListingSetup& setup, TListing& result) {
  thread.SetTarget(setup.Target);
  thread.SetDepth(setup.Depth);
  thread.SetKinds(setup.Kinds);
  thread.SetDropUnavailable(setup.Drop);
  thread.SetSynchronise(setup.Synchronise);
  // Captures result by reference; the caller must keep result alive until the thread has finished
  // calling back.
  thread.SetCallback([&result](TListupItemsThreadEx* t, const std::vector<TCatalogItem*>* list,
                               uint8_t stage, int32_t newCount) {
    const bool onUi = platform::TThread::IsMainThread();
    result.OnUiThread = result.OnUiThread && onUi;
    result.OffUiThread = result.OffUiThread && !onUi;
    result.Stages.push_back(stage);
    result.NewCounts.push_back(newCount);
    result.Items = *list;
    result.Error = t->ErrorMessage();
    // While a callback runs, the thread's own Stage and ReportedList must match the arguments it
    // was called with.
    EXPECT_EQ(t->Stage(), stage);
    EXPECT_EQ(t->ReportedList(), list);
  });
}

// Runs one listing on an owned thread and waits (bounded) for its end.
TListing RunListing(const TListingSetup& setup) {
  TListing result;
  auto thread = std::make_unique<TListupItemsThreadEx>();
  Configure(*thread, setup, result);
  thread->Start();
  // With synchronise set, the callbacks reach the main thread while it waits here, which is what
  // the OnUiThread checks rely on. Returning without a Finished thread would leave the unique_ptr
  // to destroy a running thread.
  EXPECT_TRUE(PumpUntil([&] { return thread->Finished(); }, kWaitMs)) << "listing hangs";
  return result;
}

QStringList Relative(const std::vector<TCatalogItem*>& items, const QString& base) {
  QStringList names;
  // Relative paths keep the expectations independent of where the temporary folder was made.
  for (TCatalogItem* item : items) names << QDir(base).relativeFilePath(item->FullPath());
  return names;
}

TEST(ListupItemsThread, DiskFolderByDepthAndKinds) {
  const QString base = MakeSampleTree();
  TFolderTreeListEx tree;
  // The tree gives the folder object for the disk path; the listing reads the disk below it.
  TFolder* target = tree.FindFolderByPath(base);
  ASSERT_NE(target, nullptr);
  struct TCase {
    uint8_t Depth;
    imaging::TFileKindSet Kinds;
    QStringList Expected;
  };
  // Expected names are in sorted order because names is sorted before the compare. In these
  // expectations depth 2 stops at a/b, while depth 3 reaches a/b/c/e/e1.jpg on the fourth level.
  const TCase cases[] = {
      {0, kJpeg, {"r1.jpg", "r2.JPG"}},
      {1, kJpeg, {"a/a1.jpg", "d/d1.jpg", "r1.jpg", "r2.JPG"}},
      {2, kJpeg, {"a/a1.jpg", "a/b/b1.jpg", "d/d1.jpg", "r1.jpg", "r2.JPG"}},
      {3,
       kJpeg,
       {"a/a1.jpg", "a/b/b1.jpg", "a/b/c/c1.jpg", "a/b/c/e/e1.jpg", "d/d1.jpg", "r1.jpg",
        "r2.JPG"}},
      {1, kJpeg | kBmp, {"a/a1.jpg", "d/d1.jpg", "r.bmp", "r1.jpg", "r2.JPG"}},
      {3, kBmp, {"a/b/b.bmp", "r.bmp"}},
      {3, kThm, {"r.thm"}},
      {3, 0, {}},
  };
  for (const TCase& c : cases) {
    const TListing listing = RunListing({target, c.Depth, c.Kinds});
    const QString label = QStringLiteral("depth %1 kinds %2").arg(c.Depth).arg(c.Kinds);
    // With no batching set, there are no partial reports between start and completion.
    EXPECT_EQ(listing.Stages, (std::vector<uint8_t>{lsStarted, lsCompleted})) << qPrintable(label);
    // The started report brings no new entries; the completed one brings the whole list at once.
    EXPECT_EQ(listing.NewCounts, (std::vector<int32_t>{0, int32_t(c.Expected.size())}))
        << qPrintable(label);
    EXPECT_TRUE(listing.OnUiThread);
    QStringList names = Relative(listing.Items, base);
    // Each folder's files together, folders depth first in name order.
    QStringList folders;
    // Collapses runs of one folder, e.g. [".", ".", "a", "a/b"] becomes [".", "a", "a/b"].
    for (const QString& name : names) {
      const QString folder = QFileInfo(name).path();
      if (folders.isEmpty() || folders.last() != folder) folders << folder;
    }
    QStringList sortedFolders = folders;
    sortedFolders.sort();
    sortedFolders.removeDuplicates();
    // Equality with the sorted, de-duplicated copy proves two things: no folder's files are split,
    // and the folders come in path order. Because "." sorts before letters, the root's files come
    // first.
    EXPECT_EQ(folders, sortedFolders) << qPrintable(label);
    names.sort();
    EXPECT_EQ(names, c.Expected) << qPrintable(label);
  }
}

TEST(ListupItemsThread, DiskFolderEdgeCases) {
  const QString base = MakeSampleTree();
  TFolderTreeListEx tree;
  TFolder* target = tree.FindFolderByPath(base);
  ASSERT_NE(target, nullptr);

  // A folder that is not on disk: an empty list, completed.
  TListing listing = RunListing({tree.FindFolderByPath(base + QStringLiteral("/no/such")), 3});
  EXPECT_EQ(listing.Stages, (std::vector<uint8_t>{lsStarted, lsCompleted}));
  EXPECT_TRUE(listing.Items.empty());

  // Dropping unavailable items keeps only those of folders that are shown.
  target->SetDisplayState(1);
  listing = RunListing({target, 1, kJpeg, true});
  QStringList names = Relative(listing.Items, base);
  names.sort();
  EXPECT_EQ(names, (QStringList{"r1.jpg", "r2.JPG"}));

  // Without synchronising the callback runs on the worker.
  listing = RunListing({target, 0, kJpeg, false, false});
  EXPECT_EQ(listing.Stages, (std::vector<uint8_t>{lsStarted, lsCompleted}));
  EXPECT_TRUE(listing.OffUiThread);
  EXPECT_EQ(listing.Items.size(), 2u);
}

// Photos of a disk folder that albums and calendar nodes refer to.
class ListupMembers : public ::testing::Test {
 protected:
  // The shared folder all photos live in, marked shown so that its items are not dropped as
  // unavailable.
  ListupMembers() : FHome(QStringLiteral("/photos")) { FHome.SetDisplayState(1); }

  // A repeated name returns the existing item, so kind and missing are overwritten. In the
  // expectations, kind 1 passes kJpeg and kind 0 passes kBmp.
  TCatalogItem* Photo(const char* name, uint8_t kind = 1, bool missing = false) {
    bool created = false;
    TCatalogItem* item = FHome.FindOrCreateItem(QString::fromLatin1(name), created);
    item->SetFileKind(kind);
    item->SetMissing(missing);
    return item;
  }

  static std::vector<QString> Names(const std::vector<TCatalogItem*>& items) {
    std::vector<QString> names;
    for (TCatalogItem* item : items) names.push_back(item->FileName());
    return names;
  }

  // Owns the items; the fake folders hold only pointers into it, so it must outlive every listing.
  TFolder FHome;
};

TEST_F(ListupMembers, AlbumListsItsMembersInAlbumOrder) {
  // Both album kinds must give the same results.
  for (int kind : {fkAlbum, fkAlbumType1or3}) {
    TFakeFolder album(kind, QStringLiteral("\\Site\\A"));
    // The order is deliberately not by name: the listing must keep this order, leaving out only
    // what the kind set or dropping removes.
    album.Items = {Photo("p3.jpg"), Photo("p1.jpg"), Photo("p6.bmp", 0), Photo("p5.jpg", 1, true),
                   Photo("p2.jpg")};
    struct TCase {
      imaging::TFileKindSet Kinds;
      bool Drop;
      std::vector<QString> Expected;
    };
    const TCase cases[] = {
        {kJpeg, false, {"p3.jpg", "p1.jpg", "p5.jpg", "p2.jpg"}},
        {kJpeg, true, {"p3.jpg", "p1.jpg", "p2.jpg"}},
        {kJpeg | kBmp, false, {"p3.jpg", "p1.jpg", "p6.bmp", "p5.jpg", "p2.jpg"}},
        {0, false, {}},
    };
    for (const TCase& c : cases) {
      const TListing listing = RunListing({&album, 0, c.Kinds, c.Drop});
      EXPECT_EQ(listing.Stages, (std::vector<uint8_t>{lsStarted, lsCompleted}));
      EXPECT_EQ(Names(listing.Items), c.Expected) << kind << " " << int(c.Kinds) << c.Drop;
    }
  }
}

TEST_F(ListupMembers, CalendarFolderListsLevelByLevel) {
  TFakeFolder year(fkCalendarYear, QStringLiteral("2024"));
  TFakeFolder may(fkCalendarMonth, QStringLiteral("2024\\05"));
  TFakeFolder june(fkCalendarMonth, QStringLiteral("2024\\06"));
  TFakeFolder day17(fkCalendarDay, QStringLiteral("2024\\05\\17"));
  TFakeFolder day18(fkCalendarDay, QStringLiteral("2024\\05\\18"));
  TFakeFolder day30(fkCalendarDay, QStringLiteral("2024\\06\\30"));
  year.AddChild(&may);
  year.AddChild(&june);
  may.AddChild(&day17);
  may.AddChild(&day18);
  june.AddChild(&day30);
  year.Items = {Photo("y.jpg")};
  may.Items = {Photo("m5.jpg")};
  june.Items = {Photo("m6.jpg")};
  day17.Items = {Photo("a.jpg"), Photo("b.jpg", 1, true), Photo("bm.bmp", 0)};
  day18.Items = {Photo("c.jpg")};
  day30.Items = {Photo("d.jpg")};

  struct TCase {
    TCustomFolder* Target;
    uint8_t Depth;
    imaging::TFileKindSet Kinds;
    std::vector<QString> Expected;
  };
  // Calendars are listed level by level, e.g. year, then both months, then every day, instead of
  // the disk walk's depth-first order. Depth 3 gives the same as depth 2 because there are only
  // three levels.
  const TCase cases[] = {
      {&year, 0, kJpeg, {"y.jpg"}},
      {&year, 1, kJpeg, {"y.jpg", "m5.jpg", "m6.jpg"}},
      {&year, 2, kJpeg, {"y.jpg", "m5.jpg", "m6.jpg", "a.jpg", "c.jpg", "d.jpg"}},
      {&year, 3, kJpeg, {"y.jpg", "m5.jpg", "m6.jpg", "a.jpg", "c.jpg", "d.jpg"}},
      {&may, 3, kJpeg | kBmp, {"m5.jpg", "a.jpg", "bm.bmp", "c.jpg"}},
      {&day17, 3, kJpeg, {"a.jpg"}},
  };
  for (const TCase& c : cases) {
    // Unavailable photos never appear, whether or not dropping was asked for.
    const TListing listing = RunListing({c.Target, c.Depth, c.Kinds, false});
    EXPECT_EQ(listing.Stages, (std::vector<uint8_t>{lsStarted, lsCompleted}));
    EXPECT_EQ(Names(listing.Items), c.Expected)
        << c.Target->GetPath().toStdString() << " depth " << int(c.Depth);
  }
}

// The calendar watcher may move a photo from a day already listed to one still to come while
// the listing walks: it is listed once.
TEST_F(ListupMembers, CalendarPhotoMovedDuringTheListingIsListedOnce) {
  TFakeFolder month(fkCalendarMonth, QStringLiteral("2024\\05"));
  TFakeFolder day17(fkCalendarDay, QStringLiteral("2024\\05\\17"));
  TFakeFolder day18(fkCalendarDay, QStringLiteral("2024\\05\\18"));
  month.AddChild(&day17);
  month.AddChild(&day18);
  TCatalogItem* moved = Photo("a.jpg");
  day17.Items = {moved, Photo("b.jpg")};
  day18.Items = {Photo("c.jpg")};
  std::vector<TCatalogItem*> last;
  auto thread = std::make_unique<TListupItemsThreadEx>();
  thread->SetTarget(&month);
  thread->SetDepth(3);
  thread->SetKinds(kJpeg);
  thread->SetSynchronise(true);
  thread->SetBatching(1, 0);  // a report after each day
  thread->SetCallback(
      [&](TListupItemsThreadEx*, const std::vector<TCatalogItem*>* list, uint8_t stage, int32_t) {
        // After the first day: a.jpg gets another date and is filed in the 18th.
        if (stage == lsPartial && day17.Items.size() == 2) {
          day17.Items = {day17.Items[1]};
          // a.jpg is put first in the 18th, a day the walk has not reached yet.
          day18.Items.insert(day18.Items.begin(), moved);
        }
        last = *list;
      });
  thread->Start();
  ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }, kWaitMs));
  // a.jpg keeps its first place and is not added again from the 18th.
  EXPECT_EQ(Names(last), (std::vector<QString>{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST(ListupItemsThread, TargetsThatCannotBeListedFail) {
  // A fake with an unlisted kind; its class name is expected back inside the error message.
  TFakeFolder odd(5, QStringLiteral("odd"), QStringLiteral("TOddFolder"));
  struct TCase {
    TCustomFolder* Target;
    QString Message;
  };
  // Messages are compared exactly, so any change to their wording breaks these cases.
  const TCase cases[] = {
      {nullptr, QStringLiteral("ターゲットが指定されていません。")},
      {&odd, QStringLiteral("ターゲットは不明な形式です。(TOddFolder)")},
  };
  for (const TCase& c : cases) {
    const TListing listing = RunListing({c.Target, 3});
    EXPECT_EQ(listing.Stages, (std::vector<uint8_t>{lsStarted, lsFailed}));
    EXPECT_EQ(listing.Error, c.Message);
    // A failed listing reports an empty list.
    EXPECT_TRUE(listing.Items.empty());
  }
}

// Partial reports by the batching rules: every report's list is the previous one with entries
// added at its end, and the last one is what an unbatched listing gives.
TEST(ListupItemsThread, PartialReportsOnlyGrowAtTheEnd) {
  const QString base = test::MakeTempFolder(QStringLiteral("batches"));
  QStringList files;
  for (int f = 0; f < 6; ++f)
    for (int i = 0; i < 5; ++i) files << QStringLiteral("f%1/p%2.jpg").arg(f).arg(i);
  MakeFiles(base, files);
  TFolderTreeListEx tree;
  TFolder* target = tree.FindFolderByPath(base);
  // The unbatched result is the reference that every batched run's final list must equal.
  const TListing whole = RunListing({target, 3});
  ASSERT_EQ(whole.Items.size(), 30u);
  struct TCase {
    int32_t FirstBatch, IntervalMs;
    bool Synchronise;
    int Partials;  // -1: at least one
    int32_t MaxBatch = 0;
  };
  const TCase cases[] = {
      {0, 0, true, 0},        // batching off: started and completed only
      {7, 3600000, true, 1},  // one batch at a page's worth, then nothing until the end
      {1, 0, true, 6},        // a batch after each folder that brought files
      {1, 0, false, 6},       // the same on the worker's own thread
      {1000, 0, true, -1},    // never a page's worth: the interval sends what there is
      // Reports held back by a long interval: a folder's five files fill the largest batch.
      {1000, 3600000, true, 6, 5},
      {1000, 3600000, true, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.FirstBatch << " " << c.IntervalMs << " " << c.Synchronise
                                    << " " << c.MaxBatch);
    std::vector<std::vector<TCatalogItem*>> lists;
    std::vector<uint8_t> stages;
    std::vector<int32_t> newCounts;
    std::vector<bool> appended;
    auto thread = std::make_unique<TListupItemsThreadEx>();
    thread->SetTarget(target);
    thread->SetDepth(3);
    thread->SetKinds(kJpeg);
    thread->SetSynchronise(c.Synchronise);
    thread->SetBatching(c.FirstBatch, c.IntervalMs, c.MaxBatch);
    thread->SetCallback([&](TListupItemsThreadEx* t, const std::vector<TCatalogItem*>* list,
                            uint8_t stage, int32_t newCount) {
      stages.push_back(stage);
      lists.push_back(*list);
      newCounts.push_back(newCount);
      appended.push_back(t->Appended());
    });
    thread->Start();
    ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }, kWaitMs));
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), lsStarted);
    EXPECT_EQ(stages.back(), lsCompleted);
    const auto partials = std::count(stages.begin(), stages.end(), lsPartial);
    if (c.Partials >= 0)
      EXPECT_EQ(partials, c.Partials);
    else
      EXPECT_GE(partials, 1);
    // The first report after lsStarted is the first partial one, and it must hold at least a
    // page's worth.
    if (c.FirstBatch == 7) EXPECT_GE(lists[1].size(), 7u);
    for (size_t i = 1; i < lists.size(); ++i) {
      EXPECT_TRUE(appended[i]);
      // Each report's growth must equal its newCount, e.g. 7 entries after 0 gives 7.
      ASSERT_EQ(int32_t(lists[i].size() - lists[i - 1].size()), newCounts[i]);
      // The earlier list must be an unchanged prefix of the later one.
      EXPECT_TRUE(std::equal(lists[i - 1].begin(), lists[i - 1].end(), lists[i].begin()));
      // A partial report is never sent without new entries.
      if (stages[i] == lsPartial) EXPECT_GT(newCounts[i], 0);
    }
    EXPECT_EQ(lists.back(), whole.Items);
  }
}

// With a batch order the worker sorts each report's new entries; what was reported before keeps
// its place, and the owner is told the order it may rely on.
TEST(ListupItemsThread, BatchesComeSortedInTheGivenOrder) {
  const QString base = test::MakeTempFolder(QStringLiteral("sorted-batches"));
  QStringList files;
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 5; ++i) files << QStringLiteral("f%1/p%2.jpg").arg(f).arg((i * 3) % 5);
  MakeFiles(base, files);
  TFolderTreeListEx tree;
  TFolder* target = tree.FindFolderByPath(base);
  std::vector<std::vector<TCatalogItem*>> lists;
  std::vector<int32_t> newCounts;
  auto thread = std::make_unique<TListupItemsThreadEx>();
  thread->SetTarget(target);
  thread->SetDepth(3);
  thread->SetKinds(kJpeg);
  thread->SetSynchronise(true);
  thread->SetBatching(1, 0);
  thread->SetBatchOrder(skFileName, false, false);
  // Owners can ask whether batches arrive in a given order; it holds only for the exact arguments
  // given to SetBatchOrder.
  EXPECT_TRUE(thread->BatchesSortedAs(skFileName, false, false));
  EXPECT_FALSE(thread->BatchesSortedAs(skFileName, true, false));
  thread->SetCallback([&](TListupItemsThreadEx*, const std::vector<TCatalogItem*>* list, uint8_t,
                          int32_t newCount) {
    lists.push_back(*list);
    newCounts.push_back(newCount);
  });
  thread->Start();
  ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }, kWaitMs));
  ASSERT_EQ(lists.back().size(), 20u);
  // Built from the same arguments as the batch order, so it is the comparison the new entries must
  // satisfy.
  const TCatalogCompare descending = SelectCatalogComparator(skFileName, false, false);
  for (size_t i = 1; i < lists.size(); ++i) {
    EXPECT_TRUE(std::equal(lists[i - 1].begin(), lists[i - 1].end(), lists[i].begin()));
    // Starts one past the first new entry so that each adjacent pair of new entries is compared.
    // Example: size 10 with 5 new gives k from 6 to 9. The boundary with older entries is not
    // checked, and with 0 new entries the loop does not run.
    for (size_t k = lists[i].size() - static_cast<size_t>(newCounts[i]) + 1; k < lists[i].size();
         ++k)
      EXPECT_LT(descending(lists[i][k - 1], lists[i][k]), 0) << i << " " << k;
  }
}

// Terminates the listing when the scan creates the folder of the given name.
struct TTerminateOnCreation {
  TListupItemsThreadEx* Thread = nullptr;
  QString Name;
  // A plain function with a void* context, matching the change handler pair; it calls Terminate
  // when a folder with the watched name is created.
  static void Proc(void* context, TCustomFolder* folder, TFolderUpdateType code, intptr_t) {
    auto* self = static_cast<TTerminateOnCreation*>(context);
    if (code == TFolderUpdateType::futCreated && folder->GetDisplayName() == self->Name)
      self->Thread->Terminate();
  }
};

TEST(ListupItemsThread, TerminatedMidwayReportsThePartialList) {
  const QString base = MakeSampleTree();
  // A standalone folder not in a tree, so the handler installed below sees the folders its scan
  // creates.
  TFolder target(base);
  TListing result;
  auto thread = std::make_unique<TListupItemsThreadEx>();
  Configure(*thread, {&target, 3}, result);
  // The scan of a creates b: the listing stops before it reaches b.
  TTerminateOnCreation terminator{thread.get(), QStringLiteral("b")};
  target.SetChangeHandler({&TTerminateOnCreation::Proc, &terminator});
  thread->Start();
  ASSERT_TRUE(PumpUntil([&] { return thread->Finished(); }, kWaitMs));
  EXPECT_EQ(result.Stages, (std::vector<uint8_t>{lsStarted, lsCancelled}));
  // The cancelled report still carries what was listed before the stop: the two root JPEGs and
  // a/a1.jpg.
  EXPECT_EQ(result.NewCounts, (std::vector<int32_t>{0, 3}));
  QStringList names = Relative(result.Items, base);
  names.sort();
  EXPECT_EQ(names, (QStringList{"a/a1.jpg", "r1.jpg", "r2.JPG"}));
}

// Tells when a thread that frees itself is gone.
class TProbeThread : public TListupItemsThreadEx {
 public:
  explicit TProbeThread(std::atomic<bool>* gone) : FGone(gone) {}
  ~TProbeThread() override { FGone->store(true); }

 private:
  // Not owned; it points to the test's flag, which outlives the thread.
  std::atomic<bool>* FGone;
};

TEST(ListupItemsThread, TerminatedByItsOwnerItStopsAndFreesItself) {
  const QString base = test::MakeTempFolder(QStringLiteral("big"));
  QStringList files;
  // Thirty folders of three files, 90 in all, so the listing is still running when Terminate
  // arrives.
  for (int f = 0; f < 30; ++f)
    for (int i = 0; i < 3; ++i) files << QStringLiteral("f%1/p%2.jpg").arg(f).arg(i);
  MakeFiles(base, files);
  TFolderTreeListEx tree;
  TFolder* target = tree.FindFolderByPath(base);

  // The grid's way: free on terminate, terminated as soon as it has started.
  std::atomic<bool> gone{false};
  bool handlerOnUi = false;
  TListing result;
  auto* thread = new TProbeThread(&gone);
  Configure(*thread, {target, 3}, result);
  // Replaces the callback set by Configure; this one terminates from inside the started report.
  thread->SetCallback(
      [&](TListupItemsThreadEx* t, const std::vector<TCatalogItem*>* list, uint8_t stage, int32_t) {
        result.Stages.push_back(stage);
        result.Items = *list;
        if (stage == lsStarted) t->Terminate();
      });
  thread->SetOnTerminate(
      [&](platform::TThread*) { handlerOnUi = platform::TThread::IsMainThread(); });
  thread->SetFreeOnTerminate(true);
  thread->Start();
  // Once started with free-on-terminate, the object may delete itself at any moment, so the
  // pointer is dropped.
  thread = nullptr;  // not to be touched any more
  ASSERT_TRUE(PumpUntil([&] { return gone.load(); }, kWaitMs));
  EXPECT_EQ(result.Stages, (std::vector<uint8_t>{lsStarted, lsCancelled}));
  // Terminated at once, the listing is cancelled with an empty list.
  EXPECT_TRUE(result.Items.empty());
  EXPECT_TRUE(handlerOnUi);

  // An owner that deletes a running thread waits for it to stop.
  for (bool synchronise : {false, true}) {
    TListing ignored;
    auto running = std::make_unique<TListupItemsThreadEx>();
    Configure(*running, {target, 3, kJpeg, false, synchronise}, ignored);
    running->Start();
    // Destroying the thread while it runs must return only after the worker stops; at most the two
    // stage reports may have been delivered by then.
    running.reset();
    EXPECT_LE(ignored.Stages.size(), 2u);
  }
}

TEST(SelectTargetItems, MarkFiltersInBothModes) {
  // Item 0 has no marks; item 7 combines two of them.
  TCatalogItem items[8];
  items[1].SetRetakeRequest(true);
  items[2].SetStarLevel(1);
  items[3].SetStarLevel(2);
  items[4].SetStarLevel(3);
  items[5].IncPrintCount();
  items[6].SetDeleteReserve(true);
  items[7].SetStarLevel(2);
  items[7].SetRetakeRequest(true);
  struct TCase {
    TMarkFilterSet Filters;
    bool AllMustMatch;
    std::vector<int> Kept;
  };
  const TCase cases[] = {
      {0x01, false, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0x01, true, {0, 1, 2, 3, 4, 5, 6, 7}},
      {0x00, false, {}},
      {0x00, true, {}},
      {0x02, false, {1, 7}},
      {0x02 | 0x08, true, {7}},
      {0x02 | 0x08, false, {1, 3, 7}},
      {0x04, false, {2}},
      {0x10, false, {4}},
      {0x20, false, {2, 3, 4, 7}},
      {0x40, false, {5}},
      {0x80, false, {6}},
      {0x01 | 0x80, true, {6}},  // "all files" does not widen the strict mode
  };
  for (const TCase& c : cases) {
    std::vector<TCatalogItem*> list;
    // A null after each item: in every expectation the nulls are gone, and survivors keep their
    // order.
    for (TCatalogItem& item : items) {
      list.push_back(&item);
      list.push_back(nullptr);
    }
    // Filters the list in place. The strict mode (AllMustMatch) keeps only items matching every
    // selected filter, the other mode any one, e.g. 0x02|0x08 keeps {7} or {1, 3, 7}.
    SelectTargetItems(c.Filters, c.AllMustMatch, list);
    std::vector<TCatalogItem*> expected;
    for (int i : c.Kept) expected.push_back(&items[i]);
    EXPECT_EQ(list, expected) << int(c.Filters) << " " << c.AllMustMatch;
  }
}

}  // namespace
}  // namespace marlo::engine
