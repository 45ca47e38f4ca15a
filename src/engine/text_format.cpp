/*
 * Turns integers and stored date-time values into display text.
 */
#include "engine/text_format.h"

#include "core/file_functions.h"

namespace marlo::engine {

QString FormatThousands(int64_t value) {
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps the most negative int64_t representable, e.g. -1234567
  // gives 1234567.
  const uint64_t magnitude =
      negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  QString digits = QString::number(magnitude);
  // Inserts from the right: "1234567" takes commas at 4, then 1, giving "1,234,567".
  for (int pos = digits.size() - 3; pos > 0; pos -= 3) digits.insert(pos, u',');
  return negative ? QStringLiteral("-") + digits : digits;
}

QString FormatFileDate(double value) {
  if (value == 0.0) return {};
  const QDateTime dt = core::DateTimeToQDateTime(value);
  return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QString();
}

}  // namespace marlo::engine
