/*
 * Paints synthetic construction-site photos off screen. RenderSitePhoto seeds one Mersenne Twister
 * from the shot's file name and routes the scene name to the building, room or road painter. It
 * then overlays the chalkboard with the shot's details on every picture and rewrites the pixels
 * with noise and vignetting. Every helper draws from that one generator in a fixed order, so the
 * same file name gives the same picture, while adding, removing or reordering any random draw
 * changes everything painted after it.
 */
#include "site_photo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <random>

namespace marlo::tools {

namespace {

constexpr double W = kPhotoWidth;
constexpr double H = kPhotoHeight;
// The line where sky meets ground. Road perspective, speckle size and lane widths all scale with
// distance below it.
constexpr double kHorizon = H * 0.42;

// RenderSitePhoto sends facade and scaffold to the building, demolition and interior to the room,
// and the rest to the road scene.
const QStringList kScenes = {"before",   "excavation", "base",     "paving",     "safety",
                             "complete", "facade",     "scaffold", "demolition", "interior"};

using TRandom = std::mt19937;

// A fresh distribution per call draws one value in [lo, hi), and each call advances the shared
// generator.
double Uniform(TRandom& r, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(r);
}

void DrawSky(QPainter& p, TRandom& r) {
  QLinearGradient sky(0, 0, 0, kHorizon);
  sky.setColorAt(0, QColor(118, 168, 222));
  sky.setColorAt(1, QColor(214, 228, 240));
  // The sky runs 2 px past the horizon, and DrawVerges later paints over that strip from the
  // horizon down.
  p.fillRect(QRectF(0, 0, W, kHorizon + 2), sky);
  p.setPen(Qt::NoPen);
  // Five clouds, each six translucent puffs scattered around one centre; where puffs overlap,
  // alpha 70 stacks into whiter cores.
  for (int c = 0; c < 5; ++c) {
    const double cx = Uniform(r, 0, W), cy = Uniform(r, 20, kHorizon * 0.6);
    for (int puff = 0; puff < 6; ++puff) {
      p.setBrush(QColor(255, 255, 255, 70));
      p.drawEllipse(QPointF(cx + Uniform(r, -60, 60), cy + Uniform(r, -10, 10)), Uniform(r, 25, 55),
                    Uniform(r, 10, 22));
    }
  }
}

void DrawHillsAndTrees(QPainter& p, TRandom& r) {
  QPolygonF hills;
  hills << QPointF(0, kHorizon);
  // The ridge sits 30 + 25·sin(x/130) px above the horizon, between 5 and 55 px. The first and
  // last points pin the polygon to the horizon.
  for (double x = 0; x <= W; x += 40) hills << QPointF(x, kHorizon - 30 - 25 * std::sin(x / 130.0));
  hills << QPointF(W, kHorizon);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(112, 138, 120));
  p.drawPolygon(hills);
  // Trees are drawn after the hills so they overlap the ridge, each centred 0.6 of its size above
  // the horizon.
  for (int t = 0; t < 26; ++t) {
    const double x = Uniform(r, 0, W), size = Uniform(r, 14, 30);
    p.setBrush(QColor(48 + static_cast<int>(Uniform(r, 0, 30)), 92, 52));
    p.drawEllipse(QPointF(x, kHorizon - size * 0.6), size, size * 1.1);
  }
  // Utility poles along the road.
  p.setPen(QPen(QColor(90, 85, 80), 4));
  // Poles run from 95 px above to 25 px below the horizon, and the wire joins them near their
  // tops.
  for (double x : {W * 0.12, W * 0.86})
    p.drawLine(QPointF(x, kHorizon - 95), QPointF(x, kHorizon + 25));
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.drawLine(QPointF(W * 0.12, kHorizon - 88), QPointF(W * 0.86, kHorizon - 84));
}

// The road as a trapezoid toward a vanishing point, with grass verges beside it.
QPolygonF RoadShape() {
  // The bottom corners sit at 2 % and 98 % of the width, and the top edge is 8 % wide at the
  // horizon, centred on W/2.
  return QPolygonF({QPointF(W * 0.02, H), QPointF(W * 0.46, kHorizon), QPointF(W * 0.54, kHorizon),
                    QPointF(W * 0.98, H)});
}

void DrawVerges(QPainter& p) {
  p.setPen(Qt::NoPen);
  QLinearGradient grass(0, kHorizon, 0, H);
  grass.setColorAt(0, QColor(120, 150, 90));
  grass.setColorAt(1, QColor(88, 122, 62));
  // Grass covers the whole ground, and the road and other surfaces are painted over it.
  p.fillRect(QRectF(0, kHorizon, W, H - kHorizon), grass);
}

void Speckle(QPainter& p, TRandom& r, const QPolygonF& area, QColor base, int count, int spread) {
  p.save();
  QPainterPath clip;
  clip.addPolygon(area);
  // Positions are drawn from the bounding box, and the clip keeps dots inside the polygon. restore
  // drops the clip, pen and brush afterwards.
  p.setClipPath(clip);
  p.setPen(Qt::NoPen);
  const QRectF box = area.boundingRect();
  for (int i = 0; i < count; ++i) {
    const double y = Uniform(r, box.top(), box.bottom());
    // depth is 0 on the horizon and 1 at the bottom edge. With the size formula below, a dot's
    // radius runs from 0.6 px far away up to 3.6 px in front.
    const double depth = (y - kHorizon) / (H - kHorizon);  // farther stones look smaller
    // One offset is shared by all three channels and clamped to 0–255, so dots vary in lightness
    // around the base colour.
    const int shade = static_cast<int>(Uniform(r, -spread, spread));
    p.setBrush(QColor(std::clamp(base.red() + shade, 0, 255),
                      std::clamp(base.green() + shade, 0, 255),
                      std::clamp(base.blue() + shade, 0, 255)));
    const double s = 0.6 + 3.0 * depth * Uniform(r, 0.4, 1.0);
    p.drawEllipse(QPointF(Uniform(r, box.left(), box.right()), y), s, s * 0.7);
  }
  p.restore();
}

void DrawRoadSurface(QPainter& p, TRandom& r, QColor color, int speckles) {
  const QPolygonF road = RoadShape();
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(road);
  Speckle(p, r, road, color, speckles, 18);
}

void DrawCracks(QPainter& p, TRandom& r) {
  p.setPen(QPen(QColor(60, 60, 58), 1.5));
  // Nine cracks, each a random walk of six segments, start in the middle half of the width and at
  // least 60 px below the horizon.
  for (int c = 0; c < 9; ++c) {
    QPointF at(Uniform(r, W * 0.25, W * 0.75), Uniform(r, kHorizon + 60, H - 20));
    for (int s = 0; s < 6; ++s) {
      const QPointF next = at + QPointF(Uniform(r, -25, 25), Uniform(r, -8, 12));
      p.drawLine(at, next);
      at = next;
    }
  }
}

void DrawLaneLines(QPainter& p, bool dashedCentre) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(238, 238, 230));
  // strip draws a band that narrows toward the horizon. Its centre moves linearly from topX at the
  // horizon to bottomX at H, and its half-width from 0.5 px to width + 0.5. For width 9, halfway
  // down the half-width is 5.
  const auto strip = [&](double bottomX, double topX, double width, double y0, double y1) {
    const auto xAt = [&](double y) {
      return topX + (bottomX - topX) * (y - kHorizon) / (H - kHorizon);
    };
    const auto wAt = [&](double y) { return width * (y - kHorizon) / (H - kHorizon) + 0.5; };
    p.drawPolygon(QPolygonF({QPointF(xAt(y0) - wAt(y0), y0), QPointF(xAt(y0) + wAt(y0), y0),
                             QPointF(xAt(y1) + wAt(y1), y1), QPointF(xAt(y1) - wAt(y1), y1)}));
  };
  // The edge lines sit just inside the road's own edges: 8 % against 2 % at the bottom, and 46.5 %
  // against 46 % at the top.
  strip(W * 0.08, W * 0.465, 9, kHorizon + 2, H);
  strip(W * 0.92, W * 0.535, 9, kHorizon + 2, H);
  if (!dashedCentre) return;
  // Dashes and gaps grow with distance from the horizon. The first dash starts 6 px below it and
  // is 7.32 px long, and the next starts 6 + 18 + 2.1 = 26.1 px below. The last dash is cut off at
  // H.
  for (double y = kHorizon + 6; y < H; y += 18 + (y - kHorizon) * 0.35) {
    const double len = 6 + (y - kHorizon) * 0.22;
    strip(W * 0.5, W * 0.5, 7, y, std::min(H, y + len));
  }
}

