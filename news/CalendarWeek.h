// Which week a calendar covers, and whether that is the week of a given day. A week runs from a
// Sunday 00:00 to the next Sunday 00:00, local time, as the feed's weeks do. It is found from the
// calendar's middle event, so one stray event far from the rest decides nothing.
#pragma once

#include "news/NewsList.h"
#include "platform/DateTime.h"

// The Sunday (a whole local day) on or before the day of moment.
TDateTime WeekStartOf(TDateTime moment);

// The Sunday (a whole local day) on or before the day of the list's middle event (the median of the
// events' moments); 0 for an empty list.
TDateTime CalendarWeekStart(const NewsList& events);

// The day after the calendar's week: CalendarWeekStart plus seven days; 0 for an empty list.
TDateTime CalendarWeekEnd(const NewsList& events);

// How far from now a calendar's week may lie and still be this week's: the feed host changes to
// the new week at midnight of its own time zone, which is up to a day and a half before or after
// midnight of the trader's.
inline constexpr double WeekChangeToleranceDays = 1.5;

// Whether the week starting on weekStart (a Sunday) is this week's at the local moment now: the week
// overlaps the span from now minus WeekChangeToleranceDays to now plus it. So in the middle of a week
// only that week is, and near its change the weeks on both sides of it are.
bool IsCurrentWeek(TDateTime weekStart, TDateTime now);

// "07.01.2024", the first day of the week starting on weekStart, as the program names weeks.
QString WeekName(TDateTime weekStart);
