#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>

namespace marlo::engine {

// Fills the "%s" and "%d" placeholders of a message format in order with the given texts
// ("%%" stands for one percent sign). Missing arguments leave the placeholder empty.
QString FormatText(const QString& format, const QStringList& args);

// A number in the "#,##0" form: thousands separated by commas, no decimals.
QString FormatThousands(int64_t value);

// "yyyy/mm/dd hh:nn:ss" of a date-time value (days since 1899-12-30); empty for 0 (unknown).
QString FormatFileDate(double value);

// Class name and message of a caught exception, for the wrapped messages of module boundaries.
QString ExceptionClassName(const std::exception& e);
QString ExceptionMessage(const std::exception& e);

}  // namespace marlo::engine