void DrawCone(QPainter& p, QPointF base, double size) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 95, 25));
  // The body tapers from 0.7·size wide at the base to 0.16·size at the top. A white band lies
  // between 0.45 and 0.62 of the height, over a dark base plate.
  p.drawPolygon(
      QPolygonF({base + QPointF(-size * 0.35, 0), base + QPointF(size * 0.35, 0),
                 base + QPointF(size * 0.08, -size), base + QPointF(-size * 0.08, -size)}));
  p.setBrush(QColor(245, 245, 245));
  p.drawPolygon(QPolygonF(
      {base + QPointF(-size * 0.25, -size * 0.45), base + QPointF(size * 0.25, -size * 0.45),
       base + QPointF(size * 0.2, -size * 0.62), base + QPointF(-size * 0.2, -size * 0.62)}));
  p.setBrush(QColor(40, 40, 40));
  p.drawRect(QRectF(base.x() - size * 0.45, base.y() - size * 0.06, size * 0.9, size * 0.1));
}

void DrawBarrier(QPainter& p, QRectF bar) {
  p.setPen(QPen(QColor(70, 70, 70), 3));
  // Two legs, 6 px in from each end and 2.2 bar heights long, hang below the board.
  p.drawLine(bar.bottomLeft() + QPointF(6, 0), bar.bottomLeft() + QPointF(6, bar.height() * 2.2));
  p.drawLine(bar.bottomRight() + QPointF(-6, 0),
             bar.bottomRight() + QPointF(-6, bar.height() * 2.2));
  p.save();
  p.setClipRect(bar);
  p.fillRect(bar, QColor(250, 210, 20));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 30, 30));
  // The stripes are parallelograms slanting right, each 0.8 heights wide with 0.8 heights of
  // yellow between them. Starting one height left of the bar fills its left end, and the clip
  // trims any overhang.
  for (double x = bar.left() - bar.height(); x < bar.right(); x += bar.height() * 1.6)
    p.drawPolygon(QPolygonF(
        {QPointF(x, bar.bottom()), QPointF(x + bar.height() * 0.8, bar.bottom()),
         QPointF(x + bar.height() * 1.6, bar.top()), QPointF(x + bar.height() * 0.8, bar.top())}));
  p.restore();
}

