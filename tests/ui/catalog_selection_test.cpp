#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "engine/catalog_item.h"
#include "ui/catalog_test_support.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using test::Pump;

class TCatalogSelection : public test::TCatalogFixture {
 protected:
  void SetUp() override {
    TCatalogFixture::SetUp();
    Base = test::MakePhotoFolder(12);
    ASSERT_TRUE(ShowAndWait(Folder(Base)));
    ASSERT_EQ(Frame->DisplayedItems().size(), 12u);
    // The worker reads each photo's facts (orientation among them) once; let it be done first.
    ASSERT_TRUE(Pump([&] {
      for (TCatalogItem* p : Frame->DisplayedItems())
        if (!Cache->IsInRing(p, Frame->ThumbnailSize())) return false;
      return true;
    }));
    Grid()->setFocus();
  }
  TCatalogItem* Photo(int i) { return Frame->DisplayedItems()[static_cast<size_t>(i)]; }
  void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, modifiers, CellCentre(index));
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Grid(), static_cast<Qt::Key>(key), modifiers);
  }
  std::vector<int> Selected() {
    std::vector<int> result;
    for (int i = 0; i < 12; ++i)
      if (Frame->IsSelected(Photo(i))) result.push_back(i);
    return result;
  }
  QString Base;
};

TEST_F(TCatalogSelection, MouseRules) {
  Click(3);
  EXPECT_EQ(Selected(), std::vector<int>({3}));
  EXPECT_EQ(Frame->FocusIndex(), 3);
  Click(5, Qt::ControlModifier);
  Click(7, Qt::ControlModifier);
  EXPECT_EQ(Selected(), std::vector<int>({3, 5, 7}));
  EXPECT_EQ(Frame->FocusIndex(), 7);
  // A plain click on a selected photo keeps the multi-selection (it may be dragged).
  Click(5);
  EXPECT_EQ(Selected(), std::vector<int>({3, 5, 7}));
  // Ctrl-click removes; the focus goes to the photo now at that place of the selection list.
  Click(5, Qt::ControlModifier);
  EXPECT_EQ(Selected(), std::vector<int>({3, 7}));
  EXPECT_EQ(Frame->FocusIndex(), 7);
  // Shift-click from the anchor (the focus after ctrl-click) replaces the selection.
  Click(2);
  Click(6, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), std::vector<int>({2, 3, 4, 5, 6}));
  // With Ctrl too, the range is added to what is selected.
  Click(10, Qt::ControlModifier);
  Frame->DGCatalogSelectCell(0, 0, Qt::ControlModifier | Qt::ShiftModifier);
  // Ctrl+Shift adds the range from the anchor (10) back to 0 to what is selected.
  EXPECT_EQ(Selected(), std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(TCatalogSelection, CtrlClickOnTheOnlySelectedPhotoEmptiesTheSelection) {
  Click(4);
  Click(4, Qt::ControlModifier);
  EXPECT_TRUE(Frame->Selection().empty());
  EXPECT_EQ(Frame->FocusIndex(), 4);
  // An empty cell beyond the photos selects nothing.
  const QRect last = Frame->CellRect(Frame->Layout().Columns() - 1, Frame->Layout().RowCount() - 1);
  if (Frame->Layout().PhotoAt(Frame->Layout().Columns() - 1, Frame->Layout().RowCount() - 1) < 0) {
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_TRUE(Frame->Selection().empty());
  }
}

// Ctrl+Shift over a range that holds selected photos adds each photo once: a Ctrl+click then
// takes a photo of that range out of the selection again.
TEST_F(TCatalogSelection, CtrlShiftOverSelectedPhotosThenCtrlClickDeselects) {
  Click(2);
  Click(4, Qt::ControlModifier);
  Click(7, Qt::ControlModifier | Qt::ShiftModifier);  // the anchor is 4: adds 4..7
  EXPECT_EQ(Selected(), std::vector<int>({2, 4, 5, 6, 7}));
  EXPECT_EQ(Frame->Selection().size(), 5u);
  Click(1, Qt::ControlModifier | Qt::ShiftModifier);  // the anchor stays: adds 1..4
  EXPECT_EQ(Selected(), std::vector<int>({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Frame->Selection().size(), 7u);
  Click(4, Qt::ControlModifier);
  Click(5, Qt::ControlModifier);
  EXPECT_EQ(Selected(), std::vector<int>({1, 2, 3, 6, 7}));
  EXPECT_EQ(Frame->Selection().size(), 5u);
}

TEST_F(TCatalogSelection, KeyboardRules) {
  Click(0);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(Frame->FocusIndex(), 2);
  EXPECT_EQ(Selected(), std::vector<int>({2}));
  Key(Qt::Key_Left);
  EXPECT_EQ(Frame->FocusIndex(), 1);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), std::vector<int>({1, 2, 3}));
  // Down moves a row in the same column.
  const int columns = Frame->Layout().Columns();
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Frame->FocusIndex(), std::min(3 + columns, 11));
  // An arrow released without Shift collapses a multi-selection to the focused photo.
  Key(Qt::Key_Left);
  EXPECT_EQ(Frame->Selection().size(), 1u);
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Frame->Selection().size(), 12u);
  // Left at the first photo stays there.
  Key(Qt::Key_Home);
  Key(Qt::Key_Left);
  EXPECT_EQ(Frame->FocusIndex(), 0);
}

