#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

namespace marlo::ui {

// The planned-count dialog of a destination folder: shows the folder's name and takes the
// number of photos planned for it (0..640000). Enter confirms, Esc cancels. UI thread.
class TSetMaxCountForm : public QDialog {
 public:
  TSetMaxCountForm(QWidget* parent, const QString& folderName, int count);
  int Value() const;

  QLabel* LabelPath = nullptr;
  QSpinBox* SpinMax = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString FFolderName;
};

}  // namespace marlo::ui
