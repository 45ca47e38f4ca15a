#pragma once

#include <QString>
#include <cstdint>

namespace marlo::albumlink {

// The display name of an electronic-delivery standard number; empty for a number not in the
// table. The table is the album application's own and matches the one the bridge library
// writes into its construction lists. Any thread.
QString NumberToKijunName(int32_t number);

}  // namespace marlo::albumlink
