#include "ui/main/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace marlo::ui {

namespace {
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// Far beyond any screen, yet a rectangle of twice this size still fits Qt's int arithmetic.
constexpr qint64 kCoordinateLimit = 1 << 24;

int ClampCoordinate(int32_t value) {
  return static_cast<int>(std::clamp<qint64>(value, -kCoordinateLimit, kCoordinateLimit));
}
}  // namespace

core::TWindowPlacement CaptureWindowPlacement(const QWidget& window) {
  core::TWindowPlacement p;
  p.Length = sizeof(core::TWindowPlacement);
  p.ShowCmd = window.isMaximized()   ? kShowMaximized
              : window.isMinimized() ? kShowMinimized
                                     : kShowNormal;
  const QRect normal =
      (window.isMaximized() || window.isMinimized()) && window.normalGeometry().isValid()
          ? window.normalGeometry()
          : window.geometry();
  p.NormalLeft = normal.left();
  p.NormalTop = normal.top();
  p.NormalRight = normal.left() + normal.width();
  p.NormalBottom = normal.top() + normal.height();
  return p;
}

void ApplyWindowPlacement(QWidget& window, const core::TWindowPlacement& placement) {
  if (placement.Length == 0) return;
  // The stored numbers may be anything: bring them into a range where neither the width nor Qt's
  // own arithmetic can overflow before looking at the rectangle.
  const int left = ClampCoordinate(placement.NormalLeft);
  const int top = ClampCoordinate(placement.NormalTop);
  const int right = ClampCoordinate(placement.NormalRight);
  const int bottom = ClampCoordinate(placement.NormalBottom);
  if (right > left && bottom > top) {
    QRect normal(left, top, right - left, bottom - top);
    // The screen that holds the largest part of it; none when it is off every screen.
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens()) {
      desktop |= screen->availableGeometry();
      const QRect part = screen->availableGeometry().intersected(normal);
      const qint64 area = qint64(part.width()) * part.height();
      if (!part.isEmpty() && area > bestArea) {
        best = screen;
        bestArea = area;
      }
    }
    if (best) {
      // Never larger than all screens together (a window may span several), and still on the
      // screen it was mostly on once shrunk.
      normal.setSize(normal.size().boundedTo(desktop.size()));
      const QRect work = best->availableGeometry();
      if (!normal.intersects(work)) normal.moveTopLeft(work.topLeft());
      if (window.isMaximized()) window.showNormal();
      window.setGeometry(normal);
    }
  }
  // A window is never restored minimised: it comes back normal.
  if (placement.ShowCmd == kShowMaximized)
    window.showMaximized();
  else if (window.isVisible())
    window.showNormal();
}

}  // namespace marlo::ui
