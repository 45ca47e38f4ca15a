/*
 * Builds the text that describes one photo: eight catalog lines from the record, then one line per
 * Exif item read from the file, all with the same label:value format. The Exif items follow a
 * fixed display order, built once and shared. A failure on any single Exif item still yields a
 * line holding the item's name and "---", so the Exif part always has one line per item of the
 * order.
 */
#include "projects/photo_info_text.h"

#include "engine/catalog_item.h"
#include "imaging/exif_format.h"
#include "imaging/exif_item.h"

namespace marlo::projects {

namespace {

// The format is handed to both DisplayTextLabelled and FormatText, so catalog and Exif lines line
// up in one column.
const QString kLineFormat = QStringLiteral("%-17s:%s");
const QString kMissing = QStringLiteral("---");

// Labels of DisplayText kinds 0..7.
const char16_t* const kCatalogLabels[8] = {u"ファイル名", u"拡張子",         u"画像サイズ",
                                           u"色数",       u"ファイルサイズ", u"更新日時",
                                           u"コメント",   u"フォルダ"};

// The lists write each value from 0 to 94 exactly once, 95 entries in all, in the order the panel
// shows them; next is the write position.
std::array<imaging::TExifInfoType, imaging::ExifInfoCount> BuildOrder() {
  std::array<imaging::TExifInfoType, imaging::ExifInfoCount> order{};
  size_t next = 0;
  auto add = [&](int first, int last) {
    for (int i = first; i <= last; ++i) order[next++] = static_cast<imaging::TExifInfoType>(i);
  };
  for (int i : {0, 1, 3, 4, 5, 6, 7, 2, 10, 8, 9}) add(i, i);
  add(11, 19);
  add(49, 49);
  add(20, 43);
  for (int i : {46, 62, 47, 50, 44, 45, 52, 53, 57, 51, 54, 55, 56, 58, 59, 60, 61, 63, 48})
    add(i, i);
  add(64, 94);
  return order;
}

}  // namespace

const std::array<imaging::TExifInfoType, imaging::ExifInfoCount>& ExifDisplayOrder() {
  // Built on first call only; a function-local static is initialised once even when threads race.
  static const auto order = BuildOrder();
  return order;
}

QStringList CatalogInfoLines(const engine::TCatalogItem& item) {
  QStringList lines;
  for (int kind = 0; kind < 8; ++kind)
    lines << item.DisplayTextLabelled(kind, true, kLineFormat,
                                      QString::fromUtf16(kCatalogLabels[kind]));
  return lines;
}

QStringList ExifInfoLines(const QString& path) {
  // A file without Exif, or with damaged Exif, leaves the items absent; loading never raises.
  imaging::TExifItem exif;
  exif.LoadFromFile(path);
  QStringList lines;
  for (imaging::TExifInfoType item : ExifDisplayOrder()) {
    QString line;
    // Catching here keeps one line per item, so the Exif lines keep the same count and order for
    // any file.
    try {
      line = exif.GetItemLine(item, true, kMissing, kLineFormat);
    } catch (...) {
      line = imaging::FormatText(kLineFormat, {imaging::ExifItemName(item), kMissing});
    }
    lines << line;
  }
  return lines;
}

QString PhotoMemoText(const engine::TCatalogItem& item) {
  // Catalog lines come first, then the Exif lines, joined with bare LF, not CR LF.
  return (CatalogInfoLines(item) + ExifInfoLines(item.FullPath())).join(u'\n');
}

}  // namespace marlo::projects
