/*
 * Drives the album-export wizard page by page through real mouse clicks. Every outside lookup is a
 * lambda in the fixture's sources that records what the wizard asks: editions, constructions,
 * bookracks, album existence, the registering worker and the boot after finishing. Each test opens
 * the wizard over a three-level album tree holding two JPEG files on disk, then clicks Next or
 * Back and pumps events until the page changes, because pages are built and photos registered
 * while events flow. The fake register classes fix the counts and refused photos, so the finish
 * page's labels can be predicted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "albumlink/bks_item.h"
#include "albumlink/custom_album_register.h"
#include "albumlink/export_wizard.h"
#include "albumlink/kouji_item.h"
#include "albumlink/tesmaro_applications.h"
#include "common/test_support.h"
#include "core/errors.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "imaging/image_facts.h"
#include "ui/albumlink/export_tesmaro_form2.h"
#include "ui/albumlink/gframe_pages.h"
#include "ui/albumlink/picture_button.h"
#include "ui/common/error_box.h"
#include "ui/modal_answer.h"

namespace marlo::ui {
namespace {

using albumlink::TExportPage;

// Pumps the event loop in slices of at most 20 ms until the condition holds or the limit (10 s by
// default) passes, so the wizard's queued work and timers can run. It returns the condition's
// final value rather than whether time ran out, so a condition that turns true right at the limit
// still passes.
bool WaitUntil(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!condition() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

// A registration that registers every collected photo but the first, which it counts as
// registered before.
class TFakeRegister : public albumlink::TCustomAlbumRegister {
 protected:
  // With the fixture's two photos this sets 2 seen, 1 registered before and 1 newly registered,
  // which the first test reads back as "1 枚" on both finish labels.
  void Regist(const QStringList& kaisou, albumlink::TPhotoItemList& photos) override {
    FKaisou = kaisou;
    FAllCount = static_cast<int32_t>(photos.size());
    FAlreadyRegistedCount = 1;
    FRegistCount = static_cast<int32_t>(photos.size()) - 1;
  }

 public:
  // Static so the test can read the kaisou after the wizard's run without reaching the worker; it
  // is not reset between tests.
  static inline QStringList FKaisou;
};

// The album application takes the first photo and refuses the other.
class TPartlyRefusedRegister : public albumlink::TCustomAlbumRegister {
 protected:
  // Reports one registered and one failed, and names the last collected photo as refused. Which
  // file that is depends on the order photos are collected, so the test accepts either a.jpg or
  // b.jpg.
  void Regist(const QStringList&, albumlink::TPhotoItemList& photos) override {
    FAllCount = static_cast<int32_t>(photos.size());
    FRegistCount = 1;
    FFailedCount = 1;
    NoteFailedPhotos({photos.back()->SourcePath});
  }
};

// The id sets the number "K-<id>" and the data folder. The bookrack lookup is asked with this id,
// so choosing the second row (id 9) leads to FBksAskedFor == 9.
std::unique_ptr<albumlink::TKoujiItem> Kouji(int id, const QString& name) {
  auto k = std::make_unique<albumlink::TKoujiItem>();
  k->Source = 1;
  k->KoujiId = id;
  k->Nendo = 2026;
  k->Number = QStringLiteral("K-%1").arg(id);
  k->KoujiName = name;
  k->Order = QStringLiteral("市役所");
  k->StartDate = 46000;
  k->KijunName = QStringLiteral("要領");
  k->DataDir = QStringLiteral("/data/%1").arg(id);
  return k;
}

// 仕分先 > 工区 > 1)基礎工 with two photos, and fake sources recording what the wizard asks.
class ExportWizardTest : public testing::Test {
 protected:
  // Error boxes are left unsuppressed so message texts can be captured by the tests that need
  // them.
  void SetUp() override {
    SetErrorBoxesSuppressed(false);
    FHome = test::MakeTempFolder(QStringLiteral("wizard"));
    FDisk = std::make_unique<engine::TFolder>(FHome);
    // Only FRoot is deleted in TearDown; the two sub-albums are created under it.
    FRoot = new engine::TAlbum(nullptr, {}, QStringLiteral("仕分先"), QString(), 9);
    FKouku = new engine::TAlbum(FRoot, {}, QStringLiteral("工区"), QString(), 9);
    FKiso = new engine::TAlbum(FKouku, {}, QStringLiteral("1)基礎工"), QString(), 9);
    // Each file gets 4096 bytes on disk before its catalog item is found or created, and is marked
    // as a present JPEG before joining 1)基礎工.
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
      test::WriteWholeFile(FHome + u'/' + name, QByteArray(4096, 'x'));
      bool created = false;
      engine::TCatalogItem* photo = FDisk->FindOrCreateItem(name, created);
      photo->SetFileKind(imaging::fkJpeg);
      photo->SetPresence(engine::psPresent);
      FKiso->AddMember(photo, 0);
    }
    // The third argument is true for Nova and false for the classic edition; the first two tests
    // show Nova walking through the bookrack page and the classic edition going from construction
    // straight to confirmation.
    FNova = std::make_shared<albumlink::TTesmaroAppItem>(FHome + QStringLiteral("/TESM.exe"),
                                                         QStringLiteral("テスマロNova"), true);
    FClassic = std::make_shared<albumlink::TTesmaroAppItem>(
        FHome + QStringLiteral("/KHollin.EXE"), QStringLiteral("ヴァントレルテスマロ7"), false);
    // Nova starts as the selected edition, so the edition combo must show it even when the classic
    // edition is listed first.
    FSelected = FNova;
    FSources.ListEditions = [this] { return FEditions; };
    FSources.SelectedEdition = [this] { return FSelected; };
    FSources.SelectEdition = [this](const albumlink::TTesmaroAppItemPtr& e) { FSelected = e; };
    FSources.ListKouji = [](const albumlink::TTesmaroAppItem&) {
      std::vector<std::unique_ptr<albumlink::TKoujiItem>> items;
      items.push_back(Kouji(7, QStringLiteral("橋梁補修工事")));
      items.push_back(Kouji(9, QStringLiteral("道路改良工事")));
      return items;
    };
    // Records which construction id the bookracks were asked for and always offers B1 and B2.
    FSources.ListBks = [this](int32_t id) {
      FBksAskedFor = id;
      std::vector<std::unique_ptr<albumlink::TBksItem>> items;
      items.push_back(
          std::make_unique<albumlink::TBksItem>(QStringLiteral("B1"), QStringLiteral("本棚1")));
      items.push_back(
          std::make_unique<albumlink::TBksItem>(QStringLiteral("B2"), QStringLiteral("本棚2")));
      return items;
    };
    // Records "bookrack name or -|album name|kaisou joined by /" and answers with FAlbumExists,
    // which decides the method shown on the confirmation page.
    FSources.AlbumExists = [this](const albumlink::TTesmaroAppItem&, const albumlink::TKoujiItem&,
                                  const albumlink::TBksItem* bks, const QString& name,
                                  const QStringList& kaisou) {
      FExistsAsked = QStringLiteral("%1|%2|%3")
                         .arg(bks ? bks->Name : QStringLiteral("-"), name, kaisou.join(u'/'));
      return FAlbumExists;
    };
    // Each call makes a fresh TFakeRegister working in <home>/work.
    FSources.CreateWorker = [this](const albumlink::TTesmaroAppItem&) {
      auto* worker = new TFakeRegister();
      worker->SetDataFolder(FHome + QStringLiteral("/work"));
      return worker;
    };
    FSources.BootAfterFinish = [this](const albumlink::TTesmaroAppItem&,
                                      const albumlink::TKoujiItem& kouji,
                                      const albumlink::TBksItem* bks) {
      // Records "construction id|bookrack ID or -" so the test can check what the close button
      // booted into.
      FBooted = QStringLiteral("%1|%2").arg(kouji.KoujiId).arg(bks ? bks->ID : QStringLiteral("-"));
    };
  }
  // The wizard goes first because it was given FRoot, and the album tree goes before the disk
  // folder whose items it holds as members.
  void TearDown() override {
    FWizard.reset();
    delete FRoot;
    FDisk.reset();
  }

  void Open(engine::TCustomFolder* selected) {
    FWizard = std::make_unique<TExportTesmaroForm2>(nullptr, FRoot, selected, FSources);
    FWizard->show();
  }
  // Returns false if the page stays the same for the whole wait, for example when Next is
  // disabled. On the confirmation page the click starts the registration instead of building a
  // page.
  bool Next() {
    const TExportPage before = FWizard->Page();
    QTest::mouseClick(FWizard->BtnNext, Qt::LeftButton);
    return WaitUntil([&] { return FWizard->Page() != before; });
  }
  bool Back() {
    const TExportPage before = FWizard->Page();
    QTest::mouseClick(FWizard->BtnBack, Qt::LeftButton);
    return WaitUntil([&] { return FWizard->Page() != before; });
  }
  QString Label(const char* name) {
    auto* label = FWizard->Frame()->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
  }
  // Clicks the centre of column 3, the construction name, of the given row. A failed ASSERT here
  // only leaves this helper, not the calling test.
  void ClickKoujiRow(int row) {
    auto* grid = FWizard->Frame()->findChild<QTableWidget*>(QStringLiteral("KoujiGrid"));
    ASSERT_NE(grid, nullptr);
    const QRect cell = grid->visualItemRect(grid->item(row, 3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }

  QString FHome;
  std::unique_ptr<engine::TFolder> FDisk;
  engine::TAlbum *FRoot = nullptr, *FKouku = nullptr, *FKiso = nullptr;
  albumlink::TTesmaroAppItemPtr FNova, FClassic, FSelected;
  std::vector<albumlink::TTesmaroAppItemPtr> FEditions;
  albumlink::TExportWizardSources FSources;
  std::unique_ptr<TExportTesmaroForm2> FWizard;
  int FBksAskedFor = -1;
  bool FAlbumExists = false;
  QString FExistsAsked, FBooted;
};

// Classic is listed first but Nova is selected; choosing the second construction and the second
// bookrack leads to the boot record "9|B2".
TEST_F(ExportWizardTest, CurrentEditionWalksEveryPageAndRegisters) {
  FEditions = {FClassic, FNova};
  Open(FKiso);
  EXPECT_EQ(FWizard->size(), QSize(800, 600));
  EXPECT_EQ(FWizard->Page(), TExportPage::epSelectTesm);
  EXPECT_EQ(FWizard->LabelTitle->text(),
            QStringLiteral("ヴァントレルテスマロのアルバムに写真を登録します。"));
  auto* editions = FWizard->Frame()->findChild<QComboBox*>(QStringLiteral("CBTesmaro"));
  ASSERT_NE(editions, nullptr);
  EXPECT_EQ(editions->currentText(), QStringLiteral("テスマロNova"));  // the selected one

  ASSERT_TRUE(Next());
  EXPECT_EQ(FWizard->Page(), TExportPage::epSelectKouji);
  EXPECT_EQ(FWizard->LabelTitle->text(), QStringLiteral("写真を登録する工事を選択してください。"));
  EXPECT_FALSE(FWizard->BtnNext->isEnabled());
  EXPECT_EQ(FWizard->BtnNext->Picture(), QStringLiteral("BTN_NEXT_D"));
  auto* grid = FWizard->Frame()->findChild<QTableWidget*>(QStringLiteral("KoujiGrid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->rowCount(), 2);
  // The first column numbers rows from 001, so row index 1 shows 002 rather than the construction
  // id 9.
  EXPECT_EQ(grid->item(1, 0)->text(), QStringLiteral("002"));
  EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("橋梁補修工事"));
  EXPECT_EQ(grid->horizontalHeaderItem(8)->text(), QStringLiteral("データフォルダ"));
  // Next stays disabled, with the disabled picture, until a construction row is chosen.
  ClickKoujiRow(1);
  EXPECT_TRUE(FWizard->BtnNext->isEnabled());
  EXPECT_EQ(FWizard->BtnNext->Picture(), QStringLiteral("BTN_NEXT_N"));

  ASSERT_TRUE(Next());
  EXPECT_EQ(FWizard->Page(), TExportPage::epSelectBookShelf);
  EXPECT_EQ(FBksAskedFor, 9);
  auto* shelves = FWizard->Frame()->findChild<QComboBox*>(QStringLiteral("CBBookShelf"));
  ASSERT_NE(shelves, nullptr);
  EXPECT_EQ(shelves->currentText(), QStringLiteral("本棚1"));  // the first when none is kept
  shelves->setCurrentIndex(1);

  ASSERT_TRUE(Next());
  EXPECT_EQ(FWizard->Page(), TExportPage::epConfirm);
  EXPECT_EQ(FWizard->BtnNext->Picture(), QStringLiteral("BTN_EXECUTE_N"));
  EXPECT_EQ(Label("LabelKoujiName"), QStringLiteral("道路改良工事"));
  EXPECT_EQ(Label("LabelBksName"), QStringLiteral("本棚2"));
  // The kaisou drops the root 仕分先 and the "1)" prefix of 基礎工, while the album name keeps the
  // prefix, as FExistsAsked shows.
  EXPECT_EQ(Label("LabelKaisou"), QStringLiteral("工区\n基礎工"));
  EXPECT_EQ(Label("LabelMethod"), QStringLiteral("アルバムを新規に作成して写真を登録する"));
  EXPECT_EQ(FExistsAsked, QStringLiteral("本棚2|1)基礎工|工区/基礎工"));
  // WIZARD_SHOT=<folder> keeps a picture of the confirmation page for a person to look at.
  if (const QByteArray shots = qgetenv("WIZARD_SHOT"); !shots.isEmpty())
    FWizard->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/wizard_confirm.png"));

  // Back keeps the chosen bookrack.
  ASSERT_TRUE(Back());
  // Back rebuilds the page, so the combo is looked up again; it must show the kept 本棚2, not the
  // first entry.
  shelves = FWizard->Frame()->findChild<QComboBox*>(QStringLiteral("CBBookShelf"));
  ASSERT_NE(shelves, nullptr);
  EXPECT_EQ(shelves->currentText(), QStringLiteral("本棚2"));
  // Set before reaching the confirmation page again so the fresh existence check answers true and
  // the method text changes.
  FAlbumExists = true;
  ASSERT_TRUE(Next());
  EXPECT_EQ(Label("LabelMethod"), QStringLiteral("既存のアルバムに写真を登録する"));

  // Next on the confirmation page starts registering; Back and Abort are disabled, and reject()
  // must leave the window open.
  ASSERT_TRUE(Next());
  EXPECT_FALSE(FWizard->BtnBack->isEnabled());
  EXPECT_FALSE(FWizard->BtnAbort->isEnabled());
  FWizard->reject();  // a running registration is never left
  EXPECT_TRUE(FWizard->isVisible());
  ASSERT_TRUE(WaitUntil([&] { return FWizard->Page() == TExportPage::epFinish; }));
  EXPECT_EQ(TFakeRegister::FKaisou,
            (QStringList{QStringLiteral("工区"), QStringLiteral("基礎工")}));
  EXPECT_EQ(Label("LabelRegistered"), QStringLiteral("1 枚"));
  if (const QByteArray shots = qgetenv("WIZARD_SHOT"); !shots.isEmpty())
    FWizard->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/wizard_finish.png"));
  EXPECT_EQ(Label("LabelAlreadyRegistered"), QStringLiteral("1 枚"));
  EXPECT_EQ(FWizard->BtnNext->Picture(), QStringLiteral("BTN_CLOSE_N"));
  // Close is clicked only after registering has ended; it then calls BootAfterFinish with
  // construction 9 and bookrack B2 and hides the wizard.
  ASSERT_TRUE(WaitUntil([&] { return !FWizard->Registering(); }));
  QTest::mouseClick(FWizard->BtnNext, Qt::LeftButton);
  EXPECT_EQ(FBooted, QStringLiteral("9|B2"));
  EXPECT_FALSE(FWizard->isVisible());
}

// With only the classic edition, the construction page has a bookrack title, Next goes straight to
// confirmation, and a worker that throws leads to the failed page showing the exception's message.
TEST_F(ExportWizardTest, OlderEditionSkipsTheBookrackAndAFailedCloseFailsTheStart) {
  FEditions = {FClassic};
  FSelected = FClassic;
  FSources.CreateWorker =
      [](const albumlink::TTesmaroAppItem&) -> albumlink::TCustomAlbumRegister* {
    throw ETesmaroControlError(QStringLiteral("テスマロの終了に失敗しました。"));
  };
  Open(FKiso);
  ASSERT_TRUE(Next());
  EXPECT_EQ(FWizard->LabelTitle->text(), QStringLiteral("写真を登録する本棚を選択してください。"));
  ClickKoujiRow(0);
  ASSERT_TRUE(Next());
  EXPECT_EQ(FWizard->Page(), TExportPage::epConfirm);
  EXPECT_EQ(Label("LabelBksName"), QStringLiteral("<none>"));
  EXPECT_EQ(FExistsAsked, QStringLiteral("-|1)基礎工|工区/基礎工"));
  ASSERT_TRUE(Back());
  EXPECT_EQ(FWizard->Page(), TExportPage::epSelectKouji);
  // The kept construction is selected again and Next is enabled at once.
  EXPECT_TRUE(FWizard->BtnNext->isEnabled());
  // From the construction page, Next goes straight to confirmation and the next Next starts the
  // throwing worker.
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  ASSERT_TRUE(WaitUntil([&] { return FWizard->Page() == TExportPage::epFailed; }));
  EXPECT_EQ(FWizard->LabelTitle->text(), QStringLiteral("写真の登録に失敗しました。"));
  EXPECT_EQ(Label("LabelError"), QStringLiteral("テスマロの終了に失敗しました。"));
}

// The construction list, the bookracks and the album check come from the album application,
// and the bridge keeps the window's events flowing while it waits. A second click on Next in
// that time (a double click) must not act on the page still being built: neither skip the
// construction nor start the registration from a confirmation not yet shown.
TEST_F(ExportWizardTest, NextClickedWhileAPageIsBuiltIsIgnored) {
  // Each wrapped lookup clicks Next again while the lookup runs, imitating a double click; the
  // real lambda is copied into the wrapper before being replaced.
  FEditions = {FNova};
  int clicks = 0, workers = 0;
  const auto clickNext = [&] {
    ++clicks;
    QTest::mouseClick(FWizard->BtnNext, Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  FSources.ListKouji = [clickNext, list = FSources.ListKouji](const auto& edition) {
    clickNext();
    return list(edition);
  };
  FSources.ListBks = [clickNext, list = FSources.ListBks](int32_t id) {
    clickNext();
    return list(id);
  };
  FSources.AlbumExists = [clickNext, exists = FSources.AlbumExists](auto&&... facts) {
    clickNext();
    return exists(facts...);
  };
  FSources.CreateWorker = [&workers, create = FSources.CreateWorker](const auto& edition) {
    ++workers;
    return create(edition);
  };
  Open(FKiso);
  // Both the page value and the built frame's name must match, so a page value changed before its
  // frame exists does not count.
  const auto pageIs = [&](TExportPage page, const char* frame) {
    return FWizard->Page() == page && FWizard->Frame() != nullptr &&
           FWizard->Frame()->objectName() == QLatin1String(frame);
  };
  ASSERT_TRUE(Next());
  EXPECT_TRUE(pageIs(TExportPage::epSelectKouji, "GFrameSelectKouji"));
  EXPECT_FALSE(FWizard->BtnNext->isEnabled());  // nothing chosen yet
  ClickKoujiRow(1);
  ASSERT_TRUE(Next());
  EXPECT_TRUE(pageIs(TExportPage::epSelectBookShelf, "GFrameSelectBookShelf"));
  EXPECT_EQ(FBksAskedFor, 9);
  ASSERT_TRUE(Next());
  EXPECT_TRUE(pageIs(TExportPage::epConfirm, "GFrameConfirm"));
  // Three clicks mean each lookup ran exactly once, so the extra clicks rebuilt nothing; no worker
  // means none of them started registering from an unshown confirmation.
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(workers, 0);
  EXPECT_FALSE(FWizard->Registering());
  ASSERT_TRUE(Next());
  ASSERT_TRUE(WaitUntil([&] { return pageIs(TExportPage::epFinish, "GFrameFinish"); }));
  // Only the deliberate Next on the confirmation page creates a worker, and the fake register
  // reports one photo as registered.
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(Label("LabelRegistered"), QStringLiteral("1 枚"));
  ASSERT_TRUE(WaitUntil([&] { return !FWizard->Registering(); }));
}

TEST_F(ExportWizardTest, TheFinishPageShowsThePhotosThatWereNotRegistered) {
  FEditions = {FNova};
  // The worker refuses one of the two photos, so the finish page shows 1 registered, 0 registered
  // before and 1 failed.
  FSources.CreateWorker = [this](const albumlink::TTesmaroAppItem&) {
    auto* worker = new TPartlyRefusedRegister();
    worker->SetDataFolder(FHome + QStringLiteral("/work"));
    return worker;
  };
  Open(FKiso);
  ASSERT_TRUE(Next());
  ClickKoujiRow(0);
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  ASSERT_EQ(FWizard->Page(), TExportPage::epConfirm);
  ASSERT_TRUE(Next());
  ASSERT_TRUE(WaitUntil([&] {
    return FWizard->Page() == TExportPage::epFinish && FWizard->Frame() &&
           FWizard->Frame()->objectName() == QLatin1String("GFrameFinish");
  }));
  EXPECT_EQ(Label("LabelRegistered"), QStringLiteral("1 枚"));
  EXPECT_EQ(Label("LabelAlreadyRegistered"), QStringLiteral("0 枚"));
  EXPECT_EQ(Label("LabelFailed"), QStringLiteral("1 枚"));
  // The frame's object name was checked as GFrameFinish just before this, so the frame is treated
  // as the finish page.
  auto* page = static_cast<TGFrameFinish*>(FWizard->Frame());
  ASSERT_NE(page->BtnFailedList, nullptr);
  ASSERT_NE(page->ListFailed, nullptr);
  // The refused list stays hidden until its button is clicked.
  EXPECT_FALSE(page->ListFailed->isVisible());  // shown on request
  QTest::mouseClick(page->BtnFailedList, Qt::LeftButton);
  EXPECT_TRUE(page->ListFailed->isVisible());
  ASSERT_EQ(page->ListFailed->count(), 1);
  const QString refused = page->ListFailed->item(0)->text();
  EXPECT_TRUE(refused == FHome + QStringLiteral("/a.jpg") ||
              refused == FHome + QStringLiteral("/b.jpg"))
      << refused.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !FWizard->Registering(); }));
}

TEST_F(ExportWizardTest, NoPhotosToRegisterBeepsAndKeepsTheWizardClosed) {
  FEditions = {FNova};
  auto* lone = new engine::TAlbum(nullptr, {}, QStringLiteral("単独"), QString(), 9);
  QString shown;
  // Records the text of any message box that appears and closes it, so Execute is never blocked by
  // a modal box.
  TModalAnswer answer([&](QWidget* box) {
    if (auto* message = qobject_cast<QMessageBox*>(box)) shown = message->text();
    box->close();
  });
  // The root itself without sub-folders.
  EXPECT_FALSE(TExportTesmaroForm2::Execute(nullptr, lone, lone, 2, true, FSources));
  EXPECT_EQ(shown, QStringLiteral("写真台帳に登録する写真がありません。"));
  EXPECT_EQ(TExportTesmaroForm2::Current(), nullptr);
  delete lone;
  // Execute also returns false for the fixture's root with no selected folder.
  EXPECT_FALSE(TExportTesmaroForm2::Execute(nullptr, FRoot, nullptr, 2, true, FSources));
}

// A progress of 120 is shown as 100 on both the bar and the percentage label.
TEST(GFrameProgress, ShowsTheValueClampedToAHundred) {
  TGFrameProgress frame(nullptr);
  frame.SetProgress(120);
  EXPECT_EQ(frame.ProgressBar->value(), 100);
  EXPECT_EQ(frame.LabelProgress->text(), QStringLiteral("100 (%)"));
}

}  // namespace
}  // namespace marlo::ui
