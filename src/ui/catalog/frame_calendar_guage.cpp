/*
 * Shows a calendar node's photo counts per sub-period as a strip of bars, beside an up button that
 * names the node's period. SetFolder reads the node's gauge records into FRecords and hides the
 * frame when there are none. TCalendarGuageBox reads those records through its owner's Records()
 * to paint bars and labels. It maps a mouse x to a slot and passes clicks to SlotClicked, which
 * hands that slot's node to OnSelectFolder. The up button's click and slot clicks both run inside
 * GuardedCall.
 */
#include "ui/catalog/frame_calendar_guage.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "core/file_functions.h"
#include "platform/exception.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

TFrameCalendarGuage::TFrameCalendarGuage(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("FrameCalendarGuage1"));
  setFrameShape(QFrame::StyledPanel);
  setFixedHeight(64);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  BtnUpFolder = new QPushButton(this);
  BtnUpFolder->setObjectName(QStringLiteral("BtnUpFolder"));
  BtnUpFolder->setMinimumWidth(90);
  PaintBox = new TCalendarGuageBox(this);
  PaintBox->setObjectName(QStringLiteral("PaintBox1"));
  layout->addWidget(BtnUpFolder);
  layout->addWidget(PaintBox, 1);
  connect(BtnUpFolder, &QPushButton::clicked, this,
          [this] { GuardedCall(this, [this] { BtnUpFolderClick(); }); });
  hide();
}

void TFrameCalendarGuage::SetFolder(engine::TCustomFolder* folder) {
  // Any folder that is not a TCalendar yields null and hides the frame; a leaf node has no
  // sub-periods to show.
  FNode = dynamic_cast<engine::TCalendar*>(folder);
  // Cleared first, so a hidden frame never keeps the previous node's bars.
  FRecords = {};
  if (FNode == nullptr || FNode->IsLeaf()) {
    hide();
    return;
  }
  try {
    FNode->GetGauge(FRecords);
  } catch (const ENorkaException&) {
    FRecords = {};
  }
  if (FRecords.Records.empty()) {
    hide();
    return;
  }
  const QDate date = core::DateTimeToQDateTime(FNode->GetDate()).date();
  switch (FNode->FolderKind()) {
    case engine::fkCalendarDay:
      BtnUpFolder->setText(date.toString(QStringLiteral("yy/MM/dd")));
      BtnUpFolder->show();
      break;
    case engine::fkCalendarMonth:
      BtnUpFolder->setText(date.toString(QStringLiteral("yyyy/MM")));
      BtnUpFolder->show();
      break;
    case engine::fkCalendarYear:
      BtnUpFolder->setText(date.toString(QStringLiteral("yyyy")) + QStringLiteral("年"));
      BtnUpFolder->show();
      break;
    // Other kinds keep the bars but get no up button.
    default:
      BtnUpFolder->hide();
      break;
  }
  show();
  PaintBox->update();
}

void TFrameCalendarGuage::BtnUpFolderClick() {
  // A node without a parent makes the click do nothing.
  if (FNode != nullptr && FNode->Parent() != nullptr && OnSelectFolder)
    OnSelectFolder(FNode->Parent());
}

void TFrameCalendarGuage::SlotClicked(int slot) {
  // Slot -1 from SlotAt (outside the box) and any other out-of-range slot are ignored.
  if (slot < 0 || slot >= static_cast<int>(FRecords.Records.size())) return;
  engine::TCalendar* node = FRecords.Records[static_cast<size_t>(slot)].Node;
  // A record without a node is not selectable; its bar is painted grey.
  if (node != nullptr && OnSelectFolder) OnSelectFolder(node);
}

TCalendarGuageBox::TCalendarGuageBox(TFrameCalendarGuage* owner) : QWidget(owner), FOwner(owner) {
  // Tracking is needed so that moves without a pressed button update the hot slot.
  setMouseTracking(true);
}

int TCalendarGuageBox::SlotAt(int x) const {
  const int count = static_cast<int>(FOwner->Records().Records.size());
  if (count == 0 || x < 0 || x >= width()) return -1;
  // Slots split the width evenly: width 300 with 12 slots puts x 130 in slot 130 * 12 / 300 = 5;
  // std::min keeps rounding inside the last slot.
  return std::min(count - 1, x * count / std::max(1, width()));
}

std::vector<std::pair<int, QRect>> TCalendarGuageBox::LabelPlaces() const {
  std::vector<std::pair<int, QRect>> places;
  const auto& records = FOwner->Records().Records;
  const int count = static_cast<int>(records.size());
  if (count == 0 || width() <= 0) return places;
  const QFontMetrics metrics = fontMetrics();
  int widest = 1;
  for (const auto& r : records) widest = std::max(widest, metrics.horizontalAdvance(r.Label));
  // Every step-th slot: its label and a gap of 4 pixels fit into step slots.
  const int step = std::max(1, ((widest + 4) * count + width() - 1) / width());
  const int labelHeight = metrics.height();
  for (int i = 0; i < count; i += step) {
    const int left = i * width() / count, right = (i + 1) * width() / count;
    const int textWidth = metrics.horizontalAdvance(records[static_cast<size_t>(i)].Label);
    // The label is centred on its slot but clamped so it never runs past either edge of the box.
    const int x = std::clamp((left + right - textWidth) / 2, 0, std::max(0, width() - textWidth));
    places.emplace_back(i, QRect(x, height() - labelHeight, textWidth, labelHeight));
  }
  return places;
}

void TCalendarGuageBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const auto& records = FOwner->Records().Records;
  if (records.empty()) return;
  const int count = static_cast<int>(records.size());
  const int labelHeight = fontMetrics().height();
  int largest = 1;
  for (const auto& r : records) largest = std::max(largest, r.Count);
  // The bars get the height left above the label row, less 4 px, and at least 1 px.
  const int barSpace = std::max(1, height() - labelHeight - 4);
  for (int i = 0; i < count; ++i) {
    const int left = i * width() / count, right = (i + 1) * width() / count;
    const QRect slot(left, 0, right - left, height());
    if (i == FHot) painter.fillRect(slot, palette().color(QPalette::AlternateBase));
    // Bars scale to the largest count, which starts at 1 so the division is never by zero.
    // Example: count 50 of largest 200 with 40 px of space gives a 10 px bar.
    const int bar = records[static_cast<size_t>(i)].Count * barSpace / largest;
    painter.fillRect(
        QRect(left + 1, height() - labelHeight - bar, std::max(1, right - left - 2), bar),
        records[static_cast<size_t>(i)].Node != nullptr ? QColor(60, 120, 200)
                                                        : QColor(160, 160, 160));
  }
  painter.setPen(palette().color(QPalette::Text));
  for (const auto& [slot, place] : LabelPlaces())
    painter.drawText(place, Qt::AlignCenter, records[static_cast<size_t>(slot)].Label);
}

void TCalendarGuageBox::mouseMoveEvent(QMouseEvent* event) {
  const int hot = SlotAt(event->position().toPoint().x());
  // Repaints only when the hot slot actually changes.
  if (hot != FHot) {
    FHot = hot;
    update();
  }
}

void TCalendarGuageBox::mousePressEvent(QMouseEvent* event) {
  const int slot = SlotAt(event->position().toPoint().x());
  // A press outside every slot gives -1, which SlotClicked ignores.
  GuardedCall(this, [&] { FOwner->SlotClicked(slot); });
}

void TCalendarGuageBox::leaveEvent(QEvent*) {
  // Leaving the box clears the highlight, since no move event reports it.
  FHot = -1;
  update();
}

}  // namespace marlo::ui
