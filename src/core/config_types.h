#pragma once

// Value tables of the configuration types: zero-based codes and the texts the program shows.

#include <QString>
#include <QStringList>

namespace marlo::core {

enum class TConfigChangeType : int {
  ctImageTypes = 0,
  ctSortType = 1,
  ctCatalogSize = 2,
  ctInfoTypes = 3,
  ctMakeCatalogOptions = 4,
};

// Sort keys: 0 file name, 1 modified date, 2 shooting date.
QStringList SortTypeNames();
// Information items, bit n of InfoTypes.
QStringList InfoTypeNames();
// Catalog options, bit n of MakeCatalogOptions.
QStringList MakeCatalogOptionNames();
QStringList FolderDepthNames();
QStringList MarkFilterNames();
QStringList ConfigChangeTypeNames();
// The name of a change code, or its number as text when out of the table.
QString ConfigChangeTypeName(int code);

}  // namespace marlo::core
