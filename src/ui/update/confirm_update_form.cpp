/*
 * Runs the update dialog as a four-page wizard on a stacked widget. The constructor builds the
 * download, method, confirmation and error pages and the button row, and showEvent starts the
 * download once. The downloader's reports drive DownloaderStatus, which moves to the method page
 * on success, or to the error page or a rejection on a stop or failure. Back and Next then step
 * between the method and confirmation pages, and only Next on the confirmation page accepts. A
 * shared TDownloadLink ties the dialog and the thread: reports reach the dialog through a weak
 * pointer and Form, and the terminate handler clears the Downloader pointer that the other members
 * test.
 */
#include "ui/update/confirm_update_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace marlo::ui {

namespace {

// Both Next captions carry the same &N accelerator, so the button keeps its shortcut when
// ShowConfirmPage and ShowMethodPage swap the text.
const QString kNextCaption = QStringLiteral("次へ(&N)");
const QString kRunCaption = QStringLiteral("実行(&N)");
// BtnCancel starts with this caption and ShowErrorPage swaps in the close caption; the button
// rejects in either case.
const QString kCancelCaption = QStringLiteral("中止");
const QString kCloseCaption = QStringLiteral("閉じる(&C)");

}  // namespace

// Shared by the dialog and the downloader's report handler: the dialog may go before the
// download thread ends, and the thread frees itself after its last report. Both sides touch
// it on the UI thread only.
struct TConfirmUpdateForm::TDownloadLink {
  // Set in the constructor and cleared in the destructor. The report callback tests it, so no
  // report reaches a destroyed dialog, while Downloader is set by StartDownload.
  TConfirmUpdateForm* Form = nullptr;
  update::TUpdateDownloader* Downloader = nullptr;  // null once the thread has ended
};

