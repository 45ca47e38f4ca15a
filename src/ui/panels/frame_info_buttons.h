#pragma once

#include "ui/panels/frame_info_base.h"

class QPushButton;
class QToolButton;

namespace marlo::ui {

// "写真の仕分け": registers the photo in the selected destination folder, moves the focus to
// the previous or next photo, turns and deletes the photo. UI thread.
class TFrameInfoSendTo : public TFrameInfoBase {
 public:
  explicit TFrameInfoSendTo(QWidget* parent = nullptr);

  QWidget* PanelBtns;
  QPushButton* BtnAddPrev;
  QPushButton* BtnAdd;
  QPushButton* BtnAddNext;
  QPushButton* BtnPrev;
  QPushButton* BtnNotAdd;
  QPushButton* BtnNext;
  QPushButton* BtnRotateLeft;
  QPushButton* BtnDelete;
  QPushButton* BtnRotateRight;

  // Previous / next photo: called with the panel, the photo and 1. The main window moves the
  // catalog's focus.
  using TMoveEvent = std::function<void(TFrameInfoSendTo*, TCatalogItem*, int)>;
  void SetOnPrev(TMoveEvent event);
  void SetOnNext(TMoveEvent event);
  // The registration operations of the sorting logic, set by the main window: register photo
  // in folder under root (asking before it moves an existing registration), and unregister it
  // from its destination album. Without them the buttons do nothing.
  std::function<void(TCustomFolder* root, TCustomFolder* folder, TCatalogItem* photo)>
      OnRegisterPhoto;
  std::function<void(TCatalogItem* photo)> OnUnregisterPhoto;
  // Asks before a photo file goes to the trash; the standard question box unless replaced.
  std::function<bool(QWidget* owner, const QString& path)> OnConfirmDelete;

  void UpdateButtons();
  void BtnAddClick();
  void BtnAddPrevClick();
  void BtnAddNextClick();
  void BtnPrevClick();
  void BtnNextClick();
  void BtnNotAddClick();
  void BtnRotateLeftClick();
  void BtnRotateRightClick();
  void BtnDeleteClick();

 protected:
  void PhotoEntered(TCatalogItem* photo) override;
  void RootChanged(TCustomFolder* root) override;
  void FolderChanged(TCustomFolder* folder) override;
  void PhotoUpdated(TCatalogItem* photo, uint8_t reason) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool Register();
  void CentreButtons();
  TMoveEvent FOnPrev;
  TMoveEvent FOnNext;
};

// The view that the preview panel hosts. The image view implements it; the panel tells it which
// photo to show. UI thread.
class TPreviewView {
 public:
  virtual ~TPreviewView() = default;
  virtual void ActivateView() = 0;
  virtual void DeactivateView() = 0;
  virtual void SetZoomMode(int mode) = 0;   // 1: fit to the window
  virtual void SetMouseMode(int mode) = 0;  // 1: zoom
  virtual void SetViewPhoto(engine::TCatalogItem* photo) = 0;
};

// "プレビュー": shows the focused photo in an image view while it is enabled and unfolded.
class TFrameInfoPreview : public TFrameInfoBase {
 public:
  explicit TFrameInfoPreview(QWidget* parent = nullptr);
  ~TFrameInfoPreview() override;

  // The place of the image view: an empty container until SetView fills it.
  QWidget* FrameView1;
  // Puts the view (a widget that also implements TPreviewView) into FrameView1; the panel owns
  // the widget from then on. Activates it with zoom mode 1 and mouse mode 1.
  void SetView(QWidget* widget, TPreviewView* view);
  TPreviewView* View() const { return FView; }
  bool PreviewEnabled() const { return FEnabled; }
  // The main window disables the preview while the viewer shows the photo.
  void SetPreviewEnabled(bool value);

 protected:
  void PhotoEntered(TCatalogItem* photo) override;
  void ExpandedChanged() override;

 private:
  void UpdateView();
  TPreviewView* FView = nullptr;
  bool FEnabled = true;
};

// "ツール": four large command buttons whose actions and visibility the main window sets.
class TFrameToolBtns : public TCustomFrameBase {
 public:
  explicit TFrameToolBtns(QWidget* parent = nullptr);
  QToolButton* BtnExportAlbum;
  QToolButton* BtnUnRegist;
  QToolButton* BtnCreatePhotoAlbum;
  QToolButton* BtnOpenExportFolder;
  // Recomputes the height after the owner changed the buttons' visibility.
  void UpdateHeight();
};

}  // namespace marlo::ui
