/*
 * Checks the four photo-information dialogs built on TInfoEditForm (rename, photographer, shooting
 * date and comment): their captions, labels and controls, and what OK does in each. Each test gets
 * a catalog item backed by a file in FDir from the fixture's Photo, constructs a form, calls
 * SetPhoto, shows it, then changes a control and clicks OK. A TModalPoller answers each message
 * box that opens while the click runs and keeps the box texts in Texts. Outcomes are read from
 * result(), from the catalog item and from the files on disk. The Edit* openers are checked with a
 * null photo and in a modal run.
 */
#include "ui/dialogs/info_edit_forms.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "core/config_item.h"
#include "imaging/exif_fixtures.h"
#include "panel_test_support.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using paneltest::Answer;
using paneltest::Child;
using paneltest::TModalPoller;

class InfoEditFormsTest : public paneltest::TPhotoFixture {};

TEST_F(InfoEditFormsTest, EveryDialogHasItsTextsAndControls) {
  // One row per dialog, checked by the same loop; OkEnabled records that the rename, photographer
  // and date forms start with OK off when no photo is set, while the comment form starts with it
  // on.
  const struct {
    // A factory rather than a built form, so each row's dialog is created inside the loop and
    // freed by the unique_ptr at the end of its pass.
    std::function<TInfoEditForm*()> Make;
    const char* Caption;
    const char* Instruction;
    const char* OldTitle;
    const char* NewTitle;
    const char* Control;
    bool OkEnabled;
  } dialogs[] = {
      {[] { return new TRenameFormEx(nullptr); }, "ファイル名の変更",
       "新しいファイル名を入力して下さい。", "古い名前", "新しい名前", "EditNewName", false},
      {[] { return new TPhotographerForm(nullptr, false, nullptr); }, "撮影者の変更",
       "新しい撮影者の名前を入力して下さい。", "現在の撮影者", "新しい撮影者", "CBPhotographer",
       false},
      {[] { return new TEditExifDateForm(nullptr); }, "撮影日時の変更",
       "新しい撮影日時を指定してください。", "現在の撮影日時", "新しい撮影日時", "DTDate", false},
      {[] { return new TEditCommentForm(nullptr, false); }, "コメントの編集",
       "写真に設定するコメントを入力して下さい。", nullptr, nullptr, "MemoComment", true},
  };
  for (const auto& d : dialogs) {
    std::unique_ptr<TInfoEditForm> form(d.Make());
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8(d.Caption));
    EXPECT_EQ(Child<QLabel>(form.get(), "PanelTitle")->text(), QString::fromUtf8(d.Instruction));
    // A null OldTitle marks the comment form, which shows no old/new pair, so its two labels must
    // be hidden rather than hold text.
    if (d.OldTitle != nullptr) {
      EXPECT_EQ(form->LabelOldTitle->text(), QString::fromUtf8(d.OldTitle));
      EXPECT_EQ(form->LabelNewTitle->text(), QString::fromUtf8(d.NewTitle));
    } else {
      EXPECT_TRUE(form->LabelOldTitle->isHidden());
      EXPECT_TRUE(form->LabelNewTitle->isHidden());
    }
    // The control is looked up by object name, so renaming a widget's objectName breaks this
    // check; the name is streamed to show which row failed.
    EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(d.Control)), nullptr) << d.Control;
    auto* ok = Child<QPushButton>(form.get(), "BtnOk");
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->isEnabled(), d.OkEnabled) << d.Caption;
    EXPECT_EQ(Child<QPushButton>(form.get(), "BtnCancel")->text(), QStringLiteral("キャンセル"));
    EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("PBox")), nullptr);
    // Panel1 is 310 pixels wide; the photographer test expects the whole dialog to be this wide
    // when the photo box is hidden.
    EXPECT_EQ(form->Panel1->width(), 310);
  }
  // Each opener returns false when it is given a null photo.
  EXPECT_FALSE(EditFileName(nullptr, nullptr));
  EXPECT_FALSE(EditShootingDate(nullptr, nullptr));
  EXPECT_FALSE(EditComment(nullptr, nullptr, false));
  EXPECT_FALSE(EditPhotographer(nullptr, nullptr, false));
}

