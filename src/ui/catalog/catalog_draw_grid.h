#pragma once

#include <QAbstractScrollArea>
#include <functional>

namespace marlo::ui {

class TFrameCatalogDG;

// The catalog's draw grid: a custom-painted scroll area that paints only the cells meeting the
// exposed rectangle and hands input to its frame. UI thread only.
class TCatalogDrawGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TCatalogDrawGrid(TFrameCatalogDG* owner);

  // Test hook: the number of cells painted since the last reset.
  int PaintedCellCount() const { return FPaintedCells; }
  void ResetPaintedCellCount() { FPaintedCells = 0; }
  void CountPaintedCell() { ++FPaintedCells; }
  // Measuring hook: called after each paint of the viewport with the cells it painted.
  std::function<void(int paintedCells)> OnPainted;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TFrameCatalogDG* FOwner;
  int FPaintedCells = 0;
  QPoint FDownPos;          // where the left button went down
  bool FDragArmed = false;  // a drag may begin from that press
};

}  // namespace marlo::ui
