#include "ui/main/marlo_main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/config_item.h"
#include "core/log_file.h"
#include "core/thread_master.h"
#include "core/worker_control.h"
#include "engine/norka_engine.h"
#include "projects/file_updater_ex.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/error_box.h"
#include "ui/main/main_form_views.h"
#include "ui/main/window_placement.h"

namespace marlo::ui {

namespace {

const QColor kSourceColor(Qt::red);
const QColor kDestinationColor(0, 130, 80);
const QColor kHeaderColor(0x4E, 0x88, 0xB8);  // colour value 12093518 (blue-green-red order)

// The header and footer bands: the source colour up to the side-change panel, its colour across
// it, the destination colour after it; the header also names the two sides.
class TBandWidget : public QWidget {
 public:
  TBandWidget(bool header, QWidget* sideChange, QWidget* parent)
      : QWidget(parent), FHeader(header), FSideChange(sideChange) {}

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
  }

 private:
  bool FHeader;
  QWidget* FSideChange;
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
  setWindowTitle(QApplication::applicationDisplayName());
  setMinimumSize(800, 670);
  resize(913, 751);
  BuildLayout();
}

void TMarloMainForm::BuildLayout() {
  auto* fileMenu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
  AcFileClose = fileMenu->addAction(QStringLiteral("閉じる"));
  AcFileClose->setObjectName(QStringLiteral("AcFileClose"));
  connect(AcFileClose, &QAction::triggered, this, &QWidget::close);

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
  connect(Button2, &QPushButton::clicked, this, [this] { ACServerSelectExecute(); });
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
  split->setObjectName(QStringLiteral("SplTarget"));
  split->setChildrenCollapsible(false);
  PanelTarget = MakePanel(QStringLiteral("PanelTarget"), split);
  PanelTarget->setMinimumWidth(200);
  auto* middle = new QWidget(split);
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

  PBoxHeader = new TBandWidget(true, PanelSideChange, central);
  PBoxHeader->setObjectName(QStringLiteral("PBoxHeader"));
  PBoxHeader->setFixedHeight(24);
  PBoxFooter = new TBandWidget(false, PanelSideChange, central);
  PBoxFooter->setObjectName(QStringLiteral("PBoxFooter"));
  PBoxFooter->setFixedHeight(6);
  connect(split, &QSplitter::splitterMoved, this, [this] {
    PBoxHeader->update();
    PBoxFooter->update();
  });
  outer->addWidget(PBoxHeader);
  outer->addWidget(split, 1);
  outer->addWidget(PBoxFooter);
  setCentralWidget(central);
  BuildViews();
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
  });
  FReady = true;
  QTimer::singleShot(0, this, [this] { ApplicationIdleFirst(); });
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
  // shared objects.
  while (master->ThreadCount() > 0 || core::TProgressWatcher::LiveCount() > 0) {
    if (waited.elapsed() >= FWorkerWaitLimitMs) {
      // Going down matters more than a worker that does not listen: note it and go on.
      QStringList names = master->ThreadNames();
      if (core::TProgressWatcher::LiveCount() > 0) names << QStringLiteral("TProgressWatcher");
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
      if (core::TNorkaConfigItem* config = engine::NorkaConfig())
        config->SetWindowPlacement(CaptureWindowPlacement(*this));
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
