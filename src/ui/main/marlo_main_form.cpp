#include "ui/main/marlo_main_form.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "albumlink/tesmaro_applications.h"
#include "core/config_item.h"
#include "core/log_file.h"
#include "core/thread_master.h"
#include "core/worker_control.h"
#include "engine/data_file_report.h"
#include "engine/norka_engine.h"
#include "platform/exception.h"
#include "projects/file_updater_ex.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/error_box.h"
#include "ui/main/main_form_views.h"
#include "ui/main/window_placement.h"
#include "ui/tree/send_to_folder_frame.h"

namespace marlo::ui {

namespace {

const QColor kSourceColor(Qt::red);
const QColor kDestinationColor(0, 130, 80);
const QColor kHeaderColor(0x4E, 0x88, 0xB8);  // colour value 12093518 (blue-green-red order)

// The header and footer bands: the source colour up to the side-change panel, its colour across
// it, the destination colour after it; the header also names the two sides.
class TBandWidget : public QWidget {
 public:
  TBandWidget(bool header, QWidget* sideChange, std::function<QString()> path, QWidget* parent)
      : QWidget(parent), FHeader(header), FSideChange(sideChange), FPath(std::move(path)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int left =
        FSideChange->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    const int right = left + FSideChange->width();
    p.fillRect(QRect(0, 0, left, height()), kSourceColor);
    p.fillRect(QRect(left, 0, right - left, height()),
               FSideChange->palette().color(QPalette::Window));
    p.fillRect(QRect(right, 0, width() - right, height()), kDestinationColor);
    if (!FHeader) return;
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetrics fm(f);
    const QString source = QStringLiteral("　仕分け元");
    const QString target = QStringLiteral("　仕分け先");
    p.drawText(QRect(0, 0, left, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fm.elidedText(source, Qt::ElideRight, left));
    p.drawText(QRect(right, 0, width() - right, height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fm.elidedText(target, Qt::ElideRight, width() - right));
    // On the destination side the selected destination folder follows the side's name.
    const QString path = FPath ? FPath() : QString();
    if (path.isEmpty()) return;
    const int pathLeft = right + fm.horizontalAdvance(target) + 16;
    const int pathWidth = width() - pathLeft - 4;
    if (pathWidth <= 0) return;
    p.drawText(QRect(pathLeft, 0, pathWidth, height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fm.elidedText(path, Qt::ElideMiddle, pathWidth));
  }

 private:
  bool FHeader;
  QWidget* FSideChange;
  std::function<QString()> FPath;
};

QWidget* MakePanel(const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  w->setAutoFillBackground(true);
  return w;
}

}  // namespace

TMarloMainForm::TMarloMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("TMarloMainForm"));
  FormCreate();
}

TMarloMainForm::~TMarloMainForm() {
  // The viewer page object goes before the catalog widget that points at it.
  if (FrameCatalog != nullptr) FrameCatalog->SetViewPage(nullptr);
}

void TMarloMainForm::FormCreate() {
  QFont hintFont(QStringLiteral("ＭＳ ゴシック"));
  hintFont.setStyleHint(QFont::TypeWriter);
  hintFont.setFixedPitch(true);
  QToolTip::setFont(hintFont);
  setWindowTitle(QApplication::applicationDisplayName());
  setMinimumSize(800, 670);
  resize(913, 751);
  BuildLayout();
}

void TMarloMainForm::BuildLayout() {
  CreateActions();
  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Project band.
  PanelKouji = MakePanel(QStringLiteral("PanelKouji"), central);
  PanelKouji->setFixedHeight(30);
  QPalette bandPalette = PanelKouji->palette();
  bandPalette.setColor(QPalette::Window, kHeaderColor);
  bandPalette.setColor(QPalette::WindowText, Qt::white);
  PanelKouji->setPalette(bandPalette);
  auto* band = new QHBoxLayout(PanelKouji);
  band->setContentsMargins(4, 2, 4, 2);
  ComboKoujiItems = new QComboBox(PanelKouji);
  ComboKoujiItems->setObjectName(QStringLiteral("ComboKoujiItems"));
  ComboKoujiItems->setFixedWidth(241);
  QFont comboFont = ComboKoujiItems->font();
  comboFont.setBold(true);
  comboFont.setPixelSize(16);
  ComboKoujiItems->setFont(comboFont);
  Button2 = new QPushButton(QStringLiteral("工事管理"), PanelKouji);
  Button2->setObjectName(QStringLiteral("Button2"));
  connect(Button2, &QPushButton::clicked, ACServerSelect, &QAction::trigger);
  connect(ComboKoujiItems, &QComboBox::currentIndexChanged, this,
          [this] { ComboKoujiItemsChange(); });
  LabelSourcePathEmpty = new QLabel(PanelKouji);
  LabelSourcePathEmpty->setObjectName(QStringLiteral("LabelSourcePathEmpty"));
  LabelSourcePathEmpty->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
  LabelSourcePathEmpty->hide();
  LabelUpdater = new QLabel(QStringLiteral("写真を検索して登録しています．．．"), PanelKouji);
  LabelUpdater->setObjectName(QStringLiteral("LabelUpdater"));
  QFont bold = LabelUpdater->font();
  bold.setBold(true);
  LabelUpdater->setFont(bold);
  LabelUpdater->hide();
  PBar1 = new QProgressBar(PanelKouji);
  PBar1->setObjectName(QStringLiteral("PBar1"));
  PBar1->setRange(0, 100);
  PBar1->hide();
  band->addWidget(ComboKoujiItems);
  band->addWidget(Button2);
  band->addWidget(LabelSourcePathEmpty);
  band->addWidget(LabelUpdater);
  band->addWidget(PBar1, 1);
  band->addStretch();
  outer->addWidget(PanelKouji);

  // Side panels, catalog and the side-change strip.
  auto* split = new QSplitter(Qt::Horizontal, central);
  FSplitter = split;
  split->setObjectName(QStringLiteral("SplTarget"));
  split->setChildrenCollapsible(false);
  PanelTarget = MakePanel(QStringLiteral("PanelTarget"), split);
  PanelTarget->setMinimumWidth(200);
  auto* middle = new QWidget(split);
  FMiddle = middle;
  auto* middleLayout = new QHBoxLayout(middle);
  middleLayout->setContentsMargins(0, 0, 0, 0);
  middleLayout->setSpacing(0);
  PanelCatalog = MakePanel(QStringLiteral("PanelCatalog"), middle);
  PanelSideChange = MakePanel(QStringLiteral("PanelSideChange"), middle);
  PanelSideChange->setFixedWidth(9);
  QPalette black = PanelSideChange->palette();
  black.setColor(QPalette::Window, Qt::black);
  PanelSideChange->setPalette(black);
  middleLayout->addWidget(PanelCatalog, 1);
  middleLayout->addWidget(PanelSideChange);
  PanelTool = MakePanel(QStringLiteral("PanelTool"), split);
  PanelTool->setMinimumWidth(220);
  split->addWidget(PanelTarget);
  split->addWidget(middle);
  split->addWidget(PanelTool);
  split->setStretchFactor(1, 1);
  split->setSizes({200, 453, 260});
  split->handle(2)->setObjectName(QStringLiteral("SplTool"));

  PBoxHeader = new TBandWidget(
      true, PanelSideChange, [this] { return HeaderDestinationPath(); }, central);
  PBoxHeader->setObjectName(QStringLiteral("PBoxHeader"));
  PBoxHeader->setFixedHeight(24);
  PBoxFooter = new TBandWidget(false, PanelSideChange, nullptr, central);
  PBoxFooter->setObjectName(QStringLiteral("PBoxFooter"));
  PBoxFooter->setFixedHeight(6);
  connect(split, &QSplitter::splitterMoved, this, [this] {
    PBoxHeader->update();
    PBoxFooter->update();
    // The widths the user gives the side panels are the ones they go back to.
    if (PanelTarget->isVisible()) FPanelWidths[0] = PanelTarget->width();
    if (PanelTool->isVisible()) FPanelWidths[1] = PanelTool->width();
  });
  outer->addWidget(PBoxHeader);
  outer->addWidget(split, 1);
  outer->addWidget(PBoxFooter);
  setCentralWidget(central);
  BuildViews();
  BuildSideChange();
  BuildMenus();
  BuildToolBar();
  BuildPopup();
  // One application-wide filter: shortcuts give way to an edit box or a tree label being
  // edited, the catalog grid's context menu is the window's popup, and a double-click in the
  // destination tree switches sides.
  qApp->installEventFilter(this);
  // Idle processing: one task each time the event loop is about to wait.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &TMarloMainForm::ApplicationEvents1Idle);
}

void TMarloMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;  // the first-show handler runs once
  // Run after the window is on screen, so its present placement is the real one.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMarloMainForm::FormShow() {
  FBaseLoopLevel = QThread::currentThread()->loopLevel();
  ++FHandlerDepth;
  const auto leave = qScopeGuard([this] { --FHandlerDepth; });
  GuardedCall(this, [this] {
    engine::StartEngine();
    ImportSampleKouji();
    StartViews();
    if (core::TNorkaConfigItem* config = engine::NorkaConfig()) {
      config->SetWindowPlacement(CaptureWindowPlacement(*this));
      config->LoadFromRegistry();
    }
    if (core::TThreadMaster* master = engine::NorkaThreadMaster()) {
      master->StartWatcher(
          QStringLiteral("TMarloMainForm") + QApplication::applicationDisplayName(),
          [this](bool active, int percent) { ThreadMasterProgress(active, percent); });
    }
    if (core::TNorkaConfigItem* config = engine::NorkaConfig())
      ApplyWindowPlacement(*this, config->GetWindowPlacement());
    ApplySettingsAtShow();
  });
  FReady = true;
  FFirstIdlePending = true;
  QTimer::singleShot(0, this, [this] { ApplicationEvents1Idle(); });
  // Data files restored from ".bak", kept aside or not loaded at the start: said once.
  if (const QString report = engine::TakeDataFileLoadReport(); !report.isEmpty())
    QTimer::singleShot(0, this, [this, report] { ShowErrorBox(this, report); });
}

void TMarloMainForm::ApplySettingsAtShow() {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  if (config != nullptr) {
    AcShowNotCopiedOnly->setChecked(config->NotShowCopiedFile());
    AcOptionConfirmCopy->setChecked(config->ConfirmCopy());
    AcOptionFullExpand->setChecked(config->NeedFullExpand());
    if (albumlink::TTesmaroApplications* apps = albumlink::TesmaroApplications())
      apps->ApplyConfiguration(*config);
  }
  AcShowNotCopiedOnlyExecute();
  // Edition 1: the destinations are albums; the source side comes first.
  FSide = 1;
  SetSide(0);
  SetCatalogSize(config != nullptr ? config->CatalogSize2() : 1);
  RestoreLayoutFromConfig();
}

void TMarloMainForm::ApplicationEvents1Idle() {
  if (!FReady || FInIdle) return;
  FInIdle = true;
  const auto leave = qScopeGuard([this] { FInIdle = false; });
  if (FFirstIdlePending) {
    FFirstIdlePending = false;
    ApplicationIdleFirst();
  } else if (FReloadPending) {
    ApplicationIdle();
  } else if (FResizePending) {
    FResizePending = false;
    RecomputePanelWidths(FWindowResized);
    FWindowResized = false;
    PBoxHeader->update();
    PBoxFooter->update();
  } else {
    // The idle handler never unwinds into the event loop: a failure is shown as "SetupActions".
    bool failed = false;
    try {
      SetupActions();
    } catch (...) {
      failed = true;
    }
    if (failed) GuardedCall(this, [] { throw ENorkaException(QStringLiteral("SetupActions")); });
  }
}

void TMarloMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FResizePending = true;
  FWindowResized = true;
}

