#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

class QPainter;
class QRect;

namespace marlo::ui {

// The button glyphs of the project windows, drawn here rather than shipped as bitmaps:
// "BTN_PLAY" (go on / OK), "BTN_NEXT" and "BTN_BACK" (wizard steps) and "BTN_CANC" (cancel). An
// unknown name gives an empty icon. UI thread.
QIcon ButtonGlyph(const QString& name);

// A row of equally sized images, addressed by index, as the owner-drawn lists use them.
class TImageList {
 public:
  explicit TImageList(int width) : FWidth(width) {}
  int Width() const { return FWidth; }
  int Count() const { return static_cast<int>(FImages.size()); }
  void Add(const QPixmap& image) { FImages.push_back(image); }
  // Draws image index with its top left at (x, y); nothing for an index out of range.
  void Draw(QPainter& painter, int x, int y, int index) const;
  // Draws image index scaled into the rectangle.
  void DrawInto(QPainter& painter, const QRect& rect, int index) const;

 private:
  int FWidth;
  QList<QPixmap> FImages;
};

// The images of the project list: 0 unused, 1 a project, 2 the delete mark. 24 pixels square.
TImageList MakeKoujiImageList();

}  // namespace marlo::ui
