/*
 * Checks ApplyWindowPlacement and CaptureWindowPlacement against a real primary screen. The helper
 * Placement builds a placement from a normal rectangle and a show command. The first test applies
 * extreme or empty rectangles to a fresh window each time. It then checks that the result fits the
 * available screen and touches it, and that the window changed only where the case says it should.
 * The second test captures a window's placement and applies it to another window of a different
 * size.
 */
#include "ui/main/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>

namespace marlo::ui {
namespace {

// Only the normal rectangle, the show command and Length are filled. Length gets 44, the same
// value CaptureWindowPlacement is expected to write.
core::TWindowPlacement Placement(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 int32_t showCmd = 1) {
  core::TWindowPlacement p;
  p.Length = 44;
  p.ShowCmd = showCmd;
  p.NormalLeft = left;
  p.NormalTop = top;
  p.NormalRight = right;
  p.NormalBottom = bottom;
  return p;
}

TEST(WindowPlacementTest, AbsurdStoredRectanglesAreClampedOrIgnored) {
  // Whatever the registry holds: no arithmetic overflow (the sanitizer stops the test on one), no
  // window larger than the screen, and an empty or unreachable rectangle leaves the window be.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // When applied is false, the geometry must stay exactly as set before the call. For example,
  // "far right edge" lies ten pixels wide near INT_MAX, nowhere on the screen, so it is ignored.
  // When applied is true, the geometry must change.
  const struct Case {
    const char* what;
    core::TWindowPlacement placement;
    bool applied;
  } cases[] = {
      {"widest", Placement(INT_MIN, INT_MIN, INT_MAX, INT_MAX), true},
      {"inverted extremes", Placement(INT_MAX, INT_MAX, INT_MIN, INT_MIN), false},
      {"far right edge", Placement(INT_MAX - 10, 0, INT_MAX, 100), false},
      {"far left edge", Placement(INT_MIN, 0, INT_MIN + 10, 100), false},
      {"huge from the origin", Placement(0, 0, 2000000000, 2000000000, 3), true},
      {"off to the left, reaching in", Placement(-2000000000, 10, 300, 400), true},
      {"empty", Placement(100, 100, 100, 500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh window for each case, so no earlier case's geometry carries over into the next one.
    QWidget window;
    window.setGeometry(20, 30, 300, 200);
    window.show();
    QApplication::processEvents();
    const QRect before = window.geometry();
    ApplyWindowPlacement(window, c.placement);
    QApplication::processEvents();
    // If the placement left the window maximized, normalGeometry holds the rectangle that was
    // applied, so that is what is measured against the screen.
    const QRect after = window.isMaximized() ? window.normalGeometry() : window.geometry();
    EXPECT_LE(after.width(), screen.width());
    EXPECT_LE(after.height(), screen.height());
    EXPECT_TRUE(after.intersects(screen)) << after.x() << "," << after.y();
    if (!c.applied) EXPECT_EQ(after, before);
    if (c.applied) EXPECT_NE(after, before);
  }
}

TEST(WindowPlacementTest, SaneRectangleRoundTrips) {
  QWidget window;
  window.setGeometry(40, 50, 320, 240);
  window.show();
  QApplication::processEvents();
  const core::TWindowPlacement p = CaptureWindowPlacement(window);
  EXPECT_EQ(p.Length, 44);
  EXPECT_EQ(p.NormalRight - p.NormalLeft, 320);
  EXPECT_EQ(p.NormalBottom - p.NormalTop, 240);

  QWidget other;
  other.setGeometry(0, 0, 100, 100);
  other.show();
  ApplyWindowPlacement(other, p);
  QApplication::processEvents();
  EXPECT_EQ(other.geometry().size(), QSize(320, 240));
}

}  // namespace
}  // namespace marlo::ui
