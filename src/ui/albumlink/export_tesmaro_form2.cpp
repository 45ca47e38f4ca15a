/*
 * Runs the register-to-album wizard as a frameless modal dialog with its own draggable title bar.
 * Its pages choose the album application edition, the project (FKouji) and, for the current
 * edition only, FBks; then come confirm and progress, and the run ends on a finish, aborted or
 * failed page. ApplyPage rebuilds each page's frame from the state the earlier pages left, while
 * TExportWizardRules decides titles, buttons and the following page. A worker made by the sources
 * does the registration, and its reports pick the closing page.
 */
#include "ui/albumlink/export_tesmaro_form2.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "albumlink/bks_item.h"
#include "albumlink/custom_album_register.h"
#include "albumlink/kouji_item.h"
#include "albumlink/tesmaro_applications.h"
#include "core/errors.h"
#include "engine/custom_folder.h"
#include "ui/albumlink/gframe_pages.h"
#include "ui/albumlink/picture_button.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

using albumlink::TExportPage;
using albumlink::TExportWizardRules;

namespace {

// Set by the constructor and cleared by the destructor of that same wizard. While it is set,
// Execute opens no second wizard and Current returns this one.
TExportTesmaroForm2* GCurrentWizard = nullptr;

// With no system frame, the dialog draws its own title bar of TitleBarHeight pixels inside the
// fixed window.
constexpr int WizardWidth = 800;
constexpr int WizardHeight = 600;
constexpr int TitleBarHeight = 40;

}  // namespace

