#pragma once

#include <QFrame>
#include <QRect>
#include <functional>
#include <utility>
#include <vector>

#include "engine/calendar.h"

class QPushButton;

namespace marlo::ui {

class TCalendarGuageBox;

// The photo-count gauge of a calendar node: the node's period on the up button and one bar per
// sub-period; clicking a bar shows that sub-period, the button the parent node. Hidden when the
// node has no sub-periods or its records cannot be read. UI thread only; the calendar nodes are
// the engine's and must outlive the shown node.
class TFrameCalendarGuage : public QFrame {
  Q_OBJECT
 public:
  explicit TFrameCalendarGuage(QWidget* parent = nullptr);

  QPushButton* BtnUpFolder = nullptr;
  TCalendarGuageBox* PaintBox = nullptr;

  // Shows the gauge of the folder; anything but a calendar node hides the frame.
  void SetFolder(engine::TCustomFolder* folder);
  const engine::TCalendarGuageRecords& Records() const { return FRecords; }
  engine::TCalendar* Node() const { return FNode; }
  // The owner shows the chosen node (a sub-period or the parent).
  std::function<void(engine::TCustomFolder*)> OnSelectFolder;

  void BtnUpFolderClick();
  void SlotClicked(int slot);

 private:
  engine::TCalendar* FNode = nullptr;
  engine::TCalendarGuageRecords FRecords;
};

// The painted bars of the gauge.
class TCalendarGuageBox : public QWidget {
  Q_OBJECT
 public:
  explicit TCalendarGuageBox(TFrameCalendarGuage* owner);
  int SlotAt(int x) const;
  int HotSlot() const { return FHot; }
  // Where the labels go: slot number and the rectangle its label takes (as wide as its text).
  // Narrow slots label only every n-th slot, so that no two labels touch.
  std::vector<std::pair<int, QRect>> LabelPlaces() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TFrameCalendarGuage* FOwner;
  int FHot = -1;
};

}  // namespace marlo::ui
