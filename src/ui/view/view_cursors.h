#pragma once
#include <QCursor>

namespace marlo::ui {

// The view's screen cursors by number: 5 zoom, 6 grabbing hand, 7 flat hand; others the arrow.
// Made once per process. UI thread.
QCursor ViewCursor(int number);

}  // namespace marlo::ui
