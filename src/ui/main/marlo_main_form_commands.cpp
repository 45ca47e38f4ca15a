// The main window's command handlers: photo files and marks, view settings, the viewer's
// commands, options and help. Every handler runs on the UI thread and shows its failures in the
// standard error box.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QSlider>

#include "core/config_item.h"
#include "engine/album.h"
#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/norka_engine.h"
#include "imaging/image_correction.h"
#include "platform/desktop_services.h"
#include "projects/file_updater_ex.h"
#include "projects/photo_registration.h"
#include "projects/photo_steps.h"
#include "ui/catalog/frame_catalog_exex.h"
#include "ui/common/error_box.h"
#include "ui/common/help_command.h"
#include "ui/dialogs/info_edit_forms.h"
#include "ui/main/main_form_views.h"
#include "ui/main/marlo_main_form.h"
#include "ui/main/splash_form.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/panels/frame_info_panels.h"
#include "ui/sorting/copy_move_file_frm.h"
#include "ui/tree/send_to_folder_frame.h"
#include "ui/tree/targets_ex_frame.h"
#include "ui/view/frame_view_ex.h"

namespace marlo::ui {

namespace {

// Stored in the correction record's Effect3 field to mark a photo as auto-contrasted, and compared
// against that field when the toolbar state is synced to the focused photo.
constexpr uint8_t kAutoCorrectionMark = 35;  // "#"

}  // namespace

// Each connection owns a moved copy of its handler. Triggers that arrive while FReady is false are
// dropped, and the handler runs through GuardedCall.
void TMarloMainForm::ConnectActions() {
  const auto on = [this](QAction* action, std::function<void()> handler) {
    connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] {
      if (FReady) GuardedCall(this, handler);
    });
  };
  on(AcFileRename, [this] { EditPhotoInfo(0); });
  on(AcFileTrash, [this] { CatalogCommand(ccDeleteToTrash); });
  on(AcFileDelete, [this] { CatalogCommand(ccDeletePermanently); });
  on(AcFileProperty, [this] { AcFilePropertyExecute(); });
  on(AcFilePhotographer, [this] { EditPhotoInfo(1); });
  on(AcFileChangeExifDate, [this] { EditPhotoInfo(2); });
  // Connected directly rather than through the helper, so closing works even before FReady is set
  // and bypasses GuardedCall.
  connect(AcFileClose, &QAction::triggered, this, &QWidget::close);
  on(AcEditCopy, [this] { CatalogCommand(ccCopy); });
  on(AcEditMove, [this] { CatalogCommand(ccMove); });
  on(AcEditRotateR, [this] { CatalogCommand(ccRotateRight); });
  on(AcEditRotateL, [this] { CatalogCommand(ccRotateLeft); });
  on(AcEditRotateNon, [this] { CatalogCommand(ccRotateReset); });
  // Mark-based selection goes straight to the catalog frame instead of through CatalogCommand, so
  // it does not install the copy/move callback.
  on(AcEditSelectMark, [this] { FrameCatalog->SelectByMark(ctRetake); });
  on(AcEditIncStar, [this] { CatalogCommand(ccStarOn); });
  on(AcEditDecStar, [this] { CatalogCommand(ccStarOff); });
  on(AcEditSelectStar, [this] { FrameCatalog->SelectByMark(ctStarred); });
  on(AcEditSelectAll, [this] { FrameCatalog->SelectByMark(ctAll); });
  on(AcEditUnRegistAlbum, [this] { AcEditUnRegistAlbumExecute(); });
  on(AcToolMain, [this] { SetViewMode(0); });
  on(AcToolViewer, [this] { SetViewMode(1); });
  on(AcShowSidePanel, [this] { ShowDestinationPanel(AcShowSidePanel->isChecked()); });
  // Turning the destinations on first unchecks and hides the Exif and effect pages, so only one
  // tool column shows. Turning it off only hides the panel.
  on(AcImageSelect, [this] {
    if (AcImageSelect->isChecked()) {
      AcImageExif->setChecked(false);
      AcImageEffect->setChecked(false);
      FViewPage->View()->HideInfoPage();
      FViewPage->View()->HideEffectPage();
    }
    ShowDestinationPanel(AcImageSelect->isChecked());
  });
  on(AcShowNotCopiedOnly, [this] { AcShowNotCopiedOnlyExecute(); });
  on(AcShowUpdate, [this] { AcShowUpdateExecute(); });
  // The three sort-key actions map to keys 0, 1 and 2. Passing -1 as the direction leaves
  // ascending or descending unchanged, so SetSort(1, -1) changes only the key.
  for (int key = 0; key < 3; ++key) on(SortKeyAction(key), [this, key] { SetSort(key, -1); });
  // Key -1 keeps the current key. Up passes 1 and down passes 0, which SetSort turns into true and
  // false.
  on(AcSortUp, [this] { SetSort(-1, 1); });
  on(AcSortDown, [this] { SetSort(-1, 0); });
  // Indexes 0 to 4 match the range SetCatalogSize clamps to.
  for (int index = 0; index < 5; ++index)
    on(CatalogSizeAction(index), [this, index] { SetCatalogSize(index); });
  on(AcImageAutoCont, [this] { AcImageAutoContExecute(); });
  on(AcImageMouseZoom, [this] { SetMouseZoom(true); });
  on(AcImageMouseDrag, [this] { SetMouseZoom(false); });
  on(AcImageFitWindow, [this] { SetFitWindow(true); });
  on(AcImageOriginalSize, [this] { SetFitWindow(false); });
  on(AcImageZoomIn, [this] { FViewPage->View()->ZoomIn(); });
  on(AcImageZoomOut, [this] { FViewPage->View()->ZoomOut(); });
  on(AcImageComment, [this] { AcImageCommentExecute(); });
  on(AcImageEffect, [this] { AcImagePageExecute(AcImageEffect); });
  on(AcImageExif, [this] { AcImagePageExecute(AcImageExif); });
  on(AcImagePrev, [this] { FrameCatalog->PrevItemEx(); });
  on(AcImageNext, [this] { FrameCatalog->NextItemEx(); });
  on(AcJumpExportedFolder, [this] { AcJumpExportedFolderExecute(); });
  on(AcJumpInportedCalendar, [this] { AcJumpInportedCalendarExecute(); });
  // Unlike the other actions, this one is neither gated on FReady nor wrapped in GuardedCall.
  connect(ACServerSelect, &QAction::triggered, this, [this] { ACServerSelectExecute(); });
  on(AcToolCreateAlbum, [this] { AcToolCreateAlbumExecute(); });
  // The album-application callbacks are optional. When one is unset, the action does nothing.
  on(AcToolBootTesmaro, [this] {
    if (OnBootAlbumApplication) OnBootAlbumApplication();
  });
  on(AcToolSelectTesmaro, [this] {
    if (OnSelectAlbumApplication) OnSelectAlbumApplication();
  });
  on(AcToolUpdate, [this] { AcToolUpdateExecute(); });
  on(AcOptionConfirmCopy, [this] { AcOptionExecute(AcOptionConfirmCopy); });
  on(AcOptionFullExpand, [this] { AcOptionExecute(AcOptionFullExpand); });
  on(AcOptionPhotographer, [this] { EditDefaultPhotographer(this); });
  on(AcHelpShow, [this] { AcHelpShowExecute(); });
  on(AcHelpShowVersion, [this] { AcHelpShowVersionExecute(); });
}