void DrawMachine(QPainter& p, QPointF at, double scale, bool roller) {
  p.save();
  // Machines use local units with the origin at the ground contact point: y = 0 is the bottom and
  // negative y is up. They are then scaled, and restore undoes the transform.
  p.translate(at);
  p.scale(scale, scale);
  p.setPen(QPen(QColor(40, 40, 40), 2));
  p.setBrush(QColor(238, 180, 20));
  // A roller has a body, a cab with a window and a rounded drum at each end. Otherwise the machine
  // is an excavator on a crawler, with a two-part arm in thick round-capped strokes ending in a
  // bucket.
  if (roller) {
    p.drawRect(QRectF(-60, -70, 120, 45));
    p.drawRect(QRectF(-20, -115, 55, 45));
    p.setBrush(QColor(170, 200, 220));
    p.drawRect(QRectF(-12, -108, 40, 25));
    p.setBrush(QColor(90, 90, 90));
    p.drawRoundedRect(QRectF(-95, -45, 50, 45), 18, 18);
    p.drawRoundedRect(QRectF(45, -45, 50, 45), 18, 18);
  } else {
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(-80, -28, 160, 28), 12, 12);  // crawler
    p.setBrush(QColor(238, 180, 20));
    p.drawRect(QRectF(-65, -75, 120, 47));
    p.drawRect(QRectF(-60, -120, 50, 45));
    p.setBrush(QColor(170, 200, 220));
    p.drawRect(QRectF(-54, -113, 38, 28));
    p.setPen(QPen(QColor(238, 180, 20), 14, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(30, -70), QPointF(110, -150));
    p.drawLine(QPointF(110, -150), QPointF(170, -60));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(80, 80, 80));
    p.drawPolygon(
        QPolygonF({QPointF(160, -70), QPointF(195, -55), QPointF(185, -25), QPointF(155, -40)}));
  }
  p.restore();
}

