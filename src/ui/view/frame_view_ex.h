#pragma once
#include "ui/view/frame_view.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace marlo::ui {

class TFrameInfoEffect;
class TFrameInfoSaveImage;

// The viewer page of the catalog frame: the image view plus a tool column on the right (the
// correction and save panels on one page, the file and Exif panels on another), a comment line
// laid over the bottom of the photo and a notice for a folder without photos. The tool column
// starts hidden. The photo is not owned. UI thread only.
class TFrameViewEx : public TFrameView {
  Q_OBJECT

 public:
  explicit TFrameViewEx(QWidget* parent = nullptr);
  ~TFrameViewEx() override;

  // The focused photo of the catalog frame (nullptr: none, the notice shows).
  void SetItem(engine::TCatalogItem* photo) override;
  void Activate() override;
  void Deactivate() override;
  void ShowInfoPage();
  void HideInfoPage();
  void ShowEffectPage();
  void HideEffectPage();
  void ShowComment();
  void HideComment();

  QWidget* Splitter1 = nullptr;
  QStackedWidget* PCTool = nullptr;
  QWidget* TSEffect = nullptr;
  QWidget* TSPrint = nullptr;
  QWidget* TSInfo = nullptr;
  TFrameInfoEffect* FrameInfoEffect1 = nullptr;
  TFrameInfoSaveImage* FrameInfoSaveImage1 = nullptr;
  // Places for the file and Exif panels, which the panels area provides.
  QWidget* FrameInfoFile1 = nullptr;
  QWidget* FrameInfoExif1 = nullptr;
  QLabel* PanelNoItem = nullptr;
  QWidget* PanelComment = nullptr;
  QLineEdit* EditComment = nullptr;

 protected:
  void SBoxResize() override;

 private:
  void EditCommentChange();
  void ShowToolPage(QWidget* page);

  engine::TCatalogItem* FCommentItem = nullptr;
};

}  // namespace marlo::ui
