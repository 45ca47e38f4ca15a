#include "engine/text_format.h"

#include "core/file_functions.h"
#include "platform/exception.h"

namespace marlo::engine {

QString FormatText(const QString& format, const QStringList& args) {
  QString out;
  out.reserve(format.size() + 32);
  int next = 0;
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (c == u'%' && i + 1 < format.size()) {
      const QChar k = format.at(i + 1);
      if (k == u's' || k == u'd') {
        if (next < args.size()) out += args.at(next);
        ++next;
        ++i;
        continue;
      }
      if (k == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

QString FormatThousands(int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  QString digits = QString::number(magnitude);
  for (int pos = digits.size() - 3; pos > 0; pos -= 3) digits.insert(pos, u',');
  return negative ? QStringLiteral("-") + digits : digits;
}

QString FormatFileDate(double value) {
  if (value == 0.0) return {};
  const QDateTime dt = core::DateTimeToQDateTime(value);
  return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : QString();
}

QString ExceptionClassName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const ENorkaException*>(&e)) return own->ClassName();
  return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception& e) {
  if (const auto* own = dynamic_cast<const ENorkaException*>(&e)) return own->Message();
  return QString::fromUtf8(e.what());
}

}  // namespace marlo::engine
