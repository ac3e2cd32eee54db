// The placeholder item and the diagnostic test items, with the clock as a parameter.
#include "news/NewsItems.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text to the second absorbs the rounding noise of day fractions and makes a failed comparison
// readable.
std::string Show(TDateTime value)
{
    return (FormatIsoDate(value) + QLatin1Char(' ') + FormatLongTime(value)).toStdString();
}

TEST(PlaceholderItem, IsDatedTodayOneMinuteAhead)
{
    const TDateTime today = EncodeDate(2024, 1, 15);
    const TNewsItem noon = PlaceholderItem(today + EncodeTime(12, 0, 0, 0));
    EXPECT_EQ(noon.Title, QStringLiteral("Local file missing. Wait for server."));
    EXPECT_EQ(noon.Impact, QStringLiteral("HIGH"));
    EXPECT_EQ(noon.Country, QStringLiteral("USD"));
    EXPECT_TRUE(noon.Forecast.isEmpty());
    EXPECT_TRUE(noon.Previous.isEmpty());
    EXPECT_FALSE(noon.AlarmTriggered || noon.AlarmTriggered2);
    EXPECT_EQ(noon.NewsDate, today);
    EXPECT_EQ(Show(EventMoment(noon)), "2024-01-15 12:01:00");

    // Taken just before midnight, NewsTime runs into tomorrow while the moment stays today, early.
    const TNewsItem late = PlaceholderItem(today + EncodeTime(23, 59, 30, 0));
    // 23:59:30 plus one minute is 00:00:30 of the next day, and NewsTime keeps that whole
    // date-time.
    EXPECT_EQ(Show(late.NewsTime), "2024-01-16 00:00:30");
    // EventMoment takes the day from NewsDate and only the time of day from NewsTime, so the 16th
    // in NewsTime is dropped.
    EXPECT_EQ(Show(EventMoment(late)), "2024-01-15 00:00:30");
}

TEST(TestItems, ReadTheClockAfreshForEachItem)
{
    const TDateTime start = EncodeDate(2024, 1, 15) + EncodeTime(10, 0, 0, 0);
    // Counts the calls and also drives the clock: the first reading is 10:00:00 exactly, the
    // seventh 10:00:06.
    int readings = 0;
    // Each reading is one second after the one before.
    const std::vector<TNewsItem> items = TestItems([&] { return start + readings++ / 86400.0; });
    // Seven readings for seven items: a clock read once and reused would give 1 here.
    EXPECT_EQ(readings, 7);

    struct Expected
    {
        const char* Title;
        const char* Impact;
        const char* Country;
        const char* Forecast;
        const char* Moment;
    };
    // The seconds of each moment equal the row's index, which pins the order of the readings. The
    // rest is the item's own offset: row 0 is 10:00:00 less 5 minutes, row 1 is 10:00:01 plus 6
    // minutes, row 6 is 10:00:06 plus 15 minutes.
    const Expected expected[] = {
        {"Building Permits", "Low", "USD", "", "2024-01-15 09:55:00"},
        {"FOMC Member Ombrek Speaks", "Low", "USD", "", "2024-01-15 10:06:01"},
        {"Empire State Manufacturing Index", "Medium", "JPY", "-1.1", "2024-01-15 10:06:02"},
        {"FOMC Meeting Minutes", "High", "JPY", "", "2024-01-15 10:08:03"},
        {"FOMC Member Trudevan Speaks", "Low", "USD", "", "2024-01-15 10:09:04"},
        {"Natural Gas Storage", "Low", "USD", "", "2024-01-15 10:10:05"},
        {"Existing Home Sales", "Medium", "USD", "", "2024-01-15 10:15:06"},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the size of items.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].Title);
        EXPECT_EQ(items[i].Title, QLatin1StringView(expected[i].Title));
        EXPECT_EQ(items[i].Impact, QLatin1StringView(expected[i].Impact));
        EXPECT_EQ(items[i].Country, QLatin1StringView(expected[i].Country));
        EXPECT_EQ(items[i].Forecast, QLatin1StringView(expected[i].Forecast));
        EXPECT_TRUE(items[i].Previous.isEmpty());
        EXPECT_FALSE(items[i].AlarmTriggered || items[i].AlarmTriggered2);
        EXPECT_EQ(Show(EventMoment(items[i])), expected[i].Moment);
        EXPECT_EQ(items[i].NewsDate, EncodeDate(2024, 1, 15));
    }
}

TEST(TestItems, NearMidnightKeepTodaysDate)
{
    const TDateTime today = EncodeDate(2024, 1, 15);
    // 00:02 less 5 minutes is 23:57 of the day before, but NewsDate stays today, so the moment
    // lands late on the 15th.
    const std::vector<TNewsItem> justAfter = TestItems([&] { return today + EncodeTime(0, 2, 0, 0); });
    EXPECT_EQ(Show(EventMoment(justAfter[0])), "2024-01-15 23:57:00");

    // The other direction: 23:58 plus 6 minutes gives 00:04 and plus 15 minutes gives 00:13, both
    // shown early on the 15th and not on the 16th.
    const std::vector<TNewsItem> justBefore = TestItems([&] { return today + EncodeTime(23, 58, 0, 0); });
    EXPECT_EQ(Show(EventMoment(justBefore[1])), "2024-01-15 00:04:00");
    EXPECT_EQ(Show(EventMoment(justBefore[6])), "2024-01-15 00:13:00");
}

} // namespace
