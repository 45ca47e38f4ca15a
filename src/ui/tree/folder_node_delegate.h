#pragma once

#include <QStyledItemDelegate>

namespace marlo::ui {

class TFrameTargetFolder;

// Item data of the tree nodes: the folder (not owned) and the state image index.
inline constexpr int kFolderNodeRole = Qt::UserRole + 1;
inline constexpr int kStateImageRole = Qt::UserRole + 2;

// Paints a node of the destination tree: the folder's colour behind its name, the retake mark
// as state image, and at the row's right edge the two count boxes (registered / planned; the
// column icons on the root). Owned by its frame. UI thread.
class TFolderNodeDelegate : public QStyledItemDelegate {
 public:
  explicit TFolderNodeDelegate(TFrameTargetFolder* frame);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static QColor SkyBlue() { return QColor(0xA6, 0xCA, 0xF0); }

 private:
  void PaintCounts(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;
  TFrameTargetFolder* FFrame;
};

}  // namespace marlo::ui
