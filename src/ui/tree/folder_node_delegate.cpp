/*
 * Paints the destination tree's rows itself instead of using the style's selection. The node's
 * folder colour, together with the selected and focused states, picks the background and text
 * colours. An optional retake dot and a sort-key badge take room at the left, and the name is
 * drawn cut short of the count area. PaintCounts then draws two boxed columns at the viewport's
 * right edge. The folder is read from the item data as a raw pointer, and the frame supplies the
 * drop highlight, focus, album kind, count widths and texts.
 */
#include "ui/tree/folder_node_delegate.h"

#include <QPainter>
#include <QTreeWidget>

#include "engine/custom_folder.h"
#include "projects/sort_keys.h"
#include "ui/tree/sort_key_tree.h"
#include "ui/tree/target_folder_frame.h"

namespace marlo::ui {

namespace {

// The column icons of the root row: 35 the registered photos, 39 the planned count.
void DrawColumnIcon(QPainter& p, const QRect& box, int index) {
  // A 12 by 10 box centred in the column box holds either icon.
  const QRect r(box.center().x() - 6, box.center().y() - 5, 12, 10);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x40, 0x60, 0x90), 1));
  // Index 35 draws two overlapping frames with a dot, and any other index draws a sheet with two
  // lines.
  if (index == 35) {
    p.setBrush(QColor(0xDD, 0xE8, 0xF6));
    p.drawRect(r.adjusted(2, 0, 0, -2));
    p.drawRect(r.adjusted(0, 2, -2, 0));
    p.setBrush(QColor(0x7A, 0xA8, 0x5C));
    p.drawEllipse(r.adjusted(3, 4, -5, -2).center(), 2, 2);
  } else {
    p.setBrush(QColor(0xFF, 0xF4, 0xC8));
    p.drawRect(r.adjusted(2, 0, -2, 0));
    p.drawLine(r.left() + 4, r.top() + 3, r.right() - 4, r.top() + 3);
    p.drawLine(r.left() + 4, r.top() + 6, r.right() - 4, r.top() + 6);
  }
  p.restore();
}

}  // namespace

TFolderNodeDelegate::TFolderNodeDelegate(TFrameTargetFolder* frame)
    : QStyledItemDelegate(frame), FFrame(frame) {}

QSize TFolderNodeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // A row is at least the font height plus 4, which leaves room for the badge and the retake dot.
  size.setHeight(std::max(size.height(), option.fontMetrics.height() + 4));
  return size;
}

void TFolderNodeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  // The item stores the folder as a quintptr. A value of 0 gives nullptr, which paints with the
  // no-colour set and no key.
  auto* folder =
      reinterpret_cast<engine::TCustomFolder*>(index.data(kFolderNodeRole).value<quintptr>());
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  // The drop highlight of a drag looks like a selection with the focus.
  const bool dropTarget = folder != nullptr && folder == FFrame->DropHighlightFolder();
  const bool selected = dropTarget || (option.state & QStyle::State_Selected) != 0;
  const bool focused = dropTarget || FFrame->TVFolder->hasFocus();
  const uint32_t colour = folder != nullptr ? folder->Colour() : engine::kNoFolderColour;
  const TNodeColours colours = NodeColoursFor(colour, selected, focused, option.palette);
  // row spans the full viewport width and is used for the selection frame at the end, while
  // option.rect may end earlier.
  QRect row = option.rect;
  row.setRight(FFrame->TVFolder->viewport()->width() - 1);
  if (colours.Background.isValid()) painter->fillRect(option.rect, colours.Background);
  // Selection and focus are removed from the option so the base paint draws no highlight. The
  // colours chosen above show those states instead.
  opt.state &= ~QStyle::State_Selected;
  opt.state &= ~QStyle::State_HasFocus;
  opt.backgroundBrush = Qt::NoBrush;
  opt.palette.setColor(QPalette::Text, colours.Text);
  if (index.data(kStateImageRole).toInt() == 1) {
    // The retake mark: a small red circle before the name.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(QColor(0xE0, 0x30, 0x30));
    painter->setPen(Qt::NoPen);
    // With a 20-pixel row, d is min(8, 16) = 8, and the name then starts 11 pixels further right.
    const int d = std::min(8, option.rect.height() - 4);
    painter->drawEllipse(option.rect.left() + 1, option.rect.center().y() - d / 2, d, d);
    painter->restore();
    opt.rect.setLeft(opt.rect.left() + d + 3);
  }
  // Badges appear only in trees of the destination album kind. In any other tree key is 0 and
  // nothing is drawn.
  if (const int key =
          FFrame->AlbumKind() == kDestinationAlbumKind ? projects::SortKeyOf(folder) : 0;
      key != 0) {
    const int size = SortKeyBadgeSize(option.rect.height());
    DrawSortKeyBadge(
        *painter, QRect(opt.rect.left() + 1, option.rect.center().y() - size / 2 + 1, size, size),
        key);
    opt.rect.setLeft(opt.rect.left() + size + 3);
  }
  // With an empty index, the base paint draws from opt as it was prepared here.
  QStyledItemDelegate::paint(painter, opt, QModelIndex());
  painter->save();
  painter->setPen(colours.Text);
  painter->setFont(opt.font);
  // The text stops CountAreaWidth short of the right edge so it does not run under the count
  // boxes, and it is cut with an ellipsis.
  const QRect textRect = opt.rect.adjusted(3, 0, -FFrame->CountAreaWidth(), 0);
  painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width()));
  painter->restore();
  PaintCounts(painter, option, index);
  // A selected folder that has a colour gets a double frame in the active highlight colour around
  // the whole viewport row.
  if (selected && colour != engine::kNoFolderColour) {
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Active, QPalette::Highlight), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(row.adjusted(0, 0, -1, -1));
    painter->drawRect(row.adjusted(1, 1, -2, -2));
    painter->restore();
  }
}

void TFolderNodeDelegate::PaintCounts(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
  // The area is anchored at the viewport's right edge rather than at option.rect, so the boxes
  // line up at every indent level. It is filled with the base colour to cover whatever was painted
  // under it.
  const int w = FFrame->CountColumnWidth();
  const int right = FFrame->TVFolder->viewport()->width();
  const QRect area(right - FFrame->CountAreaWidth(), option.rect.top(), FFrame->CountAreaWidth(),
                   option.rect.height());
  painter->save();
  painter->fillRect(area, option.palette.color(QPalette::Base));
  painter->setPen(SkyBlue());
  painter->setFont(option.font);
  auto* folder =
      reinterpret_cast<engine::TCustomFolder*>(index.data(kFolderNodeRole).value<quintptr>());
  const bool isRoot = folder != nullptr && folder == FFrame->RootFolder();
  const QStringList texts = FFrame->CountTexts(folder);
  for (int i = 0; i < 2; ++i) {
    // Box i starts kCountMargin plus i column widths into the area. With w = 40, the second box
    // starts 40 pixels after the first.
    const QRect box(area.left() + TFrameTargetFolder::kCountMargin + i * w, area.top(), w,
                    area.height() - 1);
    painter->setPen(SkyBlue());
    painter->drawRect(box.adjusted(0, 0, -1, 0));
    // The root shows the column icons instead of numbers. For other rows, texts.value(i) gives an
    // empty string when fewer than two texts come back.
    if (isRoot) {
      DrawColumnIcon(*painter, box, i == 0 ? 35 : 39);
    } else {
      painter->setPen(option.palette.color(QPalette::Text));
      painter->drawText(box, Qt::AlignCenter, texts.value(i));
    }
  }
  painter->restore();
}

}  // namespace marlo::ui
