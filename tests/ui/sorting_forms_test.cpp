/*
 * Drives the sorting dialogs through their real windows: the registration question box, the copy
 * and move progress form, the overwrite and read-only questions, cancelling midway, moves across
 * file systems, and the overwrite form's own layout. Each test that runs a copy or registration
 * sets a TModalPoller whose callback gets each modal window, answers or inspects the ones it
 * knows, and returns true once it has handled one. Shell file hooks are set to hold or fail chosen
 * writes, so the timing of cancel and of screenshots is decided by the test rather than by disk
 * speed. The fixture supplies disk folders and catalog photos, and its TearDown drops the
 * registration UI so no question handler outlives its test.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/config_item.h"
#include "engine/album.h"
#include "engine/album_list.h"
#include "engine/engine_test_support.h"
#include "engine/text_format.h"
#include "projects/copy_move_thread.h"
#include "projects/photo_registration.h"
#include "projects/sorting_test_support.h"
#include "ui/modal_poller.h"
#include "ui/shell_hold.h"
#include "ui/sorting/ani_copy.h"
#include "ui/sorting/confirm_over_write_frm.h"
#include "ui/sorting/copy_move_file_frm.h"
#include "ui/sorting/registration_ui.h"

namespace marlo::ui {
namespace {

using engine::TCatalogItem;
using engine::TFolder;

// Looks a child up by object name and records a non-fatal failure naming it when absent, but still
// returns null, so callers that may meet a missing child must check before use, as LabelText does.
template <class T>
T* Child(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Gives an empty string for a missing label, so the caller's comparison fails on top of the
// failure Child already recorded.
QString LabelText(QWidget* form, const char* name) {
  QLabel* label = Child<QLabel>(form, name);
  return label != nullptr ? label->text() : QString();
}

// A real JPEG of one colour with a mark, so that thumbnails show something.
QByteArray Jpeg(QColor colour, int width = 320, int height = 240) {
  // The white block covers the middle half: for 320x240 it is a 160x120 rectangle at (80, 60).
  // Tests compare files on disk with a fresh call using the same arguments, so equal arguments are
  // expected to encode to equal bytes.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QPainter painter(&image);
  painter.fillRect(width / 4, height / 4, width / 2, height / 2, Qt::white);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 85);
  return bytes;
}

// Clears the registration UI that InstallRegistrationUi or a test set, before the base fixture
// tears down, so later tests see no leftover question handler.
class SortingFormsTest : public test::TSortingEngineFixture {
 protected:
  void TearDown() override {
    projects::SetRegistrationUi({});
    test::TSortingEngineFixture::TearDown();
  }
};

// Registering three photos to D1 while the second already belongs to D2 must ask once per command;
// No leaves every photo where it was, Yes moves or adds all three.
TEST_F(SortingFormsTest, RegisteringByCommandAsksInTheRealBoxAndMovesBetweenDestinations) {
  InstallRegistrationUi();
  TFolder* folder = DiskFolder(QStringLiteral("photos"));
  std::vector<TCatalogItem*> photos;
  for (const char* name : {"1.JPG", "2.JPG", "3.JPG"})
    photos.push_back(AddPhoto(folder, name, name));
  engine::TAlbumList* albums = engine::NorkaAlbums();
  // The backslash splits the path, so both albums are created under one parent 工事, which serves as
  // the project for RegisterPhotos.
  engine::TAlbum* d1 = albums->FindOrCreateAlbumByPath(9, QStringLiteral("工事\\D1"));
  engine::TAlbum* d2 = albums->FindOrCreateAlbumByPath(9, QStringLiteral("工事\\D2"));
  engine::TAlbum* project = d1->Parent();
  // Pre-registering the second photo to D2 is what makes the next command hit the question.
  ASSERT_EQ(projects::RegisterPhotos(project, d2, {photos[1]}, true), projects::kRegisterAdded);

  QStringList asked;
  QMessageBox::StandardButton answer = QMessageBox::No;
  // Only the box named RegistrationQuestion is answered; its text is recorded and the button in
  // answer is clicked, so changing answer between calls changes the outcome.
  TModalPoller poller([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || box->objectName() != QStringLiteral("RegistrationQuestion")) return false;
    asked << box->text();
    box->button(answer)->click();
    return true;
  });
  // With No, even the two photos that had no destination stay unregistered: the whole command is
  // dropped, so D1 stays empty.
  EXPECT_EQ(projects::RegisterPhotos(project, d1, photos, true), projects::kRegisterNothing);
  EXPECT_EQ(asked, QStringList{QStringLiteral(
                       "既に登録先が指定されている画像があります。\n登録先を変更しますか？")});
  EXPECT_EQ(photos[1]->RegistrationAlbum(9), d2);
  EXPECT_EQ(d1->ItemCount(), 0);

  answer = QMessageBox::Yes;
  // With Yes, the one pre-registered photo moves and the other two are added, leaving D1 with 3
  // and D2 with 0.
  EXPECT_EQ(projects::RegisterPhotos(project, d1, photos, true), projects::kRegisterMoved);
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(d1->ItemCount(), 3);
  EXPECT_EQ(d2->ItemCount(), 0);
  EXPECT_EQ(photos[1]->RegistrationPath(9), QStringLiteral("工事\\D1"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the busy cursor is gone again

  // One photo moved back with the send-to panel's question, then taken out.
  EXPECT_EQ(projects::RegisterPhoto(project, d2, photos[0], true, true, true), 1);
  EXPECT_EQ(asked.last(), QStringLiteral("既に登録先が指定されています。\n登録先を変更しますか？"));
  EXPECT_EQ(photos[0]->RegistrationAlbum(9), d2);
  // Unregistering asks nothing, so the count of questions stays at three.
  EXPECT_TRUE(projects::UnregisterPhoto(d2, photos[0]));
  EXPECT_EQ(photos[0]->RegistrationAlbum(9), nullptr);
  EXPECT_EQ(asked.size(), 3);
}

// Two photos of the same names from two folders copied into an empty folder, each answer of the
// overwrite question given through the real window.
TEST_F(SortingFormsTest, CopyAnswersEveryOverwriteQuestionThroughTheWindow) {
  // Questions is how many overwrite questions the run must show; X and Y name which source, a or
  // b, the destination's file must hold afterwards, with an empty string meaning the file is
  // absent; Written is the expected result of CopyMovePhotos.
  struct TCase {
    const char* Action;  // a button, "escape" or "close"
    int Questions;
    const char* X;
    const char* Y;
    bool Written;
  };
  // Traced outcomes: Yes twice gives b for both names; No twice keeps a; Yes-to-all and No-to-all
  // end after one question; Cancel stops after X, so Y is never copied; Escape acts as a No for
  // each question, while closing the window acts as Cancel.
  const std::vector<TCase> cases = {
      {"BtnYes", 2, "b", "b", true},    {"BtnNo", 2, "a", "a", true},
      {"BtnYesAll", 1, "b", "b", true}, {"BtnNoAll", 1, "a", "a", true},
      {"BtnCancel", 1, "a", "", true},  {"escape", 2, "a", "a", true},
      {"close", 1, "a", "", true},
  };
  int round = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Action);
    const QByteArray aX = Jpeg(Qt::red), bX = Jpeg(Qt::blue), aY = Jpeg(Qt::green),
                     bY = Jpeg(Qt::yellow);
    // Each round uses its own prefix r1, r2 and so on, so folders of earlier rounds never collide
    // with the next.
    const TNamesakes made = MakeNamesakes(QStringLiteral("r%1").arg(++round), {aX, bX, aY, bY});
    TFolder *b = made.B, *dst = made.Dest;
    const std::vector<TCatalogItem*>& photos = made.Photos;
    int questions = 0;
    // The progress form is accepted without any answer; only the overwrite question is answered.
    TModalPoller poller([&](QWidget* modal) {
      if (modal->objectName() == QStringLiteral("TCopyMoveFileFrm")) {
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("ファイルをコピーしています。"));
        EXPECT_EQ(LabelText(modal, "LabelSource"), QStringLiteral("コピー元"));
        EXPECT_EQ(LabelText(modal, "LabelDest"), QStringLiteral("コピー先"));
        EXPECT_EQ(modal->size(), QSize(380, 268));
        return true;
      }
      if (modal->objectName() != QStringLiteral("TConfirmOverWriteFrm")) return false;
      // Answer once the pictures and texts are there.
      auto* memo = Child<QTextEdit>(modal, "MemoNew");
      // Until the worker has filled the new photo's memo the callback declines the window, so
      // answers are only given once texts and pictures are in place.
      if (memo == nullptr || memo->toPlainText().isEmpty()) return false;
      ++questions;
      EXPECT_EQ(modal->windowTitle(), QStringLiteral("ファイルの上書きの確認"));
      EXPECT_EQ(LabelText(modal, "PanelCaption"),
                QStringLiteral("指定されたフォルダには、既に %1 が存在しています。")
                    .arg(questions == 1 ? "X.JPG" : "Y.JPG"));
      EXPECT_EQ(LabelText(modal, "LabelSource"), QStringLiteral("現在のファイル"));
      EXPECT_EQ(LabelText(modal, "LabelDest"),
                QStringLiteral("に、次の新しいファイルを上書きしますか？"));
      EXPECT_TRUE(Child<QWidget>(modal, "PanelDest")->isVisible());
      auto* form = static_cast<TConfirmOverWriteFrm*>(modal);
      EXPECT_FALSE(form->Image(0).isNull());
      EXPECT_FALSE(form->Image(1).isNull());
      // The existing photo is the first one's copy; the new one comes from b.
      EXPECT_TRUE(
          Child<QTextEdit>(modal, "MemoOld")->toPlainText().contains(dst->Path().right(10)));
      EXPECT_TRUE(memo->toPlainText().contains(b->Path().right(10)));
      const QString action = QString::fromLatin1(c.Action);
      if (action == QStringLiteral("escape"))
        QTest::keyClick(modal, Qt::Key_Escape);
      else if (action == QStringLiteral("close"))
        static_cast<QDialog*>(modal)->reject();
      else
        Child<QPushButton>(modal, c.Action)->click();
      return true;
    });
    // Passing true selects copying; the move test below passes false.
    const bool written = CopyMovePhotos(nullptr, photos, dst->Path(), true);
    EXPECT_EQ(written, c.Written);
    EXPECT_EQ(questions, c.Questions);
    // Maps the letter in a case to the bytes expected from that source, and the empty string to
    // empty bytes for a file that must not exist.
    const auto expected = [&](const char* which, const QByteArray& fromA, const QByteArray& fromB) {
      return QByteArray(which) == "a" ? fromA : QByteArray(which) == "b" ? fromB : QByteArray();
    };
    EXPECT_EQ(FileOf(dst, "X.JPG"), expected(c.X, aX, bX));
    EXPECT_EQ(FileOf(dst, "Y.JPG"), expected(c.Y, aY, bY));
    // Copying never touches the source, whatever the answer.
    EXPECT_EQ(FileOf(b, "X.JPG"), bX);
  }
}

// A move onto a read-only namesake asks twice: the overwrite question, answered Yes, then the
// read-only question, answered No, after which nothing moves.
TEST_F(SortingFormsTest, ReadOnlyNamesakeOfAMoveIsAskedAboutAndNoLeavesThePhoto) {
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  TCatalogItem* photo = AddPhoto(src, "R.JPG", Jpeg(Qt::cyan));
  AddPhoto(dst, "R.JPG", Jpeg(Qt::magenta), 0444);
  QStringList titles;
  int readOnlyHeight = 0, overwriteHeight = 0;
  TModalPoller poller([&](QWidget* modal) {
    if (modal->objectName() == QStringLiteral("TCopyMoveFileFrm")) {
      EXPECT_EQ(modal->windowTitle(), QStringLiteral("ファイルを移動しています。"));
      EXPECT_EQ(LabelText(modal, "LabelSource"), QStringLiteral("移動元"));
      EXPECT_EQ(LabelText(modal, "LabelDest"), QStringLiteral("移動先"));
      return true;
    }
    if (modal->objectName() != QStringLiteral("TConfirmOverWriteFrm")) return false;
    titles << modal->windowTitle();
    if (titles.size() == 1) {
      overwriteHeight = modal->height();
      Child<QPushButton>(modal, "BtnYes")->click();
    } else {
      readOnlyHeight = modal->height();
      EXPECT_EQ(LabelText(modal, "PanelCaption"),
                QStringLiteral("　上書きされるファイルは読みとり専用に設定されています。"));
      EXPECT_EQ(LabelText(modal, "LabelSource"),
                QStringLiteral("このまま実行してよろしいですか？"));
      // The read-only question hides the destination panel, which is why its height below is 197
      // pixels less than the overwrite question's 478.
      EXPECT_FALSE(Child<QWidget>(modal, "PanelDest")->isVisible());
      EXPECT_TRUE(Child<QWidget>(modal, "PanelSource")->isVisible());
      Child<QPushButton>(modal, "BtnNo")->click();
    }
    return true;
  });
  // False because the only photo was not moved.
  EXPECT_FALSE(CopyMovePhotos(nullptr, {photo}, dst->Path(), false));
  EXPECT_EQ(titles, (QStringList{QStringLiteral("ファイルの上書きの確認"),
                                 QStringLiteral("読みとり専用ファイルの確認")}));
  EXPECT_EQ(overwriteHeight, 478);
  EXPECT_EQ(readOnlyHeight, 478 - 197);
  EXPECT_EQ(photo->Owner(), src);
  EXPECT_EQ(FileOf(src, "R.JPG"), Jpeg(Qt::cyan));
  EXPECT_EQ(FileOf(dst, "R.JPG"), Jpeg(Qt::magenta));
}

// Cancel pressed while the tenth of a hundred photos is being written: that photo is finished,
// the run ends, and the window closes with OK.
TEST_F(SortingFormsTest, CancelInTheMiddleStopsAfterThePhotoInHand) {
  // A hundred photos named 000.JPG to 099.JPG, each 1000 bytes of its own index value.
  TFolder* src = DiskFolder(QStringLiteral("src"));
  TFolder* dst = DiskFolder(QStringLiteral("dst"));
  std::vector<TCatalogItem*> photos;
  for (int i = 0; i < 100; ++i)
    photos.push_back(AddPhoto(src,
                              QStringLiteral("%1.JPG").arg(i, 3, 10, QLatin1Char('0')).toLatin1(),
                              QByteArray(1000, char(i))));
  std::atomic<bool> reached{false}, released{false};
  // The hook holds the write of 009.JPG, the tenth photo, until released is set, so the cancel
  // lands while that photo is in hand.
  core::SetShellFileTestHooks(
      marlo::test::HoldWritingOf(QStringLiteral("/009.JPG"), reached, released));
  int progressAtCancel = -1;
  TModalPoller poller([&](QWidget* modal) {
    // The poller ignores the form until the held write has been reached.
    if (modal->objectName() != QStringLiteral("TCopyMoveFileFrm") || !reached) return false;
    progressAtCancel = Child<QProgressBar>(modal, "PBar")->value();
    EXPECT_EQ(LabelText(modal, "LabelSourceFileName"), QStringLiteral("009.JPG"));
    EXPECT_TRUE(Child<TAniCopy>(modal, "AniCopy")->Active());
    // Cancel only asks the run to stop; the form stays up until the held write is released and the
    // worker finishes 009.JPG.
    Child<QPushButton>(modal, "BtnCancel")->click();
    EXPECT_TRUE(modal->isVisible());  // only asked to stop
    released = true;
    return true;
  });
  // True since ten photos were moved before the stop.
  EXPECT_TRUE(CopyMovePhotos(nullptr, photos, dst->Path(), false));
  EXPECT_EQ(progressAtCancel, 10);
  // The destination holds 000 to 009 and the source keeps the other 90, so the photo in hand was
  // completed and no later one started.
  EXPECT_EQ(test::RawNames(Raw(dst->Path())).size(), 10u);
  EXPECT_EQ(photos[9]->Owner(), dst);
  EXPECT_EQ(photos[10]->Owner(), src);
  EXPECT_EQ(test::RawNames(Raw(src->Path())).size(), 90u);
}

// Odd names moved to a second file system (or through the forced copy path), and a photo that
// cannot be written named in the box afterwards while its source stays.
TEST_F(SortingFormsTest, MoveAcrossFileSystemsKeepsOddNamesAndReportsAFailureByName) {
  // Names with a space, a leading dash, quotes, a byte that is not valid UTF-8, and one whose
  // write is made to fail.
  const std::vector<QByteArray> names = {"a b.jpg", "-x.jpg", "引用\"'.JPG", "raw\xff.jpg",
                                         "fail.jpg"};
  QString other = OtherFileSystemFolder();
  core::TShellFileTestHooks hooks;
  // Without a second file system, a folder on the same disk is used and the hook reports every
  // move as cross-device, so the same file-by-file copy path runs.
  if (other.isEmpty()) {
    other = DiskFolder(QStringLiteral("other"))->Path();
    hooks.CrossDevice = [](const QString&, const QString&) { return true; };
  }
  // Only fail.jpg gets EIO; every other write succeeds.
  hooks.WriteFault = [](const QString& target, int64_t, int64_t) {
    return target.endsWith(QStringLiteral("/fail.jpg")) ? EIO : 0;
  };
  core::SetShellFileTestHooks(hooks);
  TFolder* src = DiskFolder(QStringLiteral("src"));
  std::vector<TCatalogItem*> photos;
  for (const QByteArray& name : names) photos.push_back(AddPhoto(src, name, "data " + name));
  QString report;
  TModalPoller poller([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // Apart from message boxes, only the progress form is accepted; the single message box
    // expected is the failure report.
    if (box == nullptr) return modal->objectName() == QStringLiteral("TCopyMoveFileFrm");
    report = box->text();
    box->button(QMessageBox::Ok)->click();
    return true;
  });
  // The run still reports true though one photo failed.
  EXPECT_TRUE(CopyMovePhotos(nullptr, photos, other, false));
  EXPECT_TRUE(report.startsWith(QStringLiteral("次のファイルを移動できませんでした。")));
  EXPECT_TRUE(report.contains(QStringLiteral("fail.jpg")));
  for (size_t i = 0; i < names.size(); ++i) {
    const bool failed = names[i] == "fail.jpg";
    // Only the failed photo remains at the source, and only the others arrive at the target with
    // their original contents.
    EXPECT_EQ(test::RawExists(Raw(src->Path()) + '/' + names[i]), failed) << names[i].constData();
    EXPECT_EQ(test::ReadRaw(Raw(other) + '/' + names[i]),
              failed ? QByteArray() : "data " + names[i]);
    // Each item's file name is unchanged after the move, including the non-UTF-8 one as decoded by
    // AnsiToString.
    EXPECT_EQ(photos[i]->FileName(), core::AnsiToString(names[i]));
  }
}

TEST_F(SortingFormsTest, QuestionShowsBothPhotosAndScrollsTheMemosTogether) {
  TFolder* a = DiskFolder(QStringLiteral("a"));
  TFolder* b = DiskFolder(QStringLiteral("b"));
  TCatalogItem* existing = AddPhoto(a, "S.JPG", Jpeg(Qt::darkGreen, 640, 480));
  TCatalogItem* source = AddPhoto(b, "S.JPG", Jpeg(Qt::darkBlue, 300, 400));
  existing->SetComment(QStringLiteral("古い写真"));
  TConfirmOverWriteFrm form(nullptr, existing, source);
  // The form is built directly with the existing photo and the incoming one, without a copy run.
  EXPECT_EQ(form.size(), QSize(561, 478));
  EXPECT_EQ(TConfirmOverWriteFrm::ThumbnailBoxSide(), 84);
  EXPECT_EQ(Child<QWidget>(&form, "PBoxOld")->size(), QSize(84, 84));
  EXPECT_EQ(Child<QPushButton>(&form, "BtnCreateCatalog")->toolTip(),
            QStringLiteral("カタログ画像を更新します。"));
  const struct {
    const char* Name;
    const char* Text;
  } buttons[] = {{"BtnCreateCatalog", "更新"}, {"BtnNo", "いいえ(&N)"}, {"BtnNoAll", "全ていいえ"},
                 {"BtnYes", "はい(&Y)"},       {"BtnYesAll", "すべて"}, {"BtnCancel", "中止"}};
  for (const auto& button : buttons)
    EXPECT_EQ(Child<QPushButton>(&form, button.Name)->text(), QString::fromUtf8(button.Text));
  EXPECT_TRUE(Child<QPushButton>(&form, "BtnYes")->isDefault());
  form.show();
  auto* memoOld = Child<QTextEdit>(&form, "MemoOld");
  auto* memoNew = Child<QTextEdit>(&form, "MemoNew");
  // The worker hands over the memos and the pictures, then ends: wait for all of it (under load
  // its end can come a moment after the memos arrive).
  ASSERT_TRUE(
      test::PumpUntil([&] { return !memoNew->toPlainText().isEmpty() && !form.WorkerRunning(); }));
  const QStringList lines = memoOld->toPlainText().split(u'\n');
  ASSERT_EQ(lines.size(), 8 + 95);
  // The first memo line pads the label to 17 columns before the colon.
  EXPECT_EQ(lines[0], engine::FormatText(QStringLiteral("%-17s:%s"),
                                         {QStringLiteral("ファイル名"), QStringLiteral("S.JPG")}));
  EXPECT_TRUE(lines[6].endsWith(QStringLiteral(":古い写真")));
  EXPECT_TRUE(lines[8].endsWith(QStringLiteral(":---")));  // no Exif in these files
  // The catalog images keep the photos' shapes inside the box.
  EXPECT_EQ(form.Image(0).size(), QSize(80, 60));
  EXPECT_EQ(form.Image(1).size(), QSize(60, 80));
  // The fixed-pitch font has no leading: the lines get room so that an underscore at the foot of
  // a file name stays inside its own line.
  QAbstractTextDocumentLayout* layout = memoOld->document()->documentLayout();
  const QTextBlock first = memoOld->document()->firstBlock();
  const qreal lineStep =
      layout->blockBoundingRect(first.next()).top() - layout->blockBoundingRect(first).top();
  const QFontMetricsF metrics(memoOld->font());
  // The step between the first two lines must cover the ascent plus the underscore's depth plus 2
  // pixels.
  EXPECT_GE(lineStep, metrics.ascent() + metrics.boundingRect(QLatin1Char('_')).bottom() + 2);
  // Scrolling either memo moves the other to the same value, in both directions.
  memoOld->verticalScrollBar()->setValue(30);
  EXPECT_EQ(memoNew->verticalScrollBar()->value(), 30);
  memoNew->verticalScrollBar()->setValue(12);
  EXPECT_EQ(memoOld->verticalScrollBar()->value(), 12);
  // Rebuilding starts a new worker that fills everything again.
  memoOld->clear();
  Child<QPushButton>(&form, "BtnCreateCatalog")->click();
  ASSERT_TRUE(test::PumpUntil([&] { return !memoOld->toPlainText().isEmpty(); }));
  // Both abort and no result map to 4.
  for (const auto& [result, answer] : std::vector<std::pair<int, int>>{
           {mrYes, 2}, {mrNo, 0}, {mrNoToAll, 1}, {mrYesToAll, 3}, {mrAbort, 4}, {mrNone, 4}})
    EXPECT_EQ(TConfirmOverWriteFrm::AnswerOf(result), answer);
}

// Pictures of both windows for a look (written where MARLO_SCREENSHOT_DIR points, if set).
TEST_F(SortingFormsTest, BothWindowsRender) {
  TFolder* a = DiskFolder(QStringLiteral("現場写真/a"));
  TFolder* b = DiskFolder(QStringLiteral("現場写真/b"));
  TCatalogItem* existing = AddPhoto(a, "DSC_0012.JPG", Jpeg(QColor(180, 120, 60), 640, 480));
  TCatalogItem* source = AddPhoto(b, "DSC_0012.JPG", Jpeg(QColor(60, 120, 180), 480, 640));
  const QString shots = qEnvironmentVariable("MARLO_SCREENSHOT_DIR");
  // Camera facts from an independent writer, so that the texts show what a camera leaves.
  if (test::HasTool(QStringLiteral("exiftool"))) {
    for (TCatalogItem* photo : {existing, source})
      test::RunTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                     QStringLiteral("-Make=Marlo"), QStringLiteral("-Model=SiteCam 7"),
                     QStringLiteral("-DateTimeOriginal=2024:05:17 10:21:33"),
                     QStringLiteral("-ExposureTime=1/125"), QStringLiteral("-FNumber=5.6"),
                     QStringLiteral("-ISO=200"), photo->FullPath()});
    std::vector<TCatalogItem*> found;
    a->SearchFiles(found);
    b->SearchFiles(found);
  }

  // The progress window mid-run: the second photo's write waits until the picture is taken.
  TFolder* dst = DiskFolder(QStringLiteral("仕分け先/とても長いフォルダ名の例/2024年度/第3工区"));
  std::vector<TCatalogItem*> photos = {existing, AddPhoto(a, "DSC00013.JPG", Jpeg(Qt::gray)),
                                       AddPhoto(a, "DSC00014.JPG", Jpeg(Qt::darkCyan))};
  std::atomic<bool> reached{false}, released{false};
  core::TShellFileTestHooks hooks;
  // Only the first write of DSC00013.JPG is held; once released is set later writes pass straight
  // through.
  hooks.WriteFault = [&](const QString& target, int64_t, int64_t) {
    if (target.endsWith(QStringLiteral("/DSC00013.JPG")) && !released) {
      reached = true;
      while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
  };
  core::SetShellFileTestHooks(hooks);
  QPixmap progressShot;
  TModalPoller poller([&](QWidget* modal) {
    if (modal->objectName() != QStringLiteral("TCopyMoveFileFrm") || !reached) return false;
    // The pause lets the progress form paint before it is grabbed.
    QTest::qWait(150);
    progressShot = modal->grab();
    released = true;
    return true;
  });
  EXPECT_TRUE(CopyMovePhotos(nullptr, photos, dst->Path(), true));
  EXPECT_EQ(progressShot.size(), QSize(380, 268));
  if (!shots.isEmpty()) progressShot.save(shots + QStringLiteral("/copy_move_file_frm.png"));
  // Hooks are cleared so the question form below runs without held writes.
  core::SetShellFileTestHooks({});

  // The question is built and labelled directly, with the same texts a copy run gives it.
  TConfirmOverWriteFrm question(nullptr, existing, source);
  question.setWindowTitle(QStringLiteral("ファイルの上書きの確認"));
  question.SetCaptionText(
      QStringLiteral("指定されたフォルダには、既に DSC00012.JPG が存在しています。"));
  question.SetSourceText(QStringLiteral("現在のファイル"));
  question.SetDestText(QStringLiteral("に、次の新しいファイルを上書きしますか？"));
  question.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
  auto* memoNew = Child<QTextEdit>(&question, "MemoNew");
  ASSERT_TRUE(test::PumpUntil([&] { return !memoNew->toPlainText().isEmpty(); }));
  // A short wait after the memos fill gives the thumbnails time to paint before the grab.
  QTest::qWait(100);
  const QPixmap questionShot = question.grab();
  EXPECT_EQ(questionShot.size(), QSize(561, 478));
  if (!shots.isEmpty()) questionShot.save(shots + QStringLiteral("/confirm_over_write_frm.png"));
}

}  // namespace
}  // namespace marlo::ui
