#pragma once

#include <QString>

namespace marlo::engine {

// Date helpers of the calendar nodes. Dates are day counts since 1899-12-30 (the fraction is
// the time of day).

// Year, month and day of a date; false for NaN, infinity and values beyond any calendar.
bool DecodeCalendarDate(double date, int& year, int& month, int& day);
// Hour of the time of day (0..23); -1 when the date cannot be decoded.
int CalendarHour(double date);
// The day count of a calendar date; 0 for an impossible date.
double EncodeCalendarDate(int year, int month, int day);
// Node names: "2009年", "05月", "12日(火)" (the weekday abbreviated as the Japanese locale does).
QString CalendarYearName(double date);
QString CalendarMonthName(double date);
QString CalendarDayName(double date);

}  // namespace marlo::engine
