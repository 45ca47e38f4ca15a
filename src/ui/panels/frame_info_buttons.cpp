/*
 * Builds three side panels. The sorting panel lays nine buttons in a 3×3 grid, and every click
 * runs through GuardedCall. UpdateButtons recomputes which buttons are enabled from the photo, the
 * folder and the callbacks; it reruns when any of these change or when a relevant update event for
 * the photo arrives. Registering, unregistering and moving to another photo are left to the
 * owner's callbacks, while turning and deleting act on the photo and raise update events
 * themselves. The preview panel passes the photo to its hosted view only while enabled and
 * unfolded, and the tools panel sizes itself to its visible buttons.
 */
#include "ui/panels/frame_info_buttons.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/catalog_item.h"
#include "engine/catalog_update_master.h"
#include "engine/custom_folder.h"
#include "engine/folder.h"
#include "platform/trash.h"
#include "projects/photo_steps.h"
#include "ui/common/error_box.h"
#include "ui/common/question_box.h"
#include "ui/panels/panel_images.h"

namespace marlo::ui {

using namespace engine;  // update codes

namespace {

// Every grid button gets the same fixed 76×26 size, so the grid's size is known before the panel
// is shown.
QPushButton* MakeButton(QWidget* parent, const QString& text, const char* name) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(76, 26);
  return button;
}

// Only the file name goes into the question, not the folder part of the path. The result is
// AskQuestion's answer.
bool AskDelete(QWidget* owner, const QString& path) {
  TQuestion question{
      QStringLiteral("'%1' をごみ箱に移動しますか?").arg(QFileInfo(path).fileName())};
  question.Caption = QStringLiteral("ファイルの削除");
  return AskQuestion(owner, question);
}

}  // namespace

// ---- send-to ----