void DrawRoadScene(QPainter& p, TRandom& r, const QString& scene, const QString& family) {
  DrawSky(p, r);
  DrawHillsAndTrees(p, r);
  DrawVerges(p);
  // Each scene picks a surface colour and speckle count. safety shares the cracked, lined surface
  // of before and adds its equipment further down.
  if (scene == QLatin1String("before") || scene == QLatin1String("safety")) {
    DrawRoadSurface(p, r, QColor(118, 116, 110), 2500);
    DrawCracks(p, r);
    DrawLaneLines(p, false);
  } else if (scene == QLatin1String("excavation")) {
    DrawRoadSurface(p, r, QColor(128, 96, 64), 3000);
    p.setBrush(QColor(84, 60, 40));
    p.drawPolygon(QPolygonF({QPointF(W * 0.30, H), QPointF(W * 0.48, kHorizon + 10),
                             QPointF(W * 0.52, kHorizon + 10), QPointF(W * 0.62, H)}));
    p.setBrush(QColor(140, 104, 70));
    p.drawEllipse(QPointF(W * 0.82, kHorizon + 90), 110, 38);
    DrawMachine(p, QPointF(W * 0.70, kHorizon + 120), 0.8, false);
  } else if (scene == QLatin1String("base")) {
    DrawRoadSurface(p, r, QColor(152, 144, 130), 9000);
    DrawMachine(p, QPointF(W * 0.62, kHorizon + 95), 0.6, true);
  } else if (scene == QLatin1String("paving")) {
    DrawRoadSurface(p, r, QColor(44, 44, 47), 4000);
    DrawMachine(p, QPointF(W * 0.58, kHorizon + 110), 0.75, true);
  } else {  // complete
    DrawRoadSurface(p, r, QColor(62, 62, 66), 3000);
    DrawLaneLines(p, true);
  }
  if (scene == QLatin1String("safety") || scene == QLatin1String("excavation")) {
    for (int c = 0; c < 5; ++c) {
      // Cones step 42 px down the picture and drift left as they come nearer. They grow from 18.8
      // px for the first to 38.96 px for the fifth.
      const double y = kHorizon + 40 + c * 42;
      DrawCone(p, QPointF(W * 0.5 - (y - kHorizon) * 0.55, y), 14 + (y - kHorizon) * 0.12);
    }
  }
  if (scene == QLatin1String("safety")) {
    DrawBarrier(p, QRectF(W * 0.30, kHorizon + 120, 230, 26));
    // A work sign on a stand.
    p.setPen(QPen(QColor(60, 60, 60), 3));
    // The post starts at the sign's bottom edge and runs under its horizontal centre, 70 px into
    // the 140 px wide sign.
    p.drawLine(QPointF(W * 0.07 + 70, kHorizon + 110), QPointF(W * 0.07 + 70, kHorizon + 190));
    p.setBrush(QColor(250, 250, 245));
    const QRectF sign(W * 0.07, kHorizon + 30, 140, 80);
    p.drawRect(sign);
    QFont font(family);
    font.setPixelSize(24);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(200, 30, 30));
    // The larger line fills the top 44 px band of the 80 px sign, and the smaller one the 28 px
    // band beneath it.
    p.drawText(sign.adjusted(0, 6, 0, -30), Qt::AlignCenter, QStringLiteral("工事中"));
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    p.drawText(sign.adjusted(0, 46, 0, -6), Qt::AlignCenter,
               QStringLiteral("ご迷惑をおかけします"));
  }
}

