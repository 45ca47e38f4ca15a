/*
 * Implements locale-aware number formatting and the printf-like formatter of the Exif value texts.
 * FormatText walks the format and consumes one QVariant per directive. It pads each piece by
 * display columns, which DisplayWidth counts. Both its %n directive and FormatPicture end in
 * FormatFixed. FormatFixed rounds with QString::number, trims optional zeros, pads the integer
 * digits, and adds the locale's group separator and decimal point. Malformed formats, missing
 * arguments and non-finite numbers throw std::invalid_argument.
 */
#include "imaging/exif_format.h"

#include <QLocale>
#include <cmath>
#include <stdexcept>

namespace marlo::imaging {

namespace {

// Digits of a non-negative number with the locale's separators.
QString GroupDigits(const QString& digits, bool group) {
  if (!group) return digits;
  const QString sep = QLocale().groupSeparator();
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A separator goes before each digit that has a multiple of three digits after it: for
    // "1234567" (n = 7) before indexes 1 and 4, giving 1,234,567.
    if (i > 0 && (n - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

QString FormatFixed(double value, int decimals, int maxDecimals, int minIntDigits, bool group) {
  if (!std::isfinite(value)) throw std::invalid_argument("not a number");
  const bool negative = value < 0;
  // Rounds to the largest number of decimals, then drops trailing zeros down to the minimum: 2.5
  // with minimum 1 and maximum 2 is "2.50", then "2.5".
  QString text = QString::number(std::fabs(value), 'f', maxDecimals);
  QString whole = text, frac;
  const qsizetype dot = text.indexOf(u'.');
  if (dot >= 0) {
    whole = text.left(dot);
    frac = text.mid(dot + 1);
  }
  while (frac.size() > decimals && frac.endsWith(u'0')) frac.chop(1);
  while (whole.size() < minIntDigits) whole.prepend(u'0');
  // Tested after rounding, so -0.001 with two decimals prints "0.00" rather than "-0.00".
  const bool roundsToZero = whole.count(u'0') == whole.size() && frac.count(u'0') == frac.size();
  QString out = GroupDigits(whole, group);
  if (!frac.isEmpty()) out += QLocale().decimalPoint() + frac;
  if (negative && !roundsToZero) out.prepend(u'-');
  return out;
}

bool IsWide(char32_t c) {
  if (c >= 0xFF61 && c <= 0xFF9F) return false;  // half-width katakana
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || c == 0x2190 || c == 0x221E || c >= 0x20000;
}

QString Pad(const QString& text, int width, bool left) {
  const int w = DisplayWidth(text);
  // Text already as wide as width or wider is returned whole, never truncated.
  if (w >= width) return text;
  const QString fill(width - w, u' ');
  return left ? text + fill : fill + text;
}

}  // namespace

int DisplayWidth(const QString& text) {
  int width = 0;
  for (char32_t c : text.toUcs4()) width += IsWide(c) ? 2 : 1;
  return width;
}

QString FormatNumber(double value, int decimals) {
  return FormatFixed(value, decimals, decimals, 1, true);
}

QString FormatPicture(const QString& picture, double value) {
  QString prefix, suffix, spec;
  bool inNumber = false, numberDone = false, quoted = false;
  for (QChar c : picture) {
    if (c == u'"') {
      quoted = !quoted;
      if (inNumber) {
        inNumber = false;
        numberDone = true;
      }
      continue;
    }
    // Only the first unquoted run of #, 0, comma and dot is the number; later such characters, and
    // any closed by a quote, go into the suffix as text.
    const bool numeric = !quoted && !numberDone && QStringLiteral("#0,.").contains(c);
    if (numeric) {
      inNumber = true;
      spec += c;
      continue;
    }
    if (inNumber) {
      inNumber = false;
      numberDone = true;
    }
    (numberDone ? suffix : prefix) += c;
  }
  const qsizetype dot = spec.indexOf(u'.');
  const QString intPart = dot >= 0 ? spec.left(dot) : spec;
  const QString fracPart = dot >= 0 ? spec.mid(dot + 1) : QString();
  // For "#,##0.##": the integer part "#,##0" gives minInt 1 and grouping; "##" gives minDec 0 and
  // maxDec 2. So 1234.5 prints as 1,234.5 and 7 prints as 7.
  const int minInt = static_cast<int>(intPart.count(u'0'));
  const int minDec = static_cast<int>(fracPart.count(u'0'));
  const int maxDec = static_cast<int>(fracPart.count(u'0') + fracPart.count(u'#'));
  return prefix + FormatFixed(value, minDec, maxDec, minInt, intPart.contains(u',')) + suffix;
}

QString FormatText(const QString& format, std::initializer_list<QVariant> args) {
  QString out;
  auto arg = args.begin();
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c != u'%') {
      out += c;
      continue;
    }
    // "%%" emits one percent sign and consumes no argument.
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    ++i;
    bool left = false;
    if (i < format.size() && format[i] == u'-') {
      left = true;
      ++i;
    }
    int width = 0, precision = -1;
    while (i < format.size() && format[i].isDigit()) width = width * 10 + format[i++].digitValue();
    if (i < format.size() && format[i] == u'.') {
      precision = 0;
      ++i;
      while (i < format.size() && format[i].isDigit())
        precision = precision * 10 + format[i++].digitValue();
    }
    // The argument is taken before the letter is checked, so an unknown directive still throws
    // rather than shifting later arguments.
    if (i >= format.size()) throw std::invalid_argument("format ends inside a directive");
    if (arg == args.end()) throw std::invalid_argument("format has too few arguments");
    const QVariant& a = *arg++;
    QString piece;
    // Directive letters match in either case, so %S, %D and %N work too.
    switch (format[i].toLower().unicode()) {
      case u's':
        piece = a.toString();
        // Precision cuts %s to that many characters; %d ignores both precision and fraction.
        if (precision >= 0) piece.truncate(precision);
        break;
      case u'd':
        piece = QString::number(a.toLongLong());
        break;
      case u'n':
        // Without a precision %n shows two decimals; "%.0n" shows none.
        piece = FormatNumber(a.toDouble(), precision < 0 ? 2 : precision);
        break;
      default:
        throw std::invalid_argument("unknown format directive");
    }
    out += Pad(piece, width, left);
  }
  return out;
}

}  // namespace marlo::imaging
