#pragma once

#include <QDialog>
#include <QImage>
#include <memory>

class QLabel;
class QPushButton;
class QThread;
class QVBoxLayout;

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::ui {

// The box on the left of the information dialogs: black, with a raised inner edge and the
// photo's thumbnail when one is given.
class TThumbnailBox : public QWidget {
 public:
  explicit TThumbnailBox(QWidget* parent);
  void SetImage(const QImage& image);
  const QImage& Image() const { return FImage; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FImage;
};

// The base window of the four dialogs that change one fact of one photo: the thumbnail on the
// left, the instruction, old value and new value on the right. The photo is not owned and must
// outlive the dialog. UI thread only.
class TInfoEditForm : public QDialog {
 public:
  using TCatalogItem = engine::TCatalogItem;

  explicit TInfoEditForm(QWidget* parent, bool writeToFile = false);
  ~TInfoEditForm() override;

  TCatalogItem* Photo() const { return FPhoto; }
  // Gives the dialog its photo, fills the values and shows the photo's thumbnail from the
  // program's thumbnail cache: at once when it is in memory, otherwise as soon as a helper
  // thread has read it from the cache file (the UI thread never reads or decodes it).
  void SetPhoto(TCatalogItem* photo);
  // The thumbnail shown in the box.
  void SetThumbnail(const QImage& image);
  const QImage& Thumbnail() const;
  int ThumbnailSizeIndex() const { return FThumbnailSizeIndex; }
  bool WriteToFile() const { return FWriteToFile; }
  // Box size of a thumbnail size index (80, 96, 128, 160, 192; outside the range the nearest).
  static int ThumbnailBoxSize(int index);

  TThumbnailBox* PBox;
  QWidget* Panel1;
  QLabel* PanelTitle;
  QLabel* LabelOldTitle;
  QLabel* LabelOldValue;
  QLabel* LabelNewTitle;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

 protected:
  // Fills the dialog from the photo (which may be none).
  virtual void PhotoChanged() {}
  // Where the new-value controls go, between the new title and the buttons.
  QVBoxLayout* ValueLayout() const { return FValueLayout; }
  // A warning beep and the error box; the dialog stays open.
  void ShowError(const QString& text);
  // The control that takes the new value: it comes first in the tab order and has the focus,
  // with its text selected, whenever the dialog is shown, so that what the user types replaces
  // the value and Enter reaches OK (never キャンセル).
  void SetEditControl(QWidget* control);
  void showEvent(QShowEvent* event) override;

 private:
  void LoadThumbnail();

  TCatalogItem* FPhoto = nullptr;
  int FThumbnailSizeIndex = 0;
  bool FWriteToFile;
  QVBoxLayout* FValueLayout;
  QWidget* FEditControl = nullptr;
  // Reads a thumbnail that is not in memory; joined before the dialog goes.
  std::unique_ptr<QThread> FThumbnailReader;
};

}  // namespace marlo::ui
