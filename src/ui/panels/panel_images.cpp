/*
 * Draws the side panels' shared 16-pixel image list at run time with QPainter instead of loading
 * bitmaps. Each image function paints onto a transparent Blank pixmap. MakePanelImageList adds one
 * entry per index from 0 through piTools, so the order of the Add calls sets each image's index.
 * PanelImageList builds that list once and hands the same instance to every caller.
 */
#include "ui/panels/panel_images.h"

#include <QPainter>
#include <QPainterPath>

namespace marlo::ui {

namespace {

constexpr int kSize = 16;

// Every image starts fully transparent, so unpainted pixels and the unused entries show the
// background.
QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A small sheet of paper with lines: the information panels.
QPixmap InfoImage() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setPen(QColor(40, 70, 140));
  p.setBrush(QColor(250, 250, 255));
  p.drawRect(2, 1, 11, 13);
  // Draws lines at y 4, 7 and 10; the next step, 13, is past 11 and ends the loop.
  for (int y = 4; y <= 11; y += 3) p.drawLine(4, y, 11, y);
  return pixmap;
}

// A camera: the Exif panel.
QPixmap ExifImage() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(30, 30, 30));
  p.setBrush(QColor(110, 110, 120));
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 2, 2);
  p.drawRect(QRectF(5.5, 2.5, 5, 2));
  p.setBrush(QColor(180, 210, 240));
  p.drawEllipse(QPointF(8, 9), 3, 3);
  return pixmap;
}

// Two arrows into a box: sorting photos to destinations.
QPixmap SendToImage() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(120, 80, 20));
  p.setBrush(QColor(240, 200, 110));
  p.drawRect(QRectF(1.5, 8.5, 13, 6));
  QPainterPath arrow;
  arrow.moveTo(8, 8);
  arrow.lineTo(3.5, 3);
  arrow.lineTo(6.5, 3);
  arrow.lineTo(6.5, 0.5);
  arrow.lineTo(9.5, 0.5);
  arrow.lineTo(9.5, 3);
  arrow.lineTo(12.5, 3);
  arrow.closeSubpath();
  p.setBrush(QColor(40, 150, 60));
  p.setPen(QColor(20, 90, 30));
  p.drawPath(arrow);
  return pixmap;
}

// A chevron pointing up (collapse) or down (expand).
QPixmap Chevron(bool up) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 2));
  for (int row = 0; row < 2; ++row) {
    // Two stacked chevrons 4 pixels apart. Up: row 0 runs from y 7.5 to a tip at 4.5, and row 1
    // from 11.5 to 8.5. Down mirrors this: 4.5 to 7.5 and 8.5 to 11.5.
    const double y = up ? 7.5 + row * 4 : 4.5 + row * 4;
    const double tip = up ? y - 3 : y + 3;
    p.drawLine(QPointF(4, y), QPointF(8, tip));
    p.drawLine(QPointF(8, tip), QPointF(12, y));
  }
  return pixmap;
}

// A magnifier over a picture: the preview.
QPixmap PreviewImage() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(30, 60, 110));
  p.setBrush(QColor(150, 200, 240));
  p.drawRect(QRectF(0.5, 2.5, 10, 8));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(30, 30, 30), 1.5));
  p.drawEllipse(QPointF(9.5, 9.5), 3.5, 3.5);
  p.drawLine(QPointF(12, 12), QPointF(15, 15));
  return pixmap;
}

// A spanner: the tools.
QPixmap ToolsImage() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 100), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 12), QPointF(10, 6));
  p.setPen(QPen(QColor(90, 90, 100), 2));
  p.setBrush(Qt::NoBrush);
  // QPainter angles are in sixteenths of a degree: the arc starts at 200 degrees and spans 270,
  // leaving a 90-degree gap.
  p.drawArc(QRectF(8.5, 1.5, 6, 6), 200 * 16, 270 * 16);
  return pixmap;
}

TImageList MakePanelImageList() {
  TImageList list(kSize);
  // Adds 41 entries so that list positions equal the pi constants; for example, 23 is the send-to
  // image and 24 to 29 are blank.
  for (int i = 0; i <= piTools; ++i) {
    switch (i) {
      case piSendTo:
        list.Add(SendToImage());
        break;
      case piExif:
        list.Add(ExifImage());
        break;
      case piCollapse:
        list.Add(Chevron(true));
        break;
      case piExpand:
        list.Add(Chevron(false));
        break;
      case piPreview:
        list.Add(PreviewImage());
        break;
      case piInfo:
        list.Add(InfoImage());
        break;
      case piTools:
        list.Add(ToolsImage());
        break;
      default:
        list.Add(Blank());
    }
  }
  return list;
}

}  // namespace

const TImageList& PanelImageList() {
  // A function-local static is built on the first call and shared by every later caller for the
  // rest of the program.
  static const TImageList list = MakePanelImageList();
  return list;
}

}  // namespace marlo::ui
