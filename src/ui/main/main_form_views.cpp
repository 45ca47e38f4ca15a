#include "ui/main/main_form_views.h"

#include <QVBoxLayout>

#include "ui/panels/frame_info_panels.h"
#include "ui/view/frame_view_ex.h"

namespace marlo::ui {

namespace {

// Fills one of the view's placeholders with its panel.
template <typename TPanel>
TPanel* FillPlace(QWidget* place) {
  auto* layout = new QVBoxLayout(place);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* panel = new TPanel(place);
  layout->addWidget(panel);
  return panel;
}

}  // namespace

TViewExPage::TViewExPage()
    : FView(new TFrameViewEx),
      FInfoFile(FillPlace<TFrameInfoFile>(FView->FrameInfoFile1)),
      FInfoExif(FillPlace<TFrameInfoExif>(FView->FrameInfoExif1)) {}

QWidget* TViewExPage::Widget() {
  return FView;
}

void TViewExPage::ShowPhoto(engine::TCatalogItem* photo) {
  FView->SetItem(photo);
  FInfoFile->SetPhoto(photo);
  FInfoExif->SetPhoto(photo);
}

void TViewExPage::EnterViewerLayout() {
  // The information page becomes the current tool page; the tool column stays folded until the
  // user opens a page.
  FView->ShowInfoPage();
  FView->HideInfoPage();
}

void TViewExPage::Activate() {
  FView->Activate();
  FInfoFile->Activate();
  FInfoExif->Activate();
}

void TViewExPage::Deactivate() {
  ShowPhoto(nullptr);
  FInfoFile->Deactivate();
  FInfoExif->Deactivate();
  FView->Deactivate();
}

}  // namespace marlo::ui
