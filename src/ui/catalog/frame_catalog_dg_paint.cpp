/*
 * Draws the catalog grid and passes its widget events on. TCatalogDrawGrid is a scroll area that
 * hands painting, mouse, key, wheel, tooltip and drag events to its owning TFrameCatalogDG, each
 * call wrapped in GuardedCall. Painting repaints only the rows the exposed rectangle touches. Each
 * cell is drawn by DGCatalogDrawCell: the empty view's notice, picture or text, or else a photo
 * body via DrawPhotoCell plus this cell's slice of the date band via DrawBand. A photo cell stacks
 * a face colour, a selection frame, the cached thumbnail, indicator tiles, an overlay mark and a
 * caption, all placed from FMetrics.
 */
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/custom_folder.h"
#include "engine/image_cache_ex.h"
#include "ui/catalog/catalog_draw_grid.h"
#include "ui/catalog/frame_catalog_dg.h"
#include "ui/common/drag_data_object.h"
#include "ui/common/error_box.h"

namespace marlo::ui {

using engine::TCatalogItem;

// ---- the draw grid ------------------------------------------------------------------------

TCatalogDrawGrid::TCatalogDrawGrid(TFrameCatalogDG* owner)
    : QAbstractScrollArea(owner), FOwner(owner) {
  // Strong focus lets the grid receive the arrow and command keys handled by the owner.
  setFocusPolicy(Qt::StrongFocus);
  // Drops are taken on the viewport, where the drag events below arrive.
  viewport()->setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The viewport is not auto-filled because paintEvent covers the whole area itself: each cell
  // fills its own rectangle, and the margins are filled with the Base colour.
  viewport()->setAutoFillBackground(false);
}

void TCatalogDrawGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect exposed = event->rect();
  // This is the counter's value before this pass, so OnPainted receives only the cells painted
  // now.
  const int paintedBefore = FPaintedCells;
  GuardedCall(this, [&] {
    // Without photos there are no cells: the whole area shows the empty picture or text.
    if (FOwner->DisplayedItems().empty()) {
      ++FPaintedCells;  // the whole area counts as the one cell painted
      FOwner->DGCatalogDrawCell(painter, 0, 0, viewport()->rect());
      return;
    }
    const TCatalogLayout& layout = FOwner->Layout();
    // The exposed rectangle is in viewport coordinates; adding the scroll value turns it into
    // content coordinates. For example, exposed top 0 at scroll 300 asks for the row at y 300.
    const int first = layout.RowAtY(exposed.top() + verticalScrollBar()->value());
    const int last = layout.RowAtY(exposed.bottom() + verticalScrollBar()->value());
    // The row at the exposed bottom may lie past the content, so the loop also stops at RowCount.
    for (int row = first; row <= last && row < layout.RowCount(); ++row)
      for (int column = 0; column < layout.Columns(); ++column) {
        const QRect cell = FOwner->CellRect(column, row);
        if (!cell.intersects(exposed)) continue;
        ++FPaintedCells;
        // Clipping to the cell, with save and restore around it, keeps each cell's drawing and its
        // pen and font changes from spilling into neighbours.
        painter.save();
        painter.setClipRect(cell);
        FOwner->DGCatalogDrawCell(painter, column, row, cell);
        painter.restore();
      }
    // Beyond the last row and right of the last column: the grid colour.
    const int bottom = layout.TotalHeight() - verticalScrollBar()->value();
    if (bottom < viewport()->height())
      painter.fillRect(QRect(0, bottom, viewport()->width(), viewport()->height() - bottom),
                       palette().color(QPalette::Base));
    // Columns may leave a strip at the right when their total width is below the viewport width;
    // that strip is filled too.
    const int right = layout.Columns() * FOwner->ColumnWidth();
    if (right < viewport()->width())
      painter.fillRect(QRect(right, 0, viewport()->width() - right, viewport()->height()),
                       palette().color(QPalette::Base));
  });
  if (OnPainted) {
    // The painter is ended before the callback runs. The count passed is 1 for an empty catalog,
    // and otherwise the number of cells intersecting the exposed area.
    painter.end();
    OnPainted(FPaintedCells - paintedBefore);
  }
}

