// A new user's first session with the real main window, and the next start on the same data:
// sample projects imported, a project chosen, the sample photos filed in the calendar, a day
// opened, one photo starred and one turned, photos sorted onto destination folders by drag and
// drop, one copied to a folder, a shooting date changed, a destination registered into an album
// through the wizard (fake album sources and a fake registration worker), the window closed;
// the second start finds everything as it was left.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <memory>

#include "albumlink/bks_item.h"
#include "albumlink/custom_album_register.h"
#include "albumlink/export_wizard.h"
#include "albumlink/kouji_item.h"
#include "albumlink/tesmaro_applications.h"
#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/folder_tree_list.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"
#include "ui/albumlink/export_tesmaro_form2.h"
#include "ui/albumlink/gframe_pages.h"
#include "ui/albumlink/picture_button.h"
#include "ui/common/drag_data_object.h"
#include "ui/common/folder_browser.h"
#include "ui/dialogs/info_edit_forms.h"
#include "ui/drag_gesture.h"
#include "ui/main_form_fixture.h"
#include "ui/modal_poller.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/targets_ex_frame.h"

namespace marlo::ui {
namespace {

using albumlink::TExportPage;
using engine::TAlbum;
using engine::TCatalogItem;
using engine::TCustomFolder;

constexpr int kPhotos = 6;
constexpr int kWaitMs = 10000;

bool Wait(const std::function<bool()>& condition) {
  return test::Pump(condition, kWaitMs);
}

// Enter, move and drop at pos on target; answers the drop's effect (none when refused).
Qt::DropAction DropAt(QWidget* target, const QPoint& pos, const QMimeData* data) {
  constexpr Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  QDragEnterEvent enter(pos, all, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(pos, all, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return Qt::IgnoreAction;
  QDropEvent drop(pos, all, data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// A registration that registers every photo it is handed and remembers the levels.
class TRecordingRegister : public albumlink::TCustomAlbumRegister {
 protected:
  void Regist(const QStringList& kaisou, albumlink::TPhotoItemList& photos) override {
    Kaisou = kaisou;
    FAllCount = static_cast<int32_t>(photos.size());
    FAlreadyRegistedCount = 0;
    FRegistCount = static_cast<int32_t>(photos.size());
  }

 public:
  static inline QStringList Kaisou;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Home = marlo::test::MakeTempFolder(QStringLiteral("ui-e2e"));
    qputenv("XDG_DATA_HOME", (Home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("MARLO_REGISTRY_DIR", (Home + QStringLiteral("/registry")).toLocal8Bit());
    Samples = test::MakePhotoFolder(kPhotos, QStringLiteral("ui-e2e-samples"));
    projects::WriteFolderDataLines({"1,\"道路改良工事\",0", "2,\"着工前\",1", "2,\"完成\",1"},
                                   Samples + QStringLiteral("/road.fd"), QStringLiteral("road"));
    projects::WriteFolderDataLines({"1,\"公民館改修工事\",0", "2,\"解体工\",1", "2,\"完成\",1"},
                                   Samples + QStringLiteral("/hall.fd"), QStringLiteral("hall"));
    SetSamplePhotoFolder(Samples);
    Copies = marlo::test::MakeTempFolder(QStringLiteral("ui-e2e-copies"));
    FakeSources();
  }
  void TearDown() override {
    SetDragExecutor(nullptr);
    CloseWindow();
    SetSamplePhotoFolder(QString());
  }

  void StartWindow() {
    Form = new TMarloMainForm();
    Form->setAttribute(Qt::WA_DeleteOnClose);
    Form->resize(1200, 800);
    Form->show();
    ASSERT_TRUE(Wait([&] { return Form->Ready(); }));
    Catalog = Form->FrameCatalog;
    ASSERT_NE(Catalog, nullptr);
    Combo = Form->findChild<QComboBox*>(QStringLiteral("ComboKoujiItems"));
    Tree = Form->findChild<TFrameSendToFolder*>(QStringLiteral("FrameSendToFolder1"));
    ASSERT_NE(Combo, nullptr);
    ASSERT_NE(Tree, nullptr);
  }
  void CloseWindow() {
    QPointer<TMarloMainForm> guard(Form);
    if (guard) Form->close();
    EXPECT_TRUE(Wait([&] { return guard.isNull(); }));
    EXPECT_EQ(projects::FileUpdater(), nullptr);
    EXPECT_EQ(engine::NorkaSubData(), nullptr);  // the engine is down: the next start reads back
    Catalog = nullptr;
  }
  QAction* Action(const char* name) {
    Form->SetupActions();
    QAction* action = Form->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
  }
  bool AllPhotosShown() {
    return Wait([&] {
      return !Catalog->Loading() && static_cast<int>(Catalog->DisplayedItems().size()) == kPhotos;
    });
  }
  TCatalogItem* Shown(const QString& name) {
    for (TCatalogItem* photo : Catalog->DisplayedItems())
      if (photo->FileName() == name) return photo;
    return nullptr;
  }
  QPoint CellCentre(TCatalogItem* photo) {
    const auto& shown = Catalog->DisplayedItems();
    const auto it = std::find(shown.begin(), shown.end(), photo);
    EXPECT_NE(it, shown.end());
    int column = 0, row = 0;
    EXPECT_TRUE(Catalog->Layout().CellOf(static_cast<int>(it - shown.begin()), column, row));
    return Catalog->CellRect(column, row).center();
  }
  bool IsShown(TCatalogItem* photo) {
    const auto& shown = Catalog->DisplayedItems();
    return !Catalog->Loading() && std::find(shown.begin(), shown.end(), photo) != shown.end();
  }
  // Clicks the photo's cell in the grid, which selects it alone and focuses it. A change just
  // made may relist the grid a moment later (the update bus delivers it): the click is made
  // again once the listing has ended, until the photo stays focused.
  void ClickPhoto(TCatalogItem* photo) {
    ASSERT_TRUE(Wait([&] {
      if (!IsShown(photo)) return false;
      Catalog->DGCatalog->setFocus();
      QTest::mouseClick(Catalog->DGCatalog->viewport(), Qt::LeftButton, {}, CellCentre(photo));
      return Catalog->FocusedItem() == photo && Catalog->Selection().size() == 1u && IsShown(photo);
    }));
  }
  // Presses the left button on the photo and moves beyond the drag distance: the grid starts
  // its drag of the selection.
  void DragFromGrid(TCatalogItem* photo) {
    PressAndMoveBeyondDragDistance(Catalog->DGCatalog->viewport(), CellCentre(photo));
  }
  TAlbum* Destination(const QString& name) {
    if (Tree->RootFolder() == nullptr) return nullptr;
    std::vector<TCustomFolder*> children;
    Tree->RootFolder()->GetChildren(children);
    for (TCustomFolder* child : children)
      if (child->GetDisplayName() == name) return dynamic_cast<TAlbum*>(child);
    return nullptr;
  }
  std::vector<QString> Members(TAlbum* album) {
    std::vector<TCatalogItem*> items;
    album->GetItems(items);
    std::vector<QString> names;
    for (TCatalogItem* photo : items) names.push_back(photo->FileName());
    std::sort(names.begin(), names.end());
    return names;
  }
  TCatalogItem* SamplePhoto(const QString& name) {
    engine::TFolder* folder = engine::NorkaFolders()->FindFolderByPath(Samples);
    return folder != nullptr ? folder->FindItem(name) : nullptr;
  }

  // Album sources of one current edition with one construction and one bookrack.
  void FakeSources() {
    auto edition = std::make_shared<albumlink::TTesmaroAppItem>(
        Home + QStringLiteral("/TESM.exe"), QStringLiteral("テスマロNova"), true);
    Sources.ListEditions = [edition] {
      return std::vector<albumlink::TTesmaroAppItemPtr>{edition};
    };
    Sources.SelectedEdition = [edition] { return edition; };
    Sources.SelectEdition = [](const albumlink::TTesmaroAppItemPtr&) {};
    Sources.ListKouji = [](const albumlink::TTesmaroAppItem&) {
      auto k = std::make_unique<albumlink::TKoujiItem>();
      k->Source = 1;
      k->KoujiId = 9;
      k->Nendo = 2026;
      k->Number = QStringLiteral("K-9");
      k->KoujiName = QStringLiteral("公民館改修工事");
      k->Order = QStringLiteral("市役所");
      k->StartDate = 46000;
      k->KijunName = QStringLiteral("要領");
      k->DataDir = QStringLiteral("/data/9");
      std::vector<std::unique_ptr<albumlink::TKoujiItem>> items;
      items.push_back(std::move(k));
      return items;
    };
    Sources.ListBks = [](int32_t) {
      std::vector<std::unique_ptr<albumlink::TBksItem>> items;
      items.push_back(
          std::make_unique<albumlink::TBksItem>(QStringLiteral("B1"), QStringLiteral("本棚1")));
      return items;
    };
    Sources.AlbumExists = [](const albumlink::TTesmaroAppItem&, const albumlink::TKoujiItem&,
                             const albumlink::TBksItem*, const QString&,
                             const QStringList&) { return false; };
    Sources.CreateWorker = [this](const albumlink::TTesmaroAppItem&) {
      auto* worker = new TRecordingRegister();
      worker->SetDataFolder(Home + QStringLiteral("/register"));
      return worker;
    };
    Sources.BootAfterFinish = [this](const albumlink::TTesmaroAppItem&,
                                     const albumlink::TKoujiItem& kouji,
                                     const albumlink::TBksItem* bks) {
      Booted = QStringLiteral("%1|%2").arg(kouji.KoujiId).arg(bks ? bks->ID : QStringLiteral("-"));
    };
  }
  // Walks the open wizard one step per call: the edition, the construction (first row), the
  // bookrack, the confirmation, and closes it on the finish page once the worker has ended.
  bool StepWizard(TExportTesmaroForm2* wizard) {
    const auto label = [&](const char* name) {
      auto* l = wizard->Frame()->findChild<QLabel*>(QString::fromLatin1(name));
      return l != nullptr ? l->text() : QString();
    };
    if (!WizardClock.isValid()) WizardClock.start();
    if (WizardClock.elapsed() > kWaitMs && !wizard->Registering()) {
      // Stuck on a page: end the wizard rather than the test run.
      WizardFailed = QStringLiteral("stuck on page %1").arg(static_cast<int>(wizard->Page()));
      wizard->reject();
      return false;
    }
    switch (wizard->Page()) {
      case TExportPage::epSelectKouji: {
        auto* grid = wizard->Frame()->findChild<QTableWidget*>(QStringLiteral("KoujiGrid"));
        if (grid == nullptr || grid->rowCount() == 0) return false;
        if (!wizard->BtnNext->isEnabled()) {
          QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                            grid->visualItemRect(grid->item(0, 3)).center());
          return false;
        }
        break;
      }
      case TExportPage::epConfirm:
        WizardKaisou = label("LabelKaisou");
        break;
      case TExportPage::epProgress:
        return false;
      case TExportPage::epFinish:
        if (wizard->Registering()) return false;
        WizardRegistered = label("LabelRegistered");
        break;
      case TExportPage::epFailed:
        WizardFailed = label("LabelError");
        wizard->reject();
        return false;
      default:
        break;
    }
    if (!wizard->BtnNext->isEnabled()) return false;
    QTest::mouseClick(wizard->BtnNext, Qt::LeftButton);
    return false;
  }

  QString Home, Samples, Copies;
  QPointer<TMarloMainForm> Form;
  TFrameCatalogExEx* Catalog = nullptr;
  QComboBox* Combo = nullptr;
  TFrameSendToFolder* Tree = nullptr;
  albumlink::TExportWizardSources Sources;
  QString WizardKaisou, WizardRegistered, WizardFailed, Booted;
  QElapsedTimer WizardClock;
  TUpdateBus Bus;
};

TEST_F(EndToEndTest, FirstSessionIsFoundAgainOnTheNextStart) {
  ASSERT_TRUE(marlo::test::HasTool(QStringLiteral("exiftool"))) << "the date change needs it";
  ASSERT_NO_FATAL_FAILURE(StartWindow());

  // The two sample projects are offered; the user picks the one that is not current.
  ASSERT_TRUE(Wait([&] { return Combo->count() == 2; }));
  const int other = Combo->currentIndex() == 0 ? 1 : 0;
  const QString project = Combo->itemText(other);
  const QString firstFolder = project == QStringLiteral("道路改良工事") ? QStringLiteral("着工前")
                                                                        : QStringLiteral("解体工");
  Combo->setCurrentIndex(other);
  ASSERT_EQ(engine::NorkaSubData()->Current()->KoujiName(), project);
  ASSERT_TRUE(Wait([&] {
    return Tree->RootFolder() != nullptr && Tree->RootFolder()->GetDisplayName() == project;
  }));
  TAlbum* first = Destination(firstFolder);
  TAlbum* done = Destination(QStringLiteral("完成"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(done, nullptr);

  // The source updater files the sample photos; the user opens their day in the calendar.
  ASSERT_TRUE(AllPhotosShown());
  TCatalogItem* p0 = Shown(QStringLiteral("p000.jpg"));
  ASSERT_NE(p0, nullptr);
  const QDate day = core::DateTimeToQDateTime(p0->ShootingDate()).date();
  auto* chooser = Form->findChild<TFrameTargetsEx*>(QStringLiteral("FrameTargetsEx1"));
  ASSERT_NE(chooser, nullptr);
  chooser->SetDate(day.addDays(-1));
  chooser->SetDate(day);
  auto* dayNode = dynamic_cast<engine::TCalendar*>(Catalog->Folder());
  ASSERT_NE(dayNode, nullptr);
  EXPECT_EQ(dayNode->FolderKind(), engine::fkCalendarDay);
  ASSERT_TRUE(AllPhotosShown());
  std::vector<TCatalogItem*> p;
  for (int i = 0; i < kPhotos; ++i) {
    p.push_back(Shown(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
    ASSERT_NE(p.back(), nullptr) << i;
  }

  // One photo starred, one turned to the right. (The retake mark is neither shown nor usable in
  // this program, so the star is the mark a user sets.)
  EXPECT_FALSE(Action("AcEditMark")->isEnabled());
  ASSERT_NO_FATAL_FAILURE(ClickPhoto(p[0]));
  QAction* star = Action("AcEditIncStar");
  ASSERT_TRUE(star->isEnabled());
  star->trigger();
  EXPECT_EQ(p[0]->StarLevel(), 1);
  ASSERT_NO_FATAL_FAILURE(ClickPhoto(p[1]));
  QAction* rotate = Action("AcEditRotateR");
  ASSERT_TRUE(rotate->isEnabled());
  rotate->trigger();
  const int rotation = p[1]->GetRotation();
  EXPECT_NE(rotation, 0);
  EXPECT_EQ(p[0]->GetRotation(), 0);

  // Photos 2 and 3 selected and dragged from the grid onto the first destination folder, 4
  // onto 完成. The drag loop is replaced by one that drops the grid's own data on the tree.
  QStringList questions;
  {
    TModalPoller yes([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return false;
      questions << box->text();
      box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
      return true;
    });
    auto* view = Tree->findChild<QTreeWidget*>(QStringLiteral("TVFolder"));
    ASSERT_NE(view, nullptr);
    TCustomFolder* dropOn = nullptr;
    int drags = 0;
    SetDragExecutor([&](QWidget*, QMimeData* data, Qt::DropActions) {
      ++drags;
      QTreeWidgetItem* node = Tree->GetNodeFromFolder(dropOn, true);
      EXPECT_NE(node, nullptr);
      if (node == nullptr) return Qt::IgnoreAction;
      return DropAt(view->viewport(), view->visualItemRect(node).center(), data);
    });
    ASSERT_TRUE(Wait([&] {
      if (!IsShown(p[2]) || !IsShown(p[3])) return false;
      Catalog->DGCatalog->setFocus();
      QTest::mouseClick(Catalog->DGCatalog->viewport(), Qt::LeftButton, {}, CellCentre(p[2]));
      QTest::mouseClick(Catalog->DGCatalog->viewport(), Qt::LeftButton, Qt::ControlModifier,
                        CellCentre(p[3]));
      return Catalog->Selection().size() == 2u && IsShown(p[2]);
    }));
    dropOn = first;
    DragFromGrid(p[2]);
    ASSERT_TRUE(Wait([&] { return !Catalog->Loading(); }));
    ASSERT_NO_FATAL_FAILURE(ClickPhoto(p[4]));
    dropOn = done;
    DragFromGrid(p[4]);
    ASSERT_TRUE(Wait([&] { return !Catalog->Loading(); }));
    EXPECT_EQ(drags, 2);
    SetDragExecutor(nullptr);
  }
  EXPECT_TRUE(questions.isEmpty()) << questions.join(u'|').toStdString();
  EXPECT_EQ(Members(first), (std::vector<QString>{"p002.jpg", "p003.jpg"}));
  EXPECT_EQ(Members(done), (std::vector<QString>{"p004.jpg"}));
  EXPECT_EQ(p[2]->RegistrationAlbum(9), first);

  // Photo 5 copied to a folder the user picks in the folder browser.
  QString prompt;
  {
    TModalPoller browser([&](QWidget* modal) {
      if (modal->objectName() != QString::fromLatin1(kFolderBrowserName)) return true;
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      prompt = dialog->labelText(QFileDialog::LookIn);
      dialog->setDirectory(Copies);
      dialog->selectFile(Copies);
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the typed choice
      return true;
    });
    ASSERT_NO_FATAL_FAILURE(ClickPhoto(p[5]));
    QAction* copy = Action("AcEditCopy");
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
  }
  EXPECT_EQ(prompt, QStringLiteral("コピー先フォルダを指定してください。"));
  const QString copied = Copies + QStringLiteral("/p005.jpg");
  ASSERT_TRUE(Wait([&] { return QFile::exists(copied); }));
  QFile original(p[5]->FullPath()), copy(copied);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), original.readAll());

  // The shooting date of photo 0 changed in its dialog, after the question.
  const QDateTime newDate(QDate(2024, 3, 14), QTime(9, 26, 53));
  QString asked;
  {
    TModalPoller dateDialog([&](QWidget* modal) {
      if (auto* form = dynamic_cast<TEditExifDateForm*>(modal)) {
        form->DTDate->setDate(newDate.date());
        form->DTTime->setTime(newDate.time());
        // Later: the question it asks must not open inside this poll.
        QMetaObject::invokeMethod(form->BtnOk, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        asked = box->text();
        box->button(QMessageBox::Yes)->click();
        return true;
      }
      modal->close();  // not expected here: the checks below tell
      return true;
    });
    ASSERT_NO_FATAL_FAILURE(ClickPhoto(p[0]));
    QAction* changeDate = Action("AcFileChangeExifDate");
    ASSERT_TRUE(changeDate->isEnabled());
    changeDate->trigger();
  }
  EXPECT_EQ(asked, QStringLiteral(
                       "2024年03月14日 09時26分53秒 に変更されます。\n\nこれでよろしいですか？"));
  EXPECT_EQ(core::DateTimeToQDateTime(p[0]->ShootingDate()), newDate);

  // The first destination folder registered into an album through the wizard.
  Tree->SelectFolder(first);
  Form->OnCreateAlbum = [this](TCustomFolder* root, TCustomFolder* folder, uint8_t key,
                               bool ascending) {
    TExportTesmaroForm2::Execute(Form, root, folder, key, ascending, Sources);
  };
  {
    TModalPoller wizard([&](QWidget* modal) {
      auto* form = dynamic_cast<TExportTesmaroForm2*>(modal);
      return form != nullptr && StepWizard(form);
    });
    Action("AcJumpExportedFolder")->trigger();
    QAction* createAlbum = Action("AcToolCreateAlbum");
    ASSERT_TRUE(createAlbum->isEnabled());
    createAlbum->trigger();
  }
  EXPECT_EQ(WizardFailed, QString());
  EXPECT_EQ(WizardKaisou, firstFolder);
  EXPECT_EQ(TRecordingRegister::Kaisou, QStringList{firstFolder});
  EXPECT_EQ(WizardRegistered, QStringLiteral("2 枚"));
  EXPECT_EQ(Booted, QStringLiteral("9|B1"));
  EXPECT_EQ(TExportTesmaroForm2::Current(), nullptr);
  EXPECT_TRUE(Form->isVisible());

  // Closed (the engine saves) and started again on the same data home.
  CloseWindow();
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  ASSERT_TRUE(Wait([&] { return Combo->count() == 2; }));
  EXPECT_EQ(Combo->currentText(), project);
  EXPECT_EQ(engine::NorkaSubData()->Current()->KoujiName(), project);
  ASSERT_TRUE(Wait([&] {
    return Tree->RootFolder() != nullptr && Tree->RootFolder()->GetDisplayName() == project;
  }));
  ASSERT_TRUE(Wait([&] { return !Catalog->Loading(); }));
  std::vector<TCatalogItem*> again;
  for (int i = 0; i < kPhotos; ++i) {
    again.push_back(SamplePhoto(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
    ASSERT_NE(again.back(), nullptr) << i;
  }
  EXPECT_EQ(again[0]->StarLevel(), 1);
  EXPECT_EQ(again[1]->StarLevel(), 0);
  EXPECT_EQ(again[1]->GetRotation(), rotation);
  EXPECT_EQ(again[0]->GetRotation(), 0);
  EXPECT_EQ(core::DateTimeToQDateTime(again[0]->ShootingDate()), newDate);
  EXPECT_EQ(core::DateTimeToQDateTime(again[1]->ShootingDate()).date(), day);
  TAlbum* firstAgain = Destination(firstFolder);
  TAlbum* doneAgain = Destination(QStringLiteral("完成"));
  ASSERT_NE(firstAgain, nullptr);
  ASSERT_NE(doneAgain, nullptr);
  EXPECT_EQ(Members(firstAgain), (std::vector<QString>{"p002.jpg", "p003.jpg"}));
  EXPECT_EQ(Members(doneAgain), (std::vector<QString>{"p004.jpg"}));
  EXPECT_EQ(again[2]->RegistrationAlbum(9), firstAgain);
  EXPECT_EQ(again[4]->RegistrationAlbum(9), doneAgain);
  EXPECT_EQ(again[0]->RegistrationAlbum(9), nullptr);
  EXPECT_TRUE(QFile::exists(copied));
  EXPECT_EQ(again[5]->Owner(), engine::NorkaFolders()->FindFolderByPath(Samples));
}

}  // namespace
}  // namespace marlo::ui
