// A new user's first session with the real main window, and the next start on the same data:
// sample projects imported, a project chosen, the sample photos filed in the calendar, a day
// opened, one photo starred and one turned, photos sorted onto destination folders by drag and
// drop, one copied to a folder, a shooting date changed, a destination registered into an album
// of the album application through the wizard, the window closed; the second start finds
// everything as it was left, the album application too. The album link is the program's own:
// the real bridge library and the album application stand-in installed as the current edition.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <memory>

#include "albumlink/export_wizard.h"
#include "albumlink/qorvix_library.h"
#include "bridge/bridge_test_support.h"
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
#include "ui/main/main_form_links.h"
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

// The album application's constructions: one per sample project, each with two bookracks.
struct TStandinConstruction {
  int Id;
  const char* Name;
  const char* Bookracks[2][2];  // id, name
};
constexpr TStandinConstruction kConstructions[] = {
    {31, "道路改良工事", {{"bookrack-311", "本棚A"}, {"bookrack-312", "本棚B"}}},
    {32, "公民館改修工事", {{"bookrack-321", "本棚A"}, {"bookrack-322", "本棚B"}}},
};
// The bookrack the user picks in the wizard.
constexpr int kChosenBookrack = 1;

// What one walk through the registration wizard saw.
struct TWizardWalk {
  QString Edition, Construction, Kaisou, Method, Registered, Already, Failed;
  QStringList Bookracks;  // offered for the construction
  TExportPage Page = TExportPage::epNone;
  QElapsedTimer Clock;  // since the page came up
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
    InstallAlbumApplication();
  }
  void TearDown() override {
    SetDragExecutor(nullptr);
    CloseWindow();
    SetSamplePhotoFolder(QString());
    qorvix::test::KillResident(Standin);  // the window the wizard started at its end
  }

  // The album application stand-in as the installed current edition, holding the constructions;
  // the bridge library is the one built beside the tests.
  void InstallAlbumApplication() {
    albumlink::TQorvixLibrary::SetLibraryPath(QStringLiteral(QORVIX_LIBRARY_PATH));
    Standin = qorvix::test::InstallStandin();
    QJsonArray constructions;
    for (const TStandinConstruction& c : kConstructions) {
      QJsonArray bookracks;
      for (const auto& rack : c.Bookracks)
        bookracks.append(
            qorvix::test::Bookrack(QString::fromUtf8(rack[0]), QString::fromUtf8(rack[1])));
      constructions.append(qorvix::test::Construction(c.Id, QString::fromUtf8(c.Name), bookracks));
    }
    Standin.WriteStore(constructions);
  }

  // Starts the program's window the way the program does: the album link first, then the window
  // connected to it.
  void StartWindow() {
    StartAlbumLink();
    Form = new TMarloMainForm();
    ConnectAlbumLinkAndUpdate(*Form);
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
    StopAlbumLink();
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

  // The construction of the album application named as the project, and its store entry.
  static const TStandinConstruction& ConstructionFor(const QString& project) {
    for (const TStandinConstruction& c : kConstructions)
      if (QString::fromUtf8(c.Name) == project) return c;
    ADD_FAILURE() << project.toStdString();
    return kConstructions[0];
  }
  // What the album application's store holds for the construction, in one line: each bookrack
  // with its albums (name, classification, photo count), then the names of the photos
  // registered into the construction's albums, sorted. Every registered photo must lie in one
  // of the albums listed.
  QString AlbumApplicationState(int constructionId) {
    QJsonObject construction;
    for (const QJsonValue c : Standin.Store().value(QStringLiteral("constructions")).toArray())
      if (c.toObject().value(QStringLiteral("constructionId")).toInt() == constructionId)
        construction = c.toObject();
    QStringList parts, albums;
    for (const QJsonValue rack : construction.value(QStringLiteral("bookrackItems")).toArray()) {
      QStringList held;
      for (const QJsonValue item :
           rack.toObject().value(QStringLiteral("bookrackItems")).toArray()) {
        const QJsonObject album = item.toObject();
        const QJsonObject info = album.value(QStringLiteral("albumInformation")).toObject();
        held << QStringLiteral("%1 (%2, %3 photos)")
                    .arg(album.value(QStringLiteral("bookrackItemName")).toString(),
                         info.value(QStringLiteral("organizeInfo"))
                             .toObject()
                             .value(QStringLiteral("largeClassification"))
                             .toString())
                    .arg(info.value(QStringLiteral("photoTotalCount")).toInt());
        albums << album.value(QStringLiteral("bookrackItemId")).toString();
      }
      parts << rack.toObject().value(QStringLiteral("bookrackItemName")).toString() +
                   QLatin1Char(':') +
                   (held.isEmpty() ? QString() : u' ' + held.join(QStringLiteral(", ")));
    }
    QStringList photos;
    const QJsonObject registered = construction.value(QStringLiteral("registered")).toObject();
    for (const QJsonValue photo : registered) {
      const QString album = photo.toObject().value(QStringLiteral("album")).toString();
      const QString file = photo.toObject().value(QStringLiteral("file")).toString();
      photos << (albums.contains(album) ? QFileInfo(file).fileName()
                                        : QStringLiteral("%1 in no album").arg(file));
    }
    photos.sort();
    parts << photos.join(u' ');
    return parts.join(QStringLiteral(" | "));
  }

  // Registers the selected destination through the create-album command, answering the wizard
  // with WizardStep until it closes.
  void RunWizard(TWizardWalk& walk) {
    TModalPoller wizard([&](QWidget* modal) {
      auto* form = dynamic_cast<TExportTesmaroForm2*>(modal);
      return form != nullptr && WizardStep(form, walk);
    });
    Action("AcJumpExportedFolder")->trigger();
    QAction* createAlbum = Action("AcToolCreateAlbum");
    ASSERT_TRUE(createAlbum->isEnabled());
    createAlbum->trigger();
    EXPECT_EQ(TExportTesmaroForm2::Current(), nullptr);
    EXPECT_TRUE(Form->isVisible());
  }
  // Answers the open wizard one step per call as the user does: the current edition, the
  // construction named as the project, the second bookrack, the confirmation; and closes it on
  // the finish page once the registration has ended. Records what the pages showed.
  bool WizardStep(TExportTesmaroForm2* wizard, TWizardWalk& walk) {
    // The page is being built: its lists come from the album application, and the bridge
    // keeps the window's events flowing while it waits.
    if (wizard->Frame() == nullptr) return false;
    const auto label = [&](const char* name) {
      auto* l = wizard->Frame()->findChild<QLabel*>(QString::fromLatin1(name));
      return l != nullptr ? l->text() : QString();
    };
    const auto fail = [&](const QString& why) {
      walk.Failed = why;
      wizard->reject();
      return false;
    };
    if (wizard->Page() != walk.Page || !walk.Clock.isValid()) {
      walk.Page = wizard->Page();
      walk.Clock.start();
    }
    // Stuck on a page: end the wizard rather than the test run.
    if (walk.Clock.elapsed() > kWaitMs && !wizard->Registering())
      return fail(QStringLiteral("stuck on page %1").arg(static_cast<int>(wizard->Page())));
    switch (wizard->Page()) {
      case TExportPage::epSelectTesm: {
        auto* editions = wizard->Frame()->findChild<QComboBox*>(QStringLiteral("CBTesmaro"));
        const int nova =
            editions ? editions->findText(QStringLiteral("ヴァントレル テスマロNova")) : -1;
        if (nova < 0) return fail(QStringLiteral("no current edition offered"));
        editions->setCurrentIndex(nova);
        walk.Edition = editions->currentText();
        break;
      }
      case TExportPage::epSelectKouji: {
        auto* grid = wizard->Frame()->findChild<QTableWidget*>(QStringLiteral("KoujiGrid"));
        if (grid == nullptr) return false;
        const auto found = grid->findItems(Project, Qt::MatchExactly);
        if (found.isEmpty()) return fail(QStringLiteral("no construction named as the project"));
        if (!wizard->BtnNext->isEnabled()) {
          QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                            grid->visualItemRect(found.first()).center());
          return false;
        }
        walk.Construction = grid->item(grid->currentRow(), 3)->text();
        break;
      }
      case TExportPage::epSelectBookShelf: {
        auto* racks = wizard->Frame()->findChild<QComboBox*>(QStringLiteral("CBBookShelf"));
        if (racks == nullptr || racks->count() <= kChosenBookrack)
          return fail(QStringLiteral("too few bookracks offered"));
        walk.Bookracks.clear();
        for (int i = 0; i < racks->count(); ++i) walk.Bookracks << racks->itemText(i);
        racks->setCurrentIndex(kChosenBookrack);
        break;
      }
      case TExportPage::epConfirm:
        walk.Kaisou = label("LabelKaisou");
        walk.Method = label("LabelMethod");
        break;
      case TExportPage::epProgress:
        return false;
      case TExportPage::epFinish:
        if (wizard->Registering()) return false;
        walk.Registered = label("LabelRegistered");
        walk.Already = label("LabelAlreadyRegistered");
        break;
      case TExportPage::epFailed:
        return fail(label("LabelError"));
      default:
        break;
    }
    if (!wizard->BtnNext->isEnabled()) return false;
    QTest::mouseClick(wizard->BtnNext, Qt::LeftButton);
    return false;
  }

  QString Home, Samples, Copies, Project;
  qorvix::test::TStandin Standin;
  QPointer<TMarloMainForm> Form;
  TFrameCatalogExEx* Catalog = nullptr;
  QComboBox* Combo = nullptr;
  TFrameSendToFolder* Tree = nullptr;
  TUpdateBus Bus;
};

