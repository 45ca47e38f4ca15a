/*
 * Drives the project set-up wizard through its pages: project name, source folder, import tree and
 * confirmation. The fixture registers one existing project, 現場A, with a real source folder and a
 * destination tree under root 9 holding 現場A\着工前. It also writes a master folder-data file titled
 * 標準 into a temporary program folder. Some tests show the form and call its handlers directly.
 * Others run it modally through MakeSetupKoujiWizardHook or RunKoujiSetup while a TModalAnswer
 * drives it from its timer. Album changes reach the engine only when the run button on the
 * confirmation page is pressed.
 */
#include "ui/projects/setup_kouji_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "common/test_support.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/catalog_item.h"
#include "engine/folder.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "projects/folder_data_file.h"
#include "ui/modal_answer.h"

namespace marlo::ui {
namespace {

using engine::TAlbum;
using engine::TAlbumList;

// Uses EXPECT so that it can return a value; on a miss it records a failure naming the object and
// returns null, and the test goes on.
template <class T>
T* Find(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Flattens the tree depth first, parents before children, with slash-joined names: a root 現場D with
// children 着工前 and 竣工 gives {"現場D", "現場D/着工前", "現場D/竣工"}. A null album gives an empty list.
QStringList Paths(const TAlbum* album, const QString& prefix = QString()) {
  QStringList out;
  if (album == nullptr) return out;
  const QString self = prefix.isEmpty() ? album->Name() : prefix + u'/' + album->Name();
  out << self;
  for (int i = 0; i < album->ChildCount(); ++i) out << Paths(album->ChildAt(i), self);
  return out;
}

class SetupKoujiFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The existing project gives the name check something to clash with; 現場a is refused as already
    // registered, so the check ignores case.
    FExisting =
        FProjects.FindKoujiItem(QStringLiteral("現場A"), FSource, true, QStringLiteral("現場A"));
    FAlbums.FindOrCreateAlbumByPath(9, QStringLiteral("現場A\\着工前"));
    FContext.Items = &FProjects;
    FContext.Albums = &FAlbums;
    FContext.ProgramFolder = test::MakeTempFolder(QStringLiteral("program"));
    FContext.UserFolder = test::MakeTempFolder(QStringLiteral("user"));
    // As the run test shows, the first entry is replaced by the project's name on import, and the
    // other two nest below it as 施工中/配筋.
    projects::WriteFolderDataLines({QStringLiteral("1,\"M\",0"), QStringLiteral("2,\"施工中\",1"),
                                    QStringLiteral("3,\"配筋\",2")},
                                   FContext.ProgramFolder + QStringLiteral("/m.fd"),
                                   QStringLiteral("標準"));
  }
  TAlbum* Destinations() const { return FAlbums.GetRootAlbum(9); }