TEST_F(InfoEditFormsTest, RenameCompletesTheExtensionAndRefusesTakenOrBadNames) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  Photo(QStringLiteral("Taken.JPG"));
  TRenameFormEx form(nullptr);
  form.SetPhoto(photo);
  form.show();
  // After SetPhoto the edit holds the full old name, extension included, so OK stays off until the
  // text differs.
  EXPECT_EQ(form.LabelOldValue->text(), QStringLiteral("P1.JPG"));
  EXPECT_EQ(form.EditNewName->text(), QStringLiteral("P1.JPG"));
  EXPECT_FALSE(form.BtnOk->isEnabled());
  // The literal is a\b; a name with a backslash keeps OK off, whereas "x/y" below turns OK on and
  // is refused only when OK is clicked.
  form.EditNewName->setText(QStringLiteral("a\\b"));
  EXPECT_FALSE(form.BtnOk->isEnabled());

  // Refusals: an error box, the dialog stays open, nothing changes.
  const struct {
    const char* Text;
    const char* Message;
  } refusals[] = {{"Taken", "同じ名前のファイルが既に存在します。"},
                  {"x/y", "このファイル名は使用できません。"},
                  {"..", "このファイル名は使用できません。"}};
  for (const auto& r : refusals) {
    form.EditNewName->setText(QString::fromUtf8(r.Text));
    // Each refused name does enable OK, so the refusal comes from the click handler and not from
    // the enabling rule.
    ASSERT_TRUE(form.BtnOk->isEnabled()) << r.Text;
    // Answering Ok closes the error box so the click returns; exactly one box per refusal is
    // expected.
    TModalPoller poller([](QWidget* m) { Answer(m, QMessageBox::Ok); });
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    ASSERT_EQ(poller.Texts.size(), 1) << r.Text;
    // Every refusal message starts with the common failure line, followed by the reason that the
    // loop checks.
    EXPECT_TRUE(poller.Texts[0].startsWith(QStringLiteral("ファイル名の変更に失敗しました。")));
    EXPECT_TRUE(poller.Texts[0].contains(QString::fromUtf8(r.Message))) << r.Text;
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(photo->FileName(), QStringLiteral("P1.JPG"));
  }
  // Only P1.JPG and Taken.JPG remain, so no refused attempt created, moved or removed a file.
  EXPECT_EQ(QDir(FDir).entryList(QDir::Files).size(), 2);

  // "P1." is the same name once completed.
  form.EditNewName->setText(QStringLiteral("P1."));
  {
    // "P1." is completed with the old extension to P1.JPG, which equals the old name, so the only
    // box is the same-name message.
    TModalPoller poller([](QWidget* m) { Answer(m, QMessageBox::Ok); });
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    EXPECT_EQ(poller.Texts, QStringList{QStringLiteral("古い名前と新しい名前が同じです。")});
  }
  // "P2." completes to P2.JPG; no poller is set up because no box is expected, and a box here
  // would block the click.
  form.EditNewName->setText(QStringLiteral("P2."));
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(photo->FileName(), QStringLiteral("P2.JPG"));
  // The rename moves the file on disk as well as changing the item's name.
  EXPECT_TRUE(QFileInfo::exists(FDir + QStringLiteral("/P2.JPG")));
}

// EditFileName runs the rename form modally; the poller's callback gets that form, types "P2"
// without a dot and clicks OK, the name is completed to P2.JPG and the opener returns true.
TEST_F(InfoEditFormsTest, OpenerRunsTheDialogModally) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  TModalPoller poller([](QWidget* m) {
    // The cast checks that the modal widget that opened is the rename form and not a message box.
    auto* form = dynamic_cast<TRenameFormEx*>(m);
    ASSERT_NE(form, nullptr);
    form->EditNewName->setText(QStringLiteral("P2"));
    form->BtnOk->click();
  });
  EXPECT_TRUE(EditFileName(nullptr, photo));
  EXPECT_EQ(photo->FileName(), QStringLiteral("P2.JPG"));
}

