// The grid while its listing is still running: photos arrive in batches, the first page is
// painted before the listing ends, user choices made meanwhile survive later batches, and a
// listing replaced before it ends never shows its photos.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <set>

#include "engine/catalog_item.h"
#include "engine/listup_items_thread.h"
#include "engine/norka_sort_list.h"
#include "ui/catalog_test_support.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using test::Pump;

// folders subfolders of perFolder photos each below a fresh base. The names repeat in every
// subfolder, so sorting by name interleaves the batches of later folders with earlier ones.
QString MakeTree(int folders, int perFolder, const QString& prefix) {
  const QString base = marlo::test::MakeTempFolder(prefix);
  QImage image(32, 24, QImage::Format_RGB32);
  for (int f = 0; f < folders; ++f) {
    const QString folder = base + QStringLiteral("/s%1").arg(f, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < perFolder; ++i) {
      image.fill(QColor::fromHsv((f * 40 + i * 7) % 360, 150, 200));
      EXPECT_TRUE(image.save(folder + QStringLiteral("/p%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                             "JPEG", 80));
    }
  }
  return base;
}

// One report as the owner saw it.
struct TSeen {
  int Stage = 0;
  int Listed = 0;
  bool Loading = false;
  int PaintedCells = 0;
};

class TCatalogListing : public test::TCatalogFixture {
 protected:
  static constexpr int kFolders = 8, kPerFolder = 20, kTotal = kFolders * kPerFolder;

  void SetUp() override {
    TCatalogFixture::SetUp();
    Base = MakeTree(kFolders, kPerFolder, QStringLiteral("tree"));
    Frame->SetRecursion(3);
    Frame->OnListingProgress = [this](int stage, int listed) {
      Seen.push_back({stage, listed, Frame->Loading(), Grid()->PaintedCellCount()});
      if (OnReport) OnReport(stage, listed);
    };
  }
  // The displayed order must be the order a full sort of the listed photos gives.
  void ExpectSortedAsAWhole() {
    std::vector<TCatalogItem*> expected = Frame->ListedItems();
    engine::SortItems(expected, engine::skFileName, true, Frame->DateMode());
    EXPECT_EQ(Frame->DisplayedItems(), expected);
  }
  int PartialReports() const {
    return static_cast<int>(std::count_if(
        Seen.begin(), Seen.end(), [](const TSeen& s) { return s.Stage == engine::lsPartial; }));
  }

  QString Base;
  std::vector<TSeen> Seen;
  std::function<void(int stage, int listed)> OnReport;
};

TEST_F(TCatalogListing, FirstPageIsPaintedWhileTheListingRunsAndBatchesMergeInOrder) {
  Grid()->ResetPaintedCellCount();
  ASSERT_TRUE(ShowAndWait(Folder(Base)));
  ASSERT_GE(PartialReports(), 1);
  // The first batch is about a page: more than none, less than all, and it was painted at once
  // while the listing still ran.
  const auto first = std::find_if(Seen.begin(), Seen.end(),
                                  [](const TSeen& s) { return s.Stage == engine::lsPartial; });
  EXPECT_GT(first->Listed, 0);
  EXPECT_LT(first->Listed, kTotal);
  EXPECT_TRUE(first->Loading);
  EXPECT_GT(first->PaintedCells, 0);
  // Counts only grow, and the last report has everything.
  for (size_t i = 1; i < Seen.size(); ++i) EXPECT_GE(Seen[i].Listed, Seen[i - 1].Listed);
  EXPECT_EQ(Seen.back().Stage, engine::lsCompleted);
  EXPECT_EQ(Seen.back().Listed, kTotal);
  ASSERT_EQ(Frame->DisplayedItems().size(), size_t(kTotal));
  EXPECT_EQ(std::set<TCatalogItem*>(Frame->DisplayedItems().begin(), Frame->DisplayedItems().end())
                .size(),
            size_t(kTotal));
  ExpectSortedAsAWhole();
  EXPECT_EQ(CountText(), QStringLiteral("160 枚"));
  EXPECT_EQ(Frame->FocusIndex(), 0);
  EXPECT_EQ(Frame->Selection(), std::vector<TCatalogItem*>{Frame->DisplayedItems().front()});
  // Photos of later batches get their thumbnails too, even when the worker had run dry before
  // they came.
  EXPECT_TRUE(Pump([&] {
    for (TCatalogItem* p : Frame->DisplayedItems())
      if (!Cache->IsInRing(p, Frame->ThumbnailSize())) return false;
    return true;
  }));
  // Sorted the other way while batches arrive: still one whole order.
  Seen.clear();
  Frame->SetSort(engine::skFileName, false);
  ASSERT_TRUE(ShowAndWait(Folder(Base)));
  std::vector<TCatalogItem*> expected = Frame->ListedItems();
  engine::SortItems(expected, engine::skFileName, false, false);
  EXPECT_EQ(Frame->DisplayedItems(), expected);
}

// What the user does to the selection during the first batch still holds after the last one,
// although later batches move every photo to another index.
TEST_F(TCatalogListing, SelectionAndAnchorMadeDuringTheListingFollowTheirPhotos) {
  std::vector<TCatalogItem*> chosen;
  TCatalogItem* anchor = nullptr;
  OnReport = [&](int stage, int) {
    if (stage != engine::lsPartial || !chosen.empty()) return;
    const auto& shown = Frame->DisplayedItems();
    ASSERT_GE(shown.size(), 4u);
    Frame->DGCatalogSelectCell(1, 0, Qt::NoModifier);
    Frame->DGCatalogSelectCell(3, 0, Qt::ControlModifier);
    chosen = {shown[1], shown[3]};
    anchor = shown[3];
  };
  ASSERT_TRUE(ShowAndWait(Folder(Base)));
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(Frame->Selection(), chosen);
  EXPECT_EQ(Frame->FocusedItem(), anchor);
  // Shift-click reaches from the anchor's photo, wherever it is now.
  const auto& shown = Frame->DisplayedItems();
  const int from = static_cast<int>(std::find(shown.begin(), shown.end(), anchor) - shown.begin());
  const int to = static_cast<int>(shown.size()) - 1;
  int column = 0, row = 0;
  ASSERT_TRUE(Frame->Layout().CellOf(to, column, row));
  Frame->DGCatalogSelectCell(column, row, Qt::ShiftModifier);
  EXPECT_EQ(Frame->Selection(), std::vector<TCatalogItem*>(shown.begin() + from, shown.end()));
}

TEST_F(TCatalogListing, RefreshReturnsToAPhotoOfALaterBatch) {
  ASSERT_TRUE(ShowAndWait(Folder(Base)));
  // The last displayed photo of the last folder listed: only the last batch brings it.
  const auto& shown = Frame->DisplayedItems();
  const auto it = std::find_if(shown.rbegin(), shown.rend(), [](TCatalogItem* p) {
    return QFileInfo(p->FullPath()).dir().dirName() == QStringLiteral("s07");
  });
  ASSERT_NE(it, shown.rend());
  TCatalogItem* target = *it;
  int column = 0, row = 0;
  ASSERT_TRUE(Frame->Layout().CellOf(static_cast<int>(shown.rend() - it) - 1, column, row));
  Frame->DGCatalogSelectCell(column, row, Qt::NoModifier);
  ASSERT_EQ(Frame->FocusedItem(), target);
  Seen.clear();
  std::vector<bool> heldAtReport;
  OnReport = [&](int stage, int) {
    if (stage == engine::lsPartial) heldAtReport.push_back(Frame->FocusedItem() == target);
  };
  Frame->RefreshItems();
  ASSERT_TRUE(Pump([&] { return !Frame->Loading(); }));
  ASSERT_FALSE(heldAtReport.empty());
  EXPECT_FALSE(heldAtReport.front()) << "the first batch already held the photo";
  EXPECT_EQ(Frame->FocusedItem(), target);
  EXPECT_EQ(Frame->Selection(), std::vector<TCatalogItem*>{target});
  ASSERT_TRUE(Frame->Layout().CellOf(Frame->FocusIndex(), column, row));
  EXPECT_GE(row, Frame->TopRow());
  EXPECT_LT(Frame->CellRect(column, row).top(), Grid()->viewport()->height());
}

// A listing replaced while it runs, at its start or during its first batch, by another folder,
// by nothing or by itself: what is shown afterwards is the new listing's alone.
// A listing stopped while it reports is still running when the frame lets go of it; the owner
// can tell when it has ended (the window waits for that before the engine frees the folders).
TEST_F(TCatalogListing, AStoppedListingIsKnownToRunUntilItEnds) {
  bool stopped = false, endedWhenStopped = true;
  OnReport = [&](int stage, int) {
    if (stopped || stage != engine::lsPartial) return;
    stopped = true;
    Frame->ShowFolder(nullptr);  // inside the listing's report: it waits for this call
    endedWhenStopped = Frame->ListingsEnded();
  };
  Frame->ShowFolder(Folder(Base));
  ASSERT_TRUE(Pump([&] { return stopped; }));
  EXPECT_FALSE(endedWhenStopped);
  EXPECT_TRUE(Pump([&] { return Frame->ListingsEnded(); }));
}

// A frame destroyed while its listing runs takes the busy cursor of that listing with it.
TEST_F(TCatalogListing, AFrameDestroyedMidListingLeavesNoBusyCursor) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  bool destroyed = false;
  OnReport = [&](int stage, int) {
    if (destroyed || stage != engine::lsPartial) return;
    destroyed = true;
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    OnReport = nullptr;
    // Not from inside the report, which runs in the frame: right after it.
    QTimer::singleShot(0, [this] { Frame.reset(); });
  };
  Frame->ShowFolder(Folder(Base));
  ASSERT_TRUE(Pump([&] { return destroyed && Frame == nullptr; }));
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TCatalogListing, ReplacedListingNeverShowsItsPhotos) {
  const QString other = test::MakePhotoFolder(5, QStringLiteral("other"));
  engine::TFolder* big = Folder(Base);
  engine::TFolder* small = Folder(other);
  enum TWith { wOther, wNothing, wSame };
  struct TCase {
    int Stage;
    TWith With;
  };
  const TCase cases[] = {{engine::lsStarted, wOther},
                         {engine::lsPartial, wOther},
                         {engine::lsStarted, wNothing},
                         {engine::lsPartial, wNothing},
                         {engine::lsPartial, wSame}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.Stage << " with " << int(c.With));
    ASSERT_TRUE(ShowAndWait(nullptr));
    engine::TCustomFolder* replacement =
        c.With == wOther  ? static_cast<engine::TCustomFolder*>(small)
        : c.With == wSame ? static_cast<engine::TCustomFolder*>(big)
                          : nullptr;
    bool replaced = false;
    std::vector<TCatalogItem*> everShown;
    Frame->OnCountChanged = [&](int) {
      if (!replaced) return;
      everShown.insert(everShown.end(), Frame->DisplayedItems().begin(),
                       Frame->DisplayedItems().end());
    };
    OnReport = [&](int stage, int) {
      if (replaced || stage != c.Stage) return;
      replaced = true;
      Frame->ShowFolder(replacement);  // inside the old listing's report: it is still running
    };
    Frame->ShowFolder(big);
    // Reports come while their listing waits for them: once every listing has ended and what was
    // posted is handled, no late report of the replaced one can come any more.
    ASSERT_TRUE(Pump([&] { return replaced && !Frame->Loading() && Frame->ListingsEnded(); }));
    QCoreApplication::sendPostedEvents();
    OnReport = nullptr;
    Frame->OnCountChanged = nullptr;
    EXPECT_EQ(Frame->Folder(), replacement);
    const auto& shown = Frame->DisplayedItems();
    if (c.With == wOther) {
      ASSERT_EQ(shown.size(), 5u);
      for (TCatalogItem* p : everShown) EXPECT_EQ(p->Owner(), small);
    } else if (c.With == wNothing) {
      EXPECT_TRUE(shown.empty());
      EXPECT_TRUE(everShown.empty());
      EXPECT_EQ(CountText(), QStringLiteral("0 枚"));
    } else {
      // The same folder again: every photo once, none left over from the first listing's batch.
      ASSERT_EQ(shown.size(), size_t(kTotal));
      EXPECT_EQ(std::set<TCatalogItem*>(shown.begin(), shown.end()).size(), size_t(kTotal));
      ExpectSortedAsAWhole();
    }
  }
}

}  // namespace
}  // namespace marlo::ui
