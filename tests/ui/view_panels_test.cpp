/*
 * Tests the photo page and its panels: the effect panel turning list choices into fields of the
 * photo's stored correction record, the save panel's fitting rule and free-name proposal, and the
 * whole TFrameViewEx page with its notices, tool pages, turn events, comment line and saving.
 * ViewPageTest creates the catalog update master once per suite, then builds, shows and activates
 * a fresh page for each test and deactivates it before destroying it, so every test starts from an
 * active page. Saves run in the background and are awaited through IsSaving or SaveFinished. Modal
 * boxes are answered from inside their own event loop, either by a TModalAnswer callback or by a
 * zero-delay timer queued before the click that opens them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>

#include "core/stream.h"
#include "engine/catalog_update_master.h"
#include "imaging/image_correction.h"
#include "imaging/jpeg_codec.h"
#include "imaging/qendc_marker.h"
#include "ui/bus_flush.h"
#include "ui/modal_answer.h"
#include "ui/view/frame_info_effect.h"
#include "ui/view/frame_info_save_image.h"
#include "ui/view/frame_view_ex.h"
#include "ui/view/view_decoder.h"
#include "ui/view/view_geometry.h"
#include "ui/view_fixture.h"

namespace marlo::ui {
namespace {

using imaging::TImageCorrectionRec;
using viewtest::TPhotoFolder;
using viewtest::WaitFor;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
// returning void; a missing child is reported as a failure and null is returned.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Reads the record back from the photo's stored bytes on every call, so a check sees what the
// panel actually stored.
TImageCorrectionRec RecordOf(engine::TCatalogItem* photo) {
  return TImageCorrectionRec::FromBytes(photo->Correction());
}

// The effect panel writes each list change straight into the photo's record and leaves alone any
// field it has no control for, such as RedGain.
TEST(ViewEffectPanel, ListsMapToTheCorrectionRecord) {
  TPhotoFolder folder;
  engine::TCatalogItem* photo = folder.AddRecord(QStringLiteral("a.jpg"), 10, 10);
  TImageCorrectionRec base;
  base.RedGain = 12;  // not edited by the panel: kept
  photo->SetCorrection(base.ToBytes());
  TFrameInfoEffect panel;
  panel.SetItem(photo);
  // Exposure has 21 entries with the standard entry at index 10, so an index i stands for (i - 10)
  // steps of 10 record units: index 13 gives 3 x 10 = 30.
  EXPECT_EQ(panel.CBExposure->count(), 21);
  EXPECT_EQ(panel.CBExposure->itemText(0), QStringLiteral("-3.0"));
  EXPECT_EQ(panel.CBExposure->itemText(10), QStringLiteral("標準"));
  EXPECT_EQ(panel.CBExposure->itemText(11), QStringLiteral("+0.3"));
  // Gamma has 31 entries and index i stands for i x 10: the standard index 10 is 100, index 15 is
  // 150 (shown as "1.5"), and index 25 is 250.
  EXPECT_EQ(panel.CBGamma2->count(), 31);
  EXPECT_EQ(panel.CBGamma2->itemText(10), QStringLiteral("標準"));
  EXPECT_EQ(panel.CBGamma2->itemText(15), QStringLiteral("1.5"));

  // Nothing else is called: selecting the entry alone stores the record and sets Applied to 1.
  panel.CBExposure->setCurrentIndex(13);
  TImageCorrectionRec r = RecordOf(photo);
  EXPECT_EQ(r.Exposure, 30);
  EXPECT_EQ(r.Applied, 1);
  EXPECT_EQ(r.RedGain, 12);
  const auto bytes = photo->Correction();
  // Byte 0 holds the Applied flag and the Exposure integer starts at byte 1, so its low byte is
  // 30.
  EXPECT_EQ(bytes[1], 30);  // 32-bit little-endian at offset 1
  EXPECT_EQ(bytes[0], 1);

  // Each case sets exactly one of the two member pointers, naming either an int field or a byte
  // field of the record.
  struct TCase {
    QComboBox* List;
    int Index;
    int TImageCorrectionRec::*Field32;
    uint8_t TImageCorrectionRec::*Field8;
    int Expected;
  };
  const TCase cases[] = {
      {panel.CBGamma2, 25, &TImageCorrectionRec::Gamma, nullptr, 250},
      {panel.CBCont, 0, &TImageCorrectionRec::Contrast, nullptr, -45},
      {panel.CBCont, 5, &TImageCorrectionRec::Contrast, nullptr, 30},
      {panel.CBSharp, 0, nullptr, &TImageCorrectionRec::Effect1, 37},
      {panel.CBSharp, 4, nullptr, &TImageCorrectionRec::Effect1, 8},
      {panel.CBColor, 2, nullptr, &TImageCorrectionRec::Effect2, 2},
      {panel.CBEtcFilter, 6, nullptr, &TImageCorrectionRec::Effect3, 39},
      {panel.CBEtcFilter, 9, nullptr, &TImageCorrectionRec::Effect3, 40},
  };
  for (const TCase& c : cases) {
    c.List->setCurrentIndex(c.Index);
    r = RecordOf(photo);
    // Reads the case's field through whichever member pointer is set.
    EXPECT_EQ(c.Field32 != nullptr ? r.*c.Field32 : r.*c.Field8, c.Expected)
        << c.List->objectName().toStdString() << " " << c.Index;
  }

  // Automatic correction wins over the filter list, which is disabled.
  panel.CBAutoEffect->click();
  // Checking automatic correction stores 35 in Effect3 in place of the filter choice; unchecking
  // it stores the last chosen filter again (index 9, value 40).
  EXPECT_EQ(RecordOf(photo).Effect3, 35);
  EXPECT_FALSE(panel.CBEtcFilter->isEnabled());
  EXPECT_FALSE(panel.LabelEtcFilter->isEnabled());
  panel.CBAutoEffect->click();
  EXPECT_EQ(RecordOf(photo).Effect3, 40);
  EXPECT_TRUE(panel.CBEtcFilter->isEnabled());

  // "標準" everywhere clears the flag.
  for (QComboBox* list : {panel.CBExposure, panel.CBGamma2, panel.CBCont, panel.CBSharp,
                          panel.CBColor, panel.CBEtcFilter})
    list->setCurrentIndex(list->findText(QStringLiteral("標準")));
  // Once every list shows the standard entry, Applied drops to 0 and Gamma is back at 100, while
  // RedGain, which has no control, is still 12.
  r = RecordOf(photo);
  EXPECT_EQ(r.Applied, 0);
  EXPECT_EQ(r.Gamma, 100);
  EXPECT_EQ(r.RedGain, 12);

  // The clear button stores the reset record.
  panel.CBSharp->setCurrentIndex(6);
  // Clearing stores the neutral record, RedGain included, and puts the sharpness list back on its
  // standard entry, index 3.
  panel.BtnEffectClear->click();
  EXPECT_EQ(RecordOf(photo), TImageCorrectionRec::Neutral());
  EXPECT_EQ(panel.CBSharp->currentIndex(), 3);
}

// Stored values map back to list entries when a photo is shown; values the lists cannot show fall
// back to the standard entry, or to the nearest end or lower step.
TEST(ViewEffectPanel, StoredValuesShowInTheListsAndUnknownOnesShowStandard) {
  TPhotoFolder folder;
  engine::TCatalogItem* a = folder.AddRecord(QStringLiteral("a.jpg"), 10, 10);
  engine::TCatalogItem* b = folder.AddRecord(QStringLiteral("b.jpg"), 10, 10);
  TImageCorrectionRec r;
  r.Exposure = 25;
  r.Gamma = 999;
  r.Contrast = 7;
  r.Effect1 = 99;
  r.Effect2 = 3;
  r.Effect3 = 35;
  r.UpdateApplied();
  a->SetCorrection(r.ToBytes());
  TImageCorrectionRec s;
  s.Exposure = -500;
  s.Effect3 = 16;
  s.UpdateApplied();
  b->SetCorrection(s.ToBytes());

  TFrameInfoEffect panel;
  panel.SetItem(a);
  // Exposure 25 lies between the steps 20 and 30 and shows as index 12 (20); Gamma 999 shows as
  // the last entry, index 30 (300).
  EXPECT_EQ(panel.CBExposure->currentIndex(), 12);
  EXPECT_EQ(panel.CBGamma2->currentIndex(), 30);
  EXPECT_EQ(panel.CBCont->currentText(), QStringLiteral("標準"));
  EXPECT_EQ(panel.CBSharp->currentText(), QStringLiteral("標準"));
  EXPECT_EQ(panel.CBColor->currentText(), QStringLiteral("反転イメージ"));
  // Effect3 35 is the automatic correction value, so the box is checked and the filter list is
  // disabled, resting at index 0.
  EXPECT_TRUE(panel.CBAutoEffect->isChecked());
  EXPECT_FALSE(panel.CBEtcFilter->isEnabled());
  EXPECT_EQ(panel.CBEtcFilter->currentIndex(), 0);
  EXPECT_EQ(RecordOf(a), r) << "showing a photo does not store anything";

  // Leaving a photo stores what the controls show over its record.
  panel.SetItem(b);
  // Leaving photo a stores the values the lists showed, so the 25 and 999 become 20 and 300.
  EXPECT_EQ(RecordOf(a).Exposure, 20);
  EXPECT_EQ(RecordOf(a).Gamma, 300);
  // Exposure -500 is below the lowest entry and shows as index 0.
  EXPECT_EQ(panel.CBExposure->currentIndex(), 0);
  EXPECT_EQ(panel.CBEtcFilter->currentText(), QStringLiteral("エンボス１"));
  EXPECT_FALSE(panel.CBAutoEffect->isChecked());
  EXPECT_TRUE(panel.CBEtcFilter->isEnabled());
  // With no photo the lists go back to their standard entries.
  panel.SetItem(nullptr);
  EXPECT_EQ(panel.CBGamma2->currentIndex(), 10);
  EXPECT_EQ(panel.CBExposure->currentIndex(), 10);
}

TEST(ViewSavePanel, FittingRuleAndFreeName) {
  struct TCase {
    int Tw, Th, Sw, Sh, W, H;
  };
  // The result keeps the source's aspect inside the target, and a target side of 0 leaves that
  // side free: 4000 x 3000 into 800 x 800 scales by 0.2 to 800 x 600, as do 0 x 600 and 800 x 0.
  // Neither side goes below 1, so 4000 x 10 into 1 x 1 gives 1 x 1, and 0 x 0 gives 1 x 1 as well.
  const TCase cases[] = {{800, 800, 4000, 3000, 800, 600}, {0, 600, 4000, 3000, 800, 600},
                         {800, 0, 4000, 3000, 800, 600},   {800, 800, 3000, 4000, 600, 800},
                         {1, 1, 4000, 10, 1, 1},           {0, 0, 40, 30, 1, 1}};
  for (const TCase& c : cases) {
    int w = 0, h = 0;
    FitSaveSize(c.Tw, c.Th, c.Sw, c.Sh, w, h);
    EXPECT_EQ(QSize(w, h), QSize(c.W, c.H)) << c.Tw << "x" << c.Th;
  }
  const QString folder = test::MakeTempFolder(QStringLiteral("names")) + u'/';
  for (const char* name : {"A.jpg", "A(1).jpg", "A(2).jpg", "B"})
    ASSERT_TRUE(test::WriteWholeFile(folder + QString::fromLatin1(name), "x"));
  // The proposal adds (n) before the extension with the first n not yet taken: A(1) and A(2)
  // exist, so A(3). A name without an extension gets the suffix at its end, and a free name is
  // kept as it is.
  EXPECT_EQ(ProposeSaveName(folder, QStringLiteral("A.jpg")), QStringLiteral("A(3).jpg"));
  EXPECT_EQ(ProposeSaveName(folder, QStringLiteral("B")), QStringLiteral("B(1)"));
  EXPECT_EQ(ProposeSaveName(folder, QStringLiteral("C.jpg")), QStringLiteral("C.jpg"));
}

class ViewPageTest : public ::testing::Test {
 protected:
  // The catalog update master lives for the whole suite, created before the first page and freed
  // after the last.
  static void SetUpTestSuite() { engine::CreateCatalogUpdateMaster(); }
  static void TearDownTestSuite() { engine::FreeCatalogUpdateMaster(); }
  void SetUp() override {
    FPage = std::make_unique<TFrameViewEx>();
    FPage->resize(900, 600);
    FPage->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPage.get()));
    FPage->Activate();
  }
  void TearDown() override {
    // The page is deactivated before it is destroyed, and only when it still exists.
    if (FPage) FPage->Deactivate();
    FPage.reset();
  }
  void ShowPhoto(engine::TCatalogItem* photo) {
    FPage->SetItem(photo);
    ASSERT_TRUE(WaitFor([&] { return FPage->Item() == photo && !FPage->IsLoading(); }));
  }
  // Runs exiftool with -n for numeric values and -s3 for the bare value, so a tag reads as plain
  // text such as "1" or "48".
  QString Exif(const QString& path, const QString& tag) {
    QByteArray out;
    test::RunTool(QStringLiteral("exiftool"),
                  {QStringLiteral("-n"), QStringLiteral("-s3"), QStringLiteral("-") + tag, path},
                  &out);
    return QString::fromUtf8(out).trimmed();
  }

  TPhotoFolder FFolder;
  std::unique_ptr<TFrameViewEx> FPage;
};

TEST_F(ViewPageTest, PageStartsWithToolsHiddenAndTheEmptyNotice) {
  auto* noItem = Child<QLabel>(FPage.get(), "PanelNoItem");
  EXPECT_EQ(noItem->text(), QStringLiteral("このフォルダには写真がありません。"));
  EXPECT_TRUE(noItem->isVisible());
  EXPECT_FALSE(Child<QWidget>(FPage.get(), "PCTool")->isVisible());
  EXPECT_FALSE(Child<QWidget>(FPage.get(), "Splitter1")->isVisible());
  // Only checks that every named child exists; Child reports any missing one.
  for (const char* name : {"FrameInfoFile1", "FrameInfoExif1", "FrameInfoEffect1",
                           "FrameInfoSaveImage1", "TSEffect", "TSPrint", "TSInfo", "SBox"})
    Child<QWidget>(FPage.get(), name);
  FPage->ShowEffectPage();
  EXPECT_TRUE(Child<QWidget>(FPage.get(), "FrameInfoEffect1")->isVisible());
  EXPECT_TRUE(Child<QWidget>(FPage.get(), "Splitter1")->isVisible());
  FPage->ShowInfoPage();
  EXPECT_EQ(FPage->PCTool->currentWidget(), FPage->TSInfo);
  // Hiding the info page hides the whole tool column.
  FPage->HideInfoPage();
  EXPECT_FALSE(FPage->PCTool->isVisible());

  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("p.jpg"), 120, 90);
  ShowPhoto(photo);
  EXPECT_FALSE(noItem->isVisible());
  // Showing a photo fills the save size boxes with its pixel size.
  EXPECT_EQ(FPage->FrameInfoSaveImage1->SpinW->value(), 120);
  EXPECT_EQ(FPage->FrameInfoSaveImage1->SpinH->value(), 90);
  FPage->SetItem(nullptr);
  EXPECT_TRUE(noItem->isVisible());
}

TEST_F(ViewPageTest, CorrectionChangeReachesTheViewWithoutDecoding) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("p.jpg"), 320, 240);
  FPage->ShowEffectPage();
  ShowPhoto(photo);
  const int decodes = TViewDecodeChannel::DecodeCount();
  const imaging::TBitmap24 before = FPage->DisplayedBitmap();
  // Index 3 of the colour list is the inverted image.
  FPage->FrameInfoEffect1->CBColor->setCurrentIndex(3);  // inverted
  // Polls until the displayed pixel equals 255 minus the earlier one, showing that the correction
  // reached the view.
  ASSERT_TRUE(WaitFor([&] {
    const imaging::TBitmap24& now = FPage->DisplayedBitmap();
    return now.Width() == before.Width() &&
           now.ScanLine(5)[9] == static_cast<uint8_t>(255 - before.ScanLine(5)[9]);
  }));
  // The correction is applied to the decode already there, so the decode count does not move.
  EXPECT_EQ(TViewDecodeChannel::DecodeCount(), decodes);
  EXPECT_EQ(RecordOf(photo).Effect2, 3);
}

TEST_F(ViewPageTest, ResizeChecksAreRememberedAcrossActivations) {
  TFrameInfoSaveImage* save = FPage->FrameInfoSaveImage1;
  // setChecked does not emit clicked, so the click handler is called by hand to bring the enabled
  // states in line.
  save->CBResize->setChecked(false);
  save->CBInSize->setChecked(false);
  save->CBResizeClick();
  EXPECT_FALSE(save->SpinW->isEnabled());
  EXPECT_FALSE(save->CBInSize->isEnabled());
  save->CBResize->click();
  EXPECT_TRUE(save->SpinW->isEnabled());
  EXPECT_TRUE(save->SpinH->isEnabled());
  save->CBInSize->click();
  // Deactivation keeps the check states for the process; a new panel shows them only after its own
  // Activate.
  FPage->Deactivate();
  {
    TFrameInfoSaveImage other;
    EXPECT_FALSE(other.CBResize->isChecked());
    other.Activate();
    EXPECT_TRUE(other.CBResize->isChecked());
    EXPECT_TRUE(other.CBInSize->isChecked());
    EXPECT_TRUE(other.SpinW->isEnabled());
    other.CBResize->setChecked(false);
    other.CBInSize->setChecked(false);
    // These unchecked states are the ones the page takes up again when it is activated.
    other.Deactivate();
  }
  FPage->Activate();
  EXPECT_FALSE(save->CBResize->isChecked());
  EXPECT_FALSE(save->SpinW->isEnabled());
}

TEST_F(ViewPageTest, TurningThePhotoDecodesItAgainTurned) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("t.jpg"), 160, 120);
  ShowPhoto(photo);
  ASSERT_EQ(FPage->DecodedBitmap().Width(), 160);
  const int decodes = TViewDecodeChannel::DecodeCount();
  // The turn takes effect only through the update event, which makes the page decode again with
  // width and height swapped: 160 x 120 becomes 120 x 160.
  photo->RotateRight();
  engine::RaiseCatalogUpdateEvent(photo, engine::cuTurned);
  ASSERT_TRUE(WaitFor([&] {
    return TViewDecodeChannel::DecodeCount() > decodes && !FPage->IsLoading() &&
           FPage->DecodedBitmap().Width() == 120;
  }));
  EXPECT_EQ(FPage->DecodedBitmap().Height(), 160);
  // Events of other photos and after deactivation are ignored.
  engine::TCatalogItem* other = FFolder.AddJpeg(QStringLiteral("o.jpg"), 16, 16);
  // A turn event for another photo must not start a decode.
  engine::RaiseCatalogUpdateEvent(other, engine::cuTurned);
  // Deactivation also lets go of the shown photo.
  FPage->Deactivate();
  EXPECT_EQ(FPage->Item(), nullptr);
  {
    TBusFlush bus;
    // The event raised while the page is inactive is flushed before the checks, so any decode it
    // started would show in the count.
    engine::RaiseCatalogUpdateEvent(photo, engine::cuTurned);
    ASSERT_TRUE(bus.Flush());
  }
  EXPECT_FALSE(FPage->IsLoading());
  // Only the one decode from the first turn was counted.
  EXPECT_EQ(TViewDecodeChannel::DecodeCount(), decodes + 1);
  // Reactivated so that TearDown's Deactivate is matched.
  FPage->Activate();
}

TEST_F(ViewPageTest, EditingTheCommentStoresItOnEveryChange) {
  engine::TCatalogItem* a = FFolder.AddJpeg(QStringLiteral("a.jpg"), 64, 48);
  engine::TCatalogItem* b = FFolder.AddJpeg(QStringLiteral("b.jpg"), 64, 48);
  a->SetComment(QStringLiteral("old"));
  FPage->ShowComment();
  ShowPhoto(a);
  auto* edit = Child<QLineEdit>(FPage.get(), "EditComment");
  EXPECT_EQ(edit->text(), QStringLiteral("old"));
  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("ab"));
  // Each typed character stores the comment at once, with no confirming step.
  EXPECT_EQ(a->Comment(), QStringLiteral("ab"));
  // Moving to another photo shows its own empty comment and copies nothing over to it.
  ShowPhoto(b);
  EXPECT_EQ(edit->text(), QString());
  EXPECT_EQ(a->Comment(), QStringLiteral("ab"));
  EXPECT_EQ(b->Comment(), QString());
}

TEST_F(ViewPageTest, SavedCopyKeepsExifAndMarkerAndOverwriteResetsCorrections) {
  // A fatal failure rather than a skip, so the test cannot pass without exiftool.
  ASSERT_TRUE(test::HasTool(QStringLiteral("exiftool"))) << "exiftool is required by this test";
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("A.jpg"), 64, 48);
  const QString source = FFolder.FilePath(QStringLiteral("A.jpg"));
  // Orientation 6 is written as a number (the # suffix), so the page decodes the photo turned and
  // 64 x 48 becomes 48 x 64.
  ASSERT_EQ(test::RunTool(QStringLiteral("exiftool"),
                          {QStringLiteral("-overwrite_original"), QStringLiteral("-Orientation#=6"),
                           QStringLiteral("-DateTimeOriginal=2020:01:02 03:04:05"), source}),
            0);
  imaging::TQendcAppMarkerItem marker;
  // The marker is written back into the same file.
  ASSERT_TRUE(marker.SaveToFile(source, source));
  photo->SetOrientation(6);
  TImageCorrectionRec record;
  record.Effect2 = 1;
  record.UpdateApplied();
  photo->SetCorrection(record.ToBytes());
  ShowPhoto(photo);
  TFrameInfoSaveImage* save = FPage->FrameInfoSaveImage1;

  const QString copy = FFolder.FilePath(QStringLiteral("A(1).jpg"));
  // The save runs in the background; the copy is checked only once IsSaving turns false.
  save->SaveToPath(copy);
  ASSERT_TRUE(WaitFor([&] { return !save->IsSaving(); }));
  // The saved pixels are already turned, so the copy states orientation 1 and a size of 48 x 64.
  EXPECT_EQ(Exif(copy, QStringLiteral("Orientation")), QStringLiteral("1"));
  EXPECT_EQ(Exif(copy, QStringLiteral("ImageWidth")), QStringLiteral("48"));
  EXPECT_EQ(Exif(copy, QStringLiteral("ImageHeight")), QStringLiteral("64"));
  EXPECT_EQ(Exif(copy, QStringLiteral("DateTimeOriginal")), QStringLiteral("2020:01:02 03:04:05"));
  EXPECT_FALSE(Exif(copy, QStringLiteral("ModifyDate")).isEmpty());
  imaging::TQendcAppMarkerItem kept;
  EXPECT_TRUE(kept.LoadFromFile(copy));
  EXPECT_EQ(RecordOf(photo), record) << "a copy leaves the photo's record alone";

  // Resized with the aspect kept, from the oriented 48 x 64.
  // (The check states are remembered for the process, so set rather than toggle them.)
  save->CBResize->setChecked(true);
  save->CBResizeClick();
  save->CBInSize->setChecked(true);
  // A width of 0 leaves the width free: height 32 from the oriented 48 x 64 is half the size,
  // giving 24 x 32.
  save->SpinW->setValue(0);
  save->SpinH->setValue(32);
  const QString small = FFolder.FilePath(QStringLiteral("small.jpg"));
  save->SaveToPath(small);
  ASSERT_TRUE(WaitFor([&] { return !save->IsSaving(); }));
  EXPECT_EQ(Exif(small, QStringLiteral("ImageWidth")), QStringLiteral("24"));
  EXPECT_EQ(Exif(small, QStringLiteral("ImageHeight")), QStringLiteral("32"));
  // Unchecked again so that later tests do not inherit the remembered states.
  save->CBResize->setChecked(false);
  save->CBInSize->setChecked(false);

  // Overwriting bakes the corrections in: the record is reset and the view decodes again.
  const int decodes = TViewDecodeChannel::DecodeCount();
  // Saving over the source writes the corrected pixels into the file, resets the record to neutral
  // and makes the view decode the new file.
  save->SaveToPath(source);
  ASSERT_TRUE(WaitFor([&] { return !save->IsSaving(); }));
  EXPECT_EQ(RecordOf(photo), TImageCorrectionRec::Neutral());
  ASSERT_TRUE(
      WaitFor([&] { return TViewDecodeChannel::DecodeCount() > decodes && !FPage->IsLoading(); }));
  // The marker survives the overwrite.
  EXPECT_TRUE(kept.LoadFromFile(source));
}

// A photo cut short decodes with its missing part grey: saving it, as a copy or over itself,
// asks first and writes nothing on No; only a Yes saves what could be decoded.
TEST_F(ViewPageTest, APhotoThatDoesNotDecodeCompletelyIsSavedOnlyWhenTheUserSaysSo) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("cut.jpg"), 320, 240);
  const QString source = FFolder.FilePath(QStringLiteral("cut.jpg"));
  ShowPhoto(photo);
  // Cut short in its picture data on the disk after the view has shown it whole.
  const QByteArray whole = test::ReadWholeFile(source);
  // The file is cut to three quarters after the view has shown it whole, so only the save meets
  // the damage.
  const QByteArray cut = whole.left(whole.size() * 3 / 4);
  ASSERT_TRUE(test::WriteWholeFile(source, cut));
  TFrameInfoSaveImage* save = FPage->FrameInfoSaveImage1;
  const QString copy = FFolder.FilePath(QStringLiteral("copy.jpg"));

  // Answers the next box with the given button, noting what it was.
  const auto answer = [](QMessageBox::StandardButton button, QString* name, QString* text) {
    return std::make_unique<TModalAnswer>([=](QWidget* modal) {
      *name = modal->objectName();
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) {
        modal->close();
        return;
      }
      *text = box->text();
      box->button(button)->click();
    });
  };
  for (const QString& target : {copy, source}) {
    SCOPED_TRACE(target.toStdString());
    QString name, text;
    // Filled by SaveFinished; it tells a finished cancel apart from a save still pending.
    std::optional<std::pair<qint64, bool>> finished;
    const QMetaObject::Connection connection = QObject::connect(
        save, &TFrameInfoSaveImage::SaveFinished,
        [&](qint64 written, bool failed) { finished = std::make_pair(written, failed); });
    const auto no = answer(QMessageBox::No, &name, &text);
    save->SaveToPath(target);
    ASSERT_TRUE(WaitFor([&] { return finished.has_value(); }));
    // The connection is dropped at once because its lambda refers to this iteration's locals.
    QObject::disconnect(connection);
    EXPECT_EQ(name, QStringLiteral("IncompletePhotoBox"));
    EXPECT_TRUE(text.contains(source)) << text.toStdString();
    // No ends the save with 0 bytes written and no failure, leaving both the source and any copy
    // untouched.
    EXPECT_EQ(*finished, std::make_pair(qint64(0), false));
    EXPECT_FALSE(save->IsSaving());
    EXPECT_EQ(test::ReadWholeFile(source), cut);
    EXPECT_FALSE(QFileInfo::exists(copy));
  }

  QString name, text;
  // With Yes the decodable part, its missing rest filled in, is written out and encoded anew.
  const auto yes = answer(QMessageBox::Yes, &name, &text);
  save->SaveToPath(copy);
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(copy) && !save->IsSaving(); }));
  EXPECT_EQ(name, QStringLiteral("IncompletePhotoBox"));
  core::TFileStream saved(copy, core::fmOpenRead | core::fmShareDenyNone);
  // The written copy is a complete JPEG even though its source is not.
  EXPECT_TRUE(imaging::JpegDecodesCompletely(saved));
  EXPECT_EQ(test::ReadWholeFile(source), cut);
}

// The save button: another name proposes the first free one in the save dialog; the same name
// asks first and does nothing on No.
TEST_F(ViewPageTest, SaveButtonAsksForTheNameOrTheOverwrite) {
  engine::TCatalogItem* photo = FFolder.AddJpeg(QStringLiteral("A.jpg"), 64, 48);
  // A(1) is already taken, so the dialog must propose A(2).
  viewtest::WriteJpeg(FFolder.FilePath(QStringLiteral("A(1).jpg")), 8, 8);
  ShowPhoto(photo);
  TFrameInfoSaveImage* save = FPage->FrameInfoSaveImage1;
  QString proposed;
  // The timer fires inside the dialog's own event loop that the click starts; an ASSERT here ends
  // only the lambda.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("SPDialog"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("jpg"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    proposed = name->text();
    // Accepting saves under the proposed name.
    static_cast<QDialog*>(dialog)->accept();
  });
  save->btnSave->click();
  // The click returns only after the dialog has closed, so the proposal is already recorded.
  EXPECT_EQ(proposed, QStringLiteral("A(2).jpg"));
  ASSERT_TRUE(WaitFor([&] { return !save->IsSaving(); }));
  EXPECT_TRUE(QFileInfo::exists(FFolder.FilePath(QStringLiteral("A(2).jpg"))));

  // With the same name chosen, the save button asks before overwriting instead of opening the file
  // dialog.
  save->RBSameName->click();
  const QByteArray before = test::ReadWholeFile(FFolder.FilePath(QStringLiteral("A.jpg")));
  QString question;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    question = box->text();
    box->button(QMessageBox::No)->click();
  });
  save->btnSave->click();
  EXPECT_EQ(question, QStringLiteral("写真を上書きで保存します。よろしいですか？"));
  // No starts no save and leaves the file byte for byte as it was.
  EXPECT_FALSE(save->IsSaving());
  EXPECT_EQ(test::ReadWholeFile(FFolder.FilePath(QStringLiteral("A.jpg"))), before);
}

}  // namespace
}  // namespace marlo::ui

namespace marlo::ui {
namespace {

// The page as the user sees it: the photo fitted in the dark area, the correction column on the
// right, the comment line over the photo. MARLO_SCREENSHOT_DIR keeps a picture for a look.
TEST(ViewPageLook, PhotoIsPaintedFittedBesideTheTools) {
  // Not part of the fixture, so the master is created here and freed only after the page's block
  // has destroyed it.
  engine::CreateCatalogUpdateMaster();
  TPhotoFolder folder;
  engine::TCatalogItem* photo = folder.AddJpeg(QStringLiteral("look.jpg"), 1600, 1200);
  photo->SetComment(QStringLiteral("基礎配筋 北側"));
  {
    TFrameViewEx page;
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.Activate();
    page.ShowEffectPage();
    page.ShowComment();
    // With no photo, the short wait lets the empty notice be laid out and painted before the grab.
    page.SetItem(nullptr);
    QTest::qWait(80);
    const QImage empty = page.grab().toImage();
    // The pictures are saved only when the variable is set.
    const QByteArray dir = qgetenv("MARLO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) empty.save(QString::fromLocal8Bit(dir) + QStringLiteral("/view_empty.png"));
    // The notice sits in the middle of the black area.
    QWidget* notice = page.findChild<QWidget*>(QStringLiteral("PanelNoItem"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    const QRect area = page.ScrollBox()->geometry();
    // The notice's centre lies within 12 pixels, horizontally, of the centre of the scroll area.
    EXPECT_LE(std::abs(notice->mapTo(&page, notice->rect().center()).x() - area.center().x()), 12);
    page.SetZoomMode(zmFitWindow);
    page.SetItem(photo);
    ASSERT_TRUE(WaitFor([&] { return page.Item() == photo && !page.IsLoading(); }));
    QTest::qWait(50);
    const QImage shot = page.grab().toImage();
    if (!dir.isEmpty()) shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/view_page.png"));
    QWidget* box = page.findChild<QWidget*>(QStringLiteral("PBox"));
    ASSERT_NE(box, nullptr);
    // The ramp's corners: dark top left, bright blue-green towards the bottom right.
    const QPoint topLeft = box->mapTo(&page, QPoint(2, 2));
    const QPoint bottomRight = box->mapTo(&page, QPoint(box->width() - 3, box->height() - 3));
    EXPECT_LT(qGray(shot.pixel(topLeft)), 40);
    EXPECT_GT(qBlue(shot.pixel(bottomRight)), 200);
    EXPECT_GT(qGreen(shot.pixel(bottomRight)), 200);
    // The fitted box keeps the photo's 4:3 aspect to within a pixel.
    EXPECT_LE(std::abs(box->width() - 1600 * box->height() / 1200), 1);
    // The tool column sits right of the photo area.
    EXPECT_GE(page.PCTool->mapTo(&page, QPoint(0, 0)).x(),
              box->mapTo(&page, QPoint(box->width(), 0)).x());
    page.Deactivate();
  }
  engine::FreeCatalogUpdateMaster();
}

}  // namespace
}  // namespace marlo::ui
