#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "imaging/exif_types.h"

namespace marlo::engine {
class TCatalogItem;
}

namespace marlo::projects {

// The texts that describe one photo in the overwrite question (and in the photo information
// panels): its catalog facts and its Exif items, one "%-17s:%s" line each.

// The Exif items in the order the program shows them: the camera and its texts, the dates, the
// picture, the exposure, the GPS items last.
const std::array<imaging::TExifInfoType, imaging::ExifInfoCount>& ExifDisplayOrder();

// The eight catalog lines of a record: file name, extension, image size, pixel format, file
// size, file date, comment and folder. Any thread.
QStringList CatalogInfoLines(const engine::TCatalogItem& item);

// One line per item of ExifDisplayOrder read from the file, "---" for what it lacks (every item
// of a file without Exif). Reads the file; never raises. Any thread (its own reader).
QStringList ExifInfoLines(const QString& path);

// The catalog lines followed by the Exif lines of the record's file, joined by line breaks.
QString PhotoMemoText(const engine::TCatalogItem& item);

}  // namespace marlo::projects