TFrameInfoSendTo::TFrameInfoSendTo(QWidget* parent) : TFrameInfoBase(parent) {
  setObjectName(QStringLiteral("TFrameInfoSendTo"));
  SetTitle(QStringLiteral("写真の仕分け"));
  SetTitleImage(piSendTo);
  // An owner may replace this callback or clear it. With no callback set, BtnDeleteClick moves the
  // file to the trash without asking.
  OnConfirmDelete = AskDelete;
  // PanelBtns is not added to a layout of PanelBase. CentreButtons places it by hand whenever the
  // panel is resized.
  PanelBtns = new QWidget(PanelBase);
  PanelBtns->setObjectName(QStringLiteral("PanelBtns"));
  auto* grid = new QGridLayout(PanelBtns);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  BtnAddPrev = MakeButton(PanelBtns, QStringLiteral("登録・戻る"), "BtnAddPrev");
  BtnAdd = MakeButton(PanelBtns, QStringLiteral("登録"), "BtnAdd");
  BtnAddNext = MakeButton(PanelBtns, QStringLiteral("登録・次へ"), "BtnAddNext");
  BtnPrev = MakeButton(PanelBtns, QStringLiteral("戻る"), "BtnPrev");
  BtnNotAdd = MakeButton(PanelBtns, QStringLiteral("解除"), "BtnNotAdd");
  BtnNext = MakeButton(PanelBtns, QStringLiteral("次へ"), "BtnNext");
  BtnRotateLeft = MakeButton(PanelBtns, QStringLiteral("左に回転"), "BtnRotateLeft");
  BtnDelete = MakeButton(PanelBtns, QStringLiteral("削除"), "BtnDelete");
  BtnRotateRight = MakeButton(PanelBtns, QStringLiteral("右へ回転"), "BtnRotateRight");
  QPalette red = BtnNotAdd->palette();
  red.setColor(QPalette::ButtonText, Qt::red);
  BtnNotAdd->setPalette(red);
  // The table sets each button's grid cell. Its element type is const, so each pointer is cast
  // back to non-const when added.
  const QPushButton* rows[3][3] = {{BtnAddPrev, BtnAdd, BtnAddNext},
                                   {BtnPrev, BtnNotAdd, BtnNext},
                                   {BtnRotateLeft, BtnDelete, BtnRotateRight}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid->addWidget(const_cast<QPushButton*>(rows[r][c]), r, c);
  // Makes PanelBtns->height() valid for the height computation below. With three rows of 26 and
  // spacing 4 it comes to 3·26+2·4 = 86.
  PanelBtns->adjustSize();
  const std::pair<QPushButton*, void (TFrameInfoSendTo::*)()> clicks[] = {
      {BtnAddPrev, &TFrameInfoSendTo::BtnAddPrevClick},
      {BtnAdd, &TFrameInfoSendTo::BtnAddClick},
      {BtnAddNext, &TFrameInfoSendTo::BtnAddNextClick},
      {BtnPrev, &TFrameInfoSendTo::BtnPrevClick},
      {BtnNotAdd, &TFrameInfoSendTo::BtnNotAddClick},
      {BtnNext, &TFrameInfoSendTo::BtnNextClick},
      {BtnRotateLeft, &TFrameInfoSendTo::BtnRotateLeftClick},
      {BtnDelete, &TFrameInfoSendTo::BtnDeleteClick},
      {BtnRotateRight, &TFrameInfoSendTo::BtnRotateRightClick}};
  // The member pointer is copied into the lambda because the clicks array is local. GuardedCall
  // keeps an exception from a handler from leaving the Qt slot.
  for (const auto& [button, handler] : clicks)
    connect(button, &QPushButton::clicked, this,
            [this, h = handler] { GuardedCall(this, [this, h] { (this->*h)(); }); });
  // The 12 covers the 6-pixel top offset that CentreButtons uses, plus 6 below. For an 86-pixel
  // grid this gives a 98-pixel minimum, and the expanded height is the title bar's height plus 98.
  PanelBase->setMinimumHeight(PanelBtns->height() + 12);
  SetExpandedHeight(PaintBoxTitle->height() + PanelBtns->height() + 12);
  // No photo is set yet, so this first pass disables every button.
  UpdateButtons();
}

// Setting or clearing the callback can change whether the previous-photo buttons are enabled.
void TFrameInfoSendTo::SetOnPrev(TMoveEvent event) {
  FOnPrev = std::move(event);
  UpdateButtons();
}

void TFrameInfoSendTo::SetOnNext(TMoveEvent event) {
  FOnNext = std::move(event);
  UpdateButtons();
}

void TFrameInfoSendTo::UpdateButtons() {
  TCatalogItem* photo = Photo();
  const bool has = photo != nullptr;
  BtnRotateLeft->setEnabled(has);
  BtnRotateRight->setEnabled(has);
  BtnDelete->setEnabled(has);
  BtnPrev->setEnabled(has && FOnPrev != nullptr);
  BtnNext->setEnabled(has && FOnNext != nullptr);
  TCustomFolder* folder = Folder();
  // Adding needs a photo and a folder that has a parent. The photo's registration album of kind 9
  // must also not already be that folder, so adding to the same album again stays disabled.
  BtnAdd->setEnabled(has && folder != nullptr && folder->GetParent() != nullptr &&
                     photo->RegistrationAlbum(9) != folder);
  BtnNotAdd->setEnabled(has && photo->RegistrationAlbum(9) != nullptr);
  // The combined buttons copy states set just above, so these two lines must stay after the Add,
  // Prev and Next lines.
  BtnAddPrev->setEnabled(BtnAdd->isEnabled() && BtnPrev->isEnabled());
  BtnAddNext->setEnabled(BtnAdd->isEnabled() && BtnNext->isEnabled());
}

// Every precondition is checked here, so a click with a missing root, folder, photo or callback
// does nothing.
bool TFrameInfoSendTo::Register() {
  if (Root() == nullptr || Folder() == nullptr || Photo() == nullptr || !OnRegisterPhoto)
    return false;
  OnRegisterPhoto(Root(), Folder(), Photo());
  return true;
}

void TFrameInfoSendTo::BtnAddClick() {
  Register();
}

// The move to the previous photo happens whether or not Register did anything.
void TFrameInfoSendTo::BtnAddPrevClick() {
  Register();
  BtnPrevClick();
}

void TFrameInfoSendTo::BtnAddNextClick() {
  Register();
  BtnNextClick();
}

void TFrameInfoSendTo::BtnPrevClick() {
  if (FOnPrev) FOnPrev(this, Photo(), 1);
}

void TFrameInfoSendTo::BtnNextClick() {
  if (FOnNext) FOnNext(this, Photo(), 1);
}

void TFrameInfoSendTo::BtnNotAddClick() {
  if (Photo() != nullptr && OnUnregisterPhoto) OnUnregisterPhoto(Photo());
}

void TFrameInfoSendTo::BtnRotateLeftClick() {
  if (Photo() == nullptr) return;
  // The recorder lives until the method returns, so it spans both the rotation and the update
  // event.
  const projects::TPhotoStepRecorder step(projects::TPhotoStepKind::pskRotation, {Photo()});
  Photo()->RotateLeft();
  RaiseCatalogUpdateEvent(Photo(), cuTurned);
}

void TFrameInfoSendTo::BtnRotateRightClick() {
  if (Photo() == nullptr) return;
  const projects::TPhotoStepRecorder step(projects::TPhotoStepKind::pskRotation, {Photo()});
  Photo()->RotateRight();
  RaiseCatalogUpdateEvent(Photo(), cuTurned);
}

void TFrameInfoSendTo::BtnDeleteClick() {
  TCatalogItem* photo = Photo();
  if (photo == nullptr) return;
  const QString path = photo->FullPath();
  // When the file is already gone, nothing happens and no question is asked.
  if (!QFileInfo::exists(path)) return;
  if (OnConfirmDelete && !OnConfirmDelete(this, path)) return;
  platform::MoveToTrash(path);
  // Success is judged by whether the file still exists. If it is still there, the catalog is left
  // untouched.
  if (QFileInfo::exists(path)) return;
  photo->MarkDeleted();
  RaiseCatalogUpdateEvent(photo, cuFileDeleted);
  // Each folder that may list the photo is told that its items changed. Null entries are skipped,
  // and a folder that appears twice is notified twice.
  std::vector<TCustomFolder*> touched{photo->Owner(), photo->CalendarDay()};
  for (int kind : {7, 8, 9}) touched.push_back(photo->RegistrationAlbum(kind));
  for (TCustomFolder* folder : touched)
    if (folder != nullptr) folder->NotifyItemsChanged();
}

void TFrameInfoSendTo::PhotoEntered(TCatalogItem* photo) {
  TFrameInfoBase::PhotoEntered(photo);
  UpdateButtons();
}

void TFrameInfoSendTo::RootChanged(TCustomFolder* root) {
  TFrameInfoBase::RootChanged(root);
  UpdateButtons();
}

void TFrameInfoSendTo::FolderChanged(TCustomFolder* folder) {
  TFrameInfoBase::FolderChanged(folder);
  UpdateButtons();
}

void TFrameInfoSendTo::PhotoUpdated(TCatalogItem* photo, uint8_t reason) {
  // Only these reasons can change the photo's registration state or its presence, which the
  // buttons depend on.
  if (photo == Photo() && (reason == cuAlbumChanged || reason == cuRetakeChanged ||
                           reason == cuTurned || reason == cuFileDeleted))
    UpdateButtons();
}

void TFrameInfoSendTo::resizeEvent(QResizeEvent* event) {
  TFrameInfoBase::resizeEvent(event);
  CentreButtons();
}

void TFrameInfoSendTo::CentreButtons() {
  // The grid is centred horizontally and clamped at 0, so a panel narrower than the grid pins it
  // to the left. For example, a 300-wide PanelBase and a 236-wide grid (3·76+2·4) give x = 32.
  PanelBtns->move(std::max(0, (PanelBase->width() - PanelBtns->width()) / 2), 6);
}

// ---- preview ----

TFrameInfoPreview::TFrameInfoPreview(QWidget* parent) : TFrameInfoBase(parent) {
  setObjectName(QStringLiteral("TFrameInfoPreview"));
  SetTitle(QStringLiteral("プレビュー"));
  SetTitleImage(piPreview);
  auto* layout = new QVBoxLayout(PanelBase);
  layout->setContentsMargins(0, 0, 0, 0);
  // FrameView1 fills PanelBase through the outer layout, and SetView adds the view's widget to
  // FrameView1's own layout.
  FrameView1 = new QWidget(PanelBase);
  FrameView1->setObjectName(QStringLiteral("FrameView1"));
  auto* inner = new QVBoxLayout(FrameView1);
  inner->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FrameView1);
  SetExpandedHeight(200);
}

