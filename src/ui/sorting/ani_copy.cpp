/*
 * Draws two folder icons at the left and right of the widget and a file icon travelling between
 * them; a timer advances the frame counter every kFrameMs and repaints, and paintEvent derives the
 * file's position from that counter alone.
 */
#include "ui/sorting/ani_copy.h"

#include <QPainter>
#include <QStyle>
#include <cmath>

namespace marlo::ui {

TAniCopy::TAniCopy(QWidget* parent) : QWidget(parent) {
  FFolderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  FFileIcon = style()->standardIcon(QStyle::SP_FileIcon);
  FTimer.setInterval(kFrameMs);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    FFrame = (FFrame + 1) % kFrames;
    update();
  });
}

void TAniCopy::Start() {
  if (!FTimer.isActive()) FTimer.start();
}

void TAniCopy::Stop() {
  FTimer.stop();
}

void TAniCopy::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const int folderSide = 40;
  const int top = (height() - folderSide) / 2 + 6;
  const QRect from(24, top, folderSide, folderSide);
  const QRect to(width() - 24 - folderSide, top, folderSide, folderSide);
  FFolderIcon.paint(&painter, from);
  FFolderIcon.paint(&painter, to);
  // The sheet rises out of the first folder, flies in an arc and drops into the second.
  const double t = double(FFrame) / double(kFrames - 1);
  const int sheetSide = 24;
  const double x0 = from.center().x(), x1 = to.center().x();
  const double x = x0 + (x1 - x0) * t - sheetSide / 2.0;
  // Arc height from the sine: at a widget height of 60, top is 16, so the sheet sits at y 14 at
  // both ends and at y 0 halfway.
  const double y = top - 4 - std::sin(t * M_PI) * (top - 2) + 2;
  FFileIcon.paint(&painter, QRect(int(x), int(y), sheetSide, sheetSide));
}

}  // namespace marlo::ui
