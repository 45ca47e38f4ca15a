// The main window where a user used to be left without a word: the first start without a project
// (the empty picture with a line that says what to do), ヘルプ without its page, and the
// destination tree when the same project is applied again.
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/norka_engine.h"
#include "main_form_fixture.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/common/help_command.h"
#include "ui/modal_answer.h"
#include "ui/recording_desktop.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {
namespace {

using test::Pump;

class MainFormGuidanceTest : public TMainFormFixture {
 protected:
  TRecordingDesktopInstall FDesktop;
};

// First start without a project: the band says so, and the grid shows the empty picture with
// the next step under it instead of an empty area.
TEST_F(MainFormGuidanceTest, FirstStartWithoutAProjectShowsWhatToDoNext) {
  StartWindow(0);
  auto* notice = Form->findChild<QLabel*>(QStringLiteral("LabelSourcePathEmpty"));
  ASSERT_TRUE(Pump([&] { return notice->isVisibleTo(Form); }));
  EXPECT_EQ(Catalog->EmptyPicture(), QStringLiteral("NoItemImage"));
  EXPECT_TRUE(Catalog->EmptyText().contains(QStringLiteral("工事管理")));

  const QImage picture(QStringLiteral(":/NoItemImage"));
  ASSERT_FALSE(picture.isNull());
  QWidget* viewport = Catalog->DGCatalog->viewport();
  const QImage shown = viewport->grab().toImage();
  if (const QString shots = qEnvironmentVariable("MARLO_SCREENSHOT_DIR"); !shots.isEmpty())
    Form->grab().save(shots + QStringLiteral("/first_start_guidance.png"));
  // The picture's own centre lies at the grid's centre.
  EXPECT_EQ(shown.pixelColor(viewport->rect().center()).rgb(),
            picture.pixelColor(picture.rect().center()).rgb());
}

// ヘルプ: the page in the program's folder is opened; a missing page or one the desktop cannot
// open is reported with its path (the command used to do nothing at all).
TEST_F(MainFormGuidanceTest, HelpOpensItsPageOrSaysWhyNot) {
  StartWindow(0);
  QAction* help = Action(QStringLiteral("AcHelpShow"));
  ASSERT_NE(help, nullptr);
  const QString programPage = HelpFilePath(QCoreApplication::applicationDirPath());
  const QString fromTheWindow = MessageBoxTextOf([&] { help->trigger(); });
  if (QFileInfo::exists(programPage)) {
    EXPECT_EQ(FDesktop->Opened, QStringList{programPage});
    EXPECT_EQ(fromTheWindow, QString());
  } else {
    EXPECT_TRUE(FDesktop->Opened.isEmpty());
    EXPECT_TRUE(fromTheWindow.startsWith(QStringLiteral("ヘルプファイルが見つかりません。")))
        << fromTheWindow.toStdString();
    EXPECT_TRUE(fromTheWindow.contains(QDir::toNativeSeparators(programPage)));
  }

  const QString folder = marlo::test::MakeTempFolder(QStringLiteral("help"));
  EXPECT_TRUE(MessageBoxTextOf([&] {
                ShowHelp(Form, folder);
              }).startsWith(QStringLiteral("ヘルプファイルが見つかりません。")));
  ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("HELP")));
  ASSERT_TRUE(marlo::test::WriteWholeFile(HelpFilePath(folder), "<html></html>"));
  FDesktop->Opened.clear();
  EXPECT_EQ(MessageBoxTextOf([&] { ShowHelp(Form, folder); }), QString());
  EXPECT_EQ(FDesktop->Opened, QStringList{HelpFilePath(folder)});
  FDesktop->Succeeds = false;
  EXPECT_TRUE(MessageBoxTextOf([&] {
                ShowHelp(Form, folder);
              }).startsWith(QStringLiteral("ヘルプファイルを開けませんでした。")));
}

// The catalog size is one choice of five: its menu shows the entries as a radio group (an
// exclusive group is what makes a menu draw round marks instead of check boxes).
TEST_F(MainFormGuidanceTest, TheCatalogSizeMenuIsARadioChoice) {
  StartWindow(0);
  auto* menu = Form->findChild<QMenu*>(QStringLiteral("MenuCatalogSize"));
  ASSERT_NE(menu, nullptr);
  QList<QAction*> entries;
  for (QAction* entry : menu->actions())
    if (!entry->isSeparator()) entries << entry;
  ASSERT_EQ(entries.size(), 5);
  QActionGroup* group = entries[0]->actionGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isExclusive());
  for (QAction* entry : entries)
    EXPECT_EQ(entry->actionGroup(), group) << entry->text().toStdString();
  entries[3]->trigger();
  int checked = 0;
  for (QAction* entry : entries) checked += entry->isChecked() ? 1 : 0;
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(entries[3]->isChecked());
  EXPECT_TRUE(Action(QStringLiteral("AcCsLarge"))->isChecked());
}

// 工事管理 closed on the same project applies it again: the destination tree is built anew from
// the albums (it used to keep what it showed, so folders made meanwhile stayed invisible).
TEST_F(MainFormGuidanceTest, ApplyingTheSameProjectAgainRefreshesTheDestinationTree) {
  StartWindow(2);
  auto* frame = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
  ASSERT_NE(frame, nullptr);
  auto* tree = frame->findChild<QTreeWidget*>(QStringLiteral("TVFolder"));
  ASSERT_TRUE(Pump([&] { return tree->topLevelItemCount() == 1; }));
  QTreeWidgetItem* root = tree->topLevelItem(0);
  ASSERT_TRUE(Pump([&] { return root->childCount() == 2; }));
  // What the tree shows has gone stale: a node's text no longer is its folder's name.
  root->child(0)->setText(0, QStringLiteral("古い表示"));

  QPushButton* manage = Form->findChild<QPushButton*>(QStringLiteral("Button2"));
  ASSERT_NE(manage, nullptr);
  TModalAnswer cancel([](QWidget* modal) { modal->close(); });
  QTest::mouseClick(manage, Qt::LeftButton);
  ASSERT_EQ(cancel.Seen(), 1);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  root = tree->topLevelItem(0);
  QStringList names;
  for (int i = 0; i < root->childCount(); ++i) names << root->child(i)->text(0);
  names.sort();
  QStringList expected{QStringLiteral("完成"), QStringLiteral("着工前")};
  expected.sort();
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace marlo::ui