// The copy/move callback is installed only once, on the first command run while it is unset.
// CopyMovePhotos receives the negation of the move flag, so a move arrives as false.
void TMarloMainForm::CatalogCommand(int command) {
  if (!FrameCatalog->OnCopyMovePhotos)
    FrameCatalog->OnCopyMovePhotos = [this](const TFrameCatalogDG::TPhotoList& photos,
                                            const QString& folder, bool move) {
      CopyMovePhotos(this, photos, folder, !move);
    };
  FrameCatalog->ExecuteCommand(ctSelection, command);
}

// Does nothing when no photo is focused. `which` 0 edits the file name and 1 the photographer. Any
// other value, including the 2 that ConnectActions passes, edits the shooting date.
void TMarloMainForm::EditPhotoInfo(int which) {
  engine::TCatalogItem* photo = FrameCatalog->FocusedItem();
  if (photo == nullptr) return;
  switch (which) {
    case 0:
      EditFileName(this, photo);
      break;
    case 1:
      EditPhotographer(this, photo, false);
      break;
    default:
      EditShootingDate(this, photo);
      break;
  }
}

// Without a focused photo nothing is shown.
void TMarloMainForm::AcFilePropertyExecute() {
  if (engine::TCatalogItem* photo = FrameCatalog->FocusedItem())
    platform::DesktopServices()->ShowProperties(this, photo->FullPath());
}

