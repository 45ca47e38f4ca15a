// The main window's catalog, image view and information panels: building and wiring them, the
// switch between the list and the viewer mode, and the catalog's part of the first showing, the
// idle processing and the close.
#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <vector>

#include "core/config_item.h"
#include "core/file_functions.h"
#include "engine/album.h"
#include "engine/calendar.h"
#include "engine/catalog_item.h"
#include "engine/norka_engine.h"
#include "projects/photo_registration.h"
#include "ui/catalog/catalog_drop.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/error_box.h"
#include "ui/main/main_form_views.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main/sorting_commands.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/panels/frame_info_panels.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/targets_ex_frame.h"
#include "ui/view/frame_view_ex.h"

namespace marlo::ui {

namespace {

QVBoxLayout* ColumnLayout(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

}  // namespace

void TMarloMainForm::BuildViews() {
  // The catalog with the image view as its viewer page.
  auto* catalogLayout = ColumnLayout(PanelCatalog);
  FrameCatalog = new TFrameCatalogExEx(PanelCatalog);
  catalogLayout->addWidget(FrameCatalog);
  FViewPage = std::make_unique<TViewExPage>();
  FrameCatalog->SetViewPage(FViewPage.get());
  FrameCatalog->OnFocusChanged = [this](engine::TCatalogItem* photo) {
    CatalogFocusChanged(photo);
  };
  FrameCatalog->OnDoubleClick = [this](engine::TCatalogItem*) { SetViewMode(1); };
  InstallCatalogDrops(FrameCatalog, [this]() -> engine::TCustomFolder* {
    return FrameSendToFolder1 != nullptr ? FrameSendToFolder1->RootFolder() : nullptr;
  });
  connect(FViewPage->View(), &TFrameView::PBoxDblClick, this, [this] { SetViewMode(0); });

  // Source side: the date chooser goes above the preview and the project information.
  FTargetLayout = ColumnLayout(PanelTarget);
  FrameTargetsEx1 = new TFrameTargetsEx(PanelTarget);
  FrameTargetsEx1->setObjectName(QStringLiteral("FrameTargetsEx1"));
  FTargetLayout->addWidget(FrameTargetsEx1, 1);
  FrameTargetsEx1->OnDateChange = [this](const QDate& date) { CalendarDateChosen(date); };
  FrameInfoPreview1 = new TFrameInfoPreview(PanelTarget);
  FrameInfoPreview1->setObjectName(QStringLiteral("FrameInfoPreview1"));
  // Two thirds of the column's width for the photo, plus the title bar.
  FrameInfoPreview1->SetExpandedHeight(PanelTarget->minimumWidth() * 2 / 3 +
                                       FrameInfoPreview1->PaintBoxTitle->height());
  FTargetLayout->addWidget(FrameInfoPreview1);
  FrameInfoKouji1 = new TFrameInfoKouji(PanelTarget);
  FrameInfoKouji1->setObjectName(QStringLiteral("FrameInfoKouji1"));
  FTargetLayout->addWidget(FrameInfoKouji1);

  // Destination side: the destination tree goes above the send-to panel and the tool buttons.
  FToolLayout = ColumnLayout(PanelTool);
  FrameSendToFolder1 = new TFrameSendToFolder(PanelTool);
  FrameSendToFolder1->setObjectName(QStringLiteral("FrameSendToFolder1"));
  FToolLayout->addWidget(FrameSendToFolder1, 1);
  FrameInfoSendTo1 = new TFrameInfoSendTo(PanelTool);
  FrameInfoSendTo1->setObjectName(QStringLiteral("FrameInfoSendTo1"));
  FToolLayout->addWidget(FrameInfoSendTo1);
  FrameToolBtns1 = new TFrameToolBtns(PanelTool);
  FrameToolBtns1->setObjectName(QStringLiteral("FrameToolBtns1"));
  FToolLayout->addWidget(FrameToolBtns1);
  FrameInfoSendTo1->hide();  // shown in the viewer mode only

  // The send-to panel moves the catalog's focus and registers through the sorting logic.
  FrameInfoSendTo1->SetOnPrev(
      [this](TFrameInfoSendTo*, engine::TCatalogItem*, int) { SendToMove(-1); });
  FrameInfoSendTo1->SetOnNext(
      [this](TFrameInfoSendTo*, engine::TCatalogItem*, int) { SendToMove(1); });
  FrameInfoSendTo1->OnRegisterPhoto = [](engine::TCustomFolder* root, engine::TCustomFolder* folder,
                                         engine::TCatalogItem* photo) {
    projects::RegisterPhoto(dynamic_cast<engine::TAlbum*>(root), folder, photo, true, true, true);
  };
  FrameInfoSendTo1->OnUnregisterPhoto = [](engine::TCatalogItem* photo) {
    if (engine::TCustomFolder* album = photo->RegistrationAlbum(9))
      projects::UnregisterPhoto(album, photo);
  };
  FrameCatalog->OnFolderChanged = [this](engine::TCustomFolder*) {
    if (FSide == 1) PBoxHeader->update();
  };
  connect(FrameCatalog->TBar, &QSlider::valueChanged, this,
          [this](int index) { TrackBar1Change(index); });
  FSorting = new TSortingCommands(this, FrameCatalog, FrameSendToFolder1);
}

void TMarloMainForm::StartViews() {
  FrameCatalog->SetImageCache(engine::NorkaImageCache());
  FrameCatalog->StartCatalog();
  FViewPage->Activate();
  // The viewer shows the zoom mode its checked action says from the first photo on.
  SetFitWindow(AcImageFitWindow->isChecked());
  // The preview's view subscribes to the photo updates as it is placed, so it joins once the
  // engine runs.
  if (FrameInfoPreview1->View() == nullptr) {
    auto* preview = new TPreviewFrameView;
    preview->setObjectName(QStringLiteral("FrameViewPreview"));
    FrameInfoPreview1->SetView(preview, preview);
  }
  FrameInfoPreview1->Activate();
  FrameInfoKouji1->Activate();
  FrameInfoSendTo1->Activate();
  FrameTargetsEx1->Activate();
  FrameSendToFolder1->Activate();
  FViewsStarted = true;
}

void TMarloMainForm::OpenCatalogFirst() {
  engine::TCalendarRoot* calendars = engine::NorkaCalendars();
  if (!FViewsStarted || calendars == nullptr) return;
  engine::TCustomFolder* folder = calendars;
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  if (config != nullptr && config->LastViewDate() > 0) {
    if (engine::TCalendar* day = FindDayNode(calendars, config->LastViewDate()))
      folder = day;
    else
      FStartDay = config->LastViewDate();  // its photos are not filed yet: opened after the walk
  }
  FrameCatalog->ShowFolder(folder);
}

engine::TCalendar* TMarloMainForm::FindDayNode(engine::TCalendarRoot* calendars, double date) {
  engine::TCalendar* node = calendars != nullptr ? calendars->FindNode(false, date) : nullptr;
  return node != nullptr && node->FolderKind() == engine::fkCalendarDay && node->GetHasItems()
             ? node
             : nullptr;
}

engine::TCalendar* TMarloMainForm::NewestDayNode(engine::TCalendarRoot* calendars) {
  engine::TCalendar* node = calendars;
  while (node != nullptr && node->FolderKind() != engine::fkCalendarDay) {
    std::vector<engine::TCustomFolder*> children;
    node->GetChildren(children);  // in date order
    engine::TCalendar* latest = nullptr;
    for (auto it = children.rbegin(); it != children.rend() && latest == nullptr; ++it) {
      auto* child = dynamic_cast<engine::TCalendar*>(*it);
      if (child != nullptr && child->GetHasItems()) latest = child;
    }
    node = latest;
  }
  return node;
}

bool TMarloMainForm::OpenStartDay(bool walkEnded) {
  if ((FStartDay <= 0 && !FOpenProjectDay) || !FViewsStarted) return false;
  // After a project change the other project's days may still be filed until the walk ends.
  if (FOpenProjectDay && !walkEnded) return false;
  engine::TCalendarRoot* calendars = engine::NorkaCalendars();
  engine::TCalendar* day = FStartDay > 0 ? FindDayNode(calendars, FStartDay) : nullptr;
  if (day == nullptr && !walkEnded) return false;
  const bool projectChange = FOpenProjectDay;
  FStartDay = 0;
  FOpenProjectDay = false;
  if (day == nullptr && projectChange) day = NewestDayNode(calendars);
  if (day == nullptr) {
    if (!projectChange) return false;
    FrameCatalog->ShowNotice(QStringLiteral("仕分け元のフォルダに写真がありません。"));
    return true;
  }
  FrameCatalog->ShowFolder(day);
  return true;
}

void TMarloMainForm::CalendarDateChosen(const QDate& date) {
  engine::TCalendarRoot* calendars = engine::NorkaCalendars();
  if (!FViewsStarted || calendars == nullptr || !date.isValid() || FSide != 0 || FDateGuard) return;
  FDateGuard = true;
  const auto leave = qScopeGuard([this] { FDateGuard = false; });
  // The day when it holds photos; a day without photos shows an empty grid that says so (its
  // month or year would start a large listing of photos the user did not ask for).
  const double day = core::QDateTimeToDateTime(QDateTime(date, QTime(12, 0)));
  engine::TCalendar* node = calendars->FindNode(false, day);
  if (node != nullptr && node->FolderKind() == engine::fkCalendarDay)
    FrameCatalog->ShowFolder(node);
  else
    FrameCatalog->ShowNotice(
        QStringLiteral("%1 に撮影された写真はありません。")
            .arg(QLocale(QLocale::Japanese).toString(date, QStringLiteral("yyyy年M月d日"))));
}

void TMarloMainForm::ShowDestinationRoot(const QString& serverPath) {
  if (!FViewsStarted) return;
  // Step 3 of refreshing for a project: the tree shows the project's destination root and the
  // panels learn it.
  if (!serverPath.isEmpty()) FrameSendToFolder1->ShowRootPath(serverPath);
  FrameInfoSendTo1->SetRoot(serverPath.isEmpty() ? nullptr : FrameSendToFolder1->RootFolder());
  FrameInfoKouji1->SetRoot(serverPath.isEmpty() ? nullptr : FrameSendToFolder1->RootFolder());
}

void TMarloMainForm::StopViews() {
  if (!FViewsStarted) return;
  FViewsStarted = false;
  // The steps refer to the engine's photos and albums, which go after this.
  FSorting->ClearHistory();
  // The catalog's workers end before the thread master is asked to stop the rest; no frame may
  // keep a photo or a folder of the engine, which goes after this.
  FrameCatalog->StopCatalog();
  FrameCatalog->ShowFolder(nullptr);
  FViewPage->Deactivate();
  FrameTargetsEx1->Deactivate();
  FrameSendToFolder1->Deactivate();
  FrameInfoPreview1->SetView(nullptr, nullptr);  // deactivates the preview's view
  for (TFrameInfoBase* panel : std::initializer_list<TFrameInfoBase*>{
           FrameInfoPreview1, FrameInfoKouji1, FrameInfoSendTo1}) {
    panel->SetPhoto(nullptr);
    panel->SetFolder(nullptr);
    panel->SetRoot(nullptr);
    panel->Deactivate();
  }
}

void TMarloMainForm::ApplicationIdle() {
  if (!FReady || !FReloadPending || !FViewsStarted) return;
  FReloadPending = false;
  GuardedCall(this, [this] {
    // A project change shows its notice until the walk has ended.
    if (!OpenStartDay(false) && !FOpenProjectDay) FrameCatalog->ReloadItems();
  });
}

void TMarloMainForm::SetViewMode(int mode) {
  if (mode == FViewMode) return;
  if (mode == 1 && FrameCatalog->FocusedItem() == nullptr) return;  // nothing to enlarge
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  FViewMode = mode;
  QSplitterHandle* splTarget = FSplitter->handle(1);
  if (mode == 1) {
    // The preview stops following while the viewer shows the photo itself.
    FrameInfoPreview1->SetPreviewEnabled(false);
    FrameCatalog->SetViewerLayout(true);
    PanelTarget->hide();
    splTarget->setPalette(PanelTarget->palette());
    ToolBar1->show();
    PanelTool->setVisible(AcImageSelect->isChecked());
    if (AcImageExif->isChecked())
      FViewPage->View()->ShowInfoPage();
    else if (AcImageEffect->isChecked())
      FViewPage->View()->ShowEffectPage();
  } else {
    FrameCatalog->SetViewerLayout(false);
    ToolBar1->hide();
    PanelTarget->show();
    splTarget->setPalette(palette());
    PanelTool->setVisible(AcShowSidePanel->isChecked());
    FrameInfoPreview1->SetPreviewEnabled(true);
  }
  splTarget->setEnabled(mode == 0);
  // The send-to panel belongs to the viewer mode of the source side.
  UpdateSendToVisibility();
  RecomputePanelWidths();
  setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  UpdateViewActions();
  if (mode == 0) FrameCatalog->setFocus();
}

void TMarloMainForm::CatalogFocusChanged(engine::TCatalogItem* photo) {
  if (photo != nullptr && photo->ShootingDate() > 0) {
    if (core::TNorkaConfigItem* config = engine::NorkaConfig();
        config != nullptr && FStartDay <= 0 && !FOpenProjectDay)
      config->SetLastViewDate(photo->ShootingDate());
    // The date chooser moves to the photo's day without sending the catalog anywhere.
    if (!FDateGuard) {
      FDateGuard = true;
      const auto leave = qScopeGuard([this] { FDateGuard = false; });
      FrameTargetsEx1->SetDate(core::DateTimeToQDateTime(photo->ShootingDate()).date());
    }
  }
  FollowAutoCorrection(photo);
  FrameInfoSendTo1->SetPhoto(photo);
  FrameInfoKouji1->SetPhoto(photo);
  FrameInfoPreview1->SetPhoto(photo);
  // The viewer page follows through the catalog in the viewer mode; its panels follow always.
  FViewPage->FrameInfoFile()->SetPhoto(photo);
  FViewPage->FrameInfoExif()->SetPhoto(photo);
  UpdateViewActions();
}

void TMarloMainForm::UpdateViewActions() {
  GuardedCall(this, [this] { SetupActions(); });
}

}  // namespace marlo::ui
