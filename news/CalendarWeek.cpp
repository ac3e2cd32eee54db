// A calendar's week from its middle event.
#include "news/CalendarWeek.h"

#include <algorithm>
#include <vector>

TDateTime WeekStartOf(TDateTime moment)
{
    // Day 1, 31 December 1899, was a Sunday.
    const auto whole = static_cast<long long>(DatePart(moment));
    // The remainder takes the dividend's sign, so 7 is added for days before day 1. Day 10 gives 2
    // and so Sunday, day 8; day 0 gives 6 and so day -6.
    const long long sinceSunday = ((whole - 1) % 7 + 7) % 7;
    return static_cast<TDateTime>(whole - sinceSunday);
}

TDateTime CalendarWeekStart(const NewsList& events)
{
    if (events.Count() == 0)
        return 0;
    std::vector<TDateTime> moments;
    moments.reserve(static_cast<std::size_t>(events.Count()));
    for (const TNewsItem& item : events)
        moments.push_back(EventMoment(item));
    // With an even count this is the later of the two middle moments: of four, the third.
    const auto middle = moments.begin() + static_cast<std::ptrdiff_t>(moments.size() / 2);
    std::nth_element(moments.begin(), middle, moments.end());
    return WeekStartOf(*middle);
}

TDateTime CalendarWeekEnd(const NewsList& events)
{
    return events.Count() == 0 ? 0 : CalendarWeekStart(events) + 7;
}

bool IsCurrentWeek(TDateTime weekStart, TDateTime now)
{
    // For a week starting on day 8, now may run from 6.5 up to, but not including, 16.5.
    return weekStart <= now + WeekChangeToleranceDays && weekStart + 7 > now - WeekChangeToleranceDays;
}

QString WeekName(TDateTime weekStart)
{
    return FormatDisplayDate(QStringLiteral("DD.MM.YYYY"), weekStart);
}
