/*
 * Tests the project chooser and the delete question. Each test puts projects into the fixture's
 * TKoujiItems store and builds a TSelectKoujiForm from a context that points at that store, the
 * album list and the wizard hook. It then calls FillList before it reads the list. Modal dialogs
 * raised by clicks and button presses are answered by TModalAnswer callbacks, and their Seen count
 * tells how many windows each one handled. SelectKouji and ConfirmDeleteKouji are checked as the
 * calls that show these forms modally and report what the user chose.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "common/test_support.h"
#include "core/worker_control.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/kouji_items.h"
#include "ui/modal_answer.h"
#include "ui/projects/delete_kouji_form.h"
#include "ui/projects/select_kouji_form.h"

namespace marlo::ui {
namespace {

using engine::TKoujiItem;

// Looks up a named child widget; a missing one records a non-fatal failure naming it and still
// returns null.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

class KoujiFormsTest : public ::testing::Test {
 protected:
  // Each project gets its name as key and display name and a source path under /src/, e.g. "beta"
  // gets "/src/beta".
  TKoujiItem* Add(const QString& name) {
    return FItems.FindKoujiItem(name, QStringLiteral("/src/") + name, true, name);
  }
  // The hook is read when this is called, which is why the wizard test sets FWizard before each
  // Context call.
  TKoujiWindowsContext Context() {
    TKoujiWindowsContext context;
    context.Items = &FItems;
    context.Albums = &FAlbums;
    context.Wizard = FWizard;
    return context;
  }
  // Row texts in display order, for comparing against the expected name order.
  QStringList Rows(QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  }

  engine::TKoujiItems FItems;
  engine::TAlbumList FAlbums;
  // Left default-constructed in most tests; the first test relies on that to find the create and
  // edit buttons disabled.
  TKoujiWizardHook FWizard;
};

// The deleted project stays out of the list, and the order ignores case: plain code-point order
// would put "Gamma" before "alpha" and "beta".
TEST_F(KoujiFormsTest, ChooserShowsLiveProjectsInNameOrderWithItsComponents) {
  Add(QStringLiteral("beta"));
  Add(QStringLiteral("Gamma"));
  Add(QStringLiteral("alpha"));
  TKoujiItem* deleted = Add(QStringLiteral("Deleted"));
  deleted->SetDeleted(true);
  TSelectKoujiForm form(nullptr, Context());
  // The form is filled only here, after construction, and every test calls FillList before it
  // reads rows.
  form.FillList();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("工事の切り替え"));
  EXPECT_EQ(form.size(), QSize(506, 286));
  auto* list = Child<QListWidget>(&form, "LBKouji");
  EXPECT_EQ(Rows(list), (QStringList{"alpha", "beta", "Gamma"}));
  // After filling, the first row ("alpha") is the selection.
  EXPECT_EQ(form.SelectedItem()->KoujiName(), QStringLiteral("alpha"));
  EXPECT_EQ(form.RowHeight(), 32);
  EXPECT_EQ(Child<QLabel>(&form, "LabelTitle")->text(), QStringLiteral("工事一覧"));
  EXPECT_EQ(Child<QLabel>(&form, "LabelOrder")->text(), QStringLiteral("（名前順）"));
  // Button object names paired with their captions; the "&" before a letter marks the keyboard
  // mnemonic.
  const struct {
    const char* Name;
    const char* Text;
  } buttons[] = {{"BtnCreateNewKouji", "新規追加(&A)"},
                 {"BtnEditKouji", "編集(&E)"},
                 {"BtnNext", "開く(&N)"},
                 {"BtnCancel", "閉じる(&C)"}};
  for (const auto& b : buttons)
    EXPECT_EQ(Child<QPushButton>(&form, b.Name)->text(), QString::fromUtf8(b.Text));
  // 開く is the default button, so Enter opens the selected project.
  EXPECT_TRUE(Child<QPushButton>(&form, "BtnNext")->isDefault());
  EXPECT_FALSE(Child<QPushButton>(&form, "BtnNext")->icon().isNull());
  // Without a wizard there is nothing to make or edit projects with.
  EXPECT_FALSE(Child<QPushButton>(&form, "BtnCreateNewKouji")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(&form, "BtnEditKouji")->isEnabled());

  // A deleted current project is added to the list to be selected; none selects nothing.
  form.SelectItem(deleted);
  // The list grows from 3 to 4 rows because the deleted item is added back just to be selected.
  EXPECT_EQ(list->count(), 4);
  EXPECT_EQ(form.SelectedItem(), deleted);
  form.SelectItem(nullptr);
  EXPECT_EQ(form.SelectedItem(), nullptr);
}

// The per-row delete button is hidden while the list has a single row, and a click away from the
// button only changes the selection without asking anything.
TEST_F(KoujiFormsTest, DeleteButtonsShowOnlyWithTwoRowsAndPressingElsewhereOnlySelects) {
  Add(QStringLiteral("Only"));
  {
    TSelectKoujiForm form(nullptr, Context());
    form.FillList();
    form.show();
    auto* list = Child<QListWidget>(&form, "LBKouji");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // With one row no delete button rectangle exists.
    EXPECT_TRUE(form.DeleteButtonRect(0).isEmpty());
    const QRect row = list->visualItemRect(list->item(0));
    // Closes any window that appears; Seen staying 0 proves that a click near the row's right
    // edge, where a button would be, raised no question.
    TModalAnswer none([](QWidget* w) { w->close(); });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 10, row.center().y()));
    // Gives queued events time to open a dialog before Seen is read.
    QTest::qWait(50);
    EXPECT_EQ(none.Seen(), 0);
  }
  Add(QStringLiteral("Second"));
  TSelectKoujiForm form(nullptr, Context());
  form.FillList();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* list = Child<QListWidget>(&form, "LBKouji");
  // Row 1 is "Second", since "Only" sorts first.
  const QRect button = form.DeleteButtonRect(1);
  ASSERT_FALSE(button.isEmpty());
  // With a row height of 32 the button is 28 pixels wide, and its right edge sits 2 pixels inside
  // the row's right edge.
  EXPECT_EQ(button.width(), form.RowHeight() - 4);
  EXPECT_EQ(button.right(), list->visualItemRect(list->item(1)).right() - 2);
  TModalAnswer none([](QWidget* w) { w->close(); });
  // A click at x=20 lands on the same row as the button but away from it, so it only selects that
  // row.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, button.center().y()));
  QTest::qWait(50);
  EXPECT_EQ(none.Seen(), 0);
  EXPECT_EQ(form.SelectedItem()->KoujiName(), QStringLiteral("Second"));
}

// Deleting through the row button asks first, and a confirmed delete marks the project deleted,
// drops its row and removes the destination folder named after it.
TEST_F(KoujiFormsTest, TheRowDeleteButtonAsksAndDeletesTheProjectWithItsDestinationTree) {
  TKoujiItem* keep = Add(QStringLiteral("Keep"));
  TKoujiItem* drop = Add(QStringLiteral("Drop"));
  // Builds a three-level folder path under root 9 whose top folder carries the project's name; the
  // test later checks that this top folder is gone.
  engine::TAlbum* tree = FAlbums.FindOrCreateAlbumByPath(9, QStringLiteral("Drop\\Sub\\Leaf"));
  ASSERT_NE(tree, nullptr);
  TSelectKoujiForm form(nullptr, Context());
  form.FillList();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* list = Child<QListWidget>(&form, "LBKouji");
  // "Drop" sorts before "Keep", so row 0 holds the project to delete.
  ASSERT_EQ(Rows(list), (QStringList{"Drop", "Keep"}));

  // Cancelled: nothing changes.
  {
    // The question is a TDeleteKoujiForm; pressing its cancel button must leave the project and
    // the list as they were.
    TModalAnswer cancel([](QWidget* w) {
      EXPECT_EQ(w->objectName(), QStringLiteral("TDeleteKoujiForm"));
      Child<QPushButton>(w, "BtnCancel")->click();
    });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, form.DeleteButtonRect(0).center());
    EXPECT_EQ(cancel.Seen(), 1);
  }
  EXPECT_FALSE(drop->Deleted());
  EXPECT_EQ(list->count(), 2);

  {
    // The name box is ticked first because OK stays disabled until it is (see the next test).
    TModalAnswer confirm([](QWidget* w) {
      Child<QCheckBox>(w, "CBName")->click();
      Child<QPushButton>(w, "BtnOk")->click();
    });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, form.DeleteButtonRect(0).center());
    EXPECT_EQ(confirm.Seen(), 1);
  }
  EXPECT_TRUE(drop->Deleted());
  EXPECT_FALSE(keep->Deleted());
  // Only the kept project remains listed after the confirmed delete.
  EXPECT_EQ(Rows(list), QStringList{"Keep"});
  // The "Drop" folder under root 9 is removed together with the Sub and Leaf folders below it.
  EXPECT_EQ(engine::TAlbumList::FindChildByName(FAlbums.GetRootAlbum(9), QStringLiteral("Drop")),
            nullptr);
}

TEST_F(KoujiFormsTest, DeleteQuestionEnablesOkOnlyWhileTheNameIsTicked) {
  // The "&" in the name checks escaping: the box shows "A&&B" so the ampersand appears literally
  // instead of becoming a mnemonic.
  TKoujiItem* item = Add(QStringLiteral("A&B 工事"));
  TDeleteKoujiForm form(nullptr, *item);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("削除の確認"));
  EXPECT_EQ(form.size(), QSize(371, 129));
  EXPECT_EQ(Child<QLabel>(&form, "Label1")->text(),
            QStringLiteral("選択した工事を削除します。\r\n元に戻せませんが、よろしいですか？"));
  auto* box = Child<QCheckBox>(&form, "CBName");
  EXPECT_EQ(box->text(), QStringLiteral("「 A&&B 工事 」を削除する。"));
  auto* ok = Child<QPushButton>(&form, "BtnOk");
  auto* cancel = Child<QPushButton>(&form, "BtnCancel");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(cancel->text(), QStringLiteral("キャンセル"));
  EXPECT_EQ(form.focusWidget(), cancel);  // focus goes there when the window is active
  EXPECT_FALSE(ok->isEnabled());
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(ok->isEnabled());
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(ok->isEnabled());
  // The icon sits centred in the margin left of the label, a third of the way down.
  EXPECT_EQ(form.IconPosition(), QPoint((56 - 32) / 2, (129 - 32) / 3));

  // Closed without OK: nothing is deleted.
  TModalAnswer close([](QWidget* w) { Child<QPushButton>(w, "BtnCancel")->click(); });
  // ConfirmDeleteKouji reports false when the question is cancelled, and the item stays undeleted.
  EXPECT_FALSE(ConfirmDeleteKouji(nullptr, item, &FAlbums));
  EXPECT_FALSE(item->Deleted());
}

// With an empty list, 開く shows a warning box and leaves the chooser open and not accepted.
TEST_F(KoujiFormsTest, OpeningWithoutASelectionWarnsAndKeepsTheChooserOpen) {
  TSelectKoujiForm form(nullptr, Context());
  form.FillList();  // no projects
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QString text;
  // Captures the message text so it can be compared after the modal box has closed.
  TModalAnswer warning([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->button(QMessageBox::Ok)->click();
  });
  Child<QPushButton>(&form, "BtnNext")->click();
  EXPECT_EQ(warning.Seen(), 1);
  EXPECT_EQ(text, QStringLiteral("工事が選択されていません。"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.result(), QDialog::Accepted);
}

// One scenario for SelectKouji; Expected is the name of the project that should become current.
struct TSelectCase {
  const char* What;
  bool DeleteCurrent;  // the user deletes the current project in the chooser
  bool Open;           // 開く rather than 閉じる
  const char* Expected;
};

TEST_F(KoujiFormsTest, SelectKoujiReturnsTheProjectToBecomeCurrent) {
  const TSelectCase cases[] = {
      {"open the chosen one", false, true, "B"},
      {"close keeps current", false, false, "A"},
      {"close after deleting current takes the selected", true, false, "B"},
  };
  for (const TSelectCase& c : cases) {
    // Each case gets a fresh store so that a deletion in one case cannot affect the next; "A" is
    // passed as the current project.
    engine::TKoujiItems items;
    TKoujiItem* a = items.FindKoujiItem(QStringLiteral("A"), QString(), true, QStringLiteral("A"));
    items.FindKoujiItem(QStringLiteral("B"), QString(), true, QStringLiteral("B"));
    TKoujiWindowsContext context;
    context.Items = &items;
    // -1 marks that the answer callback never ran.
    int pausedDuring = -1;
    TModalAnswer answer([&](QWidget* w) {
      // Read while the chooser is open, to show that SelectKouji holds one extra worker lock
      // during the dialog.
      pausedDuring = core::WorkerLockCount();
      auto* form = static_cast<TSelectKoujiForm*>(w);
      auto* list = Child<QListWidget>(form, "LBKouji");
      EXPECT_EQ(form->SelectedItem(), a);  // the current project is selected at first
      if (c.DeleteCurrent) {
        TModalAnswer confirm([](QWidget* d) {
          Child<QCheckBox>(d, "CBName")->click();
          Child<QPushButton>(d, "BtnOk")->click();
        });
        // Row 0 is "A", the current project; deleting it leaves just "B".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, form->DeleteButtonRect(0).center());
        EXPECT_EQ(confirm.Seen(), 1);
        EXPECT_EQ(list->count(), 1);
      } else {
        // Row 1 is "B".
        list->setCurrentRow(1);
      }
      Child<QPushButton>(form, c.Open ? "BtnNext" : "BtnCancel")->click();
    });
    // For example, a count of 0 here must read 1 inside the dialog and 0 again after SelectKouji
    // returns.
    const int before = core::WorkerLockCount();
    TKoujiItem* result = SelectKouji(nullptr, context, a);
    EXPECT_EQ(answer.Seen(), 1) << c.What;
    ASSERT_NE(result, nullptr) << c.What;
    EXPECT_EQ(result->KoujiName(), QString::fromLatin1(c.Expected)) << c.What;
    EXPECT_EQ(pausedDuring, before + 1) << c.What;
    EXPECT_EQ(core::WorkerLockCount(), before) << c.What;
  }
}

// The wizard hook gets a null item to create a project and the selected item to edit it; returning
// true makes the list refill and select the result.
TEST_F(KoujiFormsTest, WizardHookMakesAndEditsProjectsAndTheListFollows) {
  Add(QStringLiteral("M"));
  int calls = 0;
  // The hook writes back through the reference: on create it sets the new project.
  FWizard = [&](QWidget*, TKoujiItem*& item) {
    ++calls;
    if (item == nullptr) {
      item = FItems.FindKoujiItem(QStringLiteral("A new one"), QString(), true,
                                  QStringLiteral("A new one"));
    } else {
      item->SetKoujiName(QStringLiteral("Z renamed"));
    }
    return true;
  };
  TSelectKoujiForm form(nullptr, Context());
  form.FillList();
  auto* list = Child<QListWidget>(&form, "LBKouji");
  Child<QPushButton>(&form, "BtnCreateNewKouji")->click();
  // "A new one" sorts before "M" and becomes the selection.
  EXPECT_EQ(Rows(list), (QStringList{"A new one", "M"}));
  EXPECT_EQ(form.SelectedItem()->KoujiName(), QStringLiteral("A new one"));
  Child<QPushButton>(&form, "BtnEditKouji")->click();
  // The edit renames the selected project, so it moves after "M".
  EXPECT_EQ(Rows(list), (QStringList{"M", "Z renamed"}));
  EXPECT_EQ(form.SelectedItem()->KoujiName(), QStringLiteral("Z renamed"));
  // A wizard that was cancelled leaves the list alone.
  FWizard = [&](QWidget*, TKoujiItem*&) { return false; };
  TSelectKoujiForm second(nullptr, Context());
  second.FillList();
  Child<QPushButton>(&second, "BtnCreateNewKouji")->click();
  // Still the two projects "M" and "Z renamed"; the cancelled create added nothing.
  EXPECT_EQ(Child<QListWidget>(&second, "LBKouji")->count(), 2);
  // Only the first hook counts calls: one for the create and one for the edit.
  EXPECT_EQ(calls, 2);
}

// Pictures of the two windows for a person to look at: written only when MARLO_SCREENSHOT_DIR
// names a folder (run under a real X server for real fonts).
TEST_F(KoujiFormsTest, Screenshots) {
  const QString folder = qEnvironmentVariable("MARLO_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "MARLO_SCREENSHOT_DIR not set";
  // The third name is long on purpose, to show how a row handles a name wider than the list.
  for (const char* name : {"現場A 橋梁補修工事", "Site B",
                           "市道3号線 舗装工事 (令和6年度) とても長い名前の工事はここで切れる"})
    Add(QString::fromUtf8(name));
  TSelectKoujiForm form(nullptr, Context());
  form.FillList();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Lets the window finish painting before grabbing it.
  QTest::qWait(100);
  EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/select_kouji_form.png")));
  // The question shows the selected project, which is the first row in name order.
  TDeleteKoujiForm question(nullptr, *form.SelectedItem());
  question.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
  QTest::qWait(100);
  EXPECT_TRUE(question.grab().save(folder + QStringLiteral("/delete_kouji_form.png")));
}

}  // namespace
}  // namespace marlo::ui