TFrameInfoPreview::~TFrameInfoPreview() {
  // Only the view is deactivated here. Its widget belongs to FrameView1 as a Qt child.
  if (FView != nullptr) FView->DeactivateView();
}

void TFrameInfoPreview::SetView(QWidget* widget, TPreviewView* view) {
  // The previous view is deactivated before the new one is stored.
  if (FView != nullptr) FView->DeactivateView();
  FView = view;
  if (widget != nullptr) FrameView1->layout()->addWidget(widget);
  // Passing a null view leaves the panel with no active view.
  if (FView == nullptr) return;
  FView->ActivateView();
  FView->SetZoomMode(1);
  FView->SetMouseMode(1);
  // The new view gets the current photo at once, without waiting for the next focus change.
  UpdateView();
}

void TFrameInfoPreview::SetPreviewEnabled(bool value) {
  FEnabled = value;
  UpdateView();
}

void TFrameInfoPreview::UpdateView() {
  // The view gets null while the preview is disabled or the panel is folded, so it stops showing
  // the photo.
  if (FView != nullptr) FView->SetViewPhoto(FEnabled && Expanded() ? Photo() : nullptr);
}

void TFrameInfoPreview::PhotoEntered(TCatalogItem* photo) {
  TFrameInfoBase::PhotoEntered(photo);
  UpdateView();
}

