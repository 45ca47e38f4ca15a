/*
 * Converts calendar day counts to and from year, month, day and hour, and builds the names of the
 * calendar nodes. Every decoder goes through imaging::DecodeDateTime and then checks the result
 * with QDate::isValid, so an undecodable date yields an empty name or an hour of -1 instead of
 * garbage fields. Encoding yields 0 when the date is impossible.
 */
#include "engine/calendar_dates.h"

#include <QDate>

#include "imaging/exif_types.h"

namespace marlo::engine {

namespace {

// Zero-pads to at least the given width, for example Padded(5, 2) gives "05"; the width is a
// minimum, so longer numbers are kept whole.
QString Padded(int value, int width) {
  return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

}  // namespace

bool DecodeCalendarDate(double date, int& year, int& month, int& day) {
  int hour, minute, second, msec;
  imaging::DecodeDateTime(date, year, month, day, hour, minute, second, msec);
  return QDate::isValid(year, month, day);
}

int CalendarHour(double date) {
  int year, month, day, hour, minute, second, msec;
  imaging::DecodeDateTime(date, year, month, day, hour, minute, second, msec);
  return QDate::isValid(year, month, day) ? hour : -1;
}

double EncodeCalendarDate(int year, int month, int day) {
  double value = 0;
  return imaging::TryEncodeDate(year, month, day, value) ? value : 0.0;
}

QString CalendarYearName(double date) {
  int y, m, d;
  if (!DecodeCalendarDate(date, y, m, d)) return QString();
  return Padded(y, 4) + u'年';
}

QString CalendarMonthName(double date) {
  int y, m, d;
  if (!DecodeCalendarDate(date, y, m, d)) return QString();
  return Padded(m, 2) + u'月';
}

QString CalendarDayName(double date) {
  // Sunday first, as the locale's abbreviated day names.
  static const char16_t kWeekdays[] = u"日月火水木金土";
  int y, m, d;
  if (!DecodeCalendarDate(date, y, m, d)) return QString();
  // For example, Tuesday (dayOfWeek 2) stays 2 and picks the third character of the table.
  const int weekday = QDate(y, m, d).dayOfWeek() % 7;  // 7 (Sunday) becomes 0
  return Padded(d, 2) + QStringLiteral("日(") + QChar(kWeekdays[weekday]) + u')';
}

}  // namespace marlo::engine
