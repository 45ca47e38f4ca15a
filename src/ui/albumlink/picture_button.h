#pragma once

#include <QAbstractButton>

namespace marlo::ui {

// A button drawn from a named picture ("BTN_NEXT_N", "BTN_ABORT_D", "BTN_X" ...): a rounded
// face with the picture's caption; a pressed, enabled button is drawn one pixel down and right.
// UI thread.
class TPictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  TPictureButton(QWidget* parent, const QString& objectName, const QString& picture);
  void SetPicture(const QString& picture);
  const QString& Picture() const { return FPicture; }
  QSize sizeHint() const override;
  // The caption drawn for a picture name.
  static QString CaptionOf(const QString& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FPicture;
};

}  // namespace marlo::ui
