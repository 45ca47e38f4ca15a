#pragma once

#include <QDialog>
#include <QIcon>

class QCheckBox;
class QLabel;
class QPushButton;

namespace marlo::engine {
class TAlbumList;
class TKoujiItem;
}  // namespace marlo::engine

namespace marlo::ui {

// The question before a project is deleted ("削除の確認"): OK stays disabled until the user
// ticks the box that names the project. UI thread only; it does not own the project.
class TDeleteKoujiForm : public QDialog {
  Q_OBJECT
 public:
  TDeleteKoujiForm(QWidget* owner, const engine::TKoujiItem& item);
  ~TDeleteKoujiForm() override;

  // The side of the warning icon and where FormPaint draws it.
  static constexpr int kIconSize = 32;
  QPoint IconPosition() const;

  void CBNameClick();
  void FormPaint();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QIcon FWarningIcon;
  QLabel* Label1 = nullptr;
  QCheckBox* CBName = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
};

// Asks whether the project is to be deleted. On OK the project's destination tree goes from the
// album list (when one is given) and the project is marked deleted; returns whether it was.
// UI thread.
bool ConfirmDeleteKouji(QWidget* owner, engine::TKoujiItem* item, engine::TAlbumList* albums);

}  // namespace marlo::ui
