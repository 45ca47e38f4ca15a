/*
 * Shows the progress window of a copy or move and runs a TCopyMoveThread behind it. The thread is
 * built with the window but started only on its first activation; its callbacks update the labels
 * and bar, ask the overwrite and read-only questions through TConfirmOverWriteFrm while the
 * animation pauses, and collect problems. Cancelling or closing only asks the thread to stop; the
 * window ends in ThreadTerminate, and CopyMovePhotos then reports the collected problems.
 */
#include "ui/sorting/copy_move_file_frm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include "engine/catalog_item.h"
#include "projects/copy_move_thread.h"
#include "ui/common/error_box.h"
#include "ui/sorting/ani_copy.h"
#include "ui/sorting/confirm_over_write_frm.h"

namespace marlo::ui {

namespace {

constexpr int kClientWidth = 380;
constexpr int kClientHeight = 268;
constexpr int kAnimationHeight = 60;
// At most this many failed photos are named in the box after the run.
constexpr int kProblemsListed = 20;

QString Verb(bool copy) {
  return copy ? QStringLiteral("コピー") : QStringLiteral("移動");
}

}  // namespace

TCopyMoveFileFrm::TCopyMoveFileFrm(QWidget* owner, const std::vector<engine::TCatalogItem*>& photos,
                                   const QString& destPath, bool copy)
    : QDialog(owner) {
  setObjectName(QStringLiteral("TCopyMoveFileFrm"));
  // Single border without title-bar buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  const QString verb = Verb(copy);
  setWindowTitle(QStringLiteral("ファイルを") + verb + QStringLiteral("しています。"));

  AniCopy = new TAniCopy(this);
  AniCopy->setObjectName(QStringLiteral("AniCopy"));
  AniCopy->setGeometry(0, 0, kClientWidth, kAnimationHeight);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(8, kAnimationHeight + 4, kClientWidth - 16, 156);
  auto label = [this](const char* name, int x, int y) {
    auto* l = new QLabel(Panel1);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);  // file names are never markup
    l->setGeometry(x, y, Panel1->width() - x - 8, 16);
    return l;
  };
  LabelSource = label("LabelSource", 8, 6);
  LabelSourcePath = label("LabelSourcePath", 20, 24);
  LabelSourceFileName = label("LabelSourceFileName", 20, 42);
  LabelDest = label("LabelDest", 8, 64);
  LabelDestFolder = label("LabelDestFolder", 20, 82);
  LabelDestFileName = label("LabelDestFileName", 20, 100);
  LabelSource->setText(verb + QStringLiteral("元"));
  LabelDest->setText(verb + QStringLiteral("先"));
  // The destination folder is elided in the middle to the label's room, with the full path as the
  // tooltip; ThreadProgress does the same for each source folder.
  LabelDestFolder->setText(Shortened(LabelDestFolder, destPath));
  LabelDestFolder->setToolTip(destPath);

  PBar = new QProgressBar(Panel1);
  PBar->setObjectName(QStringLiteral("PBar"));
  PBar->setRange(0, 100);
  PBar->setValue(0);
  PBar->setTextVisible(false);
  PBar->setGeometry(8, 126, Panel1->width() - 16, 18);

  BtnCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                              QStringLiteral("キャンセル"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setGeometry((kClientWidth - 84) / 2, kClientHeight - 38, 84, 28);
  connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

  // The thread is held by a plain pointer: the destructor deletes it only if it was never started,
  // and ThreadTerminate drops it because the thread frees itself after its end event.
  FThread = new projects::TCopyMoveThread(photos, destPath, copy);
  FThread->SetOnProgress([this](projects::TCopyMoveThread*, projects::TCopyMoveItem* item,
                                int percent) { ThreadProgress(item, percent); });
  FThread->SetOnCollisions([](projects::TCopyMoveThread*,
                              const std::vector<projects::TCopyMoveItem*>&, bool&, int& answer,
                              const std::vector<engine::TCatalogItem*>&) {
    answer = 0;  // colliding photos are asked about one by one
  });
  FThread->SetOnOverwrite(
      [this](projects::TCopyMoveThread*, engine::TCatalogItem* existing, int& answer,
             engine::TCatalogItem* source) { ThreadOverwrite(existing, answer, source); });
  FThread->SetOnReadOnly([this](projects::TCopyMoveThread*, engine::TCatalogItem* existing,
                                int& answer) { ThreadReadOnly(existing, answer); });
  FThread->SetOnProblem([this](projects::TCopyMoveThread*, const core::TShellProblem& problem) {
    // Problems only pile up here; they are shown after the window has gone, by CopyMovePhotos.
    FProblems.push_back(problem);
  });
  FThread->SetOnTerminate([this](platform::TThread*) { ThreadTerminate(); });
}

// Three cases: no thread left after ThreadTerminate, a thread that never started and is deleted
// here, and a running one that is told to stop and waited for.
TCopyMoveFileFrm::~TCopyMoveFileFrm() {
  if (FThread == nullptr) return;
  if (!FStarted) {
    delete FThread;  // never started: it cannot free itself
    return;
  }
  // Its events refer to this window: let it end first.
  FThread->Terminate();
  while (!FEnded) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Room for a path left of the window's right margin: LabelSourcePath sits at 20 inside Panel1 at
// 8, so it maps to 28 and gets 380 - 28 - 8 = 344 pixels.
int TCopyMoveFileFrm::PathTextWidth(const QLabel* label) const {
  return kClientWidth - label->mapTo(this, QPoint(0, 0)).x() - 8;
}

QString TCopyMoveFileFrm::Shortened(const QLabel* label, const QString& path) const {
  return label->fontMetrics().elidedText(path, Qt::ElideMiddle, PathTextWidth(label));
}

void TCopyMoveFileFrm::FormActivate() {
  // The activation event and the zero-delay call from showEvent both land here; FStarted lets only
  // the first start the thread, and none does after the thread has ended.
  if (FStarted || FThread == nullptr) return;
  FStarted = true;
  FThread->Start();
}

void TCopyMoveFileFrm::BtnCancelClick() {
  // The window stays until the thread has finished the photo in hand.
  if (FThread != nullptr && !FEnded) FThread->Terminate();
}

void TCopyMoveFileFrm::ThreadProgress(projects::TCopyMoveItem* item, int percent) {
  engine::TCatalogItem* photo = item->Photo();
  const QString folder = photo->FolderPath();
  LabelSourcePath->setText(Shortened(LabelSourcePath, folder));
  LabelSourcePath->setToolTip(folder);
  LabelSourceFileName->setText(photo->FileName());
  LabelDestFileName->setText(item->DestName());
  // The percentage is scaled to the bar's range; with the range 0..100 set here, 37 stays 37.
  PBar->setValue(percent * PBar->maximum() / 100);
}

void TCopyMoveFileFrm::ThreadOverwrite(engine::TCatalogItem* existing, int& answer,
                                       engine::TCatalogItem* source) {
  // The animation pauses while the modal question is open; the answer goes back to the thread
  // through the reference.
  AniCopy->Stop();
  answer = AskOverwrite(this, existing, source);
  AniCopy->Start();
}

void TCopyMoveFileFrm::ThreadReadOnly(engine::TCatalogItem* existing, int& answer) {
  AniCopy->Stop();
  answer = AskReadOnly(this, existing);
  AniCopy->Start();
}

void TCopyMoveFileFrm::ThreadTerminate() {
  // The done count is read before FThread is cleared; any photo done makes the result Accepted,
  // even after a cancel.
  FDoneCount = FThread->DoneCount();
  FEnded = true;
  FThread = nullptr;  // it frees itself as soon as this returns
  AniCopy->Stop();
  hide();
  done(FDoneCount > 0 ? QDialog::Accepted : QDialog::Rejected);
}

void TCopyMoveFileFrm::reject() {
  // The cancel key cancels the run; the window goes when the thread has ended.
  if (!FEnded) {
    BtnCancelClick();
    return;
  }
  QDialog::reject();
}

bool TCopyMoveFileFrm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void TCopyMoveFileFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the owner's top-level window when it is visible, else on the available area of the
  // screen; with neither the window stays where it is.
  QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const QRect around = main != nullptr && main->isVisible() ? main->frameGeometry()
                       : screen() != nullptr                ? screen()->availableGeometry()
                                                            : QRect();
  if (around.isValid()) {
    QRect frame = frameGeometry();
    frame.moveCenter(around.center());
    move(frame.topLeft());
  }
  AniCopy->Start();
  // Without a window manager the window may never be activated: the end of the showing is the
  // first activation then.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TCopyMoveFileFrm::closeEvent(QCloseEvent* event) {
  if (!FEnded) {
    // Closing while the thread runs is refused and turned into a cancel; the window goes only
    // through ThreadTerminate.
    event->ignore();
    BtnCancelClick();
    return;
  }
  QDialog::closeEvent(event);
}

// The form lives in its own block so that it, and with it the thread, is gone before the error box
// appears. With 25 problems the box names the first 20 and adds one line for the other 5.
bool CopyMovePhotos(QWidget* owner, const std::vector<engine::TCatalogItem*>& photos,
                    const QString& destPath, bool copy) {
  std::vector<core::TShellProblem> problems;
  bool written = false;
  {
    TCopyMoveFileFrm form(owner, photos, destPath, copy);
    written = form.exec() == QDialog::Accepted;
    problems = form.Problems();
  }
  if (!problems.empty()) {
    QStringList lines;
    for (size_t i = 0; i < problems.size() && i < size_t(kProblemsListed); ++i)
      lines << problems[i].Text;
    if (problems.size() > size_t(kProblemsListed))
      lines << QStringLiteral("ほか %1 件").arg(problems.size() - size_t(kProblemsListed));
    ShowErrorBox(owner, QStringLiteral("次のファイルを%1できませんでした。\n\n").arg(Verb(copy)) +
                            lines.join(u'\n'));
  }
  return written;
}

}  // namespace marlo::ui
