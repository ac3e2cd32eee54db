// The alarm notification's words: which events, at what time, in how long.
#include "alarms/AlarmNotification.h"

#include <gtest/gtest.h>

namespace {

// A fixed day shared by the events and the Now of each case, so the results do not depend on the
// clock.
const TDateTime Today = EncodeDate(2026, 12, 16);

// Builds an event on Today; the defaults let a case name only what matters to it.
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

TEST(AlarmNotification, NamesEachEventWithItsTimeAndCountdown)
{
    struct Case
    {
        const char* Name;
        std::vector<TNewsItem> Events;
        TDateTime Now;
        QString Summary;
        QString Body;
    };
    // In the second case Now is 14:28:30. The 14:30 event is 90 seconds away and reads as 1 min,
    // so minutes are rounded down, while the 14:29 event is 30 seconds away. The summary follows
    // the earlier event although it stands second in the list. In the third case the line break
    // becomes a space and the blank impact disappears together with its separator.
    const Case cases[] = {
        {"one event",
         {Event(14, 30, "CPI m/m")},
         Today + EncodeTime(14, 27, 0, 0),
         QStringLiteral("Alarm 1: in 3 min"),
         QStringLiteral("CPI m/m · USD · High at 14:30 (in 3 min)")},
        {"two events, the earlier counts",
         {Event(14, 30, "CPI m/m"), Event(14, 29, "Core CPI", "EUR", "MEDIUM")},
         Today + EncodeTime(14, 28, 30, 0),
         QStringLiteral("Alarm 1: 2 events in less than a minute"),
         QStringLiteral(
             "CPI m/m · USD · High at 14:30 (in 1 min)\nCore CPI · EUR · Medium at 14:29 (in less than a "
             "minute)")},
        {"a title with a line break and a blank impact",
         {Event(9, 0, "Fed\nspeaks", "USD", " ")},
         Today + EncodeTime(8, 48, 0, 0),
         QStringLiteral("Alarm 1: in 12 min"),
         QStringLiteral("Fed speaks · USD at 09:00 (in 12 min)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AlarmNotificationSummary(1, c.Events, c.Now), c.Summary);
        EXPECT_EQ(AlarmNotificationBody(c.Events, c.Now), c.Body);
    }
}

TEST(AlarmNotification, StaysUntilTheLastEventHasPassed)
{
    const std::vector<TNewsItem> events = {Event(14, 30, "A"), Event(14, 40, "B")};
    // Counted to the later event, 14:28 to 14:40; the first event alone would give 2 minutes.
    EXPECT_EQ(AlarmNotificationMilliseconds(events, Today + EncodeTime(14, 28, 0, 0)), 12 * 60'000);
    EXPECT_EQ(AlarmNotificationMilliseconds(events, Today + EncodeTime(14, 40, 0, 0)), 60'000)
        << "at least a minute";
}

} // namespace