TEST_F(InfoEditFormsTest, PhotographerGoesToThePhotoAndToTheTopOfTheList) {
  core::TNorkaConfigItem config;
  {
    // Without names the current value is empty and shown as not set.
    TPhotographerForm empty(nullptr, false, &config);
    // With no names in the configuration, the old-value label shows the not-set text and Current
    // is a null string.
    EXPECT_EQ(empty.LabelOldValue->text(), QStringLiteral("未設定"));
    EXPECT_EQ(empty.Current(), QString());
  }
  config.AddPhotographer(QStringLiteral("Tanaka"));
  config.AddPhotographer(QStringLiteral("Sato"));
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  photo->SetPhotographer(QStringLiteral("Tanaka"));
  TPhotographerForm form(nullptr, false, &config);
  // Tanaka and then Sato were added, and Current gives Sato, the last one added; after OK below,
  // the accepted name comes first in the list.
  EXPECT_EQ(form.Current(), QStringLiteral("Sato"));
  EXPECT_EQ(form.CBPhotographer->count(), 2);
  // SetPhoto puts the photo's own photographer, Tanaka, into both the label and the combo, so OK
  // is off until the text changes.
  form.SetPhoto(photo);
  EXPECT_EQ(form.LabelOldValue->text(), QStringLiteral("Tanaka"));
  EXPECT_EQ(form.CBPhotographer->currentText(), QStringLiteral("Tanaka"));
  EXPECT_FALSE(form.BtnOk->isEnabled());
  form.show();
  {
    // OK with the current value (reached only by a direct call, the button is off then).
    TModalPoller poller([](QWidget* m) { Answer(m, QMessageBox::Ok); });
    // BtnOkClick is called directly because the disabled button cannot be clicked; the same-value
    // message appears and the form stays open.
    form.BtnOkClick();
    EXPECT_EQ(poller.Texts, QStringList{QStringLiteral("現在の撮影者と新しい撮影者が同じです。")});
    EXPECT_TRUE(form.isVisible());
  }
  form.CBPhotographer->setEditText(QStringLiteral("Suzuki"));
  EXPECT_TRUE(form.BtnOk->isEnabled());
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(photo->Photographer(), QStringLiteral("Suzuki"));
  QStringList names;
  config.GetPhotographers(names);
  // The accepted name Suzuki is moved to index 0 of the configuration's list.
  EXPECT_EQ(names.value(0), QStringLiteral("Suzuki"));

  // Without a photo the box is hidden and the name becomes the default.
  TPhotographerForm defaults(nullptr, false, &config);
  defaults.show();
  // With no SetPhoto the photo box is hidden and the dialog narrows to Panel1's width of 310.
  EXPECT_TRUE(defaults.PBox->isHidden());
  EXPECT_EQ(defaults.width(), 310);
  defaults.CBPhotographer->setEditText(QStringLiteral("Ito"));
  QTest::mouseClick(defaults.BtnOk, Qt::LeftButton);
  // OK without a photo stores the typed name as the last photographer instead of writing it to any
  // photo.
  EXPECT_EQ(config.GetLastPhotographer(), QStringLiteral("Ito"));
}

