// Copy and move from the catalog grid: the grid's commands run the copy/move worker under its
// progress window, the overwrite question is answered in the real window, and the grid follows
// the photos that left its folder.

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/folder.h"
#include "engine/norka_engine.h"
#include "projects/sorting_test_support.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_ex.h"
#include "ui/catalog_test_support.h"
#include "ui/modal_poller.h"
#include "ui/shell_hold.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using engine::TFolder;
using test::Pump;

QByteArray Jpeg(QColor colour) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return bytes;
}

class TCatalogCopyMove : public marlo::test::TSortingEngineFixture {
 protected:
  void SetUp() override {
    TSortingEngineFixture::SetUp();
    // The photo update bus carries the run's results back to the grid, as in the program.
    engine::CreateCatalogUpdateMaster();
    Frame = std::make_unique<TFrameCatalogEx>();
    Frame->SetImageCache(engine::NorkaImageCache());
    Frame->resize(900, 640);
    Frame->show();
    Frame->StartCatalog();
    Frame->OnBrowseFolder = [this](const QString& prompt, QString& folder) {
      Prompts << prompt;
      StartFolders << folder;
      folder = Target;
      return !Target.isEmpty();
    };
  }
  void TearDown() override {
    Frame.reset();  // the grid and its workers go before the engine
    engine::FreeCatalogUpdateMaster();
    TSortingEngineFixture::TearDown();
  }
  TCatalogDrawGrid* Grid() {
    return Frame->findChild<TCatalogDrawGrid*>(QStringLiteral("DGCatalog"));
  }
  QString CountText() {
    auto* label = Frame->findChild<QLabel*>(QStringLiteral("SBarCount"));
    return label != nullptr ? label->text() : QString();
  }
  bool ShowAndWait(TFolder* folder) {
    Frame->ShowFolder(folder);
    return Pump([this] { return !Frame->Loading(); });
  }
  // Selects every photo with the keyboard and runs the copy or move command from the menu.
  void CopyOrMoveAll(bool move) {
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(Frame->Selection().size(), Frame->DisplayedItems().size());
    QMenu menu;
    Frame->FillCommandMenu(&menu);
    auto* action =
        menu.findChild<QAction*>(QStringLiteral("CatalogCommand%1").arg(move ? ccMove : ccCopy));
    ASSERT_NE(action, nullptr);
    action->trigger();
  }

  std::unique_ptr<TFrameCatalogEx> Frame;
  QString Target;
  QStringList Prompts, StartFolders;
};