TExportTesmaroForm2::TExportTesmaroForm2(QWidget* parent, engine::TCustomFolder* root,
                                         engine::TCustomFolder* selected,
                                         albumlink::TExportWizardSources sources)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      FRoot(root),
      FSelected(selected),
      FSources(std::move(sources)) {
  setObjectName(QStringLiteral("ExportTesmaroForm2"));
  setFixedSize(WizardWidth, WizardHeight);
  setWindowTitle(QStringLiteral("工事写真台帳を作成"));
  GCurrentWizard = this;

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  FTitleBar = new QWidget(this);
  FTitleBar->setObjectName(QStringLiteral("PanelTitleBar"));
  FTitleBar->setFixedHeight(TitleBarHeight);
  FTitleBar->setAutoFillBackground(true);
  QPalette titlePalette = FTitleBar->palette();
  titlePalette.setColor(QPalette::Window, QColor(0x2E, 0x4A, 0x7A));
  titlePalette.setColor(QPalette::WindowText, Qt::white);
  FTitleBar->setPalette(titlePalette);
  FTitleBar->installEventFilter(this);
  auto* titleRow = new QHBoxLayout(FTitleBar);
  titleRow->setContentsMargins(12, 4, 6, 4);
  auto* caption = new QLabel(windowTitle(), FTitleBar);
  // Clicks on the caption pass through to FTitleBar, so dragging by the title text works too.
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  titleRow->addWidget(caption);
  titleRow->addStretch();
  BtnClose = new TPictureButton(FTitleBar, QStringLiteral("BtnClose"), QStringLiteral("BTN_X"));
  titleRow->addWidget(BtnClose);
  box->addWidget(FTitleBar);

  LabelTitle = new QLabel(this);
  LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
  LabelTitle->setContentsMargins(16, 10, 16, 10);
  QFont titleFont = LabelTitle->font();
  titleFont.setPixelSize(19);
  titleFont.setBold(true);
  LabelTitle->setFont(titleFont);
  box->addWidget(LabelTitle);

  FPageHost = new QWidget(this);
  FPageHost->setObjectName(QStringLiteral("PanelPage"));
  auto* hostBox = new QVBoxLayout(FPageHost);
  hostBox->setContentsMargins(16, 0, 16, 0);
  // Stretch 1 gives the page frame all the height left by the title bar, the page title and the
  // button row.
  box->addWidget(FPageHost, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(16, 12, 16, 12);
  BtnBack = new TPictureButton(this, QStringLiteral("BtnBack"), QStringLiteral("BTN_BACK_N"));
  BtnNext = new TPictureButton(this, QStringLiteral("BtnNext"), QStringLiteral("BTN_NEXT_N"));
  BtnAbort = new TPictureButton(this, QStringLiteral("BtnAbort"), QStringLiteral("BTN_ABORT_N"));
  buttons->addWidget(BtnAbort);
  buttons->addStretch();
  buttons->addWidget(BtnBack);
  buttons->addWidget(BtnNext);
  box->addLayout(buttons);

  // Abort and the close picture go through the reject override, so they are refused while a
  // registration runs.
  connect(BtnNext, &QAbstractButton::clicked, this, [this] { NextClick(); });
  connect(BtnBack, &QAbstractButton::clicked, this, [this] { BackClick(); });
  connect(BtnAbort, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(BtnClose, &QAbstractButton::clicked, this, [this] { reject(); });

  // The sources' selected edition, if there is one, preselects the first page; without the
  // callback the wizard starts with none.
  FEdition = FSources.SelectedEdition ? FSources.SelectedEdition() : nullptr;
  ApplyPage(TExportPage::epSelectTesm);
}

TExportTesmaroForm2::~TExportTesmaroForm2() {
  if (GCurrentWizard == this) GCurrentWizard = nullptr;
}

TExportTesmaroForm2* TExportTesmaroForm2::Current() {
  return GCurrentWizard;
}

bool TExportTesmaroForm2::Execute(QWidget* mainWindow, engine::TCustomFolder* root,
                                  engine::TCustomFolder* selected, uint8_t sortKind,
                                  bool sortAscending, albumlink::TExportWizardSources sources) {
  // Returns false, showing nothing, without a root or a selection, or while another wizard is
  // open. A selection with nothing to register beeps and says so.
  if (!root || !selected || GCurrentWizard) return false;
  if (!albumlink::HasPhotosToRegister(root, selected)) {
    QApplication::beep();
    ShowErrorBox(mainWindow, QStringLiteral("写真台帳に登録する写真がありません。"));
    return false;
  }
  // The main window is hidden for the modal run and shown again only if it was visible before. The
  // inner block destroys the wizard, which clears GCurrentWizard, before that happens. Execute
  // returns true however the wizard ended.
  const bool wasVisible = mainWindow && mainWindow->isVisible();
  if (wasVisible) mainWindow->hide();
  {
    TExportTesmaroForm2 wizard(nullptr, root, selected, std::move(sources));
    wizard.exec();
  }
  if (wasVisible) mainWindow->show();
  return true;
}

bool TExportTesmaroForm2::CurrentEdition() const {
  // False without an edition. The result decides whether FBks is used for the existence check, the
  // registration and the finish hook, and whether it is shown in the facts.
  return FEdition && FEdition->IsCurrentEdition();
}

// The window is closed by Abort (pages 1 to 4), the close picture, Close (pages 6 to 8) and Esc;
// never while a registration runs, which always runs to its end.
void TExportTesmaroForm2::reject() {
  // FWorker stays set until the worker's terminate callback clears it, so Esc and Abort wait for
  // the end of the run even after the page has moved on.
  if (FPage == TExportPage::epProgress || FWorker) return;
  QDialog::reject();
}

// The title bar (but its close picture) moves the window.
bool TExportTesmaroForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FTitleBar) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) {
        FDragging = true;
        // The press keeps the cursor's offset from the window corner. Pressed at (500, 300) with
        // the window at (400, 280), the offset is (100, 20), and a move to (600, 350) puts the
        // window at (500, 330).
        FDragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
      }
    } else if (event->type() == QEvent::MouseMove && FDragging) {
      move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FDragOffset);
      return true;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // Any button's release ends a drag; releases are still passed on to the default handling.
      FDragging = false;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TExportTesmaroForm2::RequestPage(TExportPage page) {
  // The change waits for the event loop, so the click or worker report that asked for it finishes
  // first; meanwhile FPendingPage makes NextClick and BackClick ignore clicks. A second request
  // before the timer fires overwrites the first: the first timer applies the latest page and the
  // second finds epNone.
  FPendingPage = page;
  QTimer::singleShot(0, this, [this] { ApplyPendingPage(); });
}

void TExportTesmaroForm2::ApplyPendingPage() {
  if (FPendingPage == TExportPage::epNone) return;
  const TExportPage page = FPendingPage;
  FPendingPage = TExportPage::epNone;
  ApplyPage(page);
}