TEST_F(EndToEndTest, FirstSessionIsFoundAgainOnTheNextStart) {
  ASSERT_TRUE(marlo::test::HasTool(QStringLiteral("exiftool"))) << "the date change needs it";
  ASSERT_NO_FATAL_FAILURE(StartWindow());

  // The two sample projects are offered; the user picks the one that is not current.
  ASSERT_TRUE(Wait([&] { return Combo->count() == 2; }));
  const int other = Combo->currentIndex() == 0 ? 1 : 0;
  Project = Combo->itemText(other);
  const QString firstFolder = Project == QStringLiteral("道路改良工事") ? QStringLiteral("着工前")
                                                                        : QStringLiteral("解体工");
  Combo->setCurrentIndex(other);
  ASSERT_EQ(engine::NorkaSubData()->Current()->KoujiName(), Project);
  ASSERT_TRUE(Wait([&] {
    return Tree->RootFolder() != nullptr && Tree->RootFolder()->GetDisplayName() == Project;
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

  // The first destination folder registered through the wizard into a new album on the chosen
  // bookrack of the project's construction in the album application.
  const TStandinConstruction& construction = ConstructionFor(Project);
  const QString bookrackId = QString::fromUtf8(construction.Bookracks[kChosenBookrack][0]);
  Tree->SelectFolder(first);
  TWizardWalk walk;
  ASSERT_NO_FATAL_FAILURE(RunWizard(walk));
  EXPECT_EQ(walk.Failed, QString());
  EXPECT_EQ(walk.Edition, QStringLiteral("ヴァントレル テスマロNova"));
  EXPECT_EQ(walk.Construction, Project);
  EXPECT_EQ(walk.Bookracks, (QStringList{"本棚A", "本棚B"}));
  EXPECT_EQ(walk.Kaisou, firstFolder);
  EXPECT_EQ(walk.Method, QStringLiteral("アルバムを新規に作成して写真を登録する"));
  EXPECT_EQ(walk.Registered, QStringLiteral("2 枚"));
  EXPECT_EQ(walk.Already, QStringLiteral("0 枚"));
  // The album application holds the two photos in one new album on that bookrack, named and
  // classified as the folder, and was brought up on the bookrack at the end.
  const QString left = AlbumApplicationState(construction.Id);
  EXPECT_EQ(
      left,
      QStringLiteral("本棚A: | 本棚B: %1 (%1, 2 photos) | p002.jpg p003.jpg").arg(firstFolder))
      << left.toStdString();
  EXPECT_EQ(AlbumApplicationState(kConstructions[0].Id + kConstructions[1].Id - construction.Id),
            QStringLiteral("本棚A: | 本棚B: | "));
  ASSERT_FALSE(Standin.Commands().isEmpty());
  EXPECT_EQ(Standin.Commands().last(), QStringLiteral("--show\t") + bookrackId);

  // Closed (the engine saves) and started again on the same data home.
  CloseWindow();
  ASSERT_NO_FATAL_FAILURE(StartWindow());
  ASSERT_TRUE(Wait([&] { return Combo->count() == 2; }));
  EXPECT_EQ(Combo->currentText(), Project);
  EXPECT_EQ(engine::NorkaSubData()->Current()->KoujiName(), Project);
  ASSERT_TRUE(Wait([&] {
    return Tree->RootFolder() != nullptr && Tree->RootFolder()->GetDisplayName() == Project;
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

  // The same folder through the wizard again: the album application holds its album and both
  // photos, so the wizard offers the existing album and registers nothing twice.
  Tree->SelectFolder(firstAgain);
  TWizardWalk second;
  ASSERT_NO_FATAL_FAILURE(RunWizard(second));
  EXPECT_EQ(second.Failed, QString());
  EXPECT_EQ(second.Construction, Project);
  EXPECT_EQ(second.Kaisou, firstFolder);
  EXPECT_EQ(second.Method, QStringLiteral("既存のアルバムに写真を登録する"));
  EXPECT_EQ(second.Registered, QStringLiteral("0 枚"));
  EXPECT_EQ(second.Already, QStringLiteral("2 枚"));
  EXPECT_EQ(AlbumApplicationState(construction.Id), left);
}

}  // namespace
}  // namespace marlo::ui
