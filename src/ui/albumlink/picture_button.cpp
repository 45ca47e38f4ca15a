/*
 * Paints a wizard button as a rounded, coloured face carrying a caption looked up from its picture
 * name.
 */
#include "ui/albumlink/picture_button.h"

#include <QPainter>
#include <QPainterPath>

namespace marlo::ui {

TPictureButton::TPictureButton(QWidget* parent, const QString& objectName, const QString& picture)
    : QAbstractButton(parent) {
  setObjectName(objectName);
  setCursor(Qt::PointingHandCursor);
  SetPicture(picture);
}

void TPictureButton::SetPicture(const QString& picture) {
  FPicture = picture;
  // The caption becomes the button text that paintEvent draws, and the picture name becomes the
  // accessible name.
  setText(CaptionOf(picture));
  setAccessibleName(picture);
  update();
}

QString TPictureButton::CaptionOf(const QString& picture) {
  // Prefix matches let every state of a picture share a caption: "BTN_NEXT_N" and "BTN_NEXT_D"
  // both read 次へ. An unknown name is shown as it is.
  if (picture.startsWith(QLatin1String("BTN_NEXT"))) return QStringLiteral("次へ");
  if (picture.startsWith(QLatin1String("BTN_BACK"))) return QStringLiteral("戻る");
  if (picture.startsWith(QLatin1String("BTN_EXECUTE"))) return QStringLiteral("実行");
  if (picture.startsWith(QLatin1String("BTN_CLOSE"))) return QStringLiteral("閉じる");
  if (picture.startsWith(QLatin1String("BTN_ABORT"))) return QStringLiteral("中止");
  if (picture == QLatin1String("BTN_X")) return QStringLiteral("×");
  return picture;
}

QSize TPictureButton::sizeHint() const {
  // Only the close cross is small and square; every other picture gets the 120 × 40 size.
  if (FPicture == QLatin1String("BTN_X")) return {28, 28};
  return {120, 40};
}

void TPictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The disabled pictures ("..._D") and a disabled button look the same: greyed.
  const bool enabled = isEnabled() && !FPicture.endsWith(QLatin1String("_D"));
  // The face is inset by 1 at the top left and 2 at the bottom right, which leaves room for the
  // one-pixel pressed shift.
  QRectF face = QRectF(rect()).adjusted(1, 1, -2, -2);
  if (enabled && isDown()) face.translate(1, 1);
  QPainterPath path;
  path.addRoundedRect(face, 6, 6);
  const QColor fill =
      !enabled ? QColor(0xD8, 0xD8, 0xD8)
      : FPicture.startsWith(QLatin1String("BTN_ABORT")) || FPicture == QLatin1String("BTN_X")
          ? QColor(0xB0, 0x30, 0x30)
          : QColor(0x2E, 0x6B, 0xB8);
  painter.fillPath(path, fill);
  painter.setPen(enabled ? Qt::white : QColor(0x90, 0x90, 0x90));
  QFont f = font();
  f.setBold(true);
  painter.setFont(f);
  painter.drawText(face, Qt::AlignCenter, text());
}

}  // namespace marlo::ui