bool TCatalogDrawGrid::viewportEvent(QEvent* event) {
  // Only tooltip events are handled here; everything else keeps the scroll area's default
  // handling.
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  // The caption may cut a long file name: the tooltip names the photo under the pointer whole.
  auto* help = static_cast<QHelpEvent*>(event);
  QString text;
  GuardedCall(this, [&] { text = FOwner->CellToolTip(help->pos()); });
  // An empty text, such as the pointer over padding or a band, hides any shown tip. The event is
  // still reported as handled.
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, viewport());
  }
  return true;
}

void TCatalogDrawGrid::resizeEvent(QResizeEvent* event) {
  // The base class runs first so the viewport has its new size when the owner lays out again.
  QAbstractScrollArea::resizeEvent(event);
  GuardedCall(this, [this] { FOwner->DGCatalogResized(); });
}

void TCatalogDrawGrid::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const QPoint pos = event->position().toPoint();
  // A right press never arms a drag; it goes to the owner's right-click selection.
  if (event->button() == Qt::RightButton) {
    GuardedCall(this, [&] { FOwner->DGCatalogRightDown(pos); });
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // The press point and the armed flag are read by mouseMoveEvent to decide when a drag begins.
  FDownPos = pos;
  FDragArmed = true;
  const auto modifiers = event->modifiers();
  GuardedCall(this, [&] { FOwner->DGCatalogMouseDown(pos, modifiers); });
}

void TCatalogDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  GuardedCall(this, [&] { FOwner->DGCatalogDblClick(pos); });
}

void TCatalogDrawGrid::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const auto modifiers = event->modifiers();
  GuardedCall(this, [&] { FOwner->DGCatalogKeyDown(key, modifiers); });
}

void TCatalogDrawGrid::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat releases are skipped, so the owner's KeyUp runs once, when the key is really
  // released.
  if (event->isAutoRepeat()) return;
  const int key = event->key();
  const auto modifiers = event->modifiers();
  GuardedCall(this, [&] { FOwner->DGCatalogKeyUp(key, modifiers); });
}

void TCatalogDrawGrid::wheelEvent(QWheelEvent* event) {
  // One wheel notch is 120 units. A smaller delta, for example 60 from a fine-grained device,
  // gives 0 steps and is dropped, not accumulated.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  GuardedCall(this, [&] { FOwner->DGCatalogWheel(steps); });
}

// The offsets are unused: cells are placed from the scroll bar value on each paint, so the whole
// viewport is simply repainted.
void TCatalogDrawGrid::scrollContentsBy(int, int) {
  viewport()->update();
  GuardedCall(this, [this] { FOwner->DGCatalogScrolled(); });
}

void TCatalogDrawGrid::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint pos = event->globalPos();
  GuardedCall(this, [&] { FOwner->DGCatalogContextMenu(pos); });
}

// Entering is the first move over the grid: the same question, the same answer.
void TCatalogDrawGrid::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void TCatalogDrawGrid::dragMoveEvent(QDragMoveEvent* event) {
  bool accept = false;
  GuardedCall(this, [&] {
    accept = FOwner->DGCatalogDragOver(event->position().toPoint(), event->modifiers(),
                                       event->mimeData());
  });
  // Whether to accept comes only from the owner's answer for this position and data.
  if (accept)
    AcceptWithKeyboardEffect(event);
  else
    event->ignore();
}

void TCatalogDrawGrid::dropEvent(QDropEvent* event) {
  const QPoint pos = event->position().toPoint();
  GuardedCall(this, [&] { FOwner->DGCatalogDragDrop(pos, event->mimeData()); });
  // The drop is accepted even when the owner's handler declined or did nothing.
  AcceptWithKeyboardEffect(event);
}

// ---- cell drawing -------------------------------------------------------------------------

