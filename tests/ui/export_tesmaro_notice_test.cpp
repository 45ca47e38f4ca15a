// The first page of the album wizard where it used to be a dead end: with no album application
// installed it says so and what to install, and its notice link opens the shipped notice or
// says why it cannot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "albumlink/export_wizard.h"
#include "albumlink/tesmaro_applications.h"
#include "common/test_support.h"
#include "engine/album.h"
#include "ui/albumlink/export_tesmaro_form2.h"
#include "ui/albumlink/gframe_pages.h"
#include "ui/albumlink/picture_button.h"
#include "ui/common/error_box.h"
#include "ui/modal_answer.h"
#include "ui/recording_desktop.h"

namespace marlo::ui {
namespace {

class ExportWizardNoticeTest : public testing::Test {
 protected:
  void SetUp() override {
    SetErrorBoxesSuppressed(false);
    FRoot = new engine::TAlbum(nullptr, {}, QStringLiteral("仕分先"), QString(), 9);
    FFolder = new engine::TAlbum(FRoot, {}, QStringLiteral("工区"), QString(), 9);
    FSources.ListEditions = [this] { return FEditions; };
    FSources.SelectedEdition = [this] { return FEditions.empty() ? nullptr : FEditions.front(); };
  }
  void TearDown() override {
    FWizard.reset();
    delete FRoot;
  }
  TGFrameSelectTesm* Open() {
    FWizard = std::make_unique<TExportTesmaroForm2>(nullptr, FRoot, FFolder, FSources);
    FWizard->show();
    return dynamic_cast<TGFrameSelectTesm*>(FWizard->Frame());
  }

  TRecordingDesktopInstall FDesktop;
  engine::TAlbum *FRoot = nullptr, *FFolder = nullptr;
  std::vector<albumlink::TTesmaroAppItemPtr> FEditions;
  albumlink::TExportWizardSources FSources;
  std::unique_ptr<TExportTesmaroForm2> FWizard;
};

// No album application: the page says none was found and what to install, and Next is off
// (it used to be on and do nothing). With one installed the notice is not shown.
TEST_F(ExportWizardNoticeTest, WithoutAnAlbumApplicationThePageSaysWhatToInstall) {
  TGFrameSelectTesm* page = Open();
  ASSERT_NE(page, nullptr);
  auto* notice = page->findChild<QLabel*>(QStringLiteral("LabelNoTesmaro"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_TRUE(notice->text().contains(QStringLiteral("見つかりません")));
  EXPECT_TRUE(notice->text().contains(QStringLiteral("インストール")));
  EXPECT_FALSE(FWizard->BtnNext->isEnabled());
  QTest::mouseClick(FWizard->BtnNext, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(FWizard->Page(), albumlink::TExportPage::epSelectTesm);

  FEditions.push_back(std::make_shared<albumlink::TTesmaroAppItem>(
      QStringLiteral("/opt/t/TESM.exe"), QStringLiteral("テスマロNova"), true));
  page = Open();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("LabelNoTesmaro"))->isVisible());
  EXPECT_TRUE(FWizard->BtnNext->isEnabled());
}

// The notice ships beside the program in the build tree, where the link looks for it; the link
// opens it there. A missing file and a file the desktop cannot open are both reported.
TEST_F(ExportWizardNoticeTest, TheNoticeLinkOpensTheShippedFileOrSaysWhyNot) {
  const QString programFolder = QStringLiteral(MARLO_PROGRAM_DIR);
  const QString shipped = programFolder + QStringLiteral("/アルバム作成時の注意事項.txt");
  ASSERT_TRUE(QFileInfo::exists(shipped)) << shipped.toStdString();
  EXPECT_GT(QFileInfo(shipped).size(), 0);

  TGFrameSelectTesm* page = Open();
  ASSERT_NE(page, nullptr);
  page->NoticeFolder = programFolder;
  EXPECT_EQ(
      MessageBoxTextOf([&] { Q_EMIT page->LinkNotice->linkActivated(QStringLiteral("notice")); }),
      QString());
  EXPECT_EQ(FDesktop->Opened, QStringList{shipped});

  FDesktop->Succeeds = false;
  const QString cannotOpen =
      MessageBoxTextOf([&] { Q_EMIT page->LinkNotice->linkActivated(QStringLiteral("notice")); });
  EXPECT_TRUE(cannotOpen.contains(QStringLiteral("を開けませんでした。")))
      << cannotOpen.toStdString();

  page->NoticeFolder = test::MakeTempFolder(QStringLiteral("no-notice"));
  const QString missing =
      MessageBoxTextOf([&] { Q_EMIT page->LinkNotice->linkActivated(QStringLiteral("notice")); });
  EXPECT_TRUE(missing.contains(QStringLiteral("が見つかりません。"))) << missing.toStdString();
  EXPECT_EQ(FDesktop->Opened.size(), 2);
}

}  // namespace
}  // namespace marlo::ui
