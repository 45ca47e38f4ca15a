/*
 * Draws the viewer tool bar's glyphs with QPainter onto transparent pixmaps and gives the bar its
 * look. ToolGlyphIcon renders a glyph twice through GlyphPixmap: in the given colour for the
 * Normal mode and in a fixed grey for Disabled. Draw picks shapes per glyph, and letter glyphs go
 * through Text. DressViewToolBar uses the same KSize as icon size. Its style sheet matches only a
 * bar whose object name is "ToolBar1".
 */
#include "ui/main/view_tool_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>

namespace marlo::ui {

namespace {

// Side of every glyph pixmap and of the bar's icons; all coordinates in Draw assume a square of
// this size.
constexpr int KSize = 20;

// Lens spans 2.5 to 13.5 on both axes; the thicker round-capped handle runs from its lower right
// to 17.5, 17.5.
void Magnifier(QPainter& p, const QColor& colour) {
  p.setPen(QPen(colour, 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12.5, 12.5), QPointF(17.5, 17.5));
}

// Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. A span of
// 270*16 leaves one quarter open: top right for left turns, bottom right for right turns.
void Turn(QPainter& p, const QColor& colour, bool left) {
  p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QRectF arc(4, 4, 12, 12);
  // Three quarters of a circle, with the arrow head at its open end.
  p.drawArc(arc, left ? 90 * 16 : 0, 270 * 16);
  QPainterPath head;
  // The filled head sits at the circle's top, whose edge is at y 4. Its tip points right to x 15
  // for a left turn and left to x 5 for a right turn.
  if (left) {
    head.moveTo(10, 1);
    head.lineTo(15, 4);
    head.lineTo(10, 7.5);
  } else {
    head.moveTo(10, 1);
    head.lineTo(5, 4);
    head.lineTo(10, 7.5);
  }
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(head);
}

// pixels is the font's pixel size; the text is centred in the whole KSize square.
void Text(QPainter& p, const QColor& colour, const QString& text, int pixels) {
  QFont font = p.font();
  font.setPixelSize(pixels);
  font.setBold(true);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(QRect(0, 0, KSize, KSize), Qt::AlignCenter, text);
}

// No default case: an enumerator without a case draws nothing and leaves the pixmap transparent.
void Draw(QPainter& p, TToolGlyph glyph, const QColor& colour) {
  p.setRenderHint(QPainter::Antialiasing);
  switch (glyph) {
    case TToolGlyph::tgList:
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      // A 2×2 grid of 6-pixel squares at offsets 3 and 11.
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
          p.drawRect(QRectF(3 + column * 8, 3 + row * 8, 6, 6));
      break;
    case TToolGlyph::tgAutoContrast:
      p.setPen(QPen(colour, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(3, 3, 14, 14));
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      // Starting at 90° and sweeping 180° counter-clockwise fills the left half of the ring.
      p.drawPie(QRectF(3, 3, 14, 14), 90 * 16, 180 * 16);
      break;
    case TToolGlyph::tgMouseZoom:
      Magnifier(p, colour);
      break;
    case TToolGlyph::tgMouseDrag: {
      p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(10, 3), QPointF(10, 17));
      p.drawLine(QPointF(3, 10), QPointF(17, 10));
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      // One triangle at each end of the cross, in the order top, bottom, left, right.
      const QPointF tips[4][3] = {{{10, 1}, {7, 5}, {13, 5}},
                                  {{10, 19}, {7, 15}, {13, 15}},
                                  {{1, 10}, {5, 7}, {5, 13}},
                                  {{19, 10}, {15, 7}, {15, 13}}};
      for (const auto& tip : tips) p.drawPolygon(tip, 3);
      break;
    }
    case TToolGlyph::tgFitWindow:
      p.setPen(QPen(colour, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(2.5, 4.5, 15, 11));
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRect(QRectF(5, 7, 10, 6));
      break;
    case TToolGlyph::tgOriginalSize:
      Text(p, colour, QStringLiteral("1:1"), 10);
      break;
    case TToolGlyph::tgZoomIn:
    case TToolGlyph::tgZoomOut:
      Magnifier(p, colour);
      p.setPen(QPen(colour, 1.5));
      p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
      // The minus bar crosses the lens centre at 8, 8; zoom in adds the vertical bar that makes it
      // a plus.
      if (glyph == TToolGlyph::tgZoomIn) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
      break;
    case TToolGlyph::tgRotateLeft:
    case TToolGlyph::tgRotateRight:
      Turn(p, colour, glyph == TToolGlyph::tgRotateLeft);
      break;
    case TToolGlyph::tgPrevious:
    case TToolGlyph::tgNext: {
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      const bool next = glyph == TToolGlyph::tgNext;
      // Next puts the flat side at x 5 with the tip at x 16 (pointing right); previous mirrors it.
      const QPointF triangle[3] = {
          {next ? 5.0 : 15.0, 3}, {next ? 5.0 : 15.0, 17}, {next ? 16.0 : 4.0, 10}};
      p.drawPolygon(triangle, 3);
      break;
    }
    case TToolGlyph::tgComment: {
      p.setPen(QPen(colour, 1.5));
      p.setBrush(Qt::NoBrush);
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(2.5, 3.5, 15, 10), 3, 3);
      bubble.moveTo(6, 13.5);
      bubble.lineTo(5, 18);
      bubble.lineTo(10, 13.5);
      // simplified merges the tail with the rounded box into one outline, so no stroke is drawn
      // across the joint.
      p.drawPath(bubble.simplified());
      p.drawLine(QPointF(5.5, 7.5), QPointF(14.5, 7.5));
      p.drawLine(QPointF(5.5, 10), QPointF(11.5, 10));
      break;
    }
    case TToolGlyph::tgEffect:
      Text(p, colour, QStringLiteral("補"), 14);
      break;
    case TToolGlyph::tgExif:
      Text(p, colour, QStringLiteral("Ex"), 11);
      break;
    case TToolGlyph::tgDestinations:
      Text(p, colour, QStringLiteral("仕"), 14);
      break;
  }
}

QPixmap GlyphPixmap(TToolGlyph glyph, const QColor& colour) {
  QPixmap pixmap(KSize, KSize);
  // Filled first, as a new QPixmap's contents are undefined and the glyph relies on a transparent
  // background.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  Draw(painter, glyph, colour);
  return pixmap;
}

}  // namespace

QIcon ToolGlyphIcon(TToolGlyph glyph, const QColor& colour) {
  QIcon icon;
  icon.addPixmap(GlyphPixmap(glyph, colour), QIcon::Normal);
  // The disabled variant is always this grey, whatever colour was passed.
  icon.addPixmap(GlyphPixmap(glyph, QColor(0x9a, 0xa0, 0xa8)), QIcon::Disabled);
  return icon;
}

void DressViewToolBar(QToolBar* bar) {
  // Captions under the glyphs: the whole bar fits a window of ordinary width.
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->setIconSize(QSize(KSize, KSize));
  // Every selector names ToolBar1, so the bar needs that object name for any of this to apply.
  bar->setStyleSheet(QStringLiteral(
      "QToolBar#ToolBar1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, "
      "stop:1 #d8dce4); border-bottom: 1px solid #a8b0bc; spacing: 2px; padding: 2px; }"
      "QToolBar#ToolBar1 QToolButton { color: #1a2a44; background: transparent; "
      "border: 1px solid transparent; border-radius: 3px; padding: 2px 4px; }"
      "QToolBar#ToolBar1 QToolButton:hover { background: #eaf1fc; border-color: #7a96c8; }"
      "QToolBar#ToolBar1 QToolButton:checked { background: #c6d8f4; border-color: #5078b4; }"
      "QToolBar#ToolBar1 QToolButton:disabled { color: #8a9098; }"));
}

}  // namespace marlo::ui