namespace {

// The album kind of the sort destinations: a photo's destination is its registration of this kind.
constexpr int kDestinationKind = 9;

// The lowest byte is red, the next green, the next blue. For example, 0x00336699 gives red 0x99,
// green 0x66, blue 0x33.
QColor FromColourRef(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// The indicator images are drawn as small labelled tiles of 16 pixels.
struct TIndicator {
  // Text drawn centred in the 16-pixel tile.
  QString Glyph;
  // Pen colour of the glyph, and of the tile's frame where there is one.
  QColor Colour;
};

// The tiles are function-local statics built once. Any number not listed, including the 60 used
// for print reservations, gets the print tile.
const TIndicator& IndicatorFor(int image) {
  static const TIndicator star{QStringLiteral("★"), QColor(230, 170, 0)};
  static const TIndicator retake{QStringLiteral("再"), QColor(200, 0, 0)};
  static const TIndicator deleteReserve{QStringLiteral("削"), QColor(120, 0, 0)};
  static const TIndicator correction{QStringLiteral("補"), QColor(0, 120, 60)};
  static const TIndicator turnRight{QStringLiteral("↻"), QColor(0, 70, 160)};
  static const TIndicator turnHalf{QStringLiteral("⇅"), QColor(0, 70, 160)};
  static const TIndicator turnLeft{QStringLiteral("↺"), QColor(0, 70, 160)};
  static const TIndicator registered{QStringLiteral("登"), QColor(90, 0, 140)};
  static const TIndicator exif{QStringLiteral("E"), QColor(60, 60, 60)};
  static const TIndicator comment{QStringLiteral("C"), QColor(0, 110, 140)};
  static const TIndicator print{QStringLiteral("P"), QColor(160, 80, 0)};
  switch (image) {
    case 43:
      return star;
    case 19:
      return retake;
    case 126:
      return deleteReserve;
    case 139:
      return correction;
    case 184:
      return turnRight;
    case 76:
      return turnHalf;
    case 183:
      return turnLeft;
    case 102:
      return registered;
    case 61:
      return exif;
    case 40:
      return comment;
    default:
      return print;
  }
}

void DrawIndicator(QPainter& painter, int x, int y, int image) {
  const TIndicator& ind = IndicatorFor(image);
  const QRect r(x, y, 16, 16);
  // The star tile is drawn as the bare glyph so overlapping stars stay visible. Every other image
  // gets a translucent white tile with a frame.
  if (image == 43) {
    painter.setPen(ind.Colour);
  } else {
    painter.fillRect(r.adjusted(1, 1, -1, -1), QColor(255, 255, 255, 210));
    painter.setPen(ind.Colour);
    painter.drawRect(r.adjusted(1, 1, -2, -2));
  }
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(r, Qt::AlignCenter, ind.Glyph);
}

// The correction record's first byte is its "in use" flag (the filter tests it the same way).
bool HasCorrection(const TCatalogItem& photo) {
  return photo.Correction()[0] != 0;
}

QString BandDateText(double day) {
  // Long date with the weekday in parentheses, in the program's own language.
  const QDate date = core::DateTimeToQDateTime(day).date();
  // The locale is fixed rather than taken from the system, so the band text is the same on every
  // machine.
  const QLocale locale(QLocale::Japanese, QLocale::Japan);
  return locale.toString(date, QStringLiteral("yyyy年M月d日")) + QStringLiteral("(") +
         locale.dayName(date.dayOfWeek(), QLocale::LongFormat) + QStringLiteral(")");
}

}  // namespace

QString TFrameCatalogDG::CellToolTip(const QPoint& pos) const {
  int column = 0, row = 0;
  // A point outside any cell, or an empty catalog, gives no tip.
  if (FDisplayed.empty() || !CellAtPoint(pos, column, row)) return QString();
  const int index = FLayout.PhotoAt(column, row);
  if (index < 0) return QString();
  TCatalogItem* photo = FDisplayed[static_cast<size_t>(index)];
  QString text = photo->FileName();
  // A photo with a destination registration gets that album's name on a second line.
  if (engine::TCustomFolder* album = photo->RegistrationAlbum(kDestinationKind))
    text += QStringLiteral("\n") + album->GetDisplayName();
  return text;
}

QRect TFrameCatalogDG::SelectDayButtonRect(const QRect& band) const {
  // 16 pixels from the scroll bar at the grid's right edge, vertically centred in the band.
  const int right = DGCatalog->viewport()->width() - 16;
  // Example: a viewport 600 wide gives right = 584, so the 18-pixel button spans x 566 to 583. In
  // a 30-pixel band it sits 6 pixels below the band's top.
  return QRect(right - 18, band.top() + (band.height() - 18) / 2, 18, 18);
}

void TFrameCatalogDG::DrawBand(QPainter& painter, int row, const QRect& band) {
  // Each cell of the row paints its own part of the band; the text and the button sit at fixed
  // places of the row, so partial repaints of single cells stay seamless.
  painter.setClipRect(band);
  const QPalette& pal = DGCatalog->palette();
  QLinearGradient gradient(band.topLeft(), band.bottomLeft());
  gradient.setColorAt(0, pal.color(QPalette::Highlight).darker(125));
  gradient.setColorAt(1, pal.color(QPalette::Window));
  painter.fillRect(band, gradient);
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(band.topLeft(), band.topRight());
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(band.bottomLeft(), band.bottomRight());
  // The date shown is the shooting date of the row's first photo. A row whose first cell is
  // padding gets no text.
  const int first = FLayout.PhotoAt(0, row);
  const QRect button = SelectDayButtonRect(band);
  if (first >= 0) {
    QFont font = DGCatalog->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(pal.color(QPalette::HighlightedText));
    // The date ends before the select-day button; a narrow strip shows it shortened.
    const QRect full(24, band.top(), std::max(0, button.left() - 4 - 24), band.height());
    const QString text = QFontMetrics(font).elidedText(
        BandDateText(FDisplayed[static_cast<size_t>(first)]->ShootingDate()), Qt::ElideRight,
        full.width());
    painter.drawText(full, Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  // Only the cell whose slice overlaps the button draws it; the clip cuts the rest.
  if (button.intersects(band)) {
    painter.setPen(pal.color(QPalette::ButtonText));
    painter.setBrush(pal.color(QPalette::Button));
    painter.drawRoundedRect(button.adjusted(0, 0, -1, -1), 3, 3);
    painter.drawText(button, Qt::AlignCenter, QStringLiteral("✓"));
    painter.setBrush(Qt::NoBrush);
  }
}

void TFrameCatalogDG::DGCatalogDrawCell(QPainter& painter, int column, int row, const QRect& rect) {
  const QPalette& pal = DGCatalog->palette();
  const QColor gridColour = pal.color(QPalette::Base);
  // In the empty state the drawing ignores the cell clip and covers the whole viewport. The notice
  // has priority over the picture, and the picture over the text alone.
  if (FDisplayed.empty()) {
    const QRect all = DGCatalog->viewport()->rect();
    painter.setClipping(false);
    painter.fillRect(all, gridColour);
    if (!FNotice.isEmpty()) {
      QFont font = DGCatalog->font();
      font.setPointSize(12);
      painter.setFont(font);
      painter.setPen(FViewerLayout ? QColor(Qt::lightGray) : QColor(Qt::gray));
      painter.drawText(all.adjusted(12, 12, -12, -12), Qt::TextWordWrap | Qt::AlignCenter, FNotice);
    } else if (!FEmptyPicture.isEmpty() &&
               !QPixmap(QStringLiteral(":/") + FEmptyPicture).isNull()) {
      const QPixmap picture(QStringLiteral(":/") + FEmptyPicture);
      const QPoint topLeft = all.center() - QPoint(picture.width() / 2, picture.height() / 2);
      painter.drawPixmap(topLeft, picture);
      // With a text as well, the text says under the picture what to do next.
      if (!FEmptyText.isEmpty()) {
        QFont font = DGCatalog->font();
        font.setPointSize(12);
        painter.setFont(font);
        painter.setPen(Qt::darkGray);
        // The text box starts 12 pixels below the picture and runs to the viewport bottom, inset
        // 12 pixels at each side.
        const QRect below(all.left() + 12, topLeft.y() + picture.height() + 12, all.width() - 24,
                          all.bottom() - topLeft.y() - picture.height() - 12);
        painter.drawText(below, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, FEmptyText);
      }
    } else if (!FEmptyText.isEmpty()) {
      QFont font = DGCatalog->font();
      font.setPointSize(12);
      painter.setFont(font);
      painter.setPen(Qt::gray);
      painter.drawText(all.adjusted(12, 12, -12, -12), Qt::TextWordWrap | Qt::AlignLeft,
                       FEmptyText);
    }
    return;
  }
  QRect body = rect;
  const bool band = FLayout.RowHasBand(row);
  // A band row gives its top kBandHeight pixels to the date band; the photo body is what remains
  // below.
  if (band) body.setTop(rect.top() + TCatalogLayout::kBandHeight);
  const int index = FLayout.PhotoAt(column, row);
  // Padding cells (PhotoAt below 0) get only the grid colour.
  painter.fillRect(body, gridColour);
  if (index >= 0) DrawPhotoCell(painter, index, body, index == FFocus);
  if (band) {
    painter.save();
    DrawBand(painter, row,
             QRect(rect.left(), rect.top(), rect.width(), TCatalogLayout::kBandHeight));
    painter.restore();
  }
}

void TFrameCatalogDG::DrawPhotoCell(QPainter& painter, int index, const QRect& rect, bool focused) {
  TCatalogItem* photo = FDisplayed[static_cast<size_t>(index)];
  const QPalette& pal = DGCatalog->palette();
  // The viewer layout uses a black face; otherwise the face is the palette's button colour.
  QColor face = FViewerLayout ? QColor(Qt::black) : pal.color(QPalette::Button);
  // A sorted photo shows the colour of its sort destination (the kind 9 registration).
  if (engine::TCustomFolder* album = photo->RegistrationAlbum(kDestinationKind)) {
    const uint32_t colour = album->Colour();
    // An album without its own colour leaves the default face in place.
    if (colour != engine::kNoFolderColour) face = FromColourRef(colour);
  }
  painter.fillRect(rect, face);
  QRect inner = rect;
  if (IsSelected(photo)) {
    // A selected photo gets a black ring 8 pixels wide: the area inset 4 is filled black, then the
    // area inset 12 is refilled with the face.
    painter.fillRect(rect.adjusted(4, 4, -4, -4), Qt::black);
    painter.fillRect(rect.adjusted(12, 12, -12, -12), face);
    // The focus frame is drawn only for a selected focused photo, and only while the grid has
    // keyboard focus.
    if (focused && DGCatalog->hasFocus()) {
      QStyleOptionFocusRect option;
      option.rect = rect.adjusted(1, 1, -1, -1);
      option.palette = pal;
      DGCatalog->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, DGCatalog);
    }
    // The raised edge then moves 8 pixels inward, inside the selection ring.
    inner = rect.adjusted(8, 8, -8, -8);
  }
  // Raised inner edge.
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(inner.left() + 2, inner.top() + 2, inner.right() - 2, inner.top() + 2);
  painter.drawLine(inner.left() + 2, inner.top() + 2, inner.left() + 2, inner.bottom() - 2);
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(inner.left() + 2, inner.bottom() - 2, inner.right() - 2, inner.bottom() - 2);
  painter.drawLine(inner.right() - 2, inner.top() + 2, inner.right() - 2, inner.bottom() - 2);

  // The thumbnail area, centred horizontally in the (stretched) column.
  const int side = FMetrics.ThumbSide;
  // Example: a 150-pixel cell with a 120-pixel thumbnail side puts the thumbnail 15 pixels from
  // the cell's left edge.
  const int left = rect.left() + (rect.width() - side) / 2;
  const QRect thumb(left, rect.top() + FMetrics.ThumbTop, side, side);
  if (FCache) {
    engine::TThumbnailDrawing drawing;
    // QRect's right and bottom are inclusive, so 1 is added to give the cache exclusive edges.
    const engine::TThumbRect cellRect{thumb.left(), thumb.top(), thumb.right() + 1,
                                      thumb.bottom() + 1};
    // The QImage wraps the bitmap's bytes in place, so it is drawn at once while drawing still
    // holds them. An empty bitmap or a false return draws no thumbnail.
    if (FCache->DrawThumbnail(cellRect, FCompact, FSizeIndex, photo, drawing) &&
        !drawing.Bitmap.Empty()) {
      const QImage image(drawing.Bitmap.Bits(), drawing.Bitmap.Width(), drawing.Bitmap.Height(),
                         static_cast<qsizetype>(drawing.Bitmap.Stride()), QImage::Format_BGR888);
      const QRect target(drawing.ImageRect.Left, drawing.ImageRect.Top, drawing.ImageRect.Width(),
                         drawing.ImageRect.Height());
      painter.drawImage(target, image);
      painter.setPen(pal.color(QPalette::Dark));
      // The frame lies one pixel outside the image's top and left edges.
      painter.drawRect(target.adjusted(-1, -1, 0, 0));
    }
  }

  // Left column of indicators.
  int y = thumb.top();
  const int stars = photo->StarLevel();
  if (stars > 0) {
    // Stars step 8 pixels while each tile is 16 wide, so they overlap on one line. The column then
    // moves down one tile for all of them together.
    for (int i = 0; i < stars; ++i) DrawIndicator(painter, thumb.left() + 8 * i, y, 43);
    y += 16;
  }
  // Each shown flag takes the next 16-pixel slot down the left column, so absent flags leave no
  // gaps.
  auto left16 = [&](bool condition, int image) {
    if (!condition) return;
    DrawIndicator(painter, thumb.left(), y, image);
    y += 16;
  };
  left16(photo->RetakeRequest(), 19);
  left16(photo->DeleteReserve(), 126);
  left16(HasCorrection(*photo), 139);
  const int rotation = photo->GetRotation();
  // Only rotation values 1, 2 and 3 get a tile; any other value shows none.
  left16(rotation == 1, 184);
  left16(rotation == 2, 76);
  left16(rotation == 3, 183);
  // Right column.
  int ry = thumb.top();
  auto right16 = [&](bool condition, int image) {
    if (!condition) return;
    // The 16-pixel tile ends exactly at the thumbnail's right edge.
    DrawIndicator(painter, thumb.right() - 15, ry, image);
    ry += 16;
  };
  right16(photo->RegistrationFlag(), 102);
  right16(photo->ExifState() == 1, 61);
  right16(!photo->Comment().trimmed().isEmpty(), 40);
  // Print reservations from the bottom-left upwards.
  const int prints = photo->PrintCount();
  int px = thumb.left(), py = thumb.bottom() - 15;
  for (int i = 0; i < prints; ++i) {
    DrawIndicator(painter, px, py, 60);
    px += 16;
    if (px + 16 > thumb.right() - 32) {
      px = thumb.left();
      py -= 16;
    }
  }

  // Overlay text.
  QString overlay;
  QColor overlayColour;
  // The retake mark wins over the copied mark when both overlay flags apply.
  if ((FOverlayFlags & 2) != 0 && photo->RetakeRequest()) {
    overlay = QStringLiteral("再");
    overlayColour = Qt::red;
  } else if ((FOverlayFlags & 1) != 0 && photo->IsCopied()) {
    overlay = QStringLiteral("済");
    overlayColour = Qt::blue;
  }
  if (!overlay.isEmpty()) {
    QFont font = DGCatalog->font();
    font.setPointSize(FMetrics.OverlayPoints);
    painter.setFont(font);
    painter.setPen(overlayColour);
    painter.drawText(thumb, Qt::AlignCenter | Qt::TextSingleLine, overlay);
  }

  // Caption.
  if (FMetrics.CaptionHeight <= 0) return;
  const QRect caption(left, rect.top() + FMetrics.CaptionTop, FMetrics.CaptionWidth,
                      FMetrics.CaptionHeight);
  QColor back = FViewerLayout ? QColor(Qt::black) : pal.color(QPalette::Base);
  QColor text = FViewerLayout ? QColor(Qt::white) : pal.color(QPalette::Text);
  // Missing or deleted colouring wins over the retake colouring.
  if (photo->Presence() == engine::psMissing || photo->Presence() == engine::psDeleted) {
    back = Qt::red;
    text = Qt::yellow;
  } else if (photo->RetakeRequest()) {
    back = QColor(255, 220, 220);
    text = QColor(160, 0, 0);
  }
  painter.fillRect(caption, back);
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawRect(caption.adjusted(0, 0, -1, -1));
  QStringList lines;
  if (FCaptionAlbum) {
    engine::TCustomFolder* album = photo->RegistrationAlbum(kDestinationKind);
    // A photo without a destination still gets an empty album line, so the file name keeps its
    // line.
    lines << (album != nullptr ? album->GetDisplayName() : QString());
  }
  if (FCaptionFile) lines << photo->FileName();
  QFont font = DGCatalog->font();
  painter.setFont(font);
  painter.setPen(text);
  const QFontMetrics metrics(font);
  const QRect area = caption.adjusted(2, 2, -2, -2);
  int ly = area.top();
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // A line that overflows is left-aligned so its elided text starts at the edge; a line that
    // fits is centred.
    const bool wide = metrics.horizontalAdvance(line) > area.width();
    // A file name keeps its end (the number and the extension): it is cut near its start.
    const bool fileName = FCaptionFile && i == lines.size() - 1;
    const QString shown = fileName ? ElideFileName(metrics, line, area.width())
                                   : metrics.elidedText(line, Qt::ElideRight, area.width());
    painter.drawText(QRect(area.left(), ly, area.width(), metrics.height()),
                     (wide ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, shown);
    ly += metrics.height();
  }
}

}  // namespace marlo::ui
