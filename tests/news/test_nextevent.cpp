// The tray tooltip's next selected event and countdown, with the clock as a parameter.
#include "news/NextEvent.h"

#include <gtest/gtest.h>

namespace {

// Both tests that list events put them on this one day, so the cases differ only in the time of
// day added to it.
const TDateTime Day = EncodeDate(2024, 1, 15);

// The date and the time of day go into separate fields, so the moment compared with the clock is
// the two taken together.
TNewsItem Event(const char* title, const char* country, const char* impact, int hour, int minute)
{
    TNewsItem item;
    item.Title = QString::fromUtf8(title);
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    item.NewsDate = Day;
    item.NewsTime = EncodeTime(hour, minute, 0, 0);
    return item;
}

TEST(NextEvent, NamesTheEarliestSelectedEventAheadWithItsCountdown)
{
    // The two events at 12:30 come before the expected 12:42 one, so at noon either would be named
    // if its currency or impact were not filtered out. Of the two at 12:42, the one appended first
    // must win.
    NewsList news;
    news.Append(Event("Past", "USD", "High", 9, 0));
    news.Append(Event("Later", "USD", "High", 14, 0));
    news.Append(Event("Unselected currency", "EUR", "High", 12, 30));
    news.Append(Event("Unselected impact", "USD", "Low", 12, 30));
    news.Append(Event("CPI m/m", "USD", "High", 12, 42));
    news.Append(Event("Same moment, later in the list", "USD", "High", 12, 42));
    Selections selections; // USD, high and medium impact
    selections.Impact = {true, true, false};

    struct Case
    {
        const char* Name;
        TDateTime Now;
        QString Text;
    };
    // Whole minutes are counted down: from 12:00:30 to 12:42 is 41 min 30 s, shown as 41. An event
    // still counts as ahead at its exact moment; a minute later the 14:00 one takes over, 1 h 17
    // min away.
    const Case cases[] = {
        {"42 minutes ahead", Day + EncodeTime(12, 0, 0, 0),
         QStringLiteral("CPI m/m · USD · High · in 42 min")},
        {"rounded down", Day + EncodeTime(12, 0, 30, 0), QStringLiteral("CPI m/m · USD · High · in 41 min")},
        {"at its moment", Day + EncodeTime(12, 42, 0, 0),
         QStringLiteral("CPI m/m · USD · High · in less than a minute")},
        {"once it is past", Day + EncodeTime(12, 43, 0, 0),
         QStringLiteral("Later · USD · High · in 1 h 17 min")},
        {"after the last", Day + EncodeTime(15, 0, 0, 0), QStringLiteral("No selected event ahead")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(NextEventText(news, selections, c.Now).toStdString(), c.Text.toStdString());
    }
    // An empty list has its own text, distinct from a list whose selected events are all past.
    EXPECT_EQ(NextEventText(NewsList(), selections, Day), QStringLiteral("No calendar yet"));
}

TEST(NextEvent, KeepsTheTextOnOneLineAndLeavesOutABlankTitle)
{
    const Selections selections;
    NewsList news;
    // The line break becomes a space, and the blanks around the impact neither stop it matching
    // the selection nor reach the text.
    news.Append(Event("Bank\nHoliday", "USD", " High ", 13, 0));
    EXPECT_EQ(NextEventText(news, selections, Day + EncodeTime(12, 0, 0, 0)),
              QStringLiteral("Bank Holiday · USD · High · in 1 h 00 min"));
    news.Clear();
    // With no title the text starts at the currency, without a leading separator.
    news.Append(Event("", "USD", "High", 13, 0));
    EXPECT_EQ(NextEventText(news, selections, Day + EncodeTime(12, 0, 0, 0)),
              QStringLiteral("USD · High · in 1 h 00 min"));
}

TEST(NextEvent, CountdownsAcrossHoursAndDays)
{
    struct Case
    {
        TDateTime Ahead;
        QString Text;
    };
    // The rows sit on both sides of each change of unit. Minutes are padded to two digits after
    // hours, and from days on they are dropped: 2 days 4:30 gives "2 d 4 h".
    const Case cases[] = {
        {EncodeTime(0, 0, 59, 0), QStringLiteral("in less than a minute")},
        {EncodeTime(0, 1, 0, 0), QStringLiteral("in 1 min")},
        {EncodeTime(0, 59, 59, 0), QStringLiteral("in 59 min")},
        {EncodeTime(1, 0, 0, 0), QStringLiteral("in 1 h 00 min")},
        {EncodeTime(3, 5, 0, 0), QStringLiteral("in 3 h 05 min")},
        {2 + EncodeTime(4, 30, 0, 0), QStringLiteral("in 2 d 4 h")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountdownText(Day + c.Ahead, Day), c.Text) << c.Text.toStdString();
}

} // namespace
