// The period the overlay's table and the pause file show: the period group's choice made into two
// moments, and which moments are plausible at all.
#pragma once

#include "platform/DateTime.h"

#include <optional>

// The display period shared by the overlay table and the pause file; both ends are inclusive.
struct DisplayPeriod
{
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
};

// The period of the period group's item index, today being the date of now: 0 today 00:00 to
// tomorrow 00:00; 1 today 00:00 to tomorrow 23:59; 2 yesterday 00:00 to tomorrow 23:59.
// std::nullopt for any other index (no item selected).
std::optional<DisplayPeriod> DisplayPeriodFor(int filterIndex, TDateTime now);

// False for a moment before 1 January 1900 00:00 or later than now plus 36500 days: such items
// (a date never set, a garbled feed) are left out of the table and the pause file.
bool IsPlausibleMoment(TDateTime moment, TDateTime now);