TGFrameFacts TExportTesmaroForm2::MakeFacts() const {
  TGFrameFacts facts;
  // Facts for a choice not made yet are empty strings. Kaisou is worked out again from the root
  // and the selected folder on each call.
  facts.Edition = FEdition ? FEdition->DisplayName() : QString();
  facts.KoujiName = FKouji ? FKouji->KoujiName : QString();
  facts.ShowBks = CurrentEdition();
  facts.BksName = FBks ? FBks->Name : QString();
  facts.Kaisou = albumlink::ConfirmKaisou(FRoot, FSelected);
  return facts;
}

// Frees the old page's frame and makes the new one.
void TExportTesmaroForm2::ApplyPage(TExportPage page) {
  if (FFrame) {
    FFrame->hide();
    FFrame->deleteLater();
    FFrame = nullptr;
  }
  // FPage changes before the frame is built, so if building throws, the buttons still follow the
  // new page.
  FPage = page;
  // The page's lists may come from the album application, and the bridge keeps this window's
  // events flowing while it waits: Next and Back stay off until the page is built, so that a
  // second click acts on no half-made page.
  BtnNext->setEnabled(false);
  BtnBack->setEnabled(false);
  LabelTitle->setText(TExportWizardRules::PageTitle(page, CurrentEdition()));
  try {
    switch (page) {
      case TExportPage::epSelectTesm: {
        // Without a ListEditions source the list is empty; the frame is also given FEdition.
        const auto editions = FSources.ListEditions
                                  ? FSources.ListEditions()
                                  : std::vector<std::shared_ptr<albumlink::TTesmaroAppItem>>();
        FFrame = new TGFrameSelectTesm(FPageHost, editions, FEdition);
        break;
      }
      case TExportPage::epSelectKouji: {
        // Without an edition or ListKouji the list is empty. The frame also gets the project kept
        // from an earlier visit.
        auto items = FEdition && FSources.ListKouji
                         ? FSources.ListKouji(*FEdition)
                         : std::vector<std::unique_ptr<albumlink::TKoujiItem>>();
        auto* frame = new TGFrameSelectKouji(FPageHost, std::move(items), FKouji.get());
        connect(frame, &TGFrameSelectKouji::Chose, this, [this, frame] {
          if (const albumlink::TKoujiItem* chosen = frame->Chosen()) {
            // Choosing a different project drops FBks, since FBks was listed for the old project's
            // KoujiId; choosing the same project again keeps it. A report with nothing chosen
            // keeps FKouji as it was.
            if (!FKouji || !FKouji->Equals(*chosen)) FBks.reset();
            FKouji = chosen->Clone();
          }
          UpdateButtons();
        });
        FFrame = frame;
        break;
      }
      case TExportPage::epSelectBookShelf: {
        auto items = FKouji && FSources.ListBks
                         ? FSources.ListBks(FKouji->KoujiId)
                         : std::vector<std::unique_ptr<albumlink::TBksItem>>();
        auto* frame = new TGFrameSelectBookShelf(FPageHost, FKouji ? FKouji->KoujiName : QString(),
                                                 std::move(items), FBks.get());
        auto keep = [this, frame] {
          const albumlink::TBksItem* chosen = frame->Chosen();
          FBks = chosen ? chosen->Clone() : nullptr;
          UpdateButtons();
        };
        connect(frame, &TGFrameSelectBookShelf::Chose, this, keep);
        // Runs once straight away, so FBks follows the frame's initial choice; that choice may be
        // none, which clears an earlier FBks.
        keep();
        FFrame = frame;
        break;
      }
      case TExportPage::epConfirm: {
        const TGFrameFacts facts = MakeFacts();
        bool exists = false;
        // The check uses the selected folder's display name and the Kaisou, with FBks only for the
        // current edition. Without every input the album counts as not existing, and the result
        // picks the method text.
        if (FEdition && FKouji && FSources.AlbumExists && FSelected)
          exists = FSources.AlbumExists(*FEdition, *FKouji, CurrentEdition() ? FBks.get() : nullptr,
                                        FSelected->GetDisplayName(), facts.Kaisou);
        FFrame = new TGFrameConfirm(FPageHost, facts, TExportWizardRules::MethodText(exists));
        break;
      }
      case TExportPage::epProgress:
        FFrame = new TGFrameProgress(FPageHost);
        break;
      case TExportPage::epFinish:
        // The counts and failed photos shown are those WorkerProgress stored on rsFinished.
        FFrame = new TGFrameFinish(FPageHost, MakeFacts(),
                                   {FRegistCount, FAlreadyCount, FFailedCount, FFailedPhotos});
        break;
      case TExportPage::epAborted:
        FFrame = new TGFrameBase(FPageHost);
        break;
      case TExportPage::epFailed:
        FFrame = new TGFrameFailed(FPageHost, FErrorText);
        break;
      case TExportPage::epNone:
        break;
    }
  } catch (const ENorkaException& e) {
    // A list that cannot be read leaves the page empty; the error goes to the user.
    ShowErrorBox(this, e.Message());
  }
  // Reached after a build or a caught ENorkaException. Any other exception leaves ApplyPage before
  // this point, with Next and Back still off.
  if (FFrame) {
    FPageHost->layout()->addWidget(FFrame);
    FFrame->show();
  }
  UpdateButtons();
}

