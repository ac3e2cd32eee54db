// The overlay's benchmarks show a real-shaped week (GeneratedWeek) as a trader would: every
// currency and impact selected and the widest period, yesterday to tomorrow, so about three in
// seven of the week's events are rows of the table (as many as fit).
#pragma once

#include "bench/support/GeneratedWeek.h"
#include "news/NewsMerge.h"
#include "news/Selections.h"

// The week of n events that holds day, merged into a news list as a fetch would.
inline NewsList MergedWeek(int n, QDate day)
{
    NewsList news;
    ProcessXMLAndFillNewsList(LoadCalendar(GeneratedWeek(n, day)), news);
    return news;
}

inline Selections EverythingYesterdayToTomorrow()
{
    Selections selections;
    selections.Countries.fill(true);
    selections.Impact.fill(true);
    selections.Filter = 2;
    return selections;
}
