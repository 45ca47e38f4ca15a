// The main window's project band: the project combo box, project management, the notice about a
// missing source folder, the sample projects of the first start and the source folder updater.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <vector>

#include "core/config_item.h"
#include "core/thread_master.h"
#include "core/worker_control.h"
#include "engine/album_list.h"
#include "engine/calendar.h"
#include "engine/kouji_item.h"
#include "engine/kouji_items.h"
#include "engine/norka_engine.h"
#include "projects/file_updater_ex.h"
#include "projects/sample_kouji.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/error_box.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main/sorting_commands.h"
#include "ui/projects/select_kouji_form.h"
#include "ui/projects/setup_kouji_form.h"

namespace marlo::ui {

void TMarloMainForm::ImportSampleKouji() {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  engine::TAlbumList* albums = engine::NorkaAlbums();
  engine::TKoujiItems* projects = engine::NorkaSubData();
  if (config == nullptr || albums == nullptr || projects == nullptr) return;
  const int count = projects::ImportSampleProjects(
      *config, *albums, [projects](const QString& rootName, const QString& sourceFolder) {
        return projects->FindKoujiItem(rootName, sourceFolder, true, rootName) != nullptr;
      });
  if (count > 0) projects->SelectFirstIfNone();
}

void TMarloMainForm::FillKoujiCombo() {
  const QSignalBlocker quiet(ComboKoujiItems);
  ComboKoujiItems->clear();
  engine::TKoujiItems* projects = engine::NorkaSubData();
  if (projects == nullptr) return;
  std::vector<engine::TKoujiItem*> items;
  projects->ListupItems(&items);
  for (engine::TKoujiItem* item : items)
    ComboKoujiItems->addItem(item->KoujiName(), QVariant::fromValue<void*>(item));
  // Sorted by name, as the list box of a sorted combo shows it.
  ComboKoujiItems->model()->sort(0);
  const int current = ComboKoujiItems->findData(QVariant::fromValue<void*>(projects->Current()));
  ComboKoujiItems->setCurrentIndex(current);
}

void TMarloMainForm::ComboKoujiItemsChange() {
  if (!FReady) return;
  engine::TKoujiItems* projects = engine::NorkaSubData();
  if (projects == nullptr) return;
  auto* chosen = static_cast<engine::TKoujiItem*>(ComboKoujiItems->currentData().value<void*>());
  if (chosen == projects->Current()) return;
  GuardedCall(this, [&] {
    projects->SetCurrent(chosen);
    RefreshForProject();
    if (FSide == 1) AcJumpInportedCalendarExecute();
  });
}

void TMarloMainForm::ACServerSelectExecute() {
  if (!FReady) return;
  engine::TKoujiItems* projects = engine::NorkaSubData();
  if (projects == nullptr) return;
  GuardedCall(this, [&] {
    TKoujiWindowsContext context;
    context.Items = projects;
    context.Albums = engine::NorkaAlbums();
    if (context.Albums != nullptr) {
      TSetupKoujiContext wizard{projects, context.Albums, QCoreApplication::applicationDirPath(),
                                QString()};
      if (core::TNorkaConfigItem* config = engine::NorkaConfig())
        wizard.UserFolder = config->GetFoldersFolder();
      context.Wizard = MakeSetupKoujiWizardHook(wizard);
    }
    engine::TKoujiItem* chosen = SelectKouji(this, context, projects->Current());
    projects->SetCurrent(chosen);
    RefreshForProject();
    if (FSide == 1) AcJumpInportedCalendarExecute();
  });
}

void TMarloMainForm::RefreshForProject() {
  // Every worker waits while the window changes over to the project.
  core::TWorkerLock pause;
  FillKoujiCombo();
  engine::TKoujiItems* projects = engine::NorkaSubData();
  engine::TKoujiItem* current = projects != nullptr ? projects->Current() : nullptr;
  QString notice, guidance;
  if (current == nullptr) {
    notice = QStringLiteral("工事情報が設定されていません。");
    guidance = QStringLiteral("「工事管理」ボタンから工事を登録してください。");
  } else if (current->SourcePath().isEmpty()) {
    notice = QStringLiteral("仕分け元のフォルダが指定されていません。");
    guidance = QStringLiteral(
        "「工事管理」ボタンから工事の設定を開き、仕分け元のフォルダを指定して"
        "ください。");
  }
  LabelSourcePathEmpty->setText(notice);
  LabelSourcePathEmpty->setVisible(!notice.isEmpty());
  // A first start shows what to do next instead of an empty grid; the guidance goes once the
  // project has its source folder.
  const QString picture = QStringLiteral("NoItemImage");
  if (!notice.isEmpty())
    FrameCatalog->SetEmptyPicture(picture, guidance);
  else if (FrameCatalog->EmptyPicture() == picture)
    FrameCatalog->SetEmptyPicture(QString(), QString());
  FSorting->ProjectShown(current);
  ShowDestinationRoot(current != nullptr ? current->ServerPath() : QString());
  const QString name = current != nullptr ? current->KoujiName() : QString();
  const bool changed = FProjectShown && name != FShownProject;
  if (FViewsStarted && changed)
    BeginProjectChange(FShownProject, name, current != nullptr && !current->SourcePath().isEmpty());
  else if (FViewsStarted)
    FrameCatalog->ReloadItems();
  FProjectShown = true;
  FShownProject = name;
  if (projects::FileUpdater() != nullptr) {
    FSourceSettled = false;
    projects::SetUpdaterProject(current);
  }
}

void TMarloMainForm::BeginProjectChange(const QString& shownName, const QString& currentName,
                                        bool hasSource) {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  // The day the user looked at last in the project left is where it opens when chosen again.
  if (config != nullptr && !shownName.isEmpty() && FStartDay <= 0 && !FOpenProjectDay)
    FProjectDays.insert(shownName, config->LastViewDate());
  FStartDay = FProjectDays.value(currentName, 0);
  if (!hasSource) {
    // Nothing to wait for: the calendar shows the guidance of a project without photos.
    FStartDay = 0;
    FOpenProjectDay = false;
    FrameCatalog->ShowFolder(engine::NorkaCalendars());
    return;
  }
  // Until the updater has walked the new source folder the calendar still holds the other
  // project's photos: none of them is shown or edited meanwhile.
  FOpenProjectDay = true;
  FrameCatalog->ShowNotice(QStringLiteral("写真を検索して登録しています．．．"));
}

void TMarloMainForm::StartSourceUpdater() {
  core::TProgressSink sink;
  if (core::TThreadMaster* master = engine::NorkaThreadMaster()) sink = master->GetProgressSink();
  projects::StartFileUpdater(
      [](void* owner, projects::TFileUpdaterEx*, int32_t kind, int32_t count) {
        static_cast<TMarloMainForm*>(owner)->FileUpdaterStatus(kind, count);
      },
      this, sink);
}

void TMarloMainForm::FileUpdaterStatus(int32_t kind, int32_t count) {
  FUpdaterBusy = kind != projects::usWalkEnded;
  // A walk that ends while another one is asked for (the project changed meanwhile) has not
  // filed the current source folder.
  projects::TFileUpdaterEx* updater = projects::FileUpdater();
  const bool walkEnded =
      kind == projects::usWalkEnded && (updater == nullptr || !updater->WalkRequested());
  if (walkEnded) FSourceSettled = true;
  // The walk filed what there is: the last viewed day opens now or never.
  if (walkEnded && (FStartDay > 0 || FOpenProjectDay))
    GuardedCall(this, [this] { OpenStartDay(true); });
  LabelUpdater->setVisible(FUpdaterBusy);
  UpdateProgressVisibility();
  // Photos came or went: the catalog reloads once the queued events are through.
  if (count > 0 && !FReloadPending) {
    FReloadPending = true;
    QTimer::singleShot(0, this, [this] { ApplicationIdle(); });
  }
}

}  // namespace marlo::ui
