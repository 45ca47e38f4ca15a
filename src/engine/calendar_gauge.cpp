// The gauge bars of the calendar nodes: photos per hour of a day, per day of a month, per month
// of a year and per year of the whole calendar. Counts are of visible photos (not unavailable).
#include <QDate>

#include "engine/calendar.h"
#include "engine/calendar_dates.h"
#include "engine/catalog_item.h"

namespace marlo::engine {

namespace {

// Replaces every bar with a default one (count 0, no node), so nothing from an earlier call
// survives; FirstNumber is the number of bar 0.
void Resize(TCalendarGuageRecords& records, int first, int count) {
  records.FirstNumber = first;
  records.Count = count;
  records.Records.assign(static_cast<size_t>(count), TCalendarGuageRecord());
}

}  // namespace

void TCalendarDay::GetGauge(TCalendarGuageRecords& records) const {
  Resize(records, 0, 24);
  int y, m, d;
  // Re-encoding the decoded date drops the time of day. For example, 40000.75 gives 40000, so bar
  // 18 spans [40000.75, 40000.7917). An undecodable date starts the bars at 0.
  const double day = DecodeCalendarDate(GetDate(), y, m, d) ? EncodeCalendarDate(y, m, d) : 0.0;
  for (int h = 0; h < 24; ++h) {
    TCalendarGuageRecord& r = records.Records[static_cast<size_t>(h)];
    r.Label = QString::number(h);
    r.Start = day + h / 24.0;
    r.End = r.Start + 1 / 24.0;
  }
  // The counts are zeroed in begin because a pass is repeated whenever a photo's lock is busy;
  // without this, a repeated pass would count photos twice.
  ForEachEntryLocked(
      [&records] {
        for (TCalendarGuageRecord& r : records.Records) r.Count = 0;
      },
      [&records](const TCalendarItem& entry) {
        // Uses the date the entry was filed under. An undecodable date gives -1 and is skipped.
        const int hour = CalendarHour(entry.Date());
        if (hour >= 0 && hour < 24 && !entry.Item()->IsUnavailable())
          ++records.Records[static_cast<size_t>(hour)].Count;
      });
}

void TCalendarMonth::GetGauge(TCalendarGuageRecords& records) const {
  int y, m, d;
  if (!DecodeCalendarDate(GetDate(), y, m, d)) {
    Resize(records, 1, 0);
    return;
  }
  const int days = QDate(y, m, 1).daysInMonth();
  Resize(records, 1, days);
  for (int day = 1; day <= days; ++day) {
    TCalendarGuageRecord& r = records.Records[static_cast<size_t>(day - 1)];
    r.Node = GetChildByIndex(day);
    // A day holds its photos itself, so its own visible count is enough here; years and the root
    // use SubtreeVisibleCount because the nodes above the days list no photos of their own.
    r.Count = r.Node != nullptr ? r.Node->VisibleCount() : 0;
    r.Label = QString::number(day);
    r.Start = EncodeCalendarDate(y, m, day);
    r.End = r.Start + 1;
  }
}

void TCalendarYear::GetGauge(TCalendarGuageRecords& records) const {
  int y, m, d;
  if (!DecodeCalendarDate(GetDate(), y, m, d)) {
    Resize(records, 1, 0);
    return;
  }
  Resize(records, 1, 12);
  for (int month = 1; month <= 12; ++month) {
    TCalendarGuageRecord& r = records.Records[static_cast<size_t>(month - 1)];
    r.Node = GetChildByIndex(month);
    r.Count = r.Node != nullptr ? r.Node->SubtreeVisibleCount() : 0;
    r.Label = QStringLiteral("%1月").arg(month);
    r.Start = EncodeCalendarDate(y, month, 1);
    // December ends on 1 January of the next year.
    r.End = month == 12 ? EncodeCalendarDate(y + 1, 1, 1) : EncodeCalendarDate(y, month + 1, 1);
  }
}

void TCalendarRoot::GetGauge(TCalendarGuageRecords& records) const {
  // first == 0 means no year was found; last = -1 then makes the second loop run zero times. For
  // example, with years 2005 and 2009 present, first is 2005 and there are 5 bars; 2006 to 2008
  // have no node and a count of 0.
  int first = 0, last = -1;
  for (int year = kFirstYear; year <= kLastYear; ++year) {
    if (GetChildByIndex(year) == nullptr) continue;
    if (first == 0) first = year;
    last = year;
  }
  Resize(records, first, first == 0 ? 0 : last - first + 1);
  for (int year = first; year <= last; ++year) {
    TCalendarGuageRecord& r = records.Records[static_cast<size_t>(year - first)];
    r.Node = GetChildByIndex(year);
    r.Count = r.Node != nullptr ? r.Node->SubtreeVisibleCount() : 0;
    r.Label = QStringLiteral("%1年").arg(year);
    r.Start = EncodeCalendarDate(year, 1, 1);
    r.End = EncodeCalendarDate(year + 1, 1, 1);
  }
}

}  // namespace marlo::engine