// Pages without a choice report true, so on those pages the button rule depends on the page alone.
bool TExportTesmaroForm2::Chosen() const {
  switch (FPage) {
    case TExportPage::epSelectTesm: {
      // Nothing to go on with when no album application is installed.
      auto* frame = dynamic_cast<TGFrameSelectTesm*>(FFrame);
      return frame != nullptr && frame->Chosen() != nullptr;
    }
    case TExportPage::epSelectKouji:
      return FKouji != nullptr;
    case TExportPage::epSelectBookShelf:
      return FBks != nullptr;
    default:
      return true;
  }
}

void TExportTesmaroForm2::UpdateButtons() {
  const albumlink::TExportButtonRule rule = TExportWizardRules::Buttons(FPage, Chosen());
  BtnBack->setEnabled(rule.BackEnabled);
  // On the first page with nothing chosen, Next shows the disabled picture and stays off whatever
  // the rule says. The Abort picture follows its enabled state.
  const bool nothingToChoose = FPage == TExportPage::epSelectTesm && !Chosen();
  BtnNext->SetPicture(nothingToChoose ? QStringLiteral("BTN_NEXT_D") : rule.NextPicture);
  BtnNext->setEnabled(rule.NextEnabled && !nothingToChoose);
  BtnAbort->SetPicture(rule.AbortEnabled ? QStringLiteral("BTN_ABORT_N")
                                         : QStringLiteral("BTN_ABORT_D"));
  BtnAbort->setEnabled(rule.AbortEnabled);
}

void TExportTesmaroForm2::NextClick() {
  // A click is ignored while Next is off or a page change is pending, so a double click moves only
  // one page.
  if (!BtnNext->isEnabled() || FPendingPage != TExportPage::epNone) return;
  switch (FPage) {
    case TExportPage::epSelectTesm: {
      // The cast holds, because Next is on here only when Chosen found a TGFrameSelectTesm with a
      // choice.
      const auto chosen = static_cast<TGFrameSelectTesm*>(FFrame)->Chosen();
      if (!chosen) return;
      // Projects and FBks are listed from the edition, so a different edition drops both.
      if (chosen != FEdition) {
        FKouji.reset();
        FBks.reset();
      }
      FEdition = chosen;
      if (FSources.SelectEdition) FSources.SelectEdition(chosen);
      break;
    }
    case TExportPage::epConfirm:
      // The progress page is built directly, and processEvents lets it show before the worker
      // starts.
      ApplyPage(TExportPage::epProgress);
      QCoreApplication::processEvents();
      StartRegistration();
      return;
    case TExportPage::epFinish:
      // BootAfterFinish, when given, runs before the wizard closes, with FBks only for the current
      // edition.
      if (FEdition && FKouji && FSources.BootAfterFinish)
        FSources.BootAfterFinish(*FEdition, *FKouji, CurrentEdition() ? FBks.get() : nullptr);
      accept();
      return;
    case TExportPage::epAborted:
    case TExportPage::epFailed:
      accept();
      return;
    default:
      break;
  }
  // Other pages follow the rules: epNone closes with accept, and the same page does nothing.
  const TExportPage next = TExportWizardRules::NextPage(FPage, CurrentEdition());
  if (next == TExportPage::epNone)
    accept();
  else if (next != FPage)
    RequestPage(next);
}

void TExportTesmaroForm2::BackClick() {
  if (!BtnBack->isEnabled() || FPendingPage != TExportPage::epNone) return;
  // An epNone back page closes through reject, which the progress page refuses.
  const TExportPage back = TExportWizardRules::BackPage(FPage, CurrentEdition());
  if (back == TExportPage::epNone)
    reject();
  else if (back != FPage)
    RequestPage(back);
}

