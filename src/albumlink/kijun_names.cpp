/*
 * Finds a standard's display name by a linear scan of the bridge library's table, decoding UTF-8.
 */
#include "albumlink/kijun_names.h"

#include "qorvix_kijun.h"

namespace marlo::albumlink {

QString NumberToKijunName(int32_t number) {
  for (const TQorvixKijunEntry& entry : QorvixKijunTable)
    if (entry.Number == number) return QString::fromUtf8(entry.Name);
  return QString();
}

}  // namespace marlo::albumlink
