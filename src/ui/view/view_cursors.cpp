/*
 * Maps the view's cursor numbers to cursors: 6 and 7 are stock hands, 5 is a magnifier drawn once,
 * and any other number gets the arrow.
 */
#include "ui/view/view_cursors.h"

#include <QPainter>
#include <QPixmap>

namespace marlo::ui {

namespace {

// A magnifier: there is no stock zoom cursor.
QCursor MakeZoomCursor() {
  // The lens and handle are drawn wide in white, then narrow in black over that, so they show on
  // light and dark photos alike. The hotspot 11,11 is the lens centre (3 + 16 / 2).
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 4));
  painter.drawEllipse(3, 3, 16, 16);
  painter.drawLine(17, 17, 28, 28);
  painter.setPen(QPen(Qt::black, 2));
  painter.drawEllipse(3, 3, 16, 16);
  painter.drawLine(17, 17, 28, 28);
  painter.end();
  return QCursor(pixmap, 11, 11);
}

}  // namespace

QCursor ViewCursor(int number) {
  switch (number) {
    case 5: {
      // A function-local static, built on first use and reused after that.
      static const QCursor zoom = MakeZoomCursor();
      return zoom;
    }
    case 6:
      return QCursor(Qt::ClosedHandCursor);
    case 7:
      return QCursor(Qt::OpenHandCursor);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace marlo::ui