void DrawBuilding(QPainter& p, TRandom& r, bool scaffold) {
  DrawSky(p, r);
  DrawHillsAndTrees(p, r);
  DrawVerges(p);
  p.setPen(Qt::NoPen);
  // The forecourt starts 60 px below the horizon. Its rectangle runs past the image bottom and is
  // cut off by the canvas.
  p.fillRect(QRectF(0, kHorizon + 60, W, H), QColor(105, 105, 108));
  Speckle(p, r, QPolygonF(QRectF(0, kHorizon + 60, W, H)), QColor(105, 105, 108), 2500, 14);
  // The building rises 150 px above the horizon and ends 90 px below it, 30 px into the forecourt.
  const QRectF body(W * 0.08, kHorizon - 150, W * 0.84, 240);
  p.setBrush(QColor(222, 208, 182));
  p.drawRect(body);
  p.setBrush(QColor(150, 140, 125));
  p.drawRect(QRectF(body.left() - 8, body.top() - 14, body.width() + 16, 16));  // parapet
  // Two rows of eight windows at 82 px steps, each filled with a diagonal glass gradient.
  for (int floor = 0; floor < 2; ++floor)
    for (int w = 0; w < 8; ++w) {
      const QRectF pane(body.left() + 30 + w * 82, body.top() + 30 + floor * 105, 54, 60);
      QLinearGradient glass(pane.topLeft(), pane.bottomRight());
      glass.setColorAt(0, QColor(170, 195, 215));
      glass.setColorAt(1, QColor(90, 115, 140));
      p.setBrush(glass);
      p.drawRect(pane);
    }
  p.setBrush(QColor(80, 70, 60));
  p.drawRect(QRectF(W * 0.46, body.bottom() - 75, 70, 75));  // entrance
  p.setPen(QPen(QColor(245, 245, 240), 4));
  // The six white lines converge upward because their top points step 100 px while their bottom
  // points step 120 px.
  for (int s = 0; s < 6; ++s)
    p.drawLine(QPointF(60 + s * 120, H - 10), QPointF(110 + s * 100, kHorizon + 110));
  if (!scaffold) return;
  p.setPen(QPen(QColor(150, 150, 155), 3));
  // Standards every 60 px start 20 px outside each wall, and ledgers run every 45 px. The
  // translucent green sheet is drawn over them.
  for (double x = body.left() - 20; x <= body.right() + 20; x += 60)
    p.drawLine(QPointF(x, body.top() - 40), QPointF(x, body.bottom() + 8));
  for (double y = body.top() - 30; y <= body.bottom(); y += 45)
    p.drawLine(QPointF(body.left() - 20, y), QPointF(body.right() + 20, y));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 120, 70, 150));  // mesh sheet on the left half
  p.drawRect(QRectF(body.left() - 20, body.top() - 40, body.width() * 0.45, body.height() + 48));
}

