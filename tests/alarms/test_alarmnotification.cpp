// The alarm notification's words: which events, and at what time (no countdown, which a notification
// that stays on the screen would leave wrong a minute later).
#include "alarms/AlarmNotification.h"

#include <gtest/gtest.h>

namespace {

// Checks the texts and the display time of an alarm notification against events built on one fixed
// day. Event makes the items, a table of cases compares summary and body for the same list, and a
// last test measures how long the notification stays. The day is fixed so that no result depends
// on the clock.
const TDateTime Today = EncodeDate(2026, 12, 16);

TNewsItem Event(int hour, int minute, const char* title, const char* country = "USD",
                const char* impact = "HIGH")
{
    TNewsItem item;
    item.NewsDate = Today;
    item.NewsTime = EncodeTime(hour, minute, 0, 0);
    item.Title = QString::fromUtf8(title);
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    return item;
}

TEST(AlarmNotification, NamesEachEventWithItsTime)
{
    struct Case
    {
        const char* Name;
        std::vector<TNewsItem> Events;
        QString Summary;
        QString Body;
    };
    // The summary takes the earliest time wherever it stands in the list, while the body keeps the
    // order given: with 14:30 before 14:29 the summary says "from 14:29" and the body still starts
    // with 14:30. Equal times turn "from" into "at", and a blank impact drops out together with
    // its separator.
    const Case cases[] = {
        {"one event",
         {Event(14, 30, "CPI m/m")},
         QStringLiteral("Alarm 1: at 14:30"),
         QStringLiteral("CPI m/m · USD · High at 14:30")},
        {"two events, the earlier first",
         {Event(14, 30, "CPI m/m"), Event(14, 29, "Core CPI", "EUR", "MEDIUM")},
         QStringLiteral("Alarm 1: 2 events from 14:29"),
         QStringLiteral("CPI m/m · USD · High at 14:30\nCore CPI · EUR · Medium at 14:29")},
        {"two events at one time",
         {Event(8, 30, "CPI"), Event(8, 30, "Core CPI")},
         QStringLiteral("Alarm 1: 2 events at 08:30"),
         QStringLiteral("CPI · USD · High at 08:30\nCore CPI · USD · High at 08:30")},
        {"a title with a line break and a blank impact",
         {Event(9, 0, "Fed\nspeaks", "USD", " ")},
         QStringLiteral("Alarm 1: at 09:00"),
         QStringLiteral("Fed speaks · USD at 09:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AlarmNotificationSummary(1, c.Events), c.Summary);
        EXPECT_EQ(AlarmNotificationBody(c.Events), c.Body);
    }
}

TEST(AlarmNotification, StaysUntilTheLastEventHasPassed)
{
    const std::vector<TNewsItem> events = {Event(14, 30, "A"), Event(14, 40, "B")};
    // The later event counts: from 14:28 to 14:40 is 12 minutes, or 720,000 ms.
    EXPECT_EQ(AlarmNotificationMilliseconds(events, Today + EncodeTime(14, 28, 0, 0)), 12 * 60'000);
    // At 14:40 nothing is left to wait for, so the lower bound of 60,000 ms applies.
    EXPECT_EQ(AlarmNotificationMilliseconds(events, Today + EncodeTime(14, 40, 0, 0)), 60'000)
        << "at least a minute";
}

} // namespace
