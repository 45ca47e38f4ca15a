#pragma once

#include "ui/catalog/frame_catalog_exex.h"
#include "ui/panels/frame_info_buttons.h"
#include "ui/view/frame_view.h"

namespace marlo::ui {

class TFrameViewEx;
class TFrameInfoFile;
class TFrameInfoExif;

// The catalog's viewer page over the image view with its tool column. The catalog frame
// re-parents the view's widget; the page object itself belongs to the main window. The file and
// Exif panels sit in the view's information page and follow the viewed photo. UI thread only.
class TViewExPage : public TCatalogViewPage {
 public:
  TViewExPage();
  TFrameViewEx* View() const { return FView; }
  TFrameInfoFile* FrameInfoFile() const { return FInfoFile; }
  TFrameInfoExif* FrameInfoExif() const { return FInfoExif; }

  QWidget* Widget() override;
  void ShowPhoto(engine::TCatalogItem* photo) override;
  void EnterViewerLayout() override;
  // Subscribes the view and its panels to the photo update events / unsubscribes them and lets
  // go of the photo (before the engine frees it).
  void Activate();
  void Deactivate();

 private:
  TFrameViewEx* FView;  // owned by the widget tree it is placed in
  TFrameInfoFile* FInfoFile;
  TFrameInfoExif* FInfoExif;
};

// The image view inside the preview panel: fitted, zooming with the mouse, showing the photo the
// panel hands it. Owned by the preview panel. UI thread only.
class TPreviewFrameView : public TFrameView, public TPreviewView {
 public:
  explicit TPreviewFrameView(QWidget* parent = nullptr) : TFrameView(parent) {}
  void ActivateView() override { Activate(); }
  void DeactivateView() override { Deactivate(); }
  void SetZoomMode(int mode) override { TFrameView::SetZoomMode(mode); }
  void SetMouseMode(int mode) override { TFrameView::SetMouseMode(mode); }
  void SetViewPhoto(engine::TCatalogItem* photo) override { SetItem(photo); }
};

}  // namespace marlo::ui