TEST_F(TCatalogSelection, MarkKeysChangeTheRecords) {
  Click(1);
  Click(2, Qt::ControlModifier);
  struct TCase {
    int Key;
    std::function<int(TCatalogItem*)> Read;
    int Expected;
  };
  const TCase cases[] = {
      {Qt::Key_S, [](TCatalogItem* p) { return int(p->StarLevel()); }, 1},
      {Qt::Key_BracketRight, [](TCatalogItem* p) { return p->GetRotation(); }, 1},
  };
  for (const TCase& c : cases) {
    Key(c.Key);
    EXPECT_EQ(c.Read(Photo(1)), c.Expected) << c.Key;
    EXPECT_EQ(c.Read(Photo(2)), c.Expected) << c.Key;
    EXPECT_EQ(c.Read(Photo(3)), 0) << "unselected photo changed by key " << c.Key;
  }
  // Turns come back.
  Key(Qt::Key_BracketLeft);
  EXPECT_EQ(Photo(2)->GetRotation(), 0);
}

TEST_F(TCatalogSelection, MenuCommandsChangeTheRecords) {
  Click(4);
  QMenu menu;
  Frame->FillCommandMenu(&menu);
  auto trigger = [&](int code) {
    auto* action = menu.findChild<QAction*>(QStringLiteral("CatalogCommand%1").arg(code));
    ASSERT_NE(action, nullptr) << code;
    action->trigger();
  };
  trigger(ccRotateRight);
  trigger(ccRotateRight);
  EXPECT_EQ(Photo(4)->GetRotation(), 2);
  trigger(ccRotateReset);
  EXPECT_EQ(Photo(4)->GetRotation(), 0);
  trigger(ccPrintUp);
  trigger(ccPrintUp);
  trigger(ccPrintDown);
  EXPECT_EQ(Photo(4)->PrintCount(), 1);
  trigger(ccPrintClear);
  EXPECT_EQ(Photo(4)->PrintCount(), 0);
  trigger(ccStarNext);
  trigger(ccStarNext);
  EXPECT_EQ(Photo(4)->StarLevel(), 2);
  // Set and clear on all photos by collection type.
  Frame->ExecuteCommand(ctAll, ccStarOn);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Photo(i)->StarLevel(), 1);
  Frame->ExecuteCommand(ctStarred, ccStarOff);
  EXPECT_TRUE(Frame->CollectItems(ctStarred, false).empty());
}

TEST_F(TCatalogSelection, SelectByMark) {
  Frame->SelectByMark(ctStarred);
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_EQ(Errors.front(), QStringLiteral("☆マークされた写真はありません。"));
  Photo(3)->SetStarLevel(1);
  Photo(8)->SetStarLevel(2);
  Frame->SelectByMark(ctStarred);
  EXPECT_EQ(Selected(), std::vector<int>({3, 8}));
  EXPECT_EQ(Frame->FocusIndex(), 3);
  Frame->SelectByMark(ctPrint);
  EXPECT_EQ(Errors.back(), QStringLiteral("印刷予約された写真はありません。"));
}

TEST_F(TCatalogSelection, DeleteRemovesFilesAndPhotos) {
  Click(2);
  Click(3, Qt::ControlModifier);
  const QString gone = Photo(2)->FullPath();
  AnswerYes = false;
  Frame->ExecuteCommand(ctSelection, ccDeletePermanently);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions.front().contains(gone));
  EXPECT_TRUE(QFileInfo::exists(gone));
  AnswerYes = true;
  Frame->ExecuteCommand(ctSelection, ccDeletePermanently);
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_EQ(Frame->DisplayedItems().size(), 10u);
  EXPECT_EQ(CountText(), QStringLiteral("10 枚"));
  EXPECT_NE(Frame->FocusedItem(), nullptr);
}

}  // namespace
}  // namespace marlo::ui

namespace marlo::ui {
namespace {

TEST_F(TCatalogSelection, RefreshKeepsTheFocusedPhoto) {
  Click(9);
  TCatalogItem* focused = Photo(9);
  Frame->RefreshItems();
  ASSERT_TRUE(Pump([&] { return !Frame->Loading(); }));
  EXPECT_EQ(Frame->FocusedItem(), focused);
  EXPECT_TRUE(Frame->IsSelected(focused));
  // Sorting the other way keeps it focused too, now near the start.
  Frame->SetSort(0, false);
  EXPECT_EQ(Frame->FocusedItem(), focused);
  EXPECT_EQ(Frame->FocusIndex(), 2);
}

}  // namespace
}  // namespace marlo::ui

namespace marlo::ui {
namespace {

TEST_F(TCatalogSelection, DropHandsThePhotosUnderThePointToTheOwner) {
  QMimeData data;
  data.setText(QStringLiteral("x"));
  std::vector<TCatalogItem*> dropped;
  int drops = 0;
  Frame->OnCanDrop = [](const QMimeData* d, engine::TCustomFolder*) { return d->hasText(); };
  Frame->OnDrop = [&](const QMimeData*, engine::TCustomFolder*,
                      const std::vector<TCatalogItem*>& p) {
    dropped = p;
    ++drops;
  };
  Click(1);
  Click(2, Qt::ControlModifier);
  // On a selected photo: the whole selection; on another photo: that photo alone.
  Frame->DGCatalogDragDrop(CellCentre(2), &data);
  EXPECT_EQ(dropped, std::vector<TCatalogItem*>({Photo(1), Photo(2)}));
  Frame->DGCatalogDragDrop(CellCentre(5), &data);
  EXPECT_EQ(dropped, std::vector<TCatalogItem*>({Photo(5)}));
  // Data the owner refuses is neither accepted nor dropped.
  QMimeData other;
  EXPECT_FALSE(Frame->DGCatalogDragOver(CellCentre(3), {}, &other));
  Frame->DGCatalogDragDrop(CellCentre(3), &other);
  EXPECT_EQ(drops, 2);
}

}  // namespace
}  // namespace marlo::ui
