#pragma once

#include <QString>
#include <cstdint>

#include "imaging/exif_format.h"

namespace marlo::engine {

// Message formats ("%s", "%-10s", "%d" ...) are filled by the one formatter of the Exif texts.
using imaging::FormatText;

// A number in the "#,##0" form: thousands separated by commas, no decimals.
QString FormatThousands(int64_t value);

// "yyyy/mm/dd hh:nn:ss" of a date-time value (days since 1899-12-30); empty for 0 (unknown).
QString FormatFileDate(double value);

}  // namespace marlo::engine
