#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class QFontMetrics;
class QString;

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::ui {

// Measures of one cell, computed from the thumbnail size and the caption lines.
struct TCatalogCellMetrics {
  int ThumbLeft = 0, ThumbTop = 0, ThumbSide = 0;  // the thumbnail area
  int CaptionLeft = 0, CaptionTop = 0, CaptionWidth = 0, CaptionHeight = 0;
  int CellWidth = 0, CellHeight = 0;
  int OverlayPoints = 8;
};

// border: the system border width; box: the thumbnail size (already halved when compact);
// captionLineHeight: height of one caption line in the grid font; lines: enabled caption lines.
TCatalogCellMetrics ComputeCellMetrics(int border, int box, int captionLineHeight, int lines);

// A file name cut to fit width pixels in a cell caption. Names of one camera differ in their last
// characters (IMG_0001.JPG, IMG_0002.JPG), so the cut keeps as much of the end as fits behind an
// ellipsis, then up to two start characters where room is left: "…0001.JPG" or "IM…0001.JPG",
// never "IMG_….JPG". A name that fits is returned whole; with no room for even one end character,
// the ellipsis alone.
QString ElideFileName(const QFontMetrics& metrics, const QString& name, int width);

// The grid's cells: displayed photos laid out in rows of a fixed number of columns. In date mode
// every shooting day starts a new row (the rest of the previous row is padded with empty cells),
// and a row whose first photo starts a day is taller by the band height and carries a date band.
// Pure data; the grid (UI thread) rebuilds it whenever photos, columns or sizes change.
class TCatalogLayout {
 public:
  static constexpr int kBandHeight = 24;

  // days: the shooting day of each photo (only read in date mode).
  void Build(const std::vector<double>& days, bool dateMode, int columns, int cellHeight);
  // Lays out photos appended after the ones laid out already (days: the new photos' days), with
  // the columns and heights of the last Build. Costs only the new photos: a listing that arrives
  // in batches extends the layout instead of building it again for everything.
  void Extend(const std::vector<double>& days);

  int Columns() const { return FColumns; }
  int RowCount() const { return static_cast<int>(FRowTops.size()); }
  int CellCount() const { return static_cast<int>(FCells.size()); }
  size_t PhotoCount() const { return FPhotoCell.size(); }
  // Photo index of a cell; -1 for a padding cell or a cell beyond the photos.
  int PhotoAt(int column, int row) const;
  // Cell (column, row) of a photo index; false when the index is out of range.
  bool CellOf(int photo, int& column, int& row) const;
  int RowTop(int row) const { return FRowTops.at(static_cast<size_t>(row)); }
  int RowHeight(int row) const;
  bool RowHasBand(int row) const { return FBands.at(static_cast<size_t>(row)) != 0; }
  // The row holding pixel y (in content coordinates), clamped to the rows.
  int RowAtY(int y) const;
  int TotalHeight() const { return FTotalHeight; }

 private:
  int FColumns = 1;
  int FCellHeight = 0;
  bool FDateMode = false;
  double FLastDay = 0;      // the day of the last photo laid out (date mode)
  std::vector<int> FCells;  // row-major, photo index or -1
  std::vector<int> FPhotoCell;
  std::vector<int> FRowTops;
  std::vector<uint8_t> FBands;
  int FTotalHeight = 0;
};

}  // namespace marlo::ui
