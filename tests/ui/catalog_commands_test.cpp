// Marks and rotation on the selection, from the keyboard and from the grid's menu: each changes
// the selected photos' records only and raises its photo update event for each of them. Keys
// exist only for the marks the grid shows and the menus offer (the star, the turns); the retake,
// delete and print reservations have none.

#include <QAction>
#include <QMenu>
#include <QTest>
#include <map>
#include <mutex>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "ui/catalog_test_support.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using test::Pump;

// Collects the photo update events the bus delivers.
struct TEventLog {
  std::mutex Lock;
  std::map<TCatalogItem*, std::vector<uint8_t>> Events;
  void Updated(TCatalogItem* photo, uint8_t reason) {
    std::lock_guard guard(Lock);
    Events[photo].push_back(reason);
  }
  std::map<TCatalogItem*, std::vector<uint8_t>> Take() {
    std::lock_guard guard(Lock);
    return std::exchange(Events, {});
  }
};

class TCatalogCommands : public test::TCatalogFixture {
 protected:
  void SetUp() override {
    engine::CreateCatalogUpdateMaster();
    engine::RegisterCatalogUpdateEvent(&Log, true,
                                       engine::MakeCatalogUpdateHandler<&TEventLog::Updated>(&Log));
    TCatalogFixture::SetUp();
    ASSERT_TRUE(ShowAndWait(Folder(test::MakePhotoFolder(6))));
    // The worker reads each photo's facts (orientation among them) once; let it be done first.
    ASSERT_TRUE(Pump([&] {
      for (TCatalogItem* p : Frame->DisplayedItems())
        if (!Cache->IsInRing(p, Frame->ThumbnailSize())) return false;
      return true;
    }));
  }
  void TearDown() override {
    TCatalogFixture::TearDown();
    engine::UnRegisterCatalogUpdateEvent(
        &Log, engine::MakeCatalogUpdateHandler<&TEventLog::Updated>(&Log));
    engine::FreeCatalogUpdateMaster();
  }
  TCatalogItem* Photo(int i) { return Frame->DisplayedItems()[static_cast<size_t>(i)]; }

  TEventLog Log;
  TCatalogItem Marker{QStringLiteral("marker.jpg")};  // in no folder and never shown
};

TEST_F(TCatalogCommands, KeysAndMenuChangeTheSelectionAndRaiseTheirEvents) {
  using TRead = int (*)(TCatalogItem*);
  const TRead rotation = [](TCatalogItem* p) { return p->GetRotation(); };
  const TRead retake = [](TCatalogItem* p) { return int(p->RetakeRequest()); };
  const TRead stars = [](TCatalogItem* p) { return int(p->StarLevel()); };
  const TRead reserve = [](TCatalogItem* p) { return int(p->DeleteReserve()); };
  const TRead prints = [](TCatalogItem* p) { return int(p->PrintCount()); };
  struct TCase {
    int Key;      // a key on the grid, or 0
    int Command;  // else the menu's command
    TRead Read;
    int Expected;  // the selected photos' value afterwards (the steps run in order)
    uint8_t Reason;
  };
  const TCase cases[] = {
      {Qt::Key_BracketRight, 0, rotation, 1, engine::cuTurned},
      {0, ccRotateRight, rotation, 2, engine::cuTurned},
      {Qt::Key_BracketLeft, 0, rotation, 1, engine::cuTurned},
      {0, ccRotateLeft, rotation, 0, engine::cuTurned},
      {0, ccRotateLeft, rotation, 3, engine::cuTurned},
      {0, ccRotateReset, rotation, 0, engine::cuTurned},
      {0, ccRetakeToggle, retake, 1, engine::cuRetakeChanged},
      {0, ccRetakeToggle, retake, 0, engine::cuRetakeChanged},
      {Qt::Key_S, 0, stars, 1, engine::cuStarChanged},
      {0, ccStarNext, stars, 2, engine::cuStarChanged},
      {0, ccDeleteReserveToggle, reserve, 1, engine::cuDeleteReserveChanged},
      {0, ccDeleteReserveToggle, reserve, 0, engine::cuDeleteReserveChanged},
      {0, ccPrintUp, prints, 1, engine::cuPrintCountChanged},
      {0, ccPrintUp, prints, 2, engine::cuPrintCountChanged},
      {0, ccPrintDown, prints, 1, engine::cuPrintCountChanged},
      {0, ccPrintDown, prints, 0, engine::cuPrintCountChanged},
  };
  Grid()->setFocus();
  Frame->DGCatalogSelectCell(1, 0, Qt::NoModifier);
  Frame->DGCatalogSelectCell(3, 0, Qt::ControlModifier);
  ASSERT_EQ(Frame->Selection().size(), 2u);
  QMenu menu;
  Frame->FillCommandMenu(&menu);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.Key << " command " << c.Command);
    Log.Take();
    if (c.Key != 0) {
      QTest::keyClick(Grid(), static_cast<Qt::Key>(c.Key));
    } else {
      auto* action = menu.findChild<QAction*>(QStringLiteral("CatalogCommand%1").arg(c.Command));
      ASSERT_NE(action, nullptr);
      action->trigger();
    }
    for (int i : {1, 3}) EXPECT_EQ(c.Read(Photo(i)), c.Expected) << i;
    for (int i : {0, 2, 4, 5}) EXPECT_EQ(c.Read(Photo(i)), 0) << "unselected photo " << i;
    // The bus delivers in the order raised: once a marker raised now arrives, every event the
    // command raised has arrived too, a stray one for another photo included.
    engine::RaiseCatalogUpdateEvent(&Marker, engine::cuThumbnailDone);
    ASSERT_TRUE(Pump([&] {
      std::lock_guard guard(Log.Lock);
      return Log.Events.count(&Marker) > 0;
    }));
    auto events = Log.Take();
    events.erase(&Marker);
    ASSERT_EQ(events.size(), 2u);
    for (int i : {1, 3}) {
      const auto it = events.find(Photo(i));
      ASSERT_NE(it, events.end()) << i;
      EXPECT_EQ(it->second, std::vector<uint8_t>{c.Reason}) << i;
    }
  }
  // The selection itself is untouched by the commands.
  EXPECT_EQ(Frame->Selection(), (std::vector<TCatalogItem*>{Photo(1), Photo(3)}));
}

TEST_F(TCatalogCommands, NoKeySetsAMarkWithoutACommandOfItsOwn) {
  Grid()->setFocus();
  Frame->DGCatalogSelectCell(1, 0, Qt::NoModifier);
  for (Qt::Key key : {Qt::Key_R, Qt::Key_D, Qt::Key_P, Qt::Key_O}) {
    QTest::keyClick(Grid(), key);
    EXPECT_FALSE(Photo(1)->RetakeRequest()) << key;
    EXPECT_FALSE(Photo(1)->DeleteReserve()) << key;
    EXPECT_EQ(Photo(1)->PrintCount(), 0) << key;
  }
}

}  // namespace
}  // namespace marlo::ui
