/*
 * Computes the pixel measures of one grid cell, cuts file names to fit a caption, and maps the
 * displayed photos onto grid cells. Build stores the column count, cell height and date mode,
 * clears the layout and hands all photos to Extend. Extend appends to four parallel tables: FCells
 * (row-major photo indexes, -1 for padding), FPhotoCell (each photo's cell), FBands (one band flag
 * per row) and FRowTops (each row's top, running sum of row heights). PhotoAt, CellOf, RowHeight
 * and RowAtY only read these tables.
 */
#include "ui/catalog/catalog_layout.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cmath>

namespace marlo::ui {

QString ElideFileName(const QFontMetrics& metrics, const QString& name, int width) {
  if (metrics.horizontalAdvance(name) <= width) return name;
  const QString ellipsis(QChar(0x2026));
  const int n = static_cast<int>(name.size());
  const auto shown = [&](int head, int tail) {
    return name.left(head) + ellipsis + name.right(tail);
  };
  const auto fits = [&](int head, int tail) {
    return metrics.horizontalAdvance(shown(head, tail)) <= width;
  };
  // First the longest end behind the ellipsis alone (the shown text grows with the end, so a
  // binary search finds it), then up to two start characters where room is left.
  int low = 0, high = n - 1;  // low 0 stands for the ellipsis alone
  // The search keeps low as a tail length known to fit, and high starts at n - 1 so at least one
  // character is always cut; mid rounds up so low = mid always makes progress. Example: n 12 gives
  // mid 6 first; if the ellipsis and the last 6 characters fit, low becomes 6, else high becomes
  // 5.
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (fits(0, mid))
      low = mid;
    else
      high = mid - 1;
  }
  if (low == 0) return ellipsis;
  // The head + 1 + low < n test keeps at least one character hidden behind the ellipsis, so the
  // result never spells out the whole name.
  int head = 0;
  while (head < 2 && head + 1 + low < n && fits(head + 1, low)) ++head;
  return shown(head, low);
}

// Example: border 1, box 96, line height 16, 2 lines gives a 100 px thumbnail at (8, 8), a 36 px
// caption from y 110, a 116 x 152 cell and 68 overlay points.
TCatalogCellMetrics ComputeCellMetrics(int border, int box, int captionLineHeight, int lines) {
  TCatalogCellMetrics m;
  m.ThumbLeft = 8 * border;
  m.ThumbTop = 8 * border;
  m.ThumbSide = box + 4 * border;
  m.CaptionHeight = lines > 0 ? lines * captionLineHeight + 4 * border : 0;
  m.CaptionLeft = m.ThumbLeft;
  m.CaptionTop = m.ThumbTop + m.ThumbSide + 2 * border;
  m.CaptionWidth = box + 4 * border;
  m.CellWidth = box + 20 * border;
  m.CellHeight = box + m.CaptionHeight + 20 * border;
  m.OverlayPoints = std::max(6, m.CellHeight / 2 - 8);
  return m;
}

void TCatalogLayout::Build(const std::vector<double>& days, bool dateMode, int columns,
                           int cellHeight) {
  // At least one column, so the modulo and division in Extend and CellOf never divide by zero.
  FColumns = std::max(1, columns);
  FCellHeight = cellHeight;
  FDateMode = dateMode;
  // An empty FPhotoCell is what makes Extend start from scratch.
  FPhotoCell.clear();
  Extend(days);
}

void TCatalogLayout::Extend(const std::vector<double>& days) {
  const size_t columns = static_cast<size_t>(FColumns);
  if (FPhotoCell.empty()) {
    FCells.clear();
    FBands.clear();
    FRowTops.clear();
    FTotalHeight = 0;
  } else {
    // The padding after the last photo goes; its row and the rows above it stay as they are.
    FCells.resize(static_cast<size_t>(FPhotoCell.back()) + 1);
  }
  const size_t laidOut = FPhotoCell.size();
  FPhotoCell.reserve(laidOut + days.size());
  for (size_t k = 0; k < days.size(); ++k) {
    const double day = std::floor(days[k]);
    // Days are floored, so two times on the same day compare equal; the very first photo always
    // starts a day in date mode.
    const bool newDay = FDateMode && (laidOut + k == 0 || day != FLastDay);
    // The open row is padded with -1 cells up to a column boundary, so the new day starts a fresh
    // row.
    if (newDay) {
      while (FCells.size() % columns != 0) FCells.push_back(-1);
      FLastDay = day;
    }
    // A flag is pushed each time a cell starts a row, and it is 1 only when that row opens with a
    // new day.
    if (FCells.size() % columns == 0) FBands.push_back(newDay ? 1 : 0);
    FPhotoCell.push_back(static_cast<int>(FCells.size()));
    FCells.push_back(static_cast<int>(laidOut + k));
  }
  if (FBands.empty()) FBands.push_back(0);  // at least one row
  // Pads the last row to a full row of -1 cells, so PhotoAt can index any column of any row.
  FCells.resize(FBands.size() * columns, -1);
  // Only rows new since the last call get a top; earlier tops stay. Example: cell height 150 and
  // flags 1, 0, 1 give tops 0, 174, 324 and a total of 498.
  for (size_t row = FRowTops.size(); row < FBands.size(); ++row) {
    FRowTops.push_back(FTotalHeight);
    FTotalHeight += FCellHeight + (FBands[row] != 0 ? kBandHeight : 0);
  }
}

int TCatalogLayout::PhotoAt(int column, int row) const {
  if (column < 0 || column >= FColumns || row < 0 || row >= RowCount()) return -1;
  return FCells[static_cast<size_t>(row * FColumns + column)];
}

bool TCatalogLayout::CellOf(int photo, int& column, int& row) const {
  if (photo < 0 || photo >= static_cast<int>(FPhotoCell.size())) return false;
  const int cell = FPhotoCell[static_cast<size_t>(photo)];
  column = cell % FColumns;
  row = cell / FColumns;
  return true;
}

int TCatalogLayout::RowHeight(int row) const {
  return FCellHeight + (RowHasBand(row) ? kBandHeight : 0);
}

int TCatalogLayout::RowAtY(int y) const {
  if (FRowTops.empty()) return 0;
  // upper_bound finds the first row starting below y, so the row before it holds y. With tops 0,
  // 174, 324, y 200 finds index 2 and gives row 1; y past the end gives the last row.
  auto it = std::upper_bound(FRowTops.begin(), FRowTops.end(), y);
  if (it == FRowTops.begin()) return 0;
  return static_cast<int>(it - FRowTops.begin()) - 1;
}

}  // namespace marlo::ui
