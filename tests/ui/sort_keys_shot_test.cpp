// Grabs the destination tree with key badges and the key strip, and the edit menu naming the
// step to undo, to PNG files when SORT_KEYS_SHOT names a folder; otherwise does nothing. For
// looking at the painting by eye (run under Xvfb).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include "engine/album.h"
#include "projects/sort_keys.h"
#include "ui/main_form_fixture.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {
namespace {

class SortKeysShot : public TMainFormFixture {};

TEST_F(SortKeysShot, GrabsTreeWithKeysAndTheEditMenu) {
  const QString out = qEnvironmentVariable("SORT_KEYS_SHOT");
  if (out.isEmpty()) GTEST_SKIP() << "SORT_KEYS_SHOT not set";
  StartWindow(12, {QStringLiteral("着工前"), QStringLiteral("掘削工"), QStringLiteral("配筋検査"),
                   QStringLiteral("完成")});
  ASSERT_TRUE(WaitForPhotos());
  auto* tree = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
  ASSERT_TRUE(test::Pump([&] { return tree->RootFolder() != nullptr; }));
  std::vector<engine::TCustomFolder*> folders;
  tree->RootFolder()->GetChildren(folders);
  ASSERT_EQ(folders.size(), 4u);
  // Shortcuts go to the active window; a bare X server has no window manager to activate it.
  QApplication::setActiveWindow(Form);
  for (int i : {0, 1, 3}) {
    tree->SelectFolder(folders[static_cast<size_t>(i)]);
    tree->TVFolder->setFocus();
    QTest::keyClick(tree->TVFolder, static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
  }
  // A few photos sorted with the keys, the last press selecting three at once.
  Catalog->DGCatalog->setFocus();
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Home);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_1);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Right);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_2);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Right);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(Catalog->DGCatalog, Qt::Key_2);
  Settle(1200);
  tree->grab().save(out + QStringLiteral("/sort_keys_tree.png"));
  Form->grab().save(out + QStringLiteral("/sort_keys_window.png"));

  QMenu* edit = Form->findChild<QMenu*>(QStringLiteral("MenuEdit"));
  ASSERT_NE(edit, nullptr);
  edit->popup(Form->mapToGlobal(QPoint(60, 30)));
  Settle(800);
  edit->grab().save(out + QStringLiteral("/sort_keys_edit_menu.png"));
  edit->hide();
}

}  // namespace
}  // namespace marlo::ui