void TMarloMainForm::AcEditUnRegistAlbumExecute() {
  // `step` is held across the whole loop, so it spans every unregistration made here.
  const projects::TUndoGroup step;
  // Selected photos whose RegistrationAlbum(9) returns null are skipped.
  for (engine::TCatalogItem* photo : FrameCatalog->CollectItems(ctSelection, true))
    if (engine::TCustomFolder* album = photo->RegistrationAlbum(9))
      projects::UnregisterPhoto(album, photo);
}

void TMarloMainForm::AcShowUpdateExecute() {
  FrameSendToFolder1->Refresh();
  FrameTargetsEx1->RefreshMarks();
  FrameTargetsEx1->FrameFolderComment->SetFolder(FrameCatalog->Folder());
  FrameCatalog->ReloadItems();
  // Only when a file updater exists is FSourceSettled cleared and the updater reset. Otherwise
  // that flag is left as it was.
  if (projects::FileUpdater() != nullptr) {
    FSourceSettled = false;
    projects::ResetFileUpdater();
  }
}

// A negative key or direction means "leave unchanged". Side 0 writes the first pair of config
// fields and any other side writes the "2" fields; for example, SetSort(-1, 0) on side 1 calls
// only SetSortUp2(false). Without a config, nothing changes, not even the catalog order.
void TMarloMainForm::SetSort(int key, int ascending) {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  if (config == nullptr) return;
  const bool source = FSide == 0;
  if (key >= 0)
    (source ? config->SetSortType(static_cast<uint8_t>(key))
            : config->SetSortType2(static_cast<uint8_t>(key)));
  if (ascending >= 0)
    (source ? config->SetSortUp(ascending == 1) : config->SetSortUp2(ascending == 1));
  // Re-reads the stored values rather than using the arguments, so the catalog and the menu checks
  // always follow the config.
  ApplySideSort();
}

// Pushes the current side's stored key and direction to the catalog and checks the matching
// actions. If SortKeyAction returns null for the key, no key action is checked.
void TMarloMainForm::ApplySideSort() {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  if (config == nullptr) return;
  const bool source = FSide == 0;
  const uint8_t key = source ? config->SortType() : config->SortType2();
  const bool ascending = source ? config->SortUp() : config->SortUp2();
  FrameCatalog->SetSort(key, ascending);
  if (QAction* action = SortKeyAction(key)) action->setChecked(true);
  (ascending ? AcSortUp : AcSortDown)->setChecked(true);
}

void TMarloMainForm::SetCatalogSize(int index) {
  // Out-of-range indexes are pinned to the ends, so 7 becomes 4 and -2 becomes 0.
  index = std::clamp(index, 0, 4);
  if (core::TNorkaConfigItem* config = engine::NorkaConfig())
    config->SetCatalogSize2(static_cast<uint8_t>(index));
  FrameCatalog->SetThumbnailSize(index);
  // The action is checked before the slider moves, so TrackBar1Change sees it checked and does not
  // call back into this method.
  CatalogSizeAction(index)->setChecked(true);
  // The slider is set only when its value differs, which avoids a redundant value change.
  if (FrameCatalog->TBar->value() != index) FrameCatalog->TBar->setValue(index);
  FResizePending = true;
}

// Acts only for an index that has an action that is not yet checked. This skips both unknown
// indexes and changes that SetCatalogSize itself started.
void TMarloMainForm::TrackBar1Change(int index) {
  if (CatalogSizeAction(index) != nullptr && !CatalogSizeAction(index)->isChecked())
    SetCatalogSize(index);
}

void TMarloMainForm::AcShowNotCopiedOnlyExecute() {
  if (core::TNorkaConfigItem* config = engine::NorkaConfig())
    config->SetNotShowCopiedFile(AcShowNotCopiedOnly->isChecked());
  // Only NotCopiedOnly is set in the filter. Every other field keeps its default.
  engine::TQueryInfoRecord filter;
  filter.NotCopiedOnly = AcShowNotCopiedOnly->isChecked();
  FrameCatalog->SetFilter(filter, filter.NotCopiedOnly);
}