void TExportTesmaroForm2::StartRegistration() {
  // Does nothing while a worker runs or without an edition, a project or CreateWorker. A
  // CreateWorker that throws leads to the failed page with its message.
  if (FWorker || !FEdition || !FKouji || !FSources.CreateWorker) return;
  albumlink::TCustomAlbumRegister* worker = nullptr;
  try {
    worker = FSources.CreateWorker(*FEdition);
  } catch (const ENorkaException& e) {
    FErrorText = e.Message();
    RequestPage(TExportPage::epFailed);
    return;
  }
  if (!worker) return;
  FWorker = worker;
  // The callbacks hold a QPointer, so a report or end that arrives after the wizard is gone does
  // nothing.
  QPointer<TExportTesmaroForm2> self(this);
  worker->SetRootFolder(FRoot);
  worker->SetSourceFolder(FSelected);
  worker->SetKouji(*FKouji);
  worker->SetBks(CurrentEdition() ? FBks.get() : nullptr);
  worker->SetApplyCorrections(false);
  worker->SetOnProgress([self](albumlink::TCustomAlbumRegister* sender, int status, int value) {
    if (self) self->WorkerProgress(sender, status, value);
  });
  worker->SetFreeOnTerminate(true);
  worker->SetOnTerminate([self, worker](platform::TThread*) {
    // Only the current worker's end clears FWorker, which lets reject close the window again.
    if (self && self->FWorker == worker) {
      self->FWorker = nullptr;
      self->UpdateButtons();
    }
  });
  worker->Start();
}

void TExportTesmaroForm2::WorkerProgress(albumlink::TCustomAlbumRegister* sender, int status,
                                         int value) {
  // Reports from any worker but the current one are ignored.
  if (sender != FWorker) return;
  // The bar is updated only while the progress page is shown.
  auto* progress =
      FPage == TExportPage::epProgress ? static_cast<TGFrameProgress*>(FFrame) : nullptr;
  switch (status) {
    case albumlink::rsStarted:
      if (progress) progress->SetProgress(0);
      return;
    case albumlink::rsProgress:
      if (progress) progress->SetProgress(value);
      return;
    case albumlink::rsFailed:
      FErrorText = sender->ErrorText();
      break;
    case albumlink::rsFinished:
      FAlreadyCount = sender->AlreadyRegistedCount();
      FRegistCount = sender->RegistCount();
      FFailedCount = sender->FailedCount();
      FFailedPhotos = sender->FailedPhotos();
      break;
    default:
      break;
  }
  // Failed, finished and any other status let PageForStatus pick the next page from the current
  // one.
  RequestPage(TExportWizardRules::PageForStatus(FPage, status));
}

TSelectTesmaroForm::TSelectTesmaroForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SelectTesmaroForm"));
  setWindowTitle(QStringLiteral("使用するテスマロの切り替え"));
  auto* box = new QVBoxLayout(this);
  LBTesmaro = new QListWidget(this);
  LBTesmaro->setObjectName(QStringLiteral("LBTesmaro"));
  box->addWidget(LBTesmaro);
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A double click on an entry accepts, as OK does.
  connect(LBTesmaro, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  box->addWidget(buttons);
}

bool TSelectTesmaroForm::Execute(QWidget* parent) {
  albumlink::TTesmaroApplications* apps = albumlink::TesmaroApplications();
  if (!apps) return false;
  const auto items = apps->Items();
  const auto selected = apps->Selected();
  TSelectTesmaroForm form(parent);
  // The entry whose shared pointer equals the selected application is preselected.
  for (size_t i = 0; i < items.size(); ++i) {
    form.LBTesmaro->addItem(items[i]->DisplayName());
    if (items[i] == selected) form.LBTesmaro->setCurrentRow(static_cast<int>(i));
  }
  // Returns false without the application list or on Cancel. After OK the chosen entry is
  // selected, and true is returned even when no row was current.
  if (form.exec() != QDialog::Accepted) return false;
  const int row = form.LBTesmaro->currentRow();
  if (row >= 0 && row < static_cast<int>(items.size()))
    apps->Select(items[static_cast<size_t>(row)]);
  return true;
}

}  // namespace marlo::ui
