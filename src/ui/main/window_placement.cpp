#include "ui/main/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace marlo::ui {

namespace {
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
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
  const QRect normal(placement.NormalLeft, placement.NormalTop,
                     placement.NormalRight - placement.NormalLeft,
                     placement.NormalBottom - placement.NormalTop);
  bool onScreen = false;
  for (QScreen* screen : QGuiApplication::screens())
    onScreen = onScreen || screen->availableGeometry().intersects(normal);
  if (normal.width() > 0 && normal.height() > 0 && onScreen) {
    if (window.isMaximized()) window.showNormal();
    window.setGeometry(normal);
  }
  // A window is never restored minimised: it comes back normal.
  if (placement.ShowCmd == kShowMaximized)
    window.showMaximized();
  else if (window.isVisible())
    window.showNormal();
}

}  // namespace marlo::ui
