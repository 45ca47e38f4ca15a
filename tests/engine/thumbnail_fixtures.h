#pragma once

// Fixtures of the thumbnail tests: photos with or without Exif and Exif thumbnails (JPEG or
// plain rows), a disk folder of them, and helpers to look at bitmaps.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/test_support.h"
#include "core/file_functions.h"
#include "engine/catalog_item.h"
#include "engine/folder_root.h"
#include "imaging/bitmap24.h"
#include "imaging/decode_fixtures.h"
#include "imaging/ext_items.h"

namespace marlo::test {

struct TRgb {
  int R, G, B;
};

inline constexpr TRgb kRed{200, 40, 30};
inline constexpr TRgb kBlue{20, 60, 220};
inline constexpr TRgb kGreen{30, 190, 40};
inline constexpr TRgb kYellow{220, 200, 20};

// A JPEG of one colour.
inline QByteArray SolidJpeg(int width, int height, TRgb c, int quality = 95) {
  const TTwoColour colours{{uint8_t(c.R), uint8_t(c.G), uint8_t(c.B)},
                           {uint8_t(c.R), uint8_t(c.G), uint8_t(c.B)}};
  return EncodeTestJpeg(width, height, false, false, colours, quality);
}

// A JPEG whose left half is red and right half blue, so that turns can be told apart.
inline QByteArray RedBlueJpeg(int width, int height) {
  return EncodeTestJpeg(width, height, false, false, TTwoColour{{200, 40, 30}, {20, 60, 220}}, 95);
}

// What an Exif block holds in these fixtures. Thumbnail compression 0 means no IFD1.
struct TExifSpec {
  int Orientation = 1;
  QByteArray DateTimeOriginal;  // "yyyy:mm:dd hh:nn:ss", empty for none
  int ThumbCompression = 0;     // 0 none, 1 plain RGB rows, 6 JPEG
  int ThumbWidth = 0;
  int ThumbHeight = 0;
  int ThumbOrientation = 1;
  QByteArray ThumbData;
};

inline TExifSpec ExifOf(int orientation, const QByteArray& dateTimeOriginal = {}) {
  TExifSpec spec;
  spec.Orientation = orientation;
  spec.DateTimeOriginal = dateTimeOriginal;
  return spec;
}

inline TExifSpec ExifThumbnail(int compression, int width, int height, int orientation,
                               const QByteArray& data) {
  TExifSpec spec;
  spec.ThumbCompression = compression;
  spec.ThumbWidth = width;
  spec.ThumbHeight = height;
  spec.ThumbOrientation = orientation;
  spec.ThumbData = data;
  return spec;
}

namespace detail {

inline void Put16(QByteArray& b, int at, int v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
inline void Put32(QByteArray& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

struct TEntry {
  int Tag, Type;
  uint32_t Count, Value;
};

// Writes a directory at the end of b (entries given sorted) and returns its offset.
inline int WriteIfd(QByteArray& b, const std::vector<TEntry>& entries, uint32_t next) {
  const int at = static_cast<int>(b.size());
  b.resize(at + 2 + 12 * static_cast<int>(entries.size()) + 4);
  Put16(b, at, static_cast<int>(entries.size()));
  int p = at + 2;
  for (const TEntry& e : entries) {
    Put16(b, p, e.Tag);
    Put16(b, p + 2, e.Type);
    Put32(b, p + 4, e.Count);
    if (e.Type == 3 && e.Count == 1) {
      Put32(b, p + 8, 0);
      Put16(b, p + 8, static_cast<int>(e.Value));
    } else {
      Put32(b, p + 8, e.Value);
    }
    p += 12;
  }
  Put32(b, p, next);
  return at;
}

}  // namespace detail

// A little-endian Exif APP1 segment built by hand: IFD0 (orientation, Exif pointer), the Exif
// directory (DateTimeOriginal when given) and IFD1 with the thumbnail when given.
inline QByteArray ExifApp1(const TExifSpec& spec) {
  using detail::TEntry;
  QByteArray tiff("II\x2A\x00\x08\x00\x00\x00", 8);
  // Layout: IFD0 at 8 (2 entries), then the Exif directory, IFD1, the date and the thumbnail.
  const int ifd0Size = 2 + 2 * 12 + 4;
  const int exifAt = 8 + ifd0Size;
  const int exifEntries = spec.DateTimeOriginal.isEmpty() ? 0 : 1;
  const int exifSize = 2 + exifEntries * 12 + 4;
  const int ifd1At = exifAt + exifSize;
  const bool thumb = spec.ThumbCompression != 0;
  const int ifd1Entries = thumb ? 6 : 0;
  const int ifd1Size = thumb ? 2 + ifd1Entries * 12 + 4 : 0;
  const int dateAt = ifd1At + ifd1Size;
  const int thumbAt = dateAt + (exifEntries ? 20 : 0);
  detail::WriteIfd(tiff,
                   {{0x0112, 3, 1, uint32_t(spec.Orientation)}, {0x8769, 4, 1, uint32_t(exifAt)}},
                   thumb ? uint32_t(ifd1At) : 0);
  std::vector<TEntry> exif;
  if (exifEntries) exif.push_back({0x9003, 2, 20, uint32_t(dateAt)});
  detail::WriteIfd(tiff, exif, 0);
  if (thumb) {
    const auto size = uint32_t(spec.ThumbData.size());
    if (spec.ThumbCompression == 1) {
      detail::WriteIfd(tiff,
                       {{0x0100, 3, 1, uint32_t(spec.ThumbWidth)},
                        {0x0101, 3, 1, uint32_t(spec.ThumbHeight)},
                        {0x0103, 3, 1, 1},
                        {0x0111, 4, 1, uint32_t(thumbAt)},
                        {0x0112, 3, 1, uint32_t(spec.ThumbOrientation)},
                        {0x0117, 4, 1, size}},
                       0);
    } else {
      detail::WriteIfd(tiff,
                       {{0x0100, 3, 1, uint32_t(spec.ThumbWidth)},
                        {0x0101, 3, 1, uint32_t(spec.ThumbHeight)},
                        {0x0103, 3, 1, 6},
                        {0x0112, 3, 1, uint32_t(spec.ThumbOrientation)},
                        {0x0201, 4, 1, uint32_t(thumbAt)},
                        {0x0202, 4, 1, size}},
                       0);
    }
  }
  if (exifEntries) tiff += spec.DateTimeOriginal.left(19).leftJustified(19, ' ') + '\0';
  if (thumb) tiff += spec.ThumbData;
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment;
  segment += char(0xFF);
  segment += char(0xE1);
  segment += char(((payload.size() + 2) >> 8) & 0xFF);
  segment += char((payload.size() + 2) & 0xFF);
  return segment + payload;
}

// The JPEG with the Exif segment right after its SOI.
inline QByteArray WithExif(const QByteArray& jpeg, const TExifSpec& spec) {
  return jpeg.left(2) + ExifApp1(spec) + jpeg.mid(2);
}

// Plain RGB rows of one colour, as an uncompressed Exif thumbnail holds them.
inline QByteArray PlainRows(int width, int height, TRgb c) {
  QByteArray rows;
  rows.reserve(width * height * 3);
  for (int i = 0; i < width * height; ++i) {
    rows += char(c.R);
    rows += char(c.G);
    rows += char(c.B);
  }
  return rows;
}

// A disk folder of photos and the folder object that lists them (scanned on Scan()).
struct TPhotoFolder {
  QString Path;
  std::unique_ptr<engine::TFolderRoot> Root;

  explicit TPhotoFolder(const QString& prefix = QStringLiteral("photos"))
      : Path(MakeTempFolder(prefix)) {
    core::TDriveInfoRec volume;
    core::GetVolumeRecord(Path, volume);
    volume.RootPath = Path;
    Root = std::make_unique<engine::TFolderRoot>(volume);
  }
  QString Write(const QString& name, const QByteArray& data) const {
    return WriteTestJpeg(Path, name, data);
  }
  // Lists the folder; the photos in name order.
  std::vector<engine::TCatalogItem*> Scan() const {
    imaging::TExtItems table;
    table.Build(imaging::fksJpegOnly);
    Root->ScanFiles(table, nullptr);
    std::vector<engine::TCatalogItem*> items;
    Root->GetItems(items);
    return items;
  }
};

// Mean blue, green, red of a rectangle of the bitmap.
struct TMeanBgr {
  double B = 0, G = 0, R = 0;
};
inline TMeanBgr MeanOf(const imaging::TBitmap24& bitmap, int x0, int y0, int x1, int y1) {
  TMeanBgr m;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = bitmap.ScanLine(y) + x0 * 3;
    for (int x = x0; x < x1; ++x, p += 3, ++n) {
      m.B += p[0];
      m.G += p[1];
      m.R += p[2];
    }
  }
  if (n > 0) {
    m.B /= n;
    m.G /= n;
    m.R /= n;
  }
  return m;
}

// True when the mean colour of the bitmap's centre is within tolerance of c.
inline bool CentreIs(const imaging::TBitmap24& bitmap, TRgb c, double tolerance = 12) {
  if (bitmap.Empty()) return false;
  const int w = bitmap.Width(), h = bitmap.Height();
  const TMeanBgr m = MeanOf(bitmap, w / 4, h / 4, w - w / 4, h - h / 4);
  return std::abs(m.R - c.R) <= tolerance && std::abs(m.G - c.G) <= tolerance &&
         std::abs(m.B - c.B) <= tolerance;
}

// A bitmap of one colour.
inline imaging::TBitmap24 SolidBitmap(int width, int height, TRgb c) {
  imaging::TBitmap24 bitmap(width, height);
  bitmap.Fill(uint8_t(c.B), uint8_t(c.G), uint8_t(c.R));
  return bitmap;
}

}  // namespace marlo::test