TEST_F(InfoEditFormsTest, ShootingDateIsWrittenAfterTheQuestion) {
  // exiftool is needed to read the written tag back from the file.
  ASSERT_TRUE(marlo::test::HasTool(QStringLiteral("exiftool")))
      << "exiftool is required by this test";
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  const double before = photo->ShootingDate();
  TEditExifDateForm form(nullptr);
  form.SetPhoto(photo);
  form.show();
  // The fixture photo was taken 2020-05-06 07:00:00; the label puts two spaces between date and
  // time.
  EXPECT_EQ(form.LabelOldValue->text(), QStringLiteral("2020/05/06  07:00:00"));
  EXPECT_EQ(form.DTDate->date(), QDate(2020, 5, 6));
  EXPECT_EQ(form.DTTime->time(), QTime(7, 0));
  EXPECT_FALSE(form.BtnOk->isEnabled());
  {
    // Every box is answered Yes; the second of the two boxes is the same-date message, and the
    // form stays open.
    TModalPoller poller([](QWidget* m) { Answer(m, QMessageBox::Yes); });
    form.BtnOkClick();
    ASSERT_EQ(poller.Texts.size(), 2);
    EXPECT_EQ(poller.Texts[1], QStringLiteral("現在の撮影日時と新しい撮影日時が同じです。"));
    EXPECT_TRUE(form.isVisible());
  }
  form.DTDate->setDate(QDate(2022, 1, 2));
  form.DTTime->setTime(QTime(3, 4, 5));
  ASSERT_TRUE(form.BtnOk->isEnabled());
  {
    // "No" keeps the dialog open and the file as it was.
    TModalPoller poller([](QWidget* m) { Answer(m, QMessageBox::No); });
    // With No, the single confirmation box shows the new value in year/month/day
    // hour/minute/second form, and the shooting date stays as it was.
    QTest::mouseClick(form.BtnOk, Qt::LeftButton);
    ASSERT_EQ(poller.Texts.size(), 1);
    EXPECT_EQ(
        poller.Texts[0],
        QStringLiteral("2022年01月02日 03時04分05秒 に変更されます。\n\nこれでよろしいですか？"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_DOUBLE_EQ(photo->ShootingDate(), before);
  }
  TModalPoller poller([](QWidget* m) { Answer(m, QMessageBox::Yes); });
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // After Yes, DateTimeOriginal in the file holds the new value in EXIF form, 2022:01:02 03:04:05,
  // and the item's ShootingDate converts back to the same moment.
  const QJsonObject tags =
      marlo::test::ExifToolRead(photo->FullPath(), {QStringLiteral("DateTimeOriginal")}, false);
  EXPECT_EQ(tags.value(QStringLiteral("DateTimeOriginal")).toString(),
            QStringLiteral("2022:01:02 03:04:05"));
  EXPECT_EQ(core::DateTimeToQDateTime(photo->ShootingDate()),
            QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5)));
}

// No exiftool check here, since the write is meant to fail.
TEST_F(InfoEditFormsTest, DateThatCannotBeWrittenClosesWithTheErrorAndNoChange) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  const double before = photo->ShootingDate();
  TEditExifDateForm form(nullptr);
  form.SetPhoto(photo);
  form.show();
  // The file is removed after SetPhoto, so the form has already read the old date; the write after
  // Yes then fails.
  ASSERT_TRUE(QFile::remove(photo->FullPath()));
  form.DTDate->setDate(QDate(2022, 1, 2));
  TModalPoller poller([](QWidget* m) { Answer(m, QMessageBox::Yes); });
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  // The first box is the confirmation and the second is the failure message; the form then closes
  // as Rejected and ShootingDate keeps its old value.
  ASSERT_EQ(poller.Texts.size(), 2);
  EXPECT_EQ(poller.Texts[1], QStringLiteral("撮影日時の変更に失敗しました。"));
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(form.isVisible());
  EXPECT_DOUBLE_EQ(photo->ShootingDate(), before);
}

TEST_F(InfoEditFormsTest, CommentIsStoredOnOneLine) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  photo->SetComment(QStringLiteral("old"));
  TEditCommentForm form(nullptr, false);
  form.SetPhoto(photo);
  form.show();
  EXPECT_EQ(form.MemoComment->toPlainText(), QStringLiteral("old"));
  // Line breaks are removed and the surrounding spaces trimmed: "  first\nsecond\nthird  " becomes
  // "firstsecondthird".
  form.MemoComment->setPlainText(QStringLiteral("  first\nsecond\nthird  "));
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(photo->Comment(), QStringLiteral("firstsecondthird"));
  // Unchanged text closes without a change.
  TEditCommentForm again(nullptr, false);
  again.SetPhoto(photo);
  again.show();
  // Text equal to the stored comment gives Rejected with no message box, which is why no poller is
  // set up here.
  QTest::mouseClick(again.BtnOk, Qt::LeftButton);
  EXPECT_EQ(again.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace marlo::ui
