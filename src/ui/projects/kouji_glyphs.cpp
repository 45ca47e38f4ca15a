/*
 * Paints the project windows' button glyphs and the project list's images at run time, and
 * implements the drawing half of TImageList. Each glyph function scales fixed fractions of the
 * side onto a transparent pixmap, so the same shapes work at 16 pixels for buttons and 24 for the
 * list. ButtonGlyph maps a name to a freshly drawn icon. MakeKoujiImageList fixes the index order
 * that the chooser's owner-drawn rows rely on.
 */
#include "ui/projects/kouji_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace marlo::ui {

namespace {

QPixmap Blank(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPixmap PlayGlyph(int size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  // Coordinates are fractions of the side: at 16 pixels the triangle runs from (4, 2.4) to a tip
  // at (13.6, 8).
  const QPolygonF triangle{QPointF(s * 0.25, s * 0.15), QPointF(s * 0.85, s * 0.5),
                           QPointF(s * 0.25, s * 0.85)};
  p.setPen(QPen(QColor(0, 100, 0), 1));
  p.setBrush(QColor(40, 170, 60));
  p.drawPolygon(triangle);
  return pixmap;
}

// An arrow pointing right (forward) or left (back).
QPixmap ArrowGlyph(int size, bool forward) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPolygonF arrow{QPointF(s * 0.1, s * 0.38), QPointF(s * 0.5, s * 0.38),
                  QPointF(s * 0.5, s * 0.15), QPointF(s * 0.9, s * 0.5),
                  QPointF(s * 0.5, s * 0.85), QPointF(s * 0.5, s * 0.62),
                  QPointF(s * 0.1, s * 0.62)};
  if (!forward)
    for (QPointF& point : arrow) point.setX(s - point.x());
  p.setPen(QPen(QColor(20, 60, 140), 1));
  p.setBrush(QColor(60, 120, 210));
  p.drawPolygon(arrow);
  return pixmap;
}

QPixmap CrossGlyph(int size, const QColor& color) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The margin and pen width scale with the side: at 16 pixels the strokes run from 3.52 to 12.48
  // with a 2.56-pixel round-capped pen.
  const double s = size, m = s * 0.22;
  p.setPen(QPen(color, s * 0.16, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(m, m), QPointF(s - m, s - m));
  p.drawLine(QPointF(s - m, m), QPointF(m, s - m));
  return pixmap;
}

// A project: a sheet with a folded corner and three lines, in the colours of a site plan.
QPixmap ProjectImage(int size) {
  QPixmap pixmap = Blank(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPainterPath sheet;
  sheet.moveTo(s * 0.18, s * 0.08);
  sheet.lineTo(s * 0.62, s * 0.08);
  sheet.lineTo(s * 0.82, s * 0.28);
  sheet.lineTo(s * 0.82, s * 0.92);
  sheet.lineTo(s * 0.18, s * 0.92);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(30, 70, 140), 1.2));
  p.setBrush(QColor(235, 243, 255));
  p.drawPath(sheet);
  p.drawLine(QPointF(s * 0.62, s * 0.08), QPointF(s * 0.62, s * 0.28));
  p.drawLine(QPointF(s * 0.62, s * 0.28), QPointF(s * 0.82, s * 0.28));
  p.setPen(QPen(QColor(30, 70, 140), 1.6));
  for (const double y : {0.45, 0.6, 0.75})
    p.drawLine(QPointF(s * 0.3, s * y), QPointF(s * 0.7, s * y));
  return pixmap;
}

}  // namespace

QIcon ButtonGlyph(const QString& name) {
  // Names are matched exactly and case-sensitively, and each call draws a new pixmap rather than
  // reusing one.
  if (name == QLatin1String("BTN_PLAY")) return QIcon(PlayGlyph(16));
  if (name == QLatin1String("BTN_NEXT")) return QIcon(ArrowGlyph(16, true));
  if (name == QLatin1String("BTN_BACK")) return QIcon(ArrowGlyph(16, false));
  if (name == QLatin1String("BTN_CANC")) return QIcon(CrossGlyph(16, QColor(200, 30, 30)));
  return QIcon();
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const {
  if (index < 0 || index >= Count()) return;
  painter.drawPixmap(x, y, FImages[index]);
}

void TImageList::DrawInto(QPainter& painter, const QRect& rect, int index) const {
  // An index out of range or an empty target rectangle draws nothing.
  if (index < 0 || index >= Count() || rect.isEmpty()) return;
  // The save and restore pair keeps the smooth-scaling hint from staying on the caller's painter.
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(rect, FImages[index]);
  painter.restore();
}

TImageList MakeKoujiImageList() {
  constexpr int kSize = 24;
  TImageList list(kSize);
  // Index 0 is a blank placeholder, so the project image sits at 1 and the delete mark at 2, the
  // indexes LBKoujiDrawItem draws.
  list.Add(Blank(kSize));
  list.Add(ProjectImage(kSize));
  list.Add(CrossGlyph(kSize, QColor(190, 40, 40)));
  return list;
}

}  // namespace marlo::ui