bool TMarloMainForm::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
      watched == PanelSideChange && PBoxHeader != nullptr) {
    // The bands split their colours at the side-change strip, wherever a side switch or a
    // splitter puts it.
    PBoxHeader->update();
    PBoxFooter->update();
    return false;
  }
  if (event->type() == QEvent::ContextMenu && FrameCatalog != nullptr &&
      (watched == FrameCatalog->DGCatalog || watched == FrameCatalog->DGCatalog->viewport())) {
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    GuardedCall(this, [this] { SetupActions(); });
    PopupCatalog->popup(menuEvent->globalPos());
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick && FrameSendToFolder1 != nullptr &&
      watched == FrameSendToFolder1->TVFolder->viewport()) {
    // After the tree has taken the click: the double-click switches sides.
    QTimer::singleShot(0, this, [this] {
      if (FReady) GuardedCall(this, [this] { FrameSendToFolder1TVFoldersDblClick(); });
    });
    return false;
  }
  if (event->type() == QEvent::ToolTip && FrameSendToFolder1 != nullptr &&
      watched == FrameSendToFolder1->TVFolder->viewport()) {
    ApplicationEvents1ShowHint(static_cast<QHelpEvent*>(event));
    return true;
  }
  if (event->type() == QEvent::ShortcutOverride && !ShortcutsAllowed()) {
    // The key goes to the focused editor rather than to an action of this window.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this) event->accept();
    return false;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMarloMainForm::ApplicationEvents1ShowHint(QHelpEvent* event) {
  // The destination tree's hint is the node's text, shown over the node's text and only while
  // the pointer stays inside it.
  QTreeWidget* tree = FrameSendToFolder1->TVFolder;
  QTreeWidgetItem* node = tree->itemAt(event->pos());
  const QRect rect = node != nullptr ? tree->visualItemRect(node) : QRect();
  if (node == nullptr || !rect.contains(event->pos())) {
    QToolTip::hideText();
    return;
  }
  QToolTip::showText(tree->viewport()->mapToGlobal(rect.topLeft()), node->text(0), tree->viewport(),
                     rect);
}

void TMarloMainForm::ApplicationIdleFirst() {
  if (!FReady) return;
  GuardedCall(this, [this] {
    OpenCatalogFirst();
    StartSourceUpdater();
    // Applying the current project pauses every worker meanwhile.
    RefreshForProject();
  });
}

void TMarloMainForm::ThreadMasterProgress(bool active, int percent) {
  FThreadMasterBusy = active;
  PBar1->setValue(percent);
  UpdateProgressVisibility();
}

void TMarloMainForm::UpdateProgressVisibility() {
  PBar1->setVisible(FThreadMasterBusy || FUpdaterBusy);
}

void TMarloMainForm::ActivateFromOtherInstance() {
  if (FCloseBegun) return;
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMarloMainForm::RequestQuit() {
  EndErrorBoxes();
  // Any other modal window ends as if cancelled: nothing may wait for an answer now.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
      if (dialog->isModal()) dialog->reject();
  if (FCloseBegun) return;  // the close under way goes on; no box can hold it any more
  // A nested loop (a box, a dialog) still has frames on the stack that use this window: close
  // once they have unwound, which the ending above makes happen at once.
  const bool nested = FBaseLoopLevel >= 0 && QThread::currentThread()->loopLevel() > FBaseLoopLevel;
  if (FHandlerDepth > 0 || OpenErrorBoxCount() > 0 || nested) {
    QTimer::singleShot(20, this, &TMarloMainForm::RequestQuit);
    return;
  }
  close();
}

bool TMarloMainForm::FormCloseQuery() {
  FReady = false;
  hide();
  try {
    StopViews();
  } catch (...) {
    // a frame that fails to let go does not hold up the close
  }
  try {
    projects::StopFileUpdater();
  } catch (...) {
    // a failure to stop the updater does not hold up the close
  }
  if (core::TThreadMaster* master = engine::NorkaThreadMaster()) {
    master->TerminateAll();
    master->StartWatcher(QString(), nullptr);  // no callback: the watcher stops
    WaitForWorkers();
  }
  return true;
}

void TMarloMainForm::WaitForWorkers() {
  core::TThreadMaster* master = engine::NorkaThreadMaster();
  QElapsedTimer waited;
  waited.start();
  // The progress watcher that was just stopped counts too: it must not outlive the process's
  // shared objects. So do the catalog's stopped listings, which read the folders the engine frees
  // next.
  const auto listingsEnded = [this] {
    return FrameCatalog == nullptr || FrameCatalog->ListingsEnded();
  };
  while (master->ThreadCount() > 0 || core::TProgressWatcher::LiveCount() > 0 || !listingsEnded()) {
    if (waited.elapsed() >= FWorkerWaitLimitMs) {
      // Going down matters more than a worker that does not listen: note it and go on.
      QStringList names = master->ThreadNames();
      if (core::TProgressWatcher::LiveCount() > 0) names << QStringLiteral("TProgressWatcher");
      if (!listingsEnded()) names << QStringLiteral("TListupItemsThreadEx");
      core::WriteLogTagged(objectName(),
                           QStringLiteral("%1 ミリ秒待っても終了しないスレッドがあります: %2")
                               .arg(FWorkerWaitLimitMs)
                               .arg(names.join(QStringLiteral(", "))));
      return;
    }
    // Workers end by handing their results to this thread, so its queue keeps running; the count
    // is looked at again every few milliseconds (an ending worker posts nothing that would say
    // so, and a longer slice is time the close spends waiting for nothing).
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
}

void TMarloMainForm::FormClose() {
  GuardedCall(this, [this] {
    try {
      if (core::TNorkaConfigItem* config = engine::NorkaConfig()) {
        config->SetWindowPlacement(CaptureWindowPlacement(*this));
        if (albumlink::TTesmaroApplications* apps = albumlink::TesmaroApplications())
          apps->StoreConfiguration(*config);
      }
      SaveLayoutToConfig();
    } catch (...) {
      engine::StopEngine();
      throw;
    }
    engine::StopEngine();
  });
}

void TMarloMainForm::closeEvent(QCloseEvent* event) {
  if (FClosed) {
    event->accept();
    return;
  }
  if (FCloseBegun) {
    event->ignore();  // a close is under way further down the stack (it waits for workers)
    return;
  }
  FCloseBegun = true;
  if (!FormCloseQuery()) {
    FCloseBegun = false;
    event->ignore();
    return;
  }
  FormClose();
  FClosed = true;
  event->accept();
}

}  // namespace marlo::ui
