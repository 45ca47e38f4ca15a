#include "ui/main/splash_form.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

// The program's resources live in the ui library; a static library must register them itself.
static void InitMarloResources() {
  Q_INIT_RESOURCE(marlo);
}

namespace marlo::ui {

QRect TSplashForm::VersionRect(int bitmapWidth) {
  return QRect((bitmapWidth - 100) / 2, 300, 100, 24);
}

QString TSplashForm::VersionText() {
  return QStringLiteral("Ver.") + QStringLiteral(MARLO_VERSION_TEXT);
}

TSplashForm::TSplashForm(int displayTimeMs, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FDisplayTime(displayTimeMs) {
  setObjectName(QStringLiteral("TSplashForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::PointingHandCursor);
  InitMarloResources();
  FBitmap = QPixmap(QStringLiteral(":/SPLASH"));
  if (!FBitmap.isNull()) {
    // Print the version: first cover its place with the bitmap area just right of it, so text
    // that the artwork may carry there does not show through.
    QPainter p(&FBitmap);
    const QRect r = VersionRect(FBitmap.width());
    p.drawPixmap(r, FBitmap.copy(r.translated(100, 0)));
    QFont font = p.font();
    font.setBold(true);
    font.setPointSize(16);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, VersionText());
  }
  setFixedSize(FBitmap.isNull() ? QSize(480, 360) : FBitmap.size());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TSplashForm::Release);
}

void TSplashForm::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.drawPixmap(rect(), FBitmap);
}

void TSplashForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FDisplayTime != 0) FTimer.start(FDisplayTime);
}

void TSplashForm::mousePressEvent(QMouseEvent*) {
  if (FDisplayTime == 0) Release();
}

void TSplashForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && FDisplayTime == 0)
    Release();
}

void TSplashForm::Release() {
  close();
}

}  // namespace marlo::ui
