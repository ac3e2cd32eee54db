// The Week page's rows, its next event and countdown against a controlled clock, and its captions.
#include "news/WeekTable.h"
#include "pausefile/PauseFile.h"
#include "tests/support/ZoneGuard.h"

#include <gtest/gtest.h>

// Builds one small week of events in December 2024, turns it into table rows at a given moment,
// and compares rows, marks, countdown and captions with literal texts. The week goes from Week()
// through WeekRows, whose result then feeds Titles, NextRowIndex and NextRowText. Each test passes
// the moment in as an argument, so none depends on the day it is run. The time zone is the
// exception, and the zone test sets it for itself.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Year and month are fixed to December 2024, which expected texts such as "Tue 17.12." rely on.
// The forecast is the same for each event, so the title is what tells rows apart.
TNewsItem Event(const char* title, const char* country, const char* impact, int day, int hour, int minute)
{
    TNewsItem item;
    item.Title = QString::fromUtf8(title);
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    item.NewsDate = EncodeDate(2024, 12, day);
    item.NewsTime = EncodeTime(hour, minute, 0, 0);
    item.Forecast = QStringLiteral("0.3%");
    return item;
}

// A week as the feed gives it: Sunday to Friday, mostly in order, one event listed late.
NewsList Week()
{
    NewsList news;
    news.Append(Event("Sunday talk", "USD", "LOW", 15, 23, 0));
    news.Append(Event("Retail Sales m/m", "USD", "HIGH", 16, 14, 30));
    news.Append(Event("German ZEW", "EUR", "HIGH", 17, 11, 0));
    news.Append(Event("CPI m/m", "USD", "HIGH", 17, 14, 30));
    news.Append(Event("Core CPI m/m", "USD", "HIGH", 17, 14, 30));
    news.Append(Event("Crude Oil Inventories", "USD", "MEDIUM", 18, 16, 30));
    news.Append(Event("Early bird", "USD", "MEDIUM", 17, 8, 0)); // listed after its day
    news.Append(Event("Never set", "USD", "HIGH", 1, 0, 0));
    // Count() - 1 reaches the event appended just above, so the two lines must stay together. The
    // event is USD and high impact, so only its date can keep it out of the selected rows.
    news.Item(news.Count() - 1).NewsDate = -700000; // no plausible date
    news.Append(Event("GDP q/q", "USD", "HIGH", 20, 14, 30));
    return news;
}

// At this moment Retail Sales and Early bird have passed, and CPI is half an hour ahead.
const TDateTime Tuesday1400 = EncodeDate(2024, 12, 17) + EncodeTime(14, 0, 0, 0);

// Keeps order and repeats, so comparing with a literal list also checks the sorting.
QStringList Titles(const std::vector<WeekRow>& rows)
{
    QStringList titles;
    for (const WeekRow& row : rows)
        titles << row.Title;
    return titles;
}

TEST(WeekTable, TheSelectedRowsAreThePauseFilesForTheWholeWeek)
{
    const NewsList news = Week();
    Selections selections; // USD; high, medium and low impact
    // With low impact off, Sunday talk drops out; German ZEW drops out for its currency.
    selections.Impact = {true, true, false};
    const std::vector<WeekRow> rows = WeekRows(news, selections, WeekChoice::Selected, {}, Tuesday1400);
    QStringList pauseTitles;
    // The title is field 5 of a line, counted from zero. A comma inside a title would cut it
    // short; no title in Week() has one.
    for (const QString& line : PauseFileLines(news, selections, -1e6, 1e6, Tuesday1400))
        pauseTitles << line.section(QLatin1Char(','), 5, 5);
    // Both lists are sorted before they are compared, so this checks for the same events whatever
    // the pause file's order. The rows' own order is checked below.
    QStringList sorted = Titles(rows);
    EXPECT_EQ(sorted.size(), pauseTitles.size());
    sorted.sort();
    pauseTitles.sort();
    EXPECT_EQ(sorted, pauseTitles);

    // In time order, a day named on its first row only, the days counted for the bands.
    EXPECT_EQ(Titles(rows), (QStringList{"Retail Sales m/m", "Early bird", "CPI m/m", "Core CPI m/m",
                                         "Crude Oil Inventories", "GDP q/q"}));
    const QStringList days{QStringLiteral("Mon 16.12."), QStringLiteral("Tue 17.12."), QString(), QString(),
                           QStringLiteral("Wed 18.12."), QStringLiteral("Fri 20.12.")};
    // Numbers count only the days that have rows: Friday is 3, not 4, because Thursday has no
    // event.
    const int dayNumbers[] = {0, 1, 1, 1, 2, 3};
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].Day, days[qsizetype(r)]);
        EXPECT_EQ(rows[r].DayNumber, dayNumbers[r]);
    }
    EXPECT_EQ(rows[0].Time, QStringLiteral("14:30"));
    EXPECT_EQ(rows[0].Impact, QStringLiteral("High"));
    EXPECT_EQ(rows[0].Currency, QStringLiteral("USD"));
    EXPECT_EQ(rows[0].Forecast, QStringLiteral("0.3%"));
    EXPECT_EQ(rows[2].Identity, QStringLiteral("CPI M/M|2024-12-17|USD|14:30"));
    // Item is a position in the news list, not in the table: CPI is row 2 but item 3, as two
    // earlier events are left out and Early bird moves up from item 6.
    EXPECT_EQ(news.Item(rows[2].Item).Title, QStringLiteral("CPI m/m")) << "rows name their events";
}

