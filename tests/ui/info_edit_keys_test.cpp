// The photo information dialogs as the user meets them after F2: the value field has the focus
// with its text selected, typing replaces it and Enter is OK; the photo is shown in the box at
// the catalog's thumbnail size, from memory or from the thumbnail cache file.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "common/raw_tree.h"
#include "core/ansi.h"
#include "core/config_item.h"
#include "core/stream.h"
#include "engine/image_cache_ex.h"
#include "engine/norka_engine.h"
#include "imaging/bitmap24.h"
#include "imaging/decode_fixtures.h"
#include "panel_test_support.h"
#include "ui/dialogs/info_edit_forms.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using paneltest::Answer;
using paneltest::TModalPoller;

// The widget that has the keyboard focus, and the keys typed to it as a user would.
QWidget* Focused() {
  return QApplication::focusWidget();
}
void Type(const QString& text) {
  ASSERT_NE(Focused(), nullptr);
  QTest::keyClicks(Focused(), text);
}
void PressEnter() {
  ASSERT_NE(Focused(), nullptr);
  QTest::keyClick(Focused(), Qt::Key_Return);
}
bool IsOrIsIn(QWidget* widget, QWidget* control) {
  return widget != nullptr && (widget == control || control->isAncestorOf(widget));
}

class InfoEditKeysTest : public paneltest::TPhotoFixture {};

// F2, a new name typed over the selected old one, Enter: the file is renamed. Before, the
// focus sat on キャンセル: the typed text went nowhere and Enter cancelled.
TEST_F(InfoEditKeysTest, TypedNameReplacesTheSelectedOneAndEnterIsOk) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  bool focusedOnName = false, allSelected = false;
  TModalPoller poller([&](QWidget* modal) {
    auto* form = dynamic_cast<TRenameFormEx*>(modal);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    focusedOnName = Focused() == form->EditNewName;
    allSelected = form->EditNewName->selectedText() == QStringLiteral("P1.JPG");
    Type(QStringLiteral("P9"));
    PressEnter();
    if (form->isVisible()) form->reject();  // never left open for the next test
  });
  EXPECT_TRUE(EditFileName(nullptr, photo));
  EXPECT_TRUE(focusedOnName);
  EXPECT_TRUE(allSelected);
  EXPECT_EQ(photo->FileName(), QStringLiteral("P9.JPG"));
}

// Enter with the name unchanged does nothing (OK is off); it never cancels either.
TEST_F(InfoEditKeysTest, EnterOnTheUnchangedNameNeitherCancelsNorRenames) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  TRenameFormEx form(nullptr);
  form.SetPhoto(photo);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(Focused(), form.EditNewName);
  PressEnter();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(photo->FileName(), QStringLiteral("P1.JPG"));
}

TEST_F(InfoEditKeysTest, PhotographerAndCommentTakeTypedTextAtOnce) {
  core::TNorkaConfigItem config;
  config.AddPhotographer(QStringLiteral("Tanaka"));
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  photo->SetPhotographer(QStringLiteral("Tanaka"));
  {
    TPhotographerForm form(nullptr, false, &config);
    form.SetPhoto(photo);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(IsOrIsIn(Focused(), form.CBPhotographer));
    EXPECT_EQ(form.CBPhotographer->lineEdit()->selectedText(), QStringLiteral("Tanaka"));
    Type(QStringLiteral("Ito"));
    PressEnter();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(photo->Photographer(), QStringLiteral("Ito"));
  }
  photo->SetComment(QStringLiteral("old"));
  TEditCommentForm form(nullptr, false);
  form.SetPhoto(photo);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_TRUE(IsOrIsIn(Focused(), form.MemoComment));
  EXPECT_EQ(form.MemoComment->textCursor().selectedText(), QStringLiteral("old"));
  Type(QStringLiteral("new"));
  QTest::mouseClick(form.BtnOk, Qt::LeftButton);
  EXPECT_EQ(photo->Comment(), QStringLiteral("new"));
}