// Builds every page and button but starts nothing: the download waits for showEvent, so a dialog
// that is never shown never downloads. FLink is made in the initializer, so every other member may
// dereference it.
TConfirmUpdateForm::TConfirmUpdateForm(QWidget* parent, const QString& url,
                                       const QString& downloadPath, bool isStartUp)
    : QDialog(parent),
      FUrl(url),
      FDownloadPath(downloadPath),
      FIsStartUp(isStartUp),
      FLink(std::make_shared<TDownloadLink>()) {
  FLink->Form = this;
  setObjectName(QStringLiteral("ConfirmUpdateForm"));
  setWindowTitle(QStringLiteral("アップデートの確認"));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl, 1);

  // The download page is added to the stack first and made current below, so the dialog opens on
  // the progress bar.
  TabDownload = MakePage(QStringLiteral("TabDownload"),
                         QStringLiteral("　最新版をダウンロードしています。"), LabelDownloadTitle);
  ProgressBar = new QProgressBar(TabDownload);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // Percent values from udsProgress reports are set on the bar unchanged, so the range is 0 to
  // 100.
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  LabelProgress = new QLabel(QStringLiteral("0 (%)"), TabDownload);
  LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
  LabelProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  TabDownload->layout()->addWidget(ProgressBar);
  TabDownload->layout()->addWidget(LabelProgress);
  static_cast<QVBoxLayout*>(TabDownload->layout())->addStretch(1);

  TabMethod = MakePage(QStringLiteral("TabMethod"),
                       QStringLiteral("　アップデート方法を選択して下さい。"), LabelMethodTitle);
  LabelMethodText = new QLabel(
      QStringLiteral("最新版へのアップデートファイルが見つかりました。\r\n\r\n"
                     "アップデートの方法を下の2つの中から選んで「次へ(N)」を押して下さい。"),
      TabMethod);
  LabelMethodText->setObjectName(QStringLiteral("LabelMethodText"));
  LabelMethodText->setWordWrap(true);
  RbUpdateNow = new QRadioButton(QStringLiteral("今すぐにアップデートを実行する。"), TabMethod);
  RbUpdateNow->setObjectName(QStringLiteral("RbUpdateNow"));
  RbSaveDesktop = new QRadioButton(
      QStringLiteral("後で実行するので、デスクトップにアップデートファイルを保存する。"),
      TabMethod);
  RbSaveDesktop->setObjectName(QStringLiteral("RbSaveDesktop"));
  // The group keeps the two choices exclusive. Neither button is checked at first, so Method() is
  // umNone and Next stays off until the user picks one.
  auto* methods = new QButtonGroup(TabMethod);
  methods->addButton(RbUpdateNow);
  methods->addButton(RbSaveDesktop);
  TabMethod->layout()->addWidget(LabelMethodText);
  TabMethod->layout()->addWidget(RbUpdateNow);
  TabMethod->layout()->addWidget(RbSaveDesktop);
  static_cast<QVBoxLayout*>(TabMethod->layout())->addStretch(1);

  TabConfirm = MakePage(QStringLiteral("TabConfirm"),
                        QStringLiteral("　アップデート方法を確認して下さい。"), LabelConfirmTitle);
  // Empty here; ShowConfirmPage fills it from the chosen method each time the page is shown.
  LabelConfirmText = new QLabel(TabConfirm);
  LabelConfirmText->setObjectName(QStringLiteral("LabelConfirmText"));
  LabelConfirmText->setWordWrap(true);
  LabelConfirmHint =
      new QLabel(QStringLiteral("よろしければ、「実行」ボタンを押して下さい。"), TabConfirm);
  LabelConfirmHint->setObjectName(QStringLiteral("LabelConfirmHint"));
  TabConfirm->layout()->addWidget(LabelConfirmText);
  // The stretch sits between the text and the hint, so the hint stays at the bottom of the page.
  static_cast<QVBoxLayout*>(TabConfirm->layout())->addStretch(1);
  TabConfirm->layout()->addWidget(LabelConfirmHint);

  // The error title starts empty; ShowErrorPage sets the stopped or failed wording before the page
  // is shown.
  TabError = MakePage(QStringLiteral("TabError"), QString(), LabelErrorTitle);
  LabelErrorText = new QLabel(TabError);
  LabelErrorText->setObjectName(QStringLiteral("LabelErrorText"));
  LabelErrorText->setWordWrap(true);
  LabelErrorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  TabError->layout()->addWidget(LabelErrorText);
  static_cast<QVBoxLayout*>(TabError->layout())->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  BtnBack = new QPushButton(QStringLiteral("戻る(&B)"), this);
  BtnBack->setObjectName(QStringLiteral("BtnBack"));
  BtnNext = new QPushButton(kNextCaption, this);
  BtnNext->setObjectName(QStringLiteral("BtnNext"));
  BtnCancel = new QPushButton(kCancelCaption, this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  // Without auto-default, Enter does not press whichever of these buttons has focus.
  for (QPushButton* button : {BtnBack, BtnNext, BtnCancel}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  // During the download only Cancel works; DownloaderStatus or a page change enables the others.
  BtnBack->setEnabled(false);
  BtnNext->setEnabled(false);
  PageControl->setCurrentWidget(TabDownload);

  QObject::connect(BtnBack, &QPushButton::clicked, this, [this] { BtnBackClick(); });
  QObject::connect(BtnNext, &QPushButton::clicked, this, [this] { BtnNextClick(); });
  QObject::connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
  // A switch fires toggled on both buttons, one turning off and one on. MethodChanged only
  // re-reads Method, so the second call changes nothing.
  QObject::connect(RbUpdateNow, &QRadioButton::toggled, this, [this] { MethodChanged(); });
  QObject::connect(RbSaveDesktop, &QRadioButton::toggled, this, [this] { MethodChanged(); });
  setFixedSize(520, 320);
}

// Form is cleared before Terminate, so a report arriving after this point is dropped by the
// callback's check. The destructor does not wait for the thread to end.
TConfirmUpdateForm::~TConfirmUpdateForm() {
  // The thread may outlive the dialog for a moment: it finds no dialog to report to.
  FLink->Form = nullptr;
  if (FLink->Downloader != nullptr) FLink->Downloader->Terminate();
}

// Builds a page with a bold title at 1.2 times the default size and 12 pixels of space below it,
// then adds the page to PageControl. The title label comes back through titleLabel so the caller
// fills its member. The label's name drops the first three characters of the page name:
// "TabDownload" gives "LabelDownloadTitle".
QWidget* TConfirmUpdateForm::MakePage(const QString& name, const QString& title,
                                      QLabel*& titleLabel) {
  auto* page = new QWidget(PageControl);
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  titleLabel = new QLabel(title, page);
  titleLabel->setObjectName(QStringLiteral("Label") + name.mid(3) + QStringLiteral("Title"));
  QFont font = titleLabel->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  titleLabel->setFont(font);
  layout->addWidget(titleLabel);
  layout->addSpacing(12);
  PageControl->addWidget(page);
  return page;
}

// Reads the radio buttons on each call instead of keeping state; with neither checked the result
// is umNone.
TConfirmUpdateForm::TUpdateMethod TConfirmUpdateForm::Method() const {
  if (RbUpdateNow->isChecked()) return TUpdateMethod::umUpdateNow;
  if (RbSaveDesktop->isChecked()) return TUpdateMethod::umSaveToDesktop;
  return TUpdateMethod::umNone;
}

bool TConfirmUpdateForm::DownloadRunning() const {
  return FLink->Downloader != nullptr;
}

// Returns at once when no thread runs. The loop processes events in 20 ms slices instead of
// sleeping. The terminate handler that clears Downloader touches the link on the UI thread only,
// so this loop can only end if that thread keeps handling events.
void TConfirmUpdateForm::StopDownloadAndWait() {
  if (FLink->Downloader == nullptr) return;
  FLink->Downloader->Terminate();
  // The thread reports once more and ends promptly: the transfer is aborted on the request.
  while (FLink->Downloader != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// FStarted limits this to the first show, so hiding and showing the dialog again never starts a
// second thread.
void TConfirmUpdateForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!FStarted) {
    FStarted = true;
    StartDownload();
  }
}

void TConfirmUpdateForm::StartDownload() {
  // The report callback holds only a weak pointer and never keeps the link alive on its own; the
  // terminate handler below holds the strong one.
  std::weak_ptr<TDownloadLink> weak = FLink;
  auto* downloader = new update::TUpdateDownloader(
      FUrl, FDownloadPath,
      [weak](update::TUpdateDownloadStatus status, int percent, const QString& errorText) {
        const auto link = weak.lock();
        if (link && link->Form != nullptr) link->Form->DownloaderStatus(status, percent, errorText);
      });
  // The link outlives the dialog as long as the thread holds it.
  downloader->SetOnTerminate([link = FLink](platform::TThread*) { link->Downloader = nullptr; });
  // Downloader is set before Start, so the handler that clears it cannot run first and be
  // overwritten.
  FLink->Downloader = downloader;
  downloader->Start();
}

// Maps each report onto the dialog. A start report resets the bar; a progress report of 42 puts
// the bar at 42 and the label at "42 (%)". A done report moves to the method page with a beep. A
// stop or failure rejects the start-up dialog silently, or shows the error page for the manual
// check.
void TConfirmUpdateForm::DownloaderStatus(update::TUpdateDownloadStatus status, int percent,
                                          const QString& errorText) {
  using update::TUpdateDownloadStatus;
  switch (status) {
    case TUpdateDownloadStatus::udsStarted:
      ProgressBar->setValue(0);
      LabelProgress->setText(QStringLiteral("0 (%)"));
      break;
    case TUpdateDownloadStatus::udsProgress:
      ProgressBar->setValue(percent);
      LabelProgress->setText(QStringLiteral("%1 (%)").arg(percent));
      break;
    case TUpdateDownloadStatus::udsDone:
      ShowMethodPage(true);
      break;
    case TUpdateDownloadStatus::udsStopped:
    case TUpdateDownloadStatus::udsFailed:
      if (FIsStartUp) {
        // Calls the base reject directly, so the override's Terminate call is skipped.
        QDialog::reject();
      } else {
        ShowErrorPage(status == TUpdateDownloadStatus::udsStopped, errorText);
      }
      break;
  }
}

// beep is true only after a finished download; Back passes false. Next is enabled only when a
// method is already chosen, so a choice made before Back keeps Next usable.
void TConfirmUpdateForm::ShowMethodPage(bool beep) {
  PageControl->setCurrentWidget(TabMethod);
  BtnBack->setEnabled(false);
  BtnNext->setText(kNextCaption);
  BtnNext->setEnabled(Method() != TUpdateMethod::umNone);
  if (beep) QApplication::beep();
}

// Any method other than umUpdateNow gets the desktop text. That fits, because BtnNextClick calls
// this only once a method is chosen.
void TConfirmUpdateForm::ShowConfirmPage() {
  LabelConfirmText->setText(
      Method() == TUpdateMethod::umUpdateNow
          ? QStringLiteral("今すぐソフトを終了してアップデートを実行します。\r\n\r\n"
                           "アップデートが終了したら、ソフトを再起動します。")
          : QStringLiteral("アップデートファイルをデスクトップに保存します。"));
  PageControl->setCurrentWidget(TabConfirm);
  BtnNext->setText(kRunCaption);
  BtnNext->setEnabled(true);
  BtnBack->setEnabled(true);
  QApplication::beep();
}

// stopped picks the title wording. Back and Next stay off, so the renamed Cancel button, which
// rejects, is the only way out.
void TConfirmUpdateForm::ShowErrorPage(bool stopped, const QString& errorText) {
  LabelErrorTitle->setText(stopped ? QStringLiteral("　最新版のダウンロードは中止されました。")
                                   : QStringLiteral("　最新版のダウンロードに失敗しました。"));
  LabelErrorText->setText(errorText);
  PageControl->setCurrentWidget(TabError);
  BtnBack->setEnabled(false);
  BtnNext->setEnabled(false);
  BtnCancel->setText(kCloseCaption);
  QApplication::beep();
}

// Acts only on the method page, so radio toggles while another page shows leave the buttons alone.
void TConfirmUpdateForm::MethodChanged() {
  if (PageControl->currentWidget() == TabMethod)
    BtnNext->setEnabled(Method() != TUpdateMethod::umNone);
}

void TConfirmUpdateForm::BtnBackClick() {
  if (PageControl->currentWidget() == TabConfirm) ShowMethodPage(false);
}

// Next acts on the current page: on the method page with a choice it moves to the confirmation
// page, and on the confirmation page it accepts. On the download and error pages it does nothing,
// and it is disabled there.
void TConfirmUpdateForm::BtnNextClick() {
  if (PageControl->currentWidget() == TabMethod && Method() != TUpdateMethod::umNone) {
    ShowConfirmPage();
  } else if (PageControl->currentWidget() == TabConfirm) {
    accept();
  }
}

void TConfirmUpdateForm::BtnCancelClick() {
  reject();
}

// Cancel, Escape and the close box all reach this override. Each of them asks a running download
// to stop but does not wait for it.
void TConfirmUpdateForm::reject() {
  if (FLink->Downloader != nullptr) FLink->Downloader->Terminate();
  QDialog::reject();
}

}  // namespace marlo::ui