// Photos A, B and C copied or moved into a folder that holds other A and B, with each answer
// to the overwrite question.
TEST_F(TCatalogCopyMove, EveryOverwriteAnswerFromTheGrid) {
  struct TCase {
    bool Move;
    const char* Button;
    int Questions;
    bool Overwritten;  // A and B of the destination replaced
    bool CWritten;
    int LeftInGrid;
  };
  const TCase cases[] = {
      {false, "BtnYes", 2, true, true, 3},      {false, "BtnNo", 2, false, true, 3},
      {false, "BtnYesAll", 1, true, true, 3},   {false, "BtnNoAll", 1, false, true, 3},
      {false, "BtnCancel", 1, false, false, 3}, {true, "BtnYes", 2, true, true, 0},
      {true, "BtnNo", 2, false, true, 2},       {true, "BtnYesAll", 1, true, true, 0},
      {true, "BtnNoAll", 1, false, true, 2},    {true, "BtnCancel", 1, false, false, 3},
  };
  const QByteArray a = Jpeg(Qt::red), b = Jpeg(Qt::green), c = Jpeg(Qt::blue);
  const QByteArray oldA = Jpeg(Qt::darkRed), oldB = Jpeg(Qt::darkGreen);
  int round = 0;
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.Move ? "move " : "copy ") << k.Button);
    ++round;
    TFolder* src = DiskFolder(QStringLiteral("r%1/src").arg(round));
    TFolder* dst = DiskFolder(QStringLiteral("r%1/dst").arg(round));
    AddPhoto(src, "A.JPG", a);
    AddPhoto(src, "B.JPG", b);
    AddPhoto(src, "C.JPG", c);
    AddPhoto(dst, "A.JPG", oldA);
    AddPhoto(dst, "B.JPG", oldB);
    ASSERT_TRUE(ShowAndWait(src));
    ASSERT_EQ(Frame->DisplayedItems().size(), 3u);
    Target = dst->Path();
    QStringList asked;
    bool progressSeen = false;
    TModalPoller poller([&](QWidget* modal) {
      // The progress window may be met itself or only as the owner of the first question.
      QWidget* progress =
          modal->objectName() == QStringLiteral("TCopyMoveFileFrm") ? modal : modal->parentWidget();
      if (progress != nullptr && progress->objectName() == QStringLiteral("TCopyMoveFileFrm")) {
        progressSeen = true;
        EXPECT_EQ(progress->windowTitle(), k.Move ? QStringLiteral("ファイルを移動しています。")
                                                  : QStringLiteral("ファイルをコピーしています。"));
      }
      if (modal == progress) return true;
      if (modal->objectName() != QStringLiteral("TConfirmOverWriteFrm")) return false;
      auto* memo = modal->findChild<QTextEdit*>(QStringLiteral("MemoNew"));
      if (memo == nullptr || memo->toPlainText().isEmpty()) return false;
      asked << modal->findChild<QLabel*>(QStringLiteral("PanelCaption"))->text();
      modal->findChild<QPushButton*>(QString::fromLatin1(k.Button))->click();
      return true;
    });
    CopyOrMoveAll(k.Move);
    EXPECT_TRUE(progressSeen);
    ASSERT_EQ(asked.size(), k.Questions);
    EXPECT_EQ(asked.front(),
              QStringLiteral("指定されたフォルダには、既に A.JPG が存在しています。"));
    EXPECT_EQ(Prompts.back(), k.Move ? QStringLiteral("移動先フォルダを指定してください。")
                                     : QStringLiteral("コピー先フォルダを指定してください。"));
    // The browser opens where the previous run went.
    if (round > 1)
      EXPECT_TRUE(StartFolders.back().endsWith(QStringLiteral("r%1/dst").arg(round - 1)));
    EXPECT_EQ(FileOf(dst, "A.JPG"), k.Overwritten ? a : oldA);
    EXPECT_EQ(FileOf(dst, "B.JPG"), k.Overwritten ? b : oldB);
    EXPECT_EQ(FileOf(dst, "C.JPG"), k.CWritten ? c : QByteArray());
    // A moved photo leaves the source on disk and in the grid; the rest stay.
    const QString expected = QStringLiteral("%1 枚").arg(k.LeftInGrid);
    EXPECT_TRUE(Pump([&] { return CountText() == expected; }, 5000)) << CountText().toStdString();
    EXPECT_EQ(Frame->DisplayedItems().size(), size_t(k.LeftInGrid));
    for (TCatalogItem* p : Frame->DisplayedItems()) {
      EXPECT_EQ(p->Owner(), src);
      EXPECT_FALSE(FileOf(src, p->FileName().toLatin1()).isEmpty());
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

// Cancel pressed while the tenth of thirty moved photos is written: that photo is finished, the
// run ends, and the grid keeps the twenty that were not moved, still selected.
TEST_F(TCatalogCopyMove, CancelInTheMiddleOfAMoveLeavesTheRestInTheGrid) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  const QByteArray data = Jpeg(Qt::gray);
  for (int i = 0; i < 30; ++i)
    AddPhoto(src, QStringLiteral("%1.JPG").arg(i, 3, 10, QLatin1Char('0')).toLatin1(), data);
  ASSERT_TRUE(ShowAndWait(src));
  ASSERT_EQ(CountText(), QStringLiteral("30 枚"));
  std::atomic<bool> reached{false}, released{false};
  core::SetShellFileTestHooks(
      marlo::test::HoldWritingOf(QStringLiteral("/009.JPG"), reached, released));
  Target = dst->Path();
  bool cancelled = false;
  TModalPoller poller([&](QWidget* modal) {
    if (modal->objectName() != QStringLiteral("TCopyMoveFileFrm") || !reached) return false;
    EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("LabelSourceFileName"))->text(),
              QStringLiteral("009.JPG"));
    modal->findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
    EXPECT_TRUE(modal->isVisible());  // only asked to stop
    cancelled = true;
    released = true;
    return true;
  });
  CopyOrMoveAll(true);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(marlo::test::RawNames(Raw(dst->Path())).size(), 10u);
  ASSERT_TRUE(Pump([&] { return CountText() == QStringLiteral("20 枚"); }, 5000))
      << CountText().toStdString();
  ASSERT_NE(Frame->FocusedItem(), nullptr);
  EXPECT_EQ(Frame->FocusedItem()->FileName(), QStringLiteral("010.JPG"));
  EXPECT_EQ(Frame->Selection().size(), 20u);
  for (TCatalogItem* p : Frame->DisplayedItems()) EXPECT_EQ(p->Owner(), src);
}

// No folder chosen: nothing runs, no window comes up.
TEST_F(TCatalogCopyMove, NoFolderChosenRunsNothing) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  AddPhoto(src, "A.JPG", Jpeg(Qt::red));
  ASSERT_TRUE(ShowAndWait(src));
  Target.clear();
  TModalPoller poller([](QWidget*) { return true; });
  CopyOrMoveAll(true);  // a window it opened would have been answered before it returned
  EXPECT_EQ(poller.Handled(), 0);
  EXPECT_EQ(Frame->DisplayedItems().size(), 1u);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace marlo::ui
