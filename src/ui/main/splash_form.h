#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace marlo::ui {

// The start-up splash: the "SPLASH" bitmap with the product version printed on it, borderless,
// always on top, centred. With a display time it closes itself when the time is up; with 0 it
// closes on a click or when it loses activation. Frees itself when closed. UI thread.
class TSplashForm : public QWidget {
  Q_OBJECT
 public:
  explicit TSplashForm(int displayTimeMs, QWidget* parent = nullptr);

  const QPixmap& Bitmap() const { return FBitmap; }
  // The rectangle the version is printed into.
  static QRect VersionRect(int bitmapWidth);
  static QString VersionText();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Release();

  QPixmap FBitmap;
  int FDisplayTime;
  QTimer FTimer;
};

}  // namespace marlo::ui
