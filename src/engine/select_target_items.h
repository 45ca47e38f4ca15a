#pragma once

#include <cstdint>
#include <vector>

namespace marlo::engine {

class TCatalogItem;

// A set of mark filters, bit n for filter n: 0 all files, 1 retake request set, 2 star level 1,
// 3 star level 2, 4 star level 3, 5 any star level, 6 print reservations, 7 delete reservation.
using TMarkFilterSet = uint8_t;
inline constexpr TMarkFilterSet mfsAllFiles = 0x01;

// True when the item passes the mark filters: with allMustMatch, at least one filter is set and
// the item passes every set filter among 1..7; otherwise filter 0 is set or the item passes at
// least one set filter among 1..7.
bool PassesMarkFilters(const TCatalogItem& item, TMarkFilterSet filters, bool allMustMatch);

// Keeps the items that pass the mark filters, drops the others and the empty entries, and
// compacts the list (the order stays). Reads the items' marks under their own locks; any
// thread. Failures are raised as ENorkaEngineError naming the operation.
void SelectTargetItems(TMarkFilterSet filters, bool allMustMatch,
                       std::vector<TCatalogItem*>& items);

}  // namespace marlo::engine
