#pragma once

#include <QColor>
#include <QIcon>

class QAction;
class QToolBar;

namespace marlo::ui {

// The glyphs of the viewer's tool bar, drawn by the program itself (no image files are shipped
// for them).
enum class TToolGlyph {
  tgList,
  tgAutoContrast,
  tgMouseZoom,
  tgMouseDrag,
  tgFitWindow,
  tgOriginalSize,
  tgZoomIn,
  tgZoomOut,
  tgRotateLeft,
  tgRotateRight,
  tgPrevious,
  tgNext,
  tgComment,
  tgEffect,
  tgExif,
  tgDestinations
};

// A 20-pixel icon of the glyph in the colour, with a paler variant for the disabled state.
QIcon ToolGlyphIcon(TToolGlyph glyph, const QColor& colour = QColor(0x1a, 0x2a, 0x44));

// Gives the bar a light face, dark captions beside the glyphs and a visible checked state, so
// that every button reads the same under any style and palette. UI thread.
void DressViewToolBar(QToolBar* bar);

}  // namespace marlo::ui