void DrawRoom(QPainter& p, TRandom& r, bool finished) {
  const QRectF back(W * 0.18, H * 0.12, W * 0.64, H * 0.48);
  p.setPen(Qt::NoPen);
  p.fillRect(QRectF(0, 0, W, H), finished ? QColor(236, 234, 228) : QColor(176, 172, 165));
  p.setBrush(finished ? QColor(246, 245, 240) : QColor(190, 186, 178));
  p.drawRect(back);
  // Floor in perspective.
  const QPolygonF floor({back.bottomLeft(), back.bottomRight(), QPointF(W, H), QPointF(0, H)});
  p.setBrush(finished ? QColor(186, 146, 98) : QColor(128, 126, 122));
  p.drawPolygon(floor);
  if (finished) {
    p.setPen(QPen(QColor(150, 112, 72), 1.5));
    // Eleven board joints link matching fractions k/12 of the back wall's bottom edge and of the
    // image's bottom edge, so they converge toward the wall.
    for (int k = 1; k < 12; ++k) {
      const double t = k / 12.0;
      p.drawLine(QPointF(back.left() + back.width() * t, back.bottom()), QPointF(W * t, H));
    }
    p.setPen(Qt::NoPen);
    QLinearGradient light(back.left() + 150, back.top() + 40, back.left() + 330, back.top() + 200);
    light.setColorAt(0, QColor(250, 252, 255));
    light.setColorAt(1, QColor(190, 215, 235));
    p.setBrush(light);
    p.drawRect(QRectF(back.left() + 150, back.top() + 40, 200, 150));  // window
    p.setBrush(QColor(255, 255, 235));
    for (int l = 0; l < 3; ++l) p.drawRect(QRectF(W * 0.3 + l * 120, 18, 80, 10));  // lights
  } else {
    Speckle(p, r, floor, QColor(128, 126, 122), 3000, 20);
    p.setBrush(QColor(150, 110, 70));
    // Seven upright wooden strips at 68 px steps stand across the back wall.
    for (int s = 0; s < 7; ++s)
      p.drawRect(QRectF(back.left() + 30 + s * 68, back.top(), 12, back.height()));
    for (int d = 0; d < 14; ++d) {
      const QPointF c(Uniform(r, W * 0.1, W * 0.55), Uniform(r, back.bottom() + 20, H - 30));
      // Broken board and plaster: greys with a little brown.
      const int grey = static_cast<int>(Uniform(r, 95, 175));
      const int brown = static_cast<int>(Uniform(r, 0, 25));
      // brown raises red, adds half of itself to green and takes half off blue: grey 120 with
      // brown 20 gives (140, 130, 110).
      p.setBrush(QColor(grey + brown, grey + brown / 2, grey - brown / 2));
      QPolygonF piece;
      for (int k = 0; k < 6; ++k) {
        // Six corners about 60° apart, with ±0.3 rad jitter and a random reach, squashed to 45 %
        // height, make a flat irregular piece.
        const double angle = k * 3.14159265 / 3 + Uniform(r, -0.3, 0.3);
        const double reach = Uniform(r, 18, 42);
        piece << c + QPointF(std::cos(angle) * reach, std::sin(angle) * reach * 0.45);
      }
      p.drawPolygon(piece);
    }
  }
}

