/*
 * Tests the export wizard's page rules and photo selection helpers without any album application.
 * TExportWizardRules is checked as plain functions: buttons per page and selection, page order
 * with and without the bookrack page, page titles, the page each register status leads to, and the
 * clamped progress text. A small album tree in PhotosToRegisterTest covers which folders count as
 * having photos and which level names ConfirmKaisou gives.
 */
#include <gtest/gtest.h>

#include <memory>

#include "albumlink/custom_album_register.h"
#include "albumlink/export_wizard.h"
#include "common/test_support.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "imaging/image_facts.h"

namespace marlo::albumlink {
namespace {

using P = TExportPage;

TEST(ExportWizardRules, ButtonsNextAndBackFollowThePageAndTheEdition) {
  struct Case {
    P page;
    bool chosen;
    bool back;
    const char* next;
    bool nextEnabled;
    bool abort;
  };
  // Without a selection the construction page switches to the BTN_NEXT_D picture, while the
  // bookrack page keeps BTN_NEXT_N and only turns Next off. From the progress page on, Back and
  // Abort are off, and the last three pages only offer Close.
  const Case cases[] = {
      {P::epSelectTesm, true, true, "BTN_NEXT_N", true, true},
      {P::epSelectKouji, false, true, "BTN_NEXT_D", false, true},
      {P::epSelectKouji, true, true, "BTN_NEXT_N", true, true},
      {P::epSelectBookShelf, false, true, "BTN_NEXT_N", false, true},
      {P::epSelectBookShelf, true, true, "BTN_NEXT_N", true, true},
      {P::epConfirm, true, true, "BTN_EXECUTE_N", true, true},
      {P::epProgress, true, false, "BTN_NEXT_N", false, false},
      {P::epFinish, true, false, "BTN_CLOSE_N", true, false},
      {P::epAborted, true, false, "BTN_CLOSE_N", true, false},
      {P::epFailed, true, false, "BTN_CLOSE_N", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.page));
    const TExportButtonRule rule = TExportWizardRules::Buttons(c.page, c.chosen);
    EXPECT_EQ(rule.BackEnabled, c.back);
    EXPECT_EQ(rule.NextPicture, QString::fromLatin1(c.next));
    EXPECT_EQ(rule.NextEnabled, c.nextEnabled);
    EXPECT_EQ(rule.AbortEnabled, c.abort);
  }
  // The older edition has no bookrack page, either way.
  EXPECT_EQ(TExportWizardRules::NextPage(P::epSelectKouji, true), P::epSelectBookShelf);
  EXPECT_EQ(TExportWizardRules::NextPage(P::epSelectKouji, false), P::epConfirm);
  EXPECT_EQ(TExportWizardRules::BackPage(P::epConfirm, true), P::epSelectBookShelf);
  EXPECT_EQ(TExportWizardRules::BackPage(P::epConfirm, false), P::epSelectKouji);
  // Before the first page and after the finish page there is no page, epNone.
  EXPECT_EQ(TExportWizardRules::BackPage(P::epSelectTesm, true), P::epNone);
  EXPECT_EQ(TExportWizardRules::NextPage(P::epFinish, true), P::epNone);
  // The construction page's title differs by edition.
  EXPECT_EQ(TExportWizardRules::PageTitle(P::epSelectKouji, false),
            QStringLiteral("写真を登録する本棚を選択してください。"));
  EXPECT_EQ(TExportWizardRules::PageTitle(P::epSelectKouji, true),
            QStringLiteral("写真を登録する工事を選択してください。"));
}

TEST(ExportWizardRules, ProgressReportsLeadToTheirPagesAndClampTheValue) {
  // Started and progress keep the progress page; failed, aborted and finished each lead to their
  // own page.
  EXPECT_EQ(TExportWizardRules::PageForStatus(P::epProgress, rsStarted), P::epProgress);
  EXPECT_EQ(TExportWizardRules::PageForStatus(P::epProgress, rsProgress), P::epProgress);
  EXPECT_EQ(TExportWizardRules::PageForStatus(P::epProgress, rsFailed), P::epFailed);
  EXPECT_EQ(TExportWizardRules::PageForStatus(P::epProgress, rsAborted), P::epAborted);
  EXPECT_EQ(TExportWizardRules::PageForStatus(P::epProgress, rsFinished), P::epFinish);
  // The value is clamped to 0..100: 120 shows 100 and -5 shows 0.
  EXPECT_EQ(TExportWizardRules::ProgressText(120), QStringLiteral("100 (%)"));
  EXPECT_EQ(TExportWizardRules::ProgressText(-5), QStringLiteral("0 (%)"));
  EXPECT_EQ(TExportWizardRules::ProgressText(42), QStringLiteral("42 (%)"));
}

// 仕分先 > 工区 > 1)基礎工 (one photo) and 仕分先 > 空 (none); a lone root 単独 with a photo.
class PhotosToRegisterTest : public testing::Test {
 protected:
  void SetUp() override {
    // The JPEG item lives in a temp disk folder and is marked present, so it counts as a photo;
    // FKiso and FLone each hold it.
    FDisk = std::make_unique<engine::TFolder>(test::MakeTempFolder(QStringLiteral("wizdisk")));
    bool created = false;
    FPhoto = FDisk->FindOrCreateItem(QStringLiteral("a.jpg"), created);
    FPhoto->SetFileKind(imaging::fkJpeg);
    FPhoto->SetPresence(engine::psPresent);
    FRoot = new engine::TAlbum(nullptr, {}, QStringLiteral("仕分先"), QString(), 9);
    FKouku = new engine::TAlbum(FRoot, {}, QStringLiteral("工区"), QString(), 9);
    FKiso = new engine::TAlbum(FKouku, {}, QStringLiteral("1)基礎工"), QString(), 9);
    FEmpty = new engine::TAlbum(FRoot, {}, QStringLiteral("空"), QString(), 9);
    FKiso->AddMember(FPhoto, 0);
    FLone = new engine::TAlbum(nullptr, {}, QStringLiteral("単独"), QString(), 9);
    FLone->AddMember(FPhoto, 0);
  }
  void TearDown() override {
    // Only the two roots are deleted here, before the disk folder that created the photo item.
    delete FRoot;
    delete FLone;
    FDisk.reset();
  }
  std::unique_ptr<engine::TFolder> FDisk;
  engine::TCatalogItem* FPhoto = nullptr;
  engine::TAlbum *FRoot = nullptr, *FKouku = nullptr, *FKiso = nullptr, *FEmpty = nullptr,
                 *FLone = nullptr;
};

TEST_F(PhotosToRegisterTest, OnlyFoldersBelowTheRootOrARootWithSubFoldersHoldingPhotos) {
  EXPECT_TRUE(HasPhotosToRegister(FRoot, FKiso));
  EXPECT_TRUE(HasPhotosToRegister(FRoot, FKouku));  // through its sub-folder
  EXPECT_TRUE(HasPhotosToRegister(FRoot, FRoot));   // the root with sub-folders
  EXPECT_FALSE(HasPhotosToRegister(FRoot, FEmpty));
  EXPECT_FALSE(HasPhotosToRegister(FLone, FLone));  // a root without sub-folders
  EXPECT_FALSE(HasPhotosToRegister(FRoot, FLone));  // not below the root
  EXPECT_FALSE(HasPhotosToRegister(nullptr, FKiso));

  // The level names run from below the root down to the folder, and the 1) prefix of 1)基礎工 is
  // gone.
  EXPECT_EQ(ConfirmKaisou(FRoot, FKiso),
            (QStringList{QStringLiteral("工区"), QStringLiteral("基礎工")}));
  // A folder without photos gives no levels.
  EXPECT_TRUE(ConfirmKaisou(FRoot, FEmpty).isEmpty());

  // A deleted photo does not count.
  FPhoto->SetPresence(engine::psDeleted);
  EXPECT_FALSE(HasPhotosToRegister(FRoot, FKiso));
}

}  // namespace
}  // namespace marlo::albumlink