TEST(WeekTable, AllEventsAndTheTitleFilter)
{
    const NewsList news = Week();
    const Selections selections;
    EXPECT_EQ(WeekRows(news, selections, WeekChoice::All, {}, Tuesday1400).size(), 8u)
        << "every plausible event, whatever its currency and impact";
    // The filter is trimmed, ignores case and matches anywhere in the title, so Core CPI is found
    // too.
    EXPECT_EQ(Titles(WeekRows(news, selections, WeekChoice::All, QStringLiteral("  cpi "), Tuesday1400)),
              (QStringList{"CPI m/m", "Core CPI m/m"}));
    EXPECT_EQ(Titles(WeekRows(news, selections, WeekChoice::Selected, QStringLiteral("zew"), Tuesday1400)),
              QStringList())
        << "EUR is not selected";
    EXPECT_EQ(Titles(WeekRows(news, selections, WeekChoice::All, QStringLiteral("zew"), Tuesday1400)),
              QStringList{"German ZEW"});
}

// The mark and the countdown follow the clock: read at each minute, never left at an old "in 3 min".
TEST(WeekTable, TheNextEventAndItsCountdownFollowTheClock)
{
    const NewsList news = Week();
    Selections selections;
    selections.Impact = {true, true, false};
    struct Case
    {
        const char* Name;
        TDateTime Now;
        // Index into the time-sorted rows, or -1 when no event is left.
        int Next;
        int Passed;
        const char* Text;
    };
    const TDateTime tuesday = EncodeDate(2024, 12, 17);
    // At 14:30:00 CPI is still next. One second later CPI and Core CPI pass together, so the next
    // row jumps from 2 to 4 and the passed count from 2 to 4. Crude Oil is then 1 day, 1 hour, 59
    // minutes and 59 seconds away and reads "1 d 1 h": the rest is cut off, not rounded.
    const Case cases[] = {
        {"42 minutes ahead", tuesday + EncodeTime(13, 48, 0, 0), 2, 2,
         "Next: CPI m/m · USD · High · Tue 17.12. 14:30 · in 42 min"},
        {"a minute later", tuesday + EncodeTime(13, 49, 0, 0), 2, 2,
         "Next: CPI m/m · USD · High · Tue 17.12. 14:30 · in 41 min"},
        {"at the moment itself", tuesday + EncodeTime(14, 30, 0, 0), 2, 2,
         "Next: CPI m/m · USD · High · Tue 17.12. 14:30 · in less than a minute"},
        {"a second after", tuesday + EncodeTime(14, 30, 1, 0), 4, 4,
         "Next: Crude Oil Inventories · USD · Medium · Wed 18.12. 16:30 · in 1 d 1 h"},
        {"after the last", EncodeDate(2024, 12, 21), -1, 6, "No event ahead in this table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rows are built anew for each moment, because NextRowIndex gets no clock and can only
        // go by what WeekRows put into them.
        const std::vector<WeekRow> rows = WeekRows(news, selections, WeekChoice::Selected, {}, c.Now);
        EXPECT_EQ(NextRowIndex(rows), c.Next);
        int passed = 0;
        int marked = 0;
        for (const WeekRow& row : rows) {
            passed += row.Passed;
            marked += row.Next;
        }
        EXPECT_EQ(passed, c.Passed);
        // CPI and Core CPI share 14:30, yet only the first of them may bear the mark.
        EXPECT_EQ(marked, c.Next < 0 ? 0 : 1);
        EXPECT_EQ(NextRowText(rows, c.Now), QString::fromUtf8(c.Text));
    }
}

TEST(WeekTable, NamesTheTimeZone)
{
    struct Case
    {
        const char* Abbreviation;
        int Offset;
        const char* Text;
    };
    // Offsets are seconds east of UTC: 5 * 3600 + 2700 is 5:45. An abbreviation that is itself a
    // number gives way to the offset, and an empty one reads as UTC.
    const Case cases[] = {
        {"CET", 3600, "times in CET, UTC+1"},
        {"EST", -5 * 3600, "times in EST, UTC-5"},
        {"IST", 5 * 3600 + 1800, "times in IST, UTC+5:30"},
        {"+0545", 5 * 3600 + 2700, "times in UTC+5:45"},
        {"GMT", 0, "times in GMT, UTC+0"},
        {"UTC", 0, "times in UTC"},
        {"", 0, "times in UTC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeZoneText(QString::fromLatin1(c.Abbreviation), c.Offset), QString::fromLatin1(c.Text));

    const ZoneGuard zone("Europe/Berlin");
    EXPECT_EQ(LocalTimeZoneText(Tuesday1400), QStringLiteral("times in CET, UTC+1"));
    // The same zone gives another name and offset in July, so both must come from the date passed
    // in.
    EXPECT_EQ(LocalTimeZoneText(EncodeDate(2024, 7, 2)), QStringLiteral("times in CEST, UTC+2"));
}

TEST(WeekTable, SaysWhereTheWeekCameFromAndWhen)
{
    const TDateTime saved = EncodeDate(2024, 12, 14) + EncodeTime(9, 0, 0, 0);
    // Five minutes before 14:00 is 13:55 on the same day, so the caption needs no date; the one
    // saved on the 14th does.
    const TDateTime fetched = Tuesday1400 - EncodeTime(0, 5, 0, 0);
    EXPECT_EQ(WeekSourceText(FeedSource::Server, fetched, Tuesday1400),
              QStringLiteral("from the server at 13:55"));
    EXPECT_EQ(WeekSourceText(FeedSource::Server, saved, Tuesday1400),
              QStringLiteral("from the server on 14.12. at 09:00"));
    EXPECT_EQ(WeekSourceText(FeedSource::Local, saved, Tuesday1400), QStringLiteral("saved 14.12. 09:00"));
    EXPECT_EQ(WeekSourceText(FeedSource::None, std::nullopt, Tuesday1400), QStringLiteral("no week yet"));
}

} // namespace
