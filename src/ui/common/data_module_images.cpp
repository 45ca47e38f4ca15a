/*
 * Builds the program's shared images at construction. It draws two overlay pixmaps with QPainter,
 * fetches the open and closed folder icons, and appends all four in that order to the common
 * 16-pixel list while recording their indexes. It then registers the instance in a file-level
 * pointer that DataModuleImages returns. File icons come from the platform's icon provider on each
 * call and are brought to 32 or 16 pixels. Overlays are drawn by number, 1 or 2, into an icon's
 * rectangle.
 */
#include "ui/common/data_module_images.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

namespace marlo::ui {

namespace {

// Set by the last instance constructed, and cleared by its destructor only while it still points
// at that instance.
TDataModuleImages* GImages = nullptr;

constexpr int kSize = TDataModuleImages::kSmallIconSize;

QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Overlay 1: a green check in a white disc, for an item that has been dealt with.
QPixmap CheckOverlay() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 110, 40), 1));
  p.setBrush(Qt::white);
  // The disc spans x 0.5–8.5 and y 7.5–15.5, the lower-left quarter of the 16-pixel square, so it
  // sits at an icon's bottom-left corner when drawn over it.
  p.drawEllipse(QRectF(0.5, 7.5, 8, 8));
  p.setPen(QPen(QColor(30, 140, 50), 1.6));
  p.drawPolyline(QPolygonF({QPointF(2.2, 11.5), QPointF(4, 13.4), QPointF(7, 9.6)}));
  return pixmap;
}

// Overlay 2: the curved arrow of a link.
QPixmap LinkOverlay() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.5, 7.5, 8, 8));
  QPainterPath arrow;
  arrow.moveTo(2, 14);
  arrow.quadTo(2, 10, 6, 10);
  p.setPen(QPen(QColor(20, 60, 180), 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  p.setBrush(QColor(20, 60, 180));
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF({QPointF(5, 8), QPointF(8, 10), QPointF(5, 12)}));
  return pixmap;
}

// Tries the requested on or off state first, then the icon's default pixmap, and falls back to a
// transparent square. Scaling keeps the aspect ratio, so a 32×24 pixmap asked for at 16 becomes
// 16×12.
QPixmap IconPixmap(const QIcon& icon, int size, QIcon::State state) {
  QPixmap pixmap = icon.pixmap(QSize(size, size), QIcon::Normal, state);
  if (pixmap.isNull()) pixmap = icon.pixmap(QSize(size, size));
  if (pixmap.isNull()) {
    pixmap = QPixmap(size, size);
    pixmap.fill(Qt::transparent);
  } else if (pixmap.size() != QSize(size, size)) {
    pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return pixmap;
}

}  // namespace

TDataModuleImages::TDataModuleImages() {
  // Each index is read from Count() just before Add, so it is the slot the next image lands in: 0,
  // 1, 2 and 3 for a list that starts empty.
  FOverlay1 = FCommon.Count();
  FCommon.Add(CheckOverlay());
  FOverlay2 = FCommon.Count();
  FCommon.Add(LinkOverlay());
  // The program's own folder stands for every folder in the views.
  const QFileInfo ownFolder(QCoreApplication::applicationDirPath());
  const QIcon folder =
      ownFolder.exists() ? FProvider.icon(ownFolder) : FProvider.icon(QFileIconProvider::Folder);
  FFolderOpen = FCommon.Count();
  FCommon.Add(IconPixmap(folder, kSize, QIcon::On));
  FFolderClosed = FCommon.Count();
  FCommon.Add(IconPixmap(folder, kSize, QIcon::Off));
  GImages = this;
}

TDataModuleImages::~TDataModuleImages() {
  if (GImages == this) GImages = nullptr;
}

QPixmap TDataModuleImages::LargeFileIcon(const QString& path) const {
  const QFileInfo info(path);
  const QIcon icon = info.exists() ? FProvider.icon(info) : FProvider.icon(QFileIconProvider::File);
  return IconPixmap(icon, kLargeIconSize, QIcon::Off);
}

QPixmap TDataModuleImages::SmallFileIcon(const QString& path) const {
  const QFileInfo info(path);
  const QIcon icon = info.exists() ? FProvider.icon(info) : FProvider.icon(QFileIconProvider::File);
  return IconPixmap(icon, kSmallIconSize, QIcon::Off);
}

int TDataModuleImages::OverlayImage(int overlay) const {
  // Any number other than 1 or 2 gives -1, which DrawOverlay treats as nothing to draw.
  return overlay == 1 ? FOverlay1 : overlay == 2 ? FOverlay2 : -1;
}

void TDataModuleImages::DrawOverlay(QPainter& painter, const QRect& rect, int overlay) const {
  const int index = OverlayImage(overlay);
  if (index < 0) return;
  FCommon.DrawInto(
      painter, QRect(rect.left(), rect.bottom() + 1 - rect.height(), rect.width(), rect.height()),
      index);
}

TDataModuleImages* DataModuleImages() {
  return GImages;
}

}  // namespace marlo::ui