void DrawChalkboard(QPainter& p, const TShot& shot, const QString& family) {
  const QRectF board(W * 0.545, H * 0.575, W * 0.425, H * 0.365);
  p.save();
  // Translating, rotating and translating back turns the whole board 1.5° about its own centre,
  // and restore at the end undoes it.
  p.translate(board.center());
  p.rotate(-1.5);
  p.translate(-board.center());
  // Stand legs, shadow, wooden frame, green face.
  p.setPen(QPen(QColor(70, 55, 40), 6));
  p.drawLine(board.bottomLeft() + QPointF(40, 0), board.bottomLeft() + QPointF(30, 60));
  p.drawLine(board.bottomRight() + QPointF(-40, 0), board.bottomRight() + QPointF(-30, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  // The shadow is the board offset 7 px right and down. It is drawn first, so the frame covers
  // most of it.
  p.drawRect(board.translated(7, 7));
  p.setBrush(QColor(142, 98, 56));
  p.drawRect(board);
  const QRectF face = board.adjusted(9, 9, -9, -9);
  QLinearGradient green(face.topLeft(), face.bottomRight());
  green.setColorAt(0, QColor(38, 86, 60));
  green.setColorAt(1, QColor(26, 66, 46));
  p.setBrush(green);
  p.drawRect(face);

  const QStringList labels = {QStringLiteral("工事名"), QStringLiteral("工　種"),
                              QStringLiteral("測　点"), QStringLiteral("撮影日"),
                              QStringLiteral("施工者")};
  // Month and day are not zero-padded: month 3 prints as 3.
  const QString date = QStringLiteral("%1年%2月%3日")
                           .arg(shot.Shot.date().year())
                           .arg(shot.Shot.date().month())
                           .arg(shot.Shot.date().day());
  const QStringList values = {shot.Project, shot.WorkType, shot.Station, date, kContractor};
  // Rows are counted from labels and values is indexed alongside, so values needs at least as many
  // entries as labels.
  const double rowHeight = face.height() / labels.size();
  const double labelWidth = face.width() * 0.24;
  const QColor chalk(238, 240, 228);
  p.setPen(QPen(QColor(220, 224, 210, 200), 1.6));
  // Lines are drawn only between rows (i from 1), leaving the top and bottom edges to the frame.
  for (int i = 1; i < labels.size(); ++i)
    p.drawLine(QPointF(face.left() + 4, face.top() + i * rowHeight),
               QPointF(face.right() - 4, face.top() + i * rowHeight));
  p.drawLine(QPointF(face.left() + labelWidth, face.top() + 4),
             QPointF(face.left() + labelWidth, face.bottom() - 4));
  QFont font(family);
  font.setPixelSize(17);
  font.setBold(true);
  for (int i = 0; i < labels.size(); ++i) {
    const QRectF row(face.left(), face.top() + i * rowHeight, face.width(), rowHeight);
    p.setPen(chalk);
    p.setFont(font);
    p.drawText(QRectF(row.left(), row.top(), labelWidth, rowHeight), Qt::AlignCenter, labels[i]);
    // Shrink long values to fit their cell.
    QFont valueFont = font;
    // room leaves 10 px before the value and 6 px after it.
    const double room = row.width() - labelWidth - 16;
    // The font shrinks one pixel at a time from 17 px, and stops at 10 px even if the text still
    // does not fit.
    while (valueFont.pixelSize() > 10 &&
           QFontMetricsF(valueFont).horizontalAdvance(values[i]) > room)
      valueFont.setPixelSize(valueFont.pixelSize() - 1);
    p.setFont(valueFont);
    p.drawText(QRectF(row.left() + labelWidth + 10, row.top(), room, rowHeight),
               Qt::AlignVCenter | Qt::AlignLeft, values[i]);
  }
  p.restore();
}

// Sensor noise and a soft vignette, so the picture compresses and looks like a photograph.
void AddNoise(QImage& image, TRandom& r) {
  // One noise sample per pixel goes to all three channels, so the grain is grey rather than
  // coloured.
  std::normal_distribution<double> noise(0.0, 4.0);
  const double cx = image.width() / 2.0, cy = image.height() / 2.0;
  const double maxD2 = cx * cx + cy * cy;
  for (int y = 0; y < image.height(); ++y) {
    // Format_RGB32 stores each pixel as one QRgb, so a scan line can be read as a QRgb array.
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // d2 is the squared distance from the centre, normalised to 1 at the corners. gain therefore
      // falls from 1 in the middle to 0.78 at the corners, where a channel of 200 with zero noise
      // becomes 156.
      const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / maxD2;
      const double gain = 1.0 - 0.22 * d2;
      const double n = noise(r);
      const auto channel = [&](int v) {
        return std::clamp(static_cast<int>(v * gain + n), 0, 255);
      };
      line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
    }
  }
}

}  // namespace

bool IsKnownScene(const QString& scene) {
  // Exact, case-sensitive match against the ten names.
  return kScenes.contains(scene);
}

QImage RenderSitePhoto(const TShot& shot, const QString& fontFamily) {
  QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
  // FNV-1a of the name: the same picture on every machine and Qt version.
  uint32_t seed = 2166136261u;
  // The seed depends only on the file name's UTF-8 bytes, so two shots with the same name get the
  // same random draws.
  for (char c : shot.FileName.toUtf8()) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  TRandom random(seed);
  {
    // The painter lives in this block, so painting ends before AddNoise rewrites the pixels
    // directly.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QString& s = shot.Scene;
    if (s == QLatin1String("facade") || s == QLatin1String("scaffold"))
      DrawBuilding(p, random, s == QLatin1String("scaffold"));
    else if (s == QLatin1String("demolition") || s == QLatin1String("interior"))
      DrawRoom(p, random, s == QLatin1String("interior"));
    else
      DrawRoadScene(p, random, s, fontFamily);
    // The chalkboard is painted last on every scene, over whatever lies beneath it.
    DrawChalkboard(p, shot, fontFamily);
  }
  // The noise continues the same generator after the drawing, so it too is fixed by the file name.
  AddNoise(image, random);
  return image;
}

}  // namespace marlo::tools
