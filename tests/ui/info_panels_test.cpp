/*
 * Tests the side-column panels built on TCustomFrameBase and TFrameInfoBase (file, EXIF, project,
 * send-to, preview and tool buttons): their titles and child names, folding, what each shows for a
 * catalog item, and how each follows later changes. The fixture stacks panels in a column widget
 * that owns them. Panels take a root, a folder and a photo through SetRoot, SetFolder and
 * SetPhoto. Panels that have been Activate()d follow catalog update events raised by
 * engine::RaiseCatalogUpdateEvent or by the projects edit functions; these arrive later through
 * the event loop, so PumpUntil waits for them. Callbacks on the panels let the caller refuse
 * changes, register photos and confirm deletions.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "panel_test_support.h"
#include "projects/photo_info_edit.h"
#include "ui/bus_flush.h"
#include "ui/dialogs/info_edit_forms.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/panels/frame_info_panels.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using engine::TFolder;
using paneltest::Child;

// Checks the condition every 10 ms up to 500 times, about five seconds, and returns the last
// check, so a change arriving on the final wait still passes.
bool PumpUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 500 && !condition(); ++i) QTest::qWait(10);
  return condition();
}

class InfoPanelsTest : public paneltest::TPhotoFixture {
 protected:
  // A column as the main window stacks its panels.
  QWidget* Column(std::initializer_list<QWidget*> panels, int height = 700, bool stretch = true) {
    // A new column replaces and destroys the previous one. The layout reparents the panels into
    // it, which is why tests create panels with new and never delete them.
    FColumn = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(FColumn.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QWidget* p : panels) layout->addWidget(p);
    // Without the stretch, a panel aligned alClient takes the free height, as the folding test
    // needs.
    if (stretch) layout->addStretch(1);
    FColumn->resize(280, height);
    FColumn->show();
    return FColumn.get();
  }
  void TearDown() override {
    FColumn.reset();  // the panels leave the update bus before it goes
    paneltest::TPhotoFixture::TearDown();
  }
  std::unique_ptr<QWidget> FColumn;
};

TEST_F(InfoPanelsTest, TitlesImagesAndComponentNames) {
  TFrameInfoFile file;
  TFrameInfoExif exif;
  TFrameInfoKouji kouji;
  TFrameInfoSendTo sendTo;
  TFrameInfoPreview preview;
  TFrameToolBtns tools;
  const struct {
    TCustomFrameBase* Panel;
    const char* Title;
    int Image;
    std::vector<const char*> Names;
  } panels[] = {
      {&file,
       "ファイル情報",
       38,
       {"LBName", "LBExifDate", "LBComment", "LBFileDate", "LBFolder", "LBImageSize", "LBFileSize",
        "BtnFileName", "BtnExifDate", "BtnComment"}},
      {&exif, "EXIF情報", 30, {"MemoExif"}},
      {&kouji,
       "工事情報",
       38,
       {"LabelKoujiName", "LabelKoujiKaisou", "LabelPhotographer", "LabelExifDate", "LabelComment",
        "BtnPhotographer", "BtnExifDate", "BtnComment"}},
      {&sendTo,
       "写真の仕分け",
       23,
       {"PanelBtns", "BtnAddPrev", "BtnAdd", "BtnAddNext", "BtnPrev", "BtnNotAdd", "BtnNext",
        "BtnRotateLeft", "BtnDelete", "BtnRotateRight"}},
      {&preview, "プレビュー", 37, {"FrameView1"}},
      {&tools,
       "ツール",
       40,
       {"BtnExportAlbum", "BtnUnRegist", "BtnCreatePhotoAlbum", "BtnOpenExportFolder"}},
  };
  for (const auto& p : panels) {
    EXPECT_EQ(p.Panel->Title(), QString::fromUtf8(p.Title));
    EXPECT_EQ(p.Panel->TitleImage(), p.Image);
    // The title bar is 24 pixels high, which is also the height of a folded panel.
    EXPECT_EQ(p.Panel->PaintBoxTitle->height(), 24);
    EXPECT_EQ(p.Panel->PaintBoxTitle->objectName(), QStringLiteral("PaintBoxTitle"));
    EXPECT_EQ(p.Panel->PanelBase->objectName(), QStringLiteral("PanelBase"));
    for (const char* name : p.Names)
      EXPECT_NE(p.Panel->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  }
  const struct {
    QPushButton* Button;
    const char* Text;
  } buttons[] = {{sendTo.BtnAddPrev, "登録・戻る"},  {sendTo.BtnAdd, "登録"},
                 {sendTo.BtnAddNext, "登録・次へ"},  {sendTo.BtnPrev, "戻る"},
                 {sendTo.BtnNotAdd, "解除"},         {sendTo.BtnNext, "次へ"},
                 {sendTo.BtnRotateLeft, "左に回転"}, {sendTo.BtnDelete, "削除"},
                 {sendTo.BtnRotateRight, "右へ回転"}};
  for (const auto& b : buttons) EXPECT_EQ(b.Button->text(), QString::fromUtf8(b.Text));
  // The release button is drawn with red text.
  EXPECT_EQ(sendTo.BtnNotAdd->palette().color(QPalette::ButtonText), QColor(Qt::red));
  EXPECT_TRUE(tools.BtnUnRegist->font().bold());
  EXPECT_TRUE(tools.Collapsible());
  EXPECT_FALSE(file.Collapsible());
  EXPECT_TRUE(exif.MemoExif->isReadOnly());
  EXPECT_EQ(exif.MemoExif->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(exif.MemoExif->font().pixelSize(), 12);
  // Gradient: the base lightened and darkened on the 0..240 luminance scale.
  file.SetBaseColour(QColor(128, 128, 128));
  // For a mid-grey base of 128, the light end is above 200 and the dark end below 128.
  EXPECT_GT(file.GradientLight().lightness(), 200);
  EXPECT_LT(file.GradientDark().lightness(), 128);
  // Size 95 and a sorted copy equal to 0..94 together prove that ExifDisplayOrder is a
  // permutation: each index appears exactly once.
  EXPECT_EQ(ExifDisplayOrder().size(), 95u);
  std::vector<int> sorted = ExifDisplayOrder();
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 95; ++i) EXPECT_EQ(sorted[i], i);
}

TEST_F(InfoPanelsTest, CollapseAndExpand) {
  TFrameToolBtns* tools = new TFrameToolBtns();
  TFrameInfoPreview* preview = new TFrameInfoPreview();
  preview->SetAlign(TPanelAlign::alClient);
  Column({tools, preview}, 700, false);
  // The short wait lets the layout settle, so the heights read below are the laid-out ones.
  QTest::qWait(20);
  const int toolsHeight = tools->height();
  const int previewHeight = preview->height();
  ASSERT_GT(toolsHeight, 24);
  ASSERT_GT(previewHeight, 300);  // stretched over the free space
  std::vector<bool> changes;
  // The callback gets the panel and records Expanded after each toggle, so the order of fold and
  // unfold is checked too.
  tools->OnExpandedChanged = [&](TCustomFrameBase* f) { changes.push_back(f->Expanded()); };

  // A click on a collapsible bar folds and unfolds it.
  QTest::mouseClick(tools->PaintBoxTitle, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_FALSE(tools->Expanded());
  // Folded, the panel is only its title bar, and PanelBase is hidden.
  EXPECT_EQ(tools->height(), 24);
  EXPECT_TRUE(tools->PanelBase->isHidden());
  QTest::mouseClick(tools->PaintBoxTitle, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_TRUE(tools->Expanded());
  // Unfolding restores the exact height the panel had before folding.
  EXPECT_EQ(tools->height(), toolsHeight);
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));

  // A panel that is not collapsible ignores clicks while unfolded.
  QTest::mouseClick(preview->PaintBoxTitle, Qt::LeftButton);
  EXPECT_TRUE(preview->Expanded());
  // Folding a stretched panel makes it top-aligned; unfolding restores its height.
  preview->SetExpanded(false);
  QTest::qWait(20);
  // Folding an alClient panel switches it to alTop so that it shrinks to its bar; the click below
  // unfolds it back to its stretched height.
  EXPECT_EQ(preview->Align(), TPanelAlign::alTop);
  EXPECT_EQ(preview->height(), 24);
  // A folded panel unfolds on a click even when it is not collapsible.
  QTest::mouseClick(preview->PaintBoxTitle, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_TRUE(preview->Expanded());
  EXPECT_EQ(preview->height(), previewHeight);
}

TEST_F(InfoPanelsTest, FilePanelShowsTheFactsAndFollowsUpdates) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  photo->SetFileSize(1234567);
  photo->SetComment(QStringLiteral("note"));
  photo->SetWidth(640);
  photo->SetHeight(480);
  auto* file = new TFrameInfoFile();
  Column({file});
  // Activate makes the panel follow update events; before SetPhoto its labels are empty.
  file->Activate();
  EXPECT_TRUE(file->LBName->text().isEmpty());
  file->SetPhoto(photo);
  EXPECT_EQ(file->LBName->text(), QStringLiteral("P1.JPG"));
  // The panel writes the hour without a leading zero, unlike the date dialog's label.
  EXPECT_EQ(file->LBExifDate->text(), QStringLiteral("2020/05/06 7:00:00"));
  EXPECT_EQ(file->LBComment->text(), QStringLiteral("note"));
  EXPECT_EQ(file->LBFileDate->text(), projects::FormatDateTimeShort(photo->FileDate()));
  EXPECT_EQ(file->LBImageSize->text(), QStringLiteral("640 x 480 (Pixels)"));
  // 1234567 is shown with thousands separators as 1,234,567.
  EXPECT_EQ(file->LBFileSize->text(), QStringLiteral("1,234,567 (Bytes)"));
  EXPECT_EQ(file->LBFolder->toolTip(), photo->FolderPath());

  // Changes made elsewhere arrive over the update bus.
  ASSERT_EQ(projects::ChangeComment(*photo, QStringLiteral("new note")),
            projects::TEditResult::erChanged);
  ASSERT_EQ(projects::RenamePhotoFile(*photo, QStringLiteral("P9")),
            projects::TRenameResult::rrRenamed);
  EXPECT_TRUE(PumpUntil([&] { return file->LBName->text() == QStringLiteral("P9.JPG"); }));
  EXPECT_EQ(file->LBComment->text(), QStringLiteral("new note"));
  // The comment button opens the comment dialog for the photo.
  {
    paneltest::TModalPoller poller([](QWidget* m) {
      auto* form = dynamic_cast<TEditCommentForm*>(m);
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(form->MemoComment->toPlainText(), QStringLiteral("new note"));
      form->MemoComment->setPlainText(QStringLiteral("from the dialog"));
      form->BtnOk->click();
    });
    // The comment button opens the comment dialog modally, filled with the current comment; OK
    // there saves the new text, which the panel then picks up.
    QTest::mouseClick(file->BtnComment, Qt::LeftButton);
  }
  EXPECT_TRUE(
      PumpUntil([&] { return file->LBComment->text() == QStringLiteral("from the dialog"); }));
  // A deleted photo blanks the panel.
  photo->MarkDeleted();
  // The item is marked deleted before the event, and the panel then blanks every label.
  engine::RaiseCatalogUpdateEvent(photo, engine::cuFileDeleted);
  EXPECT_TRUE(PumpUntil([&] { return file->LBName->text().isEmpty(); }));
  EXPECT_TRUE(file->LBFileSize->text().isEmpty());
  // Inactive panels hear nothing.
  file->Deactivate();
  // After Deactivate the item is present again and a rename event is raised; Flush must succeed
  // before the check, so the event was delivered and ignored.
  TBusFlush bus;
  photo->SetPresence(engine::psPresent);
  engine::RaiseCatalogUpdateEvent(photo, engine::cuRenamed);
  ASSERT_TRUE(bus.Flush());
  EXPECT_TRUE(file->LBName->text().isEmpty());
}

TEST_F(InfoPanelsTest, ExifPanelFillsOnlyWhenUnfolded) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  auto* exif = new TFrameInfoExif();
  Column({exif});
  exif->SetCollapsible(true);
  // Folded before the photo is set, the memo stays empty; unfolding fills it.
  exif->SetExpanded(false);
  exif->SetPhoto(photo);
  EXPECT_TRUE(exif->MemoExif->toPlainText().isEmpty());
  exif->SetExpanded(true);
  const QStringList lines = exif->MemoExif->toPlainText().split(u'\n');
  // The fixture photo yields a single line, its shooting date; the name's four wide characters
  // count as 8 columns, so 9 spaces pad it to 17.
  ASSERT_EQ(lines.size(), 1);
  // The name is padded to 17 columns; a wide character takes two.
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("撮影日時") + QString(9, u' ') + u':'))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("2020")));
  // A hidden panel (the list mode hides it) reads no file; it reads once it shows again.
  FColumn->hide();
  // SetPhoto with the item already shown is not a change (see the callbacks test), so nullptr
  // first makes the second call a real change while the column is hidden.
  exif->SetPhoto(nullptr);
  exif->SetPhoto(photo);
  EXPECT_TRUE(exif->MemoExif->toPlainText().isEmpty());
  // Showing the column again makes the panel read the file.
  FColumn->show();
  EXPECT_TRUE(exif->MemoExif->toPlainText().contains(QStringLiteral("2020")));
  exif->SetPhoto(nullptr);
  EXPECT_TRUE(exif->MemoExif->toPlainText().isEmpty());
  // A photo whose file is gone shows nothing either.
  exif->SetPhoto(photo);
  ASSERT_TRUE(QFile::remove(photo->FullPath()));
  // Refresh reads again, and with the file gone the memo is left empty.
  exif->Refresh();
  EXPECT_TRUE(exif->MemoExif->toPlainText().isEmpty());
}

TEST_F(InfoPanelsTest, ProjectPanelShowsWhereThePhotoIsRegistered) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  photo->SetPhotographer(QStringLiteral("Tanaka"));
  TFolder root(QStringLiteral("Site"));
  TFolder* a = root.FindOrCreateChild(QStringLiteral("Walls"));
  TFolder* b = a->FindOrCreateChild(QStringLiteral("North"));
  auto* kouji = new TFrameInfoKouji();
  Column({kouji});
  kouji->Activate();
  kouji->SetRoot(&root);
  kouji->SetPhoto(photo);
  // The photo is not registered yet, so no site name is shown.
  EXPECT_TRUE(kouji->LabelKoujiName->text().isEmpty());
  EXPECT_EQ(kouji->LabelPhotographer->text(), QStringLiteral("Tanaka"));
  EXPECT_EQ(kouji->LabelPhotographer->toolTip(), QStringLiteral("Tanaka"));
  EXPECT_EQ(kouji->LabelExifDate->text(), QStringLiteral("2020/05/06 7:00:00"));

  // Registered in North, under Walls, under the root Site: the name label shows the root's name,
  // and the tooltip shows the path below the root, joined with backslashes and ending in one.
  photo->SetRegistrationAlbum(9, b);
  engine::RaiseCatalogUpdateEvent(photo, engine::cuAlbumChanged);
  EXPECT_TRUE(PumpUntil([&] { return kouji->LabelKoujiName->text() == QStringLiteral("Site"); }));
  EXPECT_EQ(kouji->LabelKoujiKaisou->toolTip(), QStringLiteral("Walls\\North\\"));

  // Registered outside the root: the registration's own name and path.
  TFolder other(QStringLiteral("Other"));
  photo->SetRegistrationAlbum(9, &other);
  photo->SetRegistrationName(9, QStringLiteral("Other site"));
  photo->SetRegistrationPath(9, QStringLiteral("Other\\Roof\\"));
  // For a folder outside the root, the registration's stored name and path are shown; SetFolder
  // makes the panel redisplay without an update event.
  kouji->SetFolder(a);
  EXPECT_EQ(kouji->LabelKoujiName->text(), QStringLiteral("Other site"));
  EXPECT_EQ(kouji->LabelKoujiKaisou->toolTip(), QStringLiteral("Other\\Roof\\"));

  // ChangePhotographer takes the old and the new name and returns erChanged; the label follows
  // through the update bus.
  ASSERT_EQ(projects::ChangePhotographer(photo, QStringLiteral("Tanaka"), QStringLiteral("Sato"),
                                         nullptr),
            projects::TEditResult::erChanged);
  EXPECT_TRUE(
      PumpUntil([&] { return kouji->LabelPhotographer->text() == QStringLiteral("Sato"); }));
  // A deleted photo, set again through nullptr, leaves the name and photographer labels empty.
  photo->SetPresence(engine::psDeleted);
  kouji->SetPhoto(nullptr);
  kouji->SetPhoto(photo);
  EXPECT_TRUE(kouji->LabelKoujiName->text().isEmpty());
  EXPECT_TRUE(kouji->LabelPhotographer->text().isEmpty());
}

TEST_F(InfoPanelsTest, SendToButtonsFollowPhotoFolderAndCallbacks) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  TFolder root(QStringLiteral("Site"));
  TFolder* walls = root.FindOrCreateChild(QStringLiteral("Walls"));
  TFolder* roof = root.FindOrCreateChild(QStringLiteral("Roof"));
  auto* sendTo = new TFrameInfoSendTo();
  Column({sendTo});
  sendTo->Activate();
  // With no photo, every push button in the panel is disabled.
  for (QPushButton* b : sendTo->findChildren<QPushButton*>()) EXPECT_FALSE(b->isEnabled());
  sendTo->SetPhoto(photo);
  sendTo->SetRoot(&root);
  EXPECT_TRUE(sendTo->BtnRotateLeft->isEnabled());
  EXPECT_TRUE(sendTo->BtnDelete->isEnabled());
  EXPECT_FALSE(sendTo->BtnPrev->isEnabled());
  // Registering needs a folder that has a parent, so neither no folder nor the root enables it;
  // Walls does.
  EXPECT_FALSE(sendTo->BtnAdd->isEnabled());  // no destination folder yet
  sendTo->SetFolder(&root);
  EXPECT_FALSE(sendTo->BtnAdd->isEnabled());  // the root has no parent
  sendTo->SetFolder(walls);
  EXPECT_TRUE(sendTo->BtnAdd->isEnabled());
  EXPECT_FALSE(sendTo->BtnNotAdd->isEnabled());

  std::vector<std::pair<QString, int>> calls;
  // The prev and next callbacks get the panel, the photo and a step count; BtnAddNext passes 1 to
  // next.
  sendTo->SetOnPrev(
      [&](TFrameInfoSendTo*, TCatalogItem*, int n) { calls.emplace_back("prev", n); });
  sendTo->SetOnNext(
      [&](TFrameInfoSendTo*, TCatalogItem*, int n) { calls.emplace_back("next", n); });
  // Registration is left to this callback, which here records the album and raises the update
  // event itself.
  sendTo->OnRegisterPhoto = [&](engine::TCustomFolder*, engine::TCustomFolder* folder,
                                TCatalogItem* p) {
    p->SetRegistrationAlbum(9, folder);
    engine::RaiseCatalogUpdateEvent(p, engine::cuAlbumChanged);
    calls.emplace_back("register", 0);
  };
  EXPECT_TRUE(sendTo->BtnAddNext->isEnabled());
  QTest::mouseClick(sendTo->BtnAddNext, Qt::LeftButton);
  // Registering comes before moving on.
  EXPECT_EQ(calls, (std::vector<std::pair<QString, int>>{{"register", 0}, {"next", 1}}));
  // Registered in the selected folder: "登録" is off there and on for any other folder.
  EXPECT_TRUE(PumpUntil([&] { return !sendTo->BtnAdd->isEnabled(); }));
  EXPECT_TRUE(sendTo->BtnNotAdd->isEnabled());
  EXPECT_FALSE(sendTo->BtnAddPrev->isEnabled());
  sendTo->SetFolder(roof);
  EXPECT_TRUE(sendTo->BtnAdd->isEnabled());

  // Rotating right and then left brings the orientation back to its starting value.
  const uint16_t before = photo->Orientation();
  QTest::mouseClick(sendTo->BtnRotateRight, Qt::LeftButton);
  EXPECT_NE(photo->Orientation(), before);
  QTest::mouseClick(sendTo->BtnRotateLeft, Qt::LeftButton);
  EXPECT_EQ(photo->Orientation(), before);
}

TEST_F(InfoPanelsTest, DeleteSendsTheFileToTheTrashAndBlanksThePanels) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  const QString path = photo->FullPath();
  auto* file = new TFrameInfoFile();
  auto* sendTo = new TFrameInfoSendTo();
  Column({file, sendTo});
  file->Activate();
  file->SetPhoto(photo);
  sendTo->SetPhoto(photo);
  int asked = 0;
  // The callback gets the full path; returning false leaves the file and its presence unchanged,
  // and returning true removes the file, marks the item deleted and blanks the file panel.
  sendTo->OnConfirmDelete = [&](QWidget*, const QString& p) {
    ++asked;
    EXPECT_EQ(p, path);
    return asked > 1;  // "No" first, then "Yes"
  };
  QTest::mouseClick(sendTo->BtnDelete, Qt::LeftButton);
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(photo->Presence(), engine::psPresent);
  QTest::mouseClick(sendTo->BtnDelete, Qt::LeftButton);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(photo->Presence(), engine::psDeleted);
  EXPECT_TRUE(PumpUntil([&] { return file->LBName->text().isEmpty(); }));
}

// The image view stand-in: records what the preview panel asks of it.
class TFakeView : public QWidget, public TPreviewView {
 public:
  // Each override stores its argument or state, so the test can read back what the panel asked
  // for.
  void ActivateView() override { Active = true; }
  void DeactivateView() override { Active = false; }
  void SetZoomMode(int mode) override { Zoom = mode; }
  void SetMouseMode(int mode) override { Mouse = mode; }
  void SetViewPhoto(TCatalogItem* photo) override { Shown = photo; }
  bool Active = false;
  int Zoom = 0, Mouse = 0;
  TCatalogItem* Shown = nullptr;
};

TEST_F(InfoPanelsTest, PreviewShowsThePhotoWhileEnabledAndUnfolded) {
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  auto* preview = new TFrameInfoPreview();
  Column({preview});
  auto* view = new TFakeView();
  // SetView takes the widget and its view interface; it puts the view inside FrameView1, activates
  // it and sets zoom and mouse mode 1.
  preview->SetView(view, view);
  EXPECT_EQ(view->parentWidget(), preview->FrameView1);
  EXPECT_TRUE(view->Active);
  EXPECT_EQ(view->Zoom, 1);
  EXPECT_EQ(view->Mouse, 1);
  preview->SetPhoto(photo);
  EXPECT_EQ(view->Shown, photo);
  // Folding or disabling the preview clears the shown photo, and undoing either shows the photo
  // again.
  preview->SetExpanded(false);
  EXPECT_EQ(view->Shown, nullptr);
  preview->SetExpanded(true);
  EXPECT_EQ(view->Shown, photo);
  preview->SetPreviewEnabled(false);
  EXPECT_EQ(view->Shown, nullptr);
  preview->SetPreviewEnabled(true);
  EXPECT_EQ(view->Shown, photo);
}

TEST_F(InfoPanelsTest, RootAndFolderCallbacksMayRefuse) {
  TFrameInfoBase panel;
  TFolder one(QStringLiteral("one")), two(QStringLiteral("two"));
  std::vector<QString> seen;
  // Refusing &two makes SetRoot(&two) and SetFolder(&two) no-ops; SetRoot(&one) again is no
  // change, and the second SetPhoto of the same item fires nothing, so each callback runs once.
  panel.OnRootChanging = [&](engine::TCustomFolder* r, bool& allow) { allow = r != &two; };
  std::vector<engine::TCustomFolder*> roots;
  panel.OnRootChanged = [&](engine::TCustomFolder* r) {
    seen.push_back("root");
    roots.push_back(r);
  };
  panel.OnFolderChanging = [&](engine::TCustomFolder* f, bool& allow) { allow = f != &two; };
  panel.OnFolderChanged = [&](engine::TCustomFolder*) { seen.push_back("folder"); };
  panel.OnPhotoLeaving = [&](TCatalogItem*, bool&) { seen.push_back("leaving"); };
  panel.OnPhotoEntered = [&](TCatalogItem*) { seen.push_back("entered"); };
  panel.SetRoot(&one);
  panel.SetRoot(&two);
  panel.SetRoot(&one);
  panel.SetFolder(&two);
  panel.SetFolder(&one);
  TCatalogItem item;
  panel.SetPhoto(&item);
  panel.SetPhoto(&item);
  EXPECT_EQ(panel.Root(), &one);
  EXPECT_EQ(panel.Folder(), &one);
  EXPECT_EQ(seen, (std::vector<QString>{"root", "folder", "leaving", "entered"}));
  // The changed-root callback is told the new root, also while a folder is set.
  TFolder three(QStringLiteral("three"));
  panel.SetRoot(&three);
  EXPECT_EQ(roots, (std::vector<engine::TCustomFolder*>{&one, &three}));
}

// Under a real display (MARLO_SCREENSHOT_DIR set) the side column is grabbed for a look.
TEST_F(InfoPanelsTest, ScreenshotOfTheSideColumn) {
  const QString target = qEnvironmentVariable("MARLO_SCREENSHOT_DIR");
  // Runs only when a screenshot folder is named in the environment.
  if (target.isEmpty()) GTEST_SKIP() << "no screenshot folder given";
  TCatalogItem* photo = Photo(QStringLiteral("P1.JPG"));
  photo->SetComment(QStringLiteral("北側外壁の配筋状況"));
  photo->SetPhotographer(QStringLiteral("田中"));
  TFolder root(QStringLiteral("市道改良工事"));
  TFolder* walls = root.FindOrCreateChild(QStringLiteral("外壁"));
  photo->SetRegistrationAlbum(9, walls->FindOrCreateChild(QStringLiteral("北側")));
  auto* sendTo = new TFrameInfoSendTo();
  auto* kouji = new TFrameInfoKouji();
  auto* file = new TFrameInfoFile();
  auto* exif = new TFrameInfoExif();
  auto* tools = new TFrameToolBtns();
  // The texts are set, and UpdateHeight called, before the panel goes into the column.
  tools->BtnExportAlbum->setText(QStringLiteral("アルバムへ出力"));
  tools->BtnUnRegist->setText(QStringLiteral("登録の解除"));
  tools->BtnCreatePhotoAlbum->setText(QStringLiteral("写真帳の作成"));
  tools->BtnOpenExportFolder->setText(QStringLiteral("出力フォルダを開く"));
  tools->UpdateHeight();
  QWidget* column = Column({sendTo, kouji, file, exif, tools}, 900);
  exif->SetExpandedHeight(160);
  // The four info panels get the same root, folder and photo, so they show the same registration.
  for (TFrameInfoBase* p : std::initializer_list<TFrameInfoBase*>{sendTo, kouji, file, exif}) {
    p->SetRoot(&root);
    p->SetFolder(walls);
    p->SetPhoto(photo);
  }
  // The wait gives pending events and painting time to finish before the grab.
  QTest::qWait(200);
  EXPECT_TRUE(column->grab().save(target + QStringLiteral("/side_panels.png")));
  tools->SetExpanded(false);
  QTest::qWait(100);
  EXPECT_TRUE(column->grab().save(target + QStringLiteral("/side_panels_folded.png")));
  // Both dialogs are shown without a modal loop, so they can be grabbed while the test goes on.
  TEditExifDateForm date(nullptr);
  date.SetPhoto(photo);
  date.show();
  TRenameFormEx rename(nullptr);
  rename.SetPhoto(photo);
  rename.show();
  QTest::qWait(100);
  EXPECT_TRUE(date.grab().save(target + QStringLiteral("/date_dialog.png")));
  EXPECT_TRUE(rename.grab().save(target + QStringLiteral("/rename_dialog.png")));
}

}  // namespace
}  // namespace marlo::ui
