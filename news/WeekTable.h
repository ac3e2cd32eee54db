// The Week page's table as plain logic: which events of the week in hand it lists and in what order,
// what each cell says, which event comes next and how long until it, and the time zone and the week's
// source in words. The page's model shows what these return; the clock is a parameter.
#pragma once

#include "news/FeedRetrieval.h"
#include "news/NewsList.h"
#include "news/Selections.h"
#include "platform/DateTime.h"

#include <QString>
#include <optional>
#include <vector>

// Which events the table lists.
enum class WeekChoice
{
    Selected, // the selected currencies and impacts: the pause file's rows for the whole week
    All,      // every event of the week
};

// One row of the table.
struct WeekRow
{
    int Item = -1; // the event's index in the list it was made from
    TDateTime Moment = 0;
    QString Identity;  // EventIdentity: what keeps a selection across a refetch
    QString Day;       // "Wed 17.12.", on the first row of each day only
    int DayNumber = 0; // counts the days from the table's first (for the bands)
    QString Time;      // "14:30"
    QString Currency;
    QString Impact; // as a word: "High"
    QString Title;
    QString Forecast;
    QString Previous;
    bool Passed = false; // its moment is before now
    bool Next = false;   // the first row that has not passed
};

// The event's identity within its day: as the merge matches events (its preservation key: the title
// trimmed and a-z upper-cased, the local date) with its currency, since two countries often release
// under one title at one time: "UNEMPLOYMENT RATE|2024-12-17|USD".
QString DayEventIdentity(const TNewsItem& item);
// The same with its clock time: "UNEMPLOYMENT RATE|2024-12-17|USD|14:30".
QString EventIdentity(const TNewsItem& item);

// The rows at the moment now, ordered by moment (events of one moment in list order): for Selected
// the plausible events whose currency and impact are selected, for All every plausible event; only
// those whose title holds titleFilter (ignoring case and the blanks around it) when it is not blank.
std::vector<WeekRow> WeekRows(const NewsList& news, const Selections& selections, WeekChoice choice,
                              const QString& titleFilter, TDateTime now);

// The index of the row marked Next; -1 when every row has passed.
int NextRowIndex(const std::vector<WeekRow>& rows);

// "Next: CPI m/m · USD · High · Wed 17.12. 14:30 · in 42 min"; "No event ahead in this table" when
// every row has passed or there is none.
QString NextRowText(const std::vector<WeekRow>& rows, TDateTime now);

// "Wed 17.12.", the day of moment.
QString WeekdayText(TDateTime moment);

// "times in CET, UTC+1", "times in GMT, UTC+0"; "times in UTC+5:30" when the zone has no name of
// letters of its own ("+0530"), "times in UTC" for UTC itself.
QString TimeZoneText(const QString& abbreviation, int offsetSeconds);
// The same for the system's time zone at the local moment now.
QString LocalTimeZoneText(TDateTime now);

// Where the week in hand came from and when: "from the server at 14:02" (today), "from the server on
// 14.12. at 14:02", "saved 14.12. 09:00", "no week yet".
QString WeekSourceText(FeedSource source, std::optional<TDateTime> when, TDateTime now);