void TFrameInfoPreview::ExpandedChanged() {
  UpdateView();
}

// ---- tools ----

TFrameToolBtns::TFrameToolBtns(QWidget* parent) : TCustomFrameBase(parent) {
  setObjectName(QStringLiteral("TFrameToolBtns"));
  SetTitle(QStringLiteral("ツール"));
  SetTitleImage(piTools);
  // Of the panels built here, only this one turns folding on itself.
  SetCollapsible(true);
  auto* layout = new QVBoxLayout(PanelBase);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);
  const auto make = [&](const char* name) {
    auto* button = new QToolButton(PanelBase);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(32, 32));
    // UpdateHeight counts at least this 40 per button, even before the layout has sized the
    // buttons.
    button->setMinimumHeight(40);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(button);
    return button;
  };
  BtnExportAlbum = make("BtnExportAlbum");
  BtnUnRegist = make("BtnUnRegist");
  BtnCreatePhotoAlbum = make("BtnCreatePhotoAlbum");
  BtnOpenExportFolder = make("BtnOpenExportFolder");
  QFont bold = BtnUnRegist->font();
  bold.setBold(true);
  BtnUnRegist->setFont(bold);
  QPalette red = BtnUnRegist->palette();
  red.setColor(QPalette::ButtonText, Qt::red);
  BtnUnRegist->setPalette(red);
  UpdateHeight();
}

void TFrameToolBtns::UpdateHeight() {
  // The title plus every button that is not hidden with its margins; a button the owner just
  // showed counts before the layout has caught up.
  const QMargins margins = PanelBase->layout()->contentsMargins();
  const int spacing = PanelBase->layout()->spacing();
  int height = PaintBoxTitle->height() + margins.top() + margins.bottom();
  int shown = 0;
  for (QToolButton* button :
       {BtnExportAlbum, BtnUnRegist, BtnCreatePhotoAlbum, BtnOpenExportFolder})
    if (!button->isHidden()) {
      // With all four buttons shown and size hints of at most 40, the height is the title plus 6+6
      // for the margins plus 4·40 plus 3·4 of spacing, that is, the title plus 184.
      height += std::max(button->minimumHeight(), button->sizeHint().height());
      ++shown;
    }
  // Spacing is added only between the shown buttons: none for one button, two gaps for three.
  if (shown > 1) height += spacing * (shown - 1);
  SetExpandedHeight(height);
}

}  // namespace marlo::ui