  // Photos outlive the albums that list them.
  engine::TFolder FPhotos{QStringLiteral("/photos")};
  // A real folder, because the source page refuses a path that does not exist.
  QString FSource = test::MakeTempFolder(QStringLiteral("photos"));
  TAlbumList FAlbums;
  engine::TKoujiItems FProjects;
  engine::TKoujiItem* FExisting = nullptr;
  // Points at FProjects and FAlbums; declared last, so it is destroyed before them.
  TSetupKoujiContext FContext;
};

TEST_F(SetupKoujiFormTest, PagesCarryTheirTextsAndTheNameIsChecked) {
  TSetupKoujiForm form(nullptr, FContext, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("工事情報の設定"));
  auto* title = Find<QLabel>(&form, "PanelTitle");
  auto* howTo = Find<QLabel>(&form, "LabelHowToInfo");
  auto* name = Find<QLineEdit>(&form, "EditKoujiName");
  auto* error = Find<QLabel>(&form, "LabelKoujiNameError");
  auto* next = Find<QPushButton>(&form, "BtnNext");
  auto* back = Find<QPushButton>(&form, "BtnBack");
  EXPECT_EQ(title->text(), QStringLiteral("　工事名称を入力してください。"));
  // The button's access key shows as the letter alone, as on the button itself.
  EXPECT_EQ(howTo->text(), QStringLiteral("工事名称を入力して、「次へ(N)」を押してください。"));
  // On the first page with an empty name, both Next and Back start disabled.
  EXPECT_FALSE(next->isEnabled());
  EXPECT_FALSE(back->isEnabled());
  EXPECT_FALSE(error->isVisible());

  struct Case {
    const char* text;
    bool enabled;
    const char* message;
  };
  // Each setText runs the name check at once; the empty name comes last and must clear the
  // previous error as well as disable Next.
  const Case cases[] = {
      {"a:b", false,
       "＊,？,￥,／,＜,＞,｜ は工事名に使用できません。\r\n\r\n　別の工事名を指定してください。"},
      {"現場a", false,
       "工事名「 現場a 」は、すでに登録されています。\r\n\r\n　別の工事名を指定してください。"},
      {"新現場", true, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    name->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(next->isEnabled(), c.enabled) << c.text;
    EXPECT_EQ(error->text(), QString::fromUtf8(c.message)) << c.text;
    // The error label is visible exactly when there is a message.
    EXPECT_EQ(error->isVisible(), *c.message != 0) << c.text;
  }
  name->setText(QStringLiteral("新現場"));
  // A valid new name adds a second line to the how-to text, with the access-key ampersand
  // stripped.
  EXPECT_TRUE(howTo->text().startsWith(
      QStringLiteral("工事名称を入力して、「次へ(N)」を押してください。\r\n工事名称は変更せずに")));
  EXPECT_FALSE(howTo->text().contains(u'&'));

  QTest::mouseClick(next, Qt::LeftButton);
  EXPECT_EQ(form.CurrentPage(), TSetupKoujiForm::TSSourcePath);
  EXPECT_EQ(title->text(),
            QStringLiteral("　工事写真が保存されているフォルダを選択してください。"));
  EXPECT_TRUE(back->isEnabled());
  auto* path = Find<QLineEdit>(&form, "EditSourcePath");
  // The source page starts with Next disabled until a path is entered.
  EXPECT_FALSE(next->isEnabled());
  path->setText(FSource);
  EXPECT_TRUE(next->isEnabled());
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(form.CurrentPage(), TSetupKoujiForm::TSKoujiName);
  // Going back keeps the accepted name, so Next is enabled at once.
  EXPECT_TRUE(next->isEnabled());
}

TEST_F(SetupKoujiFormTest, NewProjectFromAMasterIsCreatedOnlyByRun) {
  // Cancelling on the last page leaves the engine's destination trees alone.
  {
    TSetupKoujiForm form(nullptr, FContext, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Find<QLineEdit>(&form, "EditKoujiName")->setText(QStringLiteral("新現場"));
    form.BtnNextClick();
    Find<QLineEdit>(&form, "EditSourcePath")->setText(FSource);
    form.BtnNextClick();
    ASSERT_EQ(form.CurrentPage(), TSetupKoujiForm::TSInportTree);
    auto* combo = Find<QComboBox>(&form, "ComboKouji");
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("選択してください。"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("標準"));
    // Choosing the 標準 master removes the prompt line, leaving one entry.
    form.ComboKoujiChange(1);
    EXPECT_EQ(combo->count(), 1);  // the prompt line is gone
    // The program's own master cannot be deleted, unlike an imported one.
    EXPECT_FALSE(Find<QPushButton>(&form, "BtnDeleteKouji")->isEnabled());
    // Copies the chosen master into the source tree under the project's name.
    QTest::mouseClick(Find<QPushButton>(&form, "BtnAddFolder"), Qt::LeftButton);
    auto* source = Find<QTreeWidget>(&form, "TVSource");
    ASSERT_EQ(source->topLevelItemCount(), 1);
    EXPECT_EQ(source->topLevelItem(0)->text(0), QStringLiteral("新現場"));
    EXPECT_EQ(source->topLevelItem(0)->child(0)->text(0), QStringLiteral("施工中"));
    form.BtnNextClick();
    // On the confirmation page, Next turns into the run button and the source tree is moved onto
    // PanelConfirm.
    EXPECT_EQ(Find<QPushButton>(&form, "BtnNext")->text(), QStringLiteral("実行(&N)"));
    EXPECT_EQ(source->parentWidget()->objectName(), QStringLiteral("PanelConfirm"));
    QTest::mouseClick(Find<QPushButton>(&form, "BtnCancel"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  TAlbum* root = TAlbumList::FindChildByName(Destinations(), QStringLiteral("新現場"));
  ASSERT_NE(root, nullptr);  // the empty root made on loading stays
  EXPECT_EQ(root->ChildCount(), 0);

  // Through the hook: a new project comes back and its tree is made.
  engine::TKoujiItem* item = nullptr;
  // Made before the hook opens the form modally; its timer finds the form as the active modal
  // window and walks every page in one go. The last two clicks go to confirmation and then run.
  TModalAnswer drive([&](QWidget* modal) {
    auto* form = qobject_cast<TSetupKoujiForm*>(modal);
    ASSERT_NE(form, nullptr);
    Find<QLineEdit>(form, "EditKoujiName")->setText(QStringLiteral("新現場"));
    form->BtnNextClick();
    // A trailing slash is entered here, but SourcePath later reads back without it.
    Find<QLineEdit>(form, "EditSourcePath")->setText(FSource + u'/');
    form->BtnNextClick();
    form->ComboKoujiChange(1);
    form->BtnAddFolderClick();
    form->BtnNextClick();
    form->BtnNextClick();
  });
  // Without a parent, the hook returns true only once the wizard has been run, and fills in the
  // new project.
  ASSERT_TRUE(MakeSetupKoujiWizardHook(FContext)(nullptr, item));
  ASSERT_NE(item, nullptr);
  EXPECT_NE(item, FExisting);
  EXPECT_EQ(item->KoujiName(), QStringLiteral("新現場"));
  EXPECT_EQ(item->ServerPath(), QStringLiteral("新現場"));
  EXPECT_EQ(item->SourcePath(), FSource);
  // The root left behind by the cancelled run is reused and now gets the master's folders.
  EXPECT_EQ(Paths(root), (QStringList{"新現場", "新現場/施工中", "新現場/施工中/配筋"}));
}

TEST_F(SetupKoujiFormTest, EditingRenamesTheProjectAndItsTree) {
  const QString otherSource = test::MakeTempFolder(QStringLiteral("other"));
  TAlbum* root = TAlbumList::FindChildByName(Destinations(), QStringLiteral("現場A"));
  engine::TKoujiItem* item = FExisting;
  TModalAnswer drive([&](QWidget* modal) {
    auto* form = qobject_cast<TSetupKoujiForm*>(modal);
    ASSERT_NE(form, nullptr);
    auto* name = Find<QLineEdit>(form, "EditKoujiName");
    EXPECT_EQ(name->text(), QStringLiteral("現場A"));
    // Only another project's name clashes, not this project's own name in a different case.
    name->setText(QStringLiteral("現場a"));  // own name in another case is fine
    EXPECT_TRUE(Find<QPushButton>(form, "BtnNext")->isEnabled());
    name->setText(QStringLiteral("現場C"));
    form->BtnNextClick();
    auto* path = Find<QLineEdit>(form, "EditSourcePath");
    EXPECT_EQ(path->text(), FSource);
    path->setText(otherSource);
    form->BtnNextClick();
    auto* tree = Find<QTreeWidget>(form, "TVSource");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("現場C"));
    // A new folder from the popup menu, renamed in place.
    form->SetPopupNode(top);
    // Adds a child under the popup node; it becomes the working root's second child, after 着工前.
    form->pmCreateClick();
    EXPECT_FALSE(Find<QPushButton>(form, "BtnNext")->isDefault());  // Enter ends the edit
    QTreeWidgetItem* made = form->FindSourceNode(form->Wizard().WorkingRoot()->ChildAt(1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text(0), QStringLiteral("新しいフォルダ"));
    // Folders made in the wizard show in blue, and folders copied from the engine do not.
    EXPECT_EQ(made->foreground(0).color(), QColor(Qt::blue));
    made->setText(0, QStringLiteral("竣工"));
    // Back to the name page and forward again keeps the edits.
    form->BtnBackClick();
    form->BtnBackClick();
    name->setText(QStringLiteral("現場D"));
    form->BtnNextClick();
    form->BtnNextClick();
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("現場D"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    form->BtnNextClick();
    form->BtnNextClick();
  });
  // When editing, the same project object is changed in place rather than replaced.
  ASSERT_TRUE(RunKoujiSetup(nullptr, FContext, item));
  EXPECT_EQ(item, FExisting);
  EXPECT_EQ(item->KoujiName(), QStringLiteral("現場D"));
  EXPECT_EQ(item->ServerPath(), QStringLiteral("現場D"));
  EXPECT_EQ(item->SourcePath(), otherSource);
  // The engine's root album is renamed, keeps 着工前 and gains 竣工.
  EXPECT_EQ(Paths(root), (QStringList{"現場D", "現場D/着工前", "現場D/竣工"}));
}

TEST_F(SetupKoujiFormTest, AMissingSourceFolderIsRefusedWithAMessage) {
  TSetupKoujiForm form(nullptr, FContext, FExisting);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Built with an existing project, the name is already valid, so one click reaches the source
  // page.
  form.BtnNextClick();
  Find<QLineEdit>(&form, "EditSourcePath")->setText(FSource + QStringLiteral("/gone"));
  QString text;
  // Made just before the click; the message box runs its own event loop inside BtnNextClick, which
  // is where the answer's timer acts.
  TModalAnswer answer([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->accept();
  });
  form.BtnNextClick();
  EXPECT_EQ(answer.Seen(), 1);
  EXPECT_EQ(text, QStringLiteral("指定されたフォルダは有効ではありません。"));
  // After the refusal, the form stays on the source page.
  EXPECT_EQ(form.CurrentPage(), TSetupKoujiForm::TSSourcePath);
}

TEST_F(SetupKoujiFormTest, DeletingAFolderWithSortedPhotosAsksFirst) {
  bool created = false;
  engine::TCatalogItem* photo = FPhotos.FindOrCreateItem(QStringLiteral("p.jpg"), created);
  photo->SetFileKind(1);
  TAlbum* root = TAlbumList::FindChildByName(Destinations(), QStringLiteral("現場A"));
  TAlbum* before = TAlbumList::FindChildByName(root, QStringLiteral("着工前"));
  // Gives 着工前 a sorted photo, so deleting it must ask first.
  before->AddMember(photo, -1);
  // An empty sibling, which may go without a question.
  FAlbums.FindOrCreateAlbumByPath(9, QStringLiteral("現場A\\空"));
  {
    TSetupKoujiForm form(nullptr, FContext, FExisting);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.BtnNextClick();
    form.BtnNextClick();
    ASSERT_EQ(form.CurrentPage(), TSetupKoujiForm::TSInportTree);
    // The edits happen on this working copy, not on the engine's albums.
    TAlbum* working = form.Wizard().WorkingRoot();
    QTreeWidgetItem* filled =
        form.FindSourceNode(TAlbumList::FindChildByName(working, QStringLiteral("着工前")));
    QTreeWidgetItem* empty =
        form.FindSourceNode(TAlbumList::FindChildByName(working, QStringLiteral("空")));
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(filled->foreground(0).color(), QColor(Qt::blue));  // copied, not made here
    // An empty folder goes without a question.
    {
      // Would close any box; a count of 0 proves no box appeared.
      TModalAnswer none([](QWidget* modal) { modal->close(); });
      form.SetPopupNode(empty);
      form.pmDeleteClick();
      EXPECT_EQ(none.Seen(), 0);
    }
    // A folder with sorted photos asks; No keeps it, Yes removes it.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
      QString question;
      TModalAnswer ask([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        box->done(answer);
      });
      // Looked up again on each round, because answering No keeps the node.
      form.SetPopupNode(
          form.FindSourceNode(TAlbumList::FindChildByName(working, QStringLiteral("着工前"))));
      form.pmDeleteClick();
      EXPECT_EQ(ask.Seen(), 1);
      EXPECT_EQ(question,
                QStringLiteral("このフォルダには写真が仕分けられています。本当に削除しますか"));
    }
    // Both folders are gone from the tree: 空 without a question, 着工前 after Yes.
    EXPECT_EQ(Find<QTreeWidget>(&form, "TVSource")->topLevelItem(0)->childCount(), 0);
    EXPECT_FALSE(before->IsDeleted());  // nothing reaches the engine before 実行
    // Confirmation, then run, which accepts the dialog and applies the deletions.
    form.BtnNextClick();
    form.BtnNextClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // After the form is gone, the engine's 着工前 is marked deleted and the root has no children left.
  EXPECT_TRUE(before->IsDeleted());
  EXPECT_EQ(root->ChildCount(), 0);
}

TEST_F(SetupKoujiFormTest, ImportedMastersJoinTheListAndCanBeDeletedAgain) {
  TSetupKoujiForm form(nullptr, FContext, FExisting);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.BtnNextClick();
  form.BtnNextClick();
  auto* combo = Find<QComboBox>(&form, "ComboKouji");
  auto* remove = Find<QPushButton>(&form, "BtnDeleteKouji");
  const QString outside = test::MakeTempFolder(QStringLiteral("import"));
  const QString master = outside + QStringLiteral("/a.fd");
  projects::WriteFolderDataLines({QStringLiteral("1,\"R\",0"), QStringLiteral("2,\"X\",1")}, master,
                                 QStringLiteral("取込"));
  const QString foreign = outside + QStringLiteral("/b.fd");
  // 200 arbitrary bytes, which the import must refuse as an unsupported format.
  ASSERT_TRUE(test::WriteWholeFile(foreign, QByteArray(200, 'x')));

  // Builds an action that checks the file dialog's title, selects the file and accepts the dialog;
  // invokeMethod calls the accept slot by name.
  auto choose = [](const QString& file) {
    return [file](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("フォルダ構成の読込"));
      dialog->selectFile(file);
      QMetaObject::invokeMethod(dialog, "accept");
    };
  };
  {
    TModalAnswer pick(choose(master));
    form.BtnAddKoujiClick();
    EXPECT_EQ(pick.Seen(), 1);
  }
  // The imported master is copied into the user folder and selected, and its tree is shown.
  ASSERT_EQ(combo->count(), 2);  // the program's master and the import; the prompt is gone
  EXPECT_EQ(combo->currentText(), QStringLiteral("取込"));
  EXPECT_TRUE(QFileInfo::exists(FContext.UserFolder + QStringLiteral("/a.fd")));
  EXPECT_EQ(Find<QTreeWidget>(&form, "TVMaster")->topLevelItem(0)->text(0), QStringLiteral("R"));
  // An imported master can be deleted.
  EXPECT_TRUE(remove->isEnabled());

  {
    // A foreign file: the dialog, then the error box.
    QString error;
    // Created inside the first action while the file dialog is still the active modal, so it skips
    // that dialog and answers only the error box. The first answer stops after acting once, so it
    // never sees the error box.
    std::unique_ptr<TModalAnswer> box;
    TModalAnswer pick([&](QWidget* modal) {
      choose(foreign)(modal);
      box = std::make_unique<TModalAnswer>([&](QWidget* next) {
        auto* message = qobject_cast<QMessageBox*>(next);
        ASSERT_NE(message, nullptr);
        error = message->text();
        message->accept();
      });
    });
    form.BtnAddKoujiClick();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Seen(), 1);
    EXPECT_EQ(error, QStringLiteral("指定されたファイルは未対応の形式です。"));
  }
  // A failed import adds nothing to the list.
  EXPECT_EQ(combo->count(), 2);

  QString question;
  TModalAnswer yes([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    question = box->text();
    box->done(QMessageBox::Yes);
  });
  // Yes deletes the imported file; the list falls back to 標準 and deletion is disabled again.
  form.BtnDeleteKoujiClick();
  EXPECT_EQ(question, QStringLiteral("選択されている工事マスターを削除します。\r\n\r\n"
                                     "　　　削除するマスター　：　取込\r\n\r\nよろしいですか？"));
  EXPECT_FALSE(QFileInfo::exists(FContext.UserFolder + QStringLiteral("/a.fd")));
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->currentText(), QStringLiteral("標準"));
  EXPECT_FALSE(remove->isEnabled());
}

}  // namespace
}  // namespace marlo::ui
