/*
 * Narrows a list of photo records to those whose marks pass a set of mark filters, in either
 * all-must-match or any-match mode. PassesFilter tests one filter bit, PassesMarkFilters combines
 * the bits that are set, and SelectTargetItems compacts the list in place.
 */
#include "engine/select_target_items.h"

#include <algorithm>

#include "core/errors.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

namespace {

bool PassesFilter(const TCatalogItem& item, int bit) {
  switch (bit) {
    case 1:
      return item.RetakeRequest();
    case 2:
    case 3:
    case 4:
      // Bits 2 to 4 map to star levels 1 to 3, so bit 3 passes only level 2.
      return item.StarLevel() == bit - 1;
    case 5:
      return item.StarLevel() != 0;
    case 6:
      return item.PrintCount() != 0;
    case 7:
      return item.DeleteReserve();
    default:
      return false;
  }
}

}  // namespace

bool PassesMarkFilters(const TCatalogItem& item, TMarkFilterSet filters, bool allMustMatch) {
  if (allMustMatch) {
    if (filters == 0) return false;
    // Bit 0 is skipped here, so filters of 0x01 alone pass every record, while 0x0C (star levels 1
    // and 2 together) passes none.
    for (int bit = 1; bit < 8; ++bit)
      if ((filters >> bit) & 1u)
        if (!PassesFilter(item, bit)) return false;
    return true;
  }
  if (filters & mfsAllFiles) return true;
  for (int bit = 1; bit < 8; ++bit)
    if ((filters >> bit) & 1u)
      if (PassesFilter(item, bit)) return true;
  return false;
}

void SelectTargetItems(TMarkFilterSet filters, bool allMustMatch,
                       std::vector<TCatalogItem*>& items) {
  try {
    const auto kept = std::remove_if(items.begin(), items.end(), [&](TCatalogItem* item) {
      return item == nullptr || !PassesMarkFilters(*item, filters, allMustMatch);
    });
    items.erase(kept, items.end());
  } catch (const ENorkaException& e) {
    throw ENorkaEngineError(
        core::FormatErrorOccurred(QStringLiteral("NorkaEngineSelectTargetItems"), e));
  }
}

}  // namespace marlo::engine