void TMarloMainForm::AcImageAutoContExecute() {
  engine::TCatalogItem* photo = FrameCatalog->FocusedItem();
  if (photo == nullptr) return;
  // The existing correction is decoded and its other fields are kept. Only the Effect3 mark is set
  // or cleared from the action's check state.
  auto record = imaging::TImageCorrectionRec::FromBytes(photo->Correction());
  record.Effect3 = AcImageAutoCont->isChecked() ? kAutoCorrectionMark : 0;
  // A brightness other than neutral, any other field or the mark sets the overall flag.
  record.UpdateApplied();
  // The recorder is created before SetCorrection and lives to the end of the method, so it
  // brackets the change for this single photo.
  const projects::TPhotoStepRecorder step(projects::TPhotoStepKind::pskCorrection, {photo});
  photo->SetCorrection(record.ToBytes());
  engine::RaiseCatalogUpdateEvent(photo, engine::cuCorrectionChanged);
}

// Syncs the auto-contrast action to the photo's stored mark. A null photo leaves the action
// unchecked.
void TMarloMainForm::FollowAutoCorrection(engine::TCatalogItem* photo) {
  const bool marked =
      photo != nullptr &&
      imaging::TImageCorrectionRec::FromBytes(photo->Correction()).Effect3 == kAutoCorrectionMark;
  AcImageAutoCont->setChecked(marked);
}

// The two mouse actions are kept mutually exclusive by hand. Mouse mode 1 is zoom and 0 is drag.
void TMarloMainForm::SetMouseZoom(bool zoom) {
  AcImageMouseZoom->setChecked(zoom);
  AcImageMouseDrag->setChecked(!zoom);
  FViewPage->View()->SetMouseMode(zoom ? 1 : 0);
}

void TMarloMainForm::SetFitWindow(bool fit) {
  AcImageFitWindow->setChecked(fit);
  AcImageOriginalSize->setChecked(!fit);
  FViewPage->View()->SetZoomMode(fit ? zmFitWindow : zmOriginal);
}

void TMarloMainForm::AcImageCommentExecute() {
  if (AcImageComment->isChecked())
    FViewPage->View()->ShowComment();
  else
    FViewPage->View()->HideComment();
}

// Unchecking a page hides only that page. Checking one clears the other page's action, the
// destinations action and the panel before showing the page.
void TMarloMainForm::AcImagePageExecute(QAction* page) {
  TFrameViewEx* view = FViewPage->View();
  if (!page->isChecked()) {
    if (page == AcImageEffect)
      view->HideEffectPage();
    else
      view->HideInfoPage();
    return;
  }
  // One tool column at a time: the other page and the destination panel give way.
  QAction* other = page == AcImageEffect ? AcImageExif : AcImageEffect;
  // setChecked does not emit triggered, so the other page's handler does not run from here.
  other->setChecked(false);
  AcImageSelect->setChecked(false);
  ShowDestinationPanel(false);
  if (page == AcImageEffect)
    view->ShowEffectPage();
  else
    view->ShowInfoPage();
}

// Does nothing without an OnCreateAlbum callback. The album uses the destination side's sort (the
// "2" fields); without a config it falls back to key 0, ascending.
void TMarloMainForm::AcToolCreateAlbumExecute() {
  if (!OnCreateAlbum) return;
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  const uint8_t key = config != nullptr ? config->SortType2() : 0;
  const bool ascending = config == nullptr || config->SortUp2();
  OnCreateAlbum(FrameSendToFolder1->RootFolder(), FrameSendToFolder1->SelectedFolder(), key,
                ascending);
}

void TMarloMainForm::AcToolUpdateExecute() {
  // The window closes only when the callback exists and returns true.
  if (OnCheckUpdate && OnCheckUpdate()) close();
}

// Only the two listed options are stored. Any other action passed in is ignored, as is everything
// when no config exists.
void TMarloMainForm::AcOptionExecute(QAction* option) {
  core::TNorkaConfigItem* config = engine::NorkaConfig();
  if (config == nullptr) return;
  if (option == AcOptionConfirmCopy) config->SetConfirmCopy(option->isChecked());
  if (option == AcOptionFullExpand) config->SetNeedFullExpand(option->isChecked());
}

void TMarloMainForm::AcHelpShowExecute() {
  ShowHelp(this, QCoreApplication::applicationDirPath());
}

void TMarloMainForm::AcHelpShowVersionExecute() {
  // The form is parented to the main window and is not deleted here.
  auto* version = new TSplashForm(0, this);  // closes on a click or when it loses activation
  version->setObjectName(QStringLiteral("VersionForm"));
  version->show();
}

// A negative step moves to the previous item. Zero or a positive step moves to the next one.
void TMarloMainForm::SendToMove(int step) {
  if (step < 0)
    FrameCatalog->PrevItemEx();
  else
    FrameCatalog->NextItemEx();
}

}  // namespace marlo::ui