// The date field has the focus; after a change Enter asks the confirmation of OK.
TEST_F(InfoEditKeysTest, EnterInTheDateFieldAsksTheConfirmationOfOk) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  TEditExifDateForm form(nullptr);
  form.SetPhoto(photo);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_TRUE(IsOrIsIn(Focused(), form.DTDate));
  form.DTDate->setDate(QDate(2021, 3, 4));
  QStringList buttons;
  TModalPoller poller([&](QWidget* m) {
    if (auto* box = qobject_cast<QMessageBox*>(m))
      for (QAbstractButton* b : box->buttons()) buttons << b->text();
    Answer(m, QMessageBox::No);
  });
  PressEnter();
  ASSERT_EQ(poller.Texts.size(), 1);
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("いいえ(&N)"), QStringLiteral("はい(&Y)")}));
  EXPECT_TRUE(poller.Texts[0].contains(QStringLiteral("2021年03月04日")));
  EXPECT_TRUE(form.isVisible());
}

// A started engine (for its thumbnail cache and configuration) on a data home of the test's own.
class InfoEditThumbnailTest : public paneltest::TPhotoFixture {
 protected:
  void SetUp() override {
    FHome = marlo::test::MakeTempFolder(QStringLiteral("infothumb"));
    FOldData = qgetenv("XDG_DATA_HOME");
    FOldRegistry = qgetenv("MARLO_REGISTRY_DIR");
    qputenv("XDG_DATA_HOME", (FHome + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (FHome + QStringLiteral("/registry")).toLocal8Bit());
    TPhotoFixture::SetUp();
    engine::StartEngine();
    ASSERT_NE(engine::NorkaImageCache(), nullptr);
  }
  void TearDown() override {
    try {
      engine::StopEngine();
    } catch (...) {
    }
    TPhotoFixture::TearDown();
    qputenv("XDG_DATA_HOME", FOldData);
    qputenv("MARLO_REGISTRY_DIR", FOldRegistry);
    marlo::test::RemoveRawTree(core::StringToAnsi(FHome));
  }
  QString FHome;
  QByteArray FOldData, FOldRegistry;
};

// The box is as large as the catalog's thumbnails (size index 2: 128 pixels) and shows the
// photo: from memory when the grid has it there, else read from the cache file.
TEST_F(InfoEditThumbnailTest, TheDialogShowsThePhotoAtTheCatalogsSize) {
  engine::NorkaConfig()->SetCatalogSize2(2);
  const std::shared_ptr<engine::TImageCacheEX> cache = engine::NorkaImageCache();

  // Both have their record in the cache file (red); the one in memory is green there, as the
  // grid left it, and is shown without reading the file.
  TCatalogItem* inMemory = Photo(QStringLiteral("M.JPG"));
  TCatalogItem* onDisk = Photo(QStringLiteral("D.JPG"));
  const core::TMemoryStream jpeg(marlo::test::EncodeTestJpeg(
      120, 90, false, false, marlo::test::TTwoColour{{200, 0, 0}, {200, 0, 0}}, 95));
  cache->AppendThumbnail(onDisk, 2, jpeg);
  cache->AppendThumbnail(inMemory, 2, jpeg);
  imaging::TBitmap24 green(120, 90);
  green.Fill(0, 200, 0);
  cache->StoreInRing(inMemory, 2, green);

  const struct {
    TCatalogItem* Photo;
    QColor Colour;
  } cases[] = {{inMemory, QColor(0, 200, 0)}, {onDisk, QColor(200, 0, 0)}};
  for (const auto& c : cases) {
    TRenameFormEx form(nullptr);
    EXPECT_EQ(form.ThumbnailSizeIndex(), 2);
    EXPECT_GE(form.PBox->minimumWidth(), 128);
    EXPECT_LT(form.PBox->minimumWidth(), 160);
    form.SetPhoto(c.Photo);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Thumbnail().isNull(); }, 5000))
        << c.Photo->FileName().toStdString();
    QApplication::processEvents();
    // For a look by eye: MARLO_SCREENSHOT_DIR names a folder for the dialog's picture.
    if (const QString shots = qEnvironmentVariable("MARLO_SCREENSHOT_DIR"); !shots.isEmpty())
      form.grab().save(shots + QStringLiteral("/info_dialog_") + c.Photo->FileName() +
                       QStringLiteral(".png"));
    const QImage shown = form.PBox->grab().toImage();
    const QColor centre = shown.pixelColor(shown.rect().center());
    EXPECT_NEAR(centre.red(), c.Colour.red(), 24) << c.Photo->FileName().toStdString();
    EXPECT_NEAR(centre.green(), c.Colour.green(), 24) << c.Photo->FileName().toStdString();
    EXPECT_NEAR(centre.blue(), c.Colour.blue(), 24) << c.Photo->FileName().toStdString();
  }
}

}  // namespace
}  // namespace marlo::ui
