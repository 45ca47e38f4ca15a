#pragma once

#include "core/config_item.h"

class QWidget;

namespace marlo::ui {

// The stored placement record <-> a top-level window: show state (1 normal, 2 minimised,
// 3 maximised) and the normal rectangle (left, top, right, bottom; right/bottom exclusive).
core::TWindowPlacement CaptureWindowPlacement(const QWidget& window);
// Applies a record; a record that was never stored (length 0) or whose rectangle is empty or off
// every screen leaves the window where it is. Any stored numbers are safe: a rectangle larger than
// all screens together is shrunk to their size.
void ApplyWindowPlacement(QWidget& window, const core::TWindowPlacement& placement);

}  // namespace marlo::ui
