// The date-time layer: the feed's time texts, the integer reader, date encoding and the conversion
// from UTC to local time in pinned zones.
#include "platform/DateTime.h"
#include "tests/support/ZoneGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Checks the date-time layer, mostly with tables that pair an input with the result it must lead
// to. A moment is a count of days with the time of day as its fraction, so At can build one by
// adding a date and a time, and Show turns one back into text for comparison. The conversions to
// local time depend on the zone in force, so a ZoneGuard has to be in scope before they are
// called.
TDateTime At(int year, int month, int day, int hour, int minute)
{
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

// The text stops at whole seconds; milliseconds have to be checked through DecodeDateTime.
std::string Show(TDateTime value)
{
    return (FormatIsoDate(value) + QLatin1Char(' ') + FormatLongTime(value)).toStdString();
}

TEST(TryStrToTime, ReadsFeedTimesAndRejectsTheRest)
{
    struct Case
    {
        const char* Text;
        bool Accepted;
        int Hour, Minute, Second, MSec;
    };
    // With am or pm the hour must lie from 1 to 12: "12:15am" becomes hour 0 and "12:00pm" stays
    // 12, while "0:30am" and "13:00pm" are refused. The digits after the seconds are a count of
    // milliseconds, so "10:20:30,5" is 5 ms, not half a second. Refused rows carry zeros that are
    // not compared.
    const Case cases[] = {
        {"1:30pm", true, 13, 30, 0, 0},
        {"8:30am", true, 8, 30, 0, 0},
        {"12:15am", true, 0, 15, 0, 0},
        {"12:00pm", true, 12, 0, 0, 0},
        {"12pm", true, 12, 0, 0, 0},
        {"8am", true, 8, 0, 0, 0},
        {"8:30 AM", true, 8, 30, 0, 0},
        {"8:30 Pm", true, 20, 30, 0, 0},
        {"AM 8:30", true, 8, 30, 0, 0},
        {"pm 1:30", true, 13, 30, 0, 0},
        {"  9:05  ", true, 9, 5, 0, 0},
        {"8 : 30", true, 8, 30, 0, 0},
        {"0:00", true, 0, 0, 0, 0},
        {"23:59:59.999", true, 23, 59, 59, 999},
        {"10:20:30,5", true, 10, 20, 30, 5},
        {"7", true, 7, 0, 0, 0},
        {"13:00pm", false, 0, 0, 0, 0},
        {"0:30am", false, 0, 0, 0, 0},
        {"24:00", false, 0, 0, 0, 0},
        {"8:60", false, 0, 0, 0, 0},
        {"8:30:60", false, 0, 0, 0, 0},
        {"8:30am pm", false, 0, 0, 0, 0},
        {"am 8:30pm", false, 0, 0, 0, 0},
        {"8:30x", false, 0, 0, 0, 0},
        {"8:", false, 0, 0, 0, 0},
        {"8.30", false, 0, 0, 0, 0},
        {"-1:00", false, 0, 0, 0, 0},
        {"All Day", false, 0, 0, 0, 0},
        {"Tentative", false, 0, 0, 0, 0},
        {"Day 1", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {"   ", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // An accepted time lies on day 0, so with this start value a reader that reports success
        // without storing a result fails the DatePart check.
        TDateTime value = -1;
        ASSERT_EQ(TryStrToTime(QString::fromLatin1(c.Text), value), c.Accepted);
        if (!c.Accepted)
            continue;
        EXPECT_EQ(DatePart(value), 0);
        // A time such as 23:59:59.999 has no exact binary fraction of a day, so decoding has to
        // round to the nearest millisecond or the last figure could come out as 998.
        const DateParts parts = DecodeDateTime(value);
        EXPECT_EQ(parts.Hour, c.Hour);
        EXPECT_EQ(parts.Minute, c.Minute);
        EXPECT_EQ(parts.Second, c.Second);
        EXPECT_EQ(parts.MSec, c.MSec);
    }
}

TEST(TryStrToInt, FollowsTheRunTimeLibrarysReader)
{
    struct Case
    {
        const char* Text;
        bool Accepted;
        int Value;
    };
    // Blanks are skipped in front but not behind, and a tab does not count as one. A sign may
    // stand before a hexadecimal prefix, so "-$10" is -16, while "0F" has no prefix and fails as
    // decimal. Hexadecimal digits may fill the 32 bits of the result: "$FFFFFFFF" is -1, and
    // "$100000000" needs a 33rd bit and is refused. Decimal text stops at 2147483647.
    const Case cases[] = {
        {"15", true, 15},
        {"01", true, 1},
        {"  7", true, 7},
        {"+12", true, 12},
        {"-3", true, -3},
        {"$F", true, 15},
        {"$1f", true, 31},
        {"x10", true, 16},
        {"X10", true, 16},
        {"0x1A", true, 26},
        {"0X1a", true, 26},
        {"-$10", true, -16},
        {"2024", true, 2024},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"$FFFFFFFF", true, -1},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"4-", false, 0},
        {"-0", true, 0},
        {"1 ", false, 0},
        {"0F", false, 0},
        {"1.5", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"\t5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // No row expects 12345, so a reader that accepts a text but stores nothing is caught.
        int value = 12345;
        ASSERT_EQ(TryStrToInt(QString::fromLatin1(c.Text), value), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(value, c.Value);
        }
    }
}

TEST(EncodeDate, CountsDaysFromTheEpochAndRejectsImpossibleDates)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    // From 1 January 1900 (day 2) to 1 January 2024 there are 124 * 365 + 30 leap days = 45290
    // days, which makes day 45292; 14 more give 45306.
    EXPECT_EQ(EncodeDate(2024, 1, 15), 45306);
    EXPECT_EQ(EncodeDate(2024, 2, 29), EncodeDate(2024, 3, 1) - 1);
    EXPECT_EQ(EncodeDate(2000, 2, 29), EncodeDate(2000, 3, 1) - 1);

    struct Case
    {
        int Year, Month, Day;
    };
    // 1900 is divisible by 100 but not by 400 and so has no 29 February, unlike 2000 above. The
    // last two rows step just outside the years 1 to 9999.
    const Case impossible[] = {{2024, 13, 1}, {2024, 0, 1},  {2024, 1, 0},  {2024, 1, 32}, {2024, 2, 30},
                               {2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {0, 1, 1},     {10000, 1, 1}};
    for (const Case& c : impossible) {
        SCOPED_TRACE(testing::Message() << c.Year << '-' << c.Month << '-' << c.Day);
        try {
            EncodeDate(c.Year, c.Month, c.Day);
            ADD_FAILURE() << "no error";
        } catch (const EDateError& error) {
            EXPECT_STREQ(error.what(), "Invalid argument to date encode");
        }
    }
}

TEST(DateTimeFormats, WriteTheDayAndTheTimeOfDay)
{
    const TDateTime moment = At(2024, 1, 5, 7, 4) + 9.0 / 86400;
    EXPECT_EQ(FormatIsoDate(moment), QStringLiteral("2024-01-05"));
    EXPECT_EQ(FormatHourMinute(moment), QStringLiteral("07:04"));
    EXPECT_EQ(FormatLongTime(moment), QStringLiteral("07:04:09"));
    EXPECT_EQ(FormatStatusTime(moment), QStringLiteral("05.01.2024 07:04"));
    EXPECT_EQ(FormatDisplayDate(QStringLiteral("yyyy/Mm/dD!"), moment), QStringLiteral("2024/01/05!"));
    // A time of day that rounds up to midnight belongs to the next day, not to "24:00".
    EXPECT_EQ(Show(EncodeDate(2024, 1, 5) + 0.99999999999), "2024-01-06 00:00:00");
}

TEST(DateTimeFormats, TheDayColumnPatterns)
{
    struct Case
    {
        const char* Pattern;
        const char* Shown;
    };
    // Fields are matched whole, from left to right: "DDD" gives 05 for the first two letters and
    // copies the third, and "YYYYY" leaves one Y over. "D.M.YY" holds no whole field and comes out
    // unchanged.
    const Case cases[] = {
        // The entries of the date-format list.
        {"DD.MM.YYYY", "05.01.2024"},
        {"MM.DD.YYYY", "01.05.2024"},
        {"YYYY-MM-DD", "2024-01-05"},
        {"DD.MM", "05.01"},
        {"MM.DD", "01.05"},
        {"DD", "05"},
        // Patterns from an edited settings file: any letter case, other characters copied.
        {"yyyy-mm-dd", "2024-01-05"},
        {"dd/Mm/yYyY", "05/01/2024"},
        {"D.M.YY", "D.M.YY"},
        {"DDD", "05D"},
        {"YYYYY", "2024Y"},
        {"", ""},
    };
    const TDateTime day = At(2024, 1, 5, 7, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        EXPECT_EQ(FormatDisplayDate(QString::fromLatin1(c.Pattern), day), QString::fromLatin1(c.Shown));
    }
}

// Before day 0 (30 December 1899) the fraction counts forwards from the day, as the run-time library
// composes such values: the time of day stays the time of day.
TEST(CombineDateTime, KeepsTheTimeOfDayBeforeDayZero)
{
    struct Case
    {
        int Year, Month, Day, Hour, Minute;
        const char* Shown;
    };
    const Case cases[] = {
        {1899, 12, 29, 23, 30, "1899-12-29 23:30:00"}, {1899, 12, 29, 0, 30, "1899-12-29 00:30:00"},
        {1899, 12, 30, 6, 0, "1899-12-30 06:00:00"},   {1850, 6, 1, 12, 15, "1850-06-01 12:15:00"},
        {2024, 1, 15, 23, 59, "2024-01-15 23:59:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        const TDateTime time = EncodeTime(c.Hour, c.Minute, 0, 0);
        const TDateTime moment = CombineDateTime(EncodeDate(c.Year, c.Month, c.Day), time);
        EXPECT_EQ(Show(moment), c.Shown);
        // Splitting the fraction from a large day count loses low bits, so the time is compared
        // within 1e-9 of a day, about 0.09 ms.
        EXPECT_NEAR(TimePart(moment), time, 1e-9);
        EXPECT_EQ(DatePart(moment), EncodeDate(c.Year, c.Month, c.Day));
        ZoneGuard zone("<+01>-1");
        // One hour more carries 23:30 and 23:59 over midnight, so there the time of day drops by
        // 23 hours: 23:30 becomes 00:30. The other rows stay on the same day.
        EXPECT_NEAR(TimePart(UtcToLocal(moment)), c.Hour == 23 ? time - 23.0 / 24 : time + 1.0 / 24, 1e-6)
            << "an hour later in the zone of UTC+1";
    }
}

TEST(UtcToLocal, FollowsThePinnedZone)
{
    struct Case
    {
        const char* Zone;
        TDateTime Utc;
        const char* Local;
    };
    // The sign in these zone texts is that of POSIX, the hours to add to local time to reach UTC,
    // so "<+01>-1" is an hour ahead of UTC and "<-05>5" five hours behind. They name no summer
    // time, which is why January and July shift alike.
    const Case cases[] = {
        {"UTC", At(2024, 1, 15, 13, 30), "2024-01-15 13:30:00"},
        {"<+01>-1", At(2024, 1, 15, 13, 30), "2024-01-15 14:30:00"},
        {"<+01>-1", At(2024, 7, 15, 13, 30), "2024-07-15 14:30:00"},
        {"<+02>-2", At(2024, 1, 15, 23, 30), "2024-01-16 01:30:00"},
        {"<+02>-2", At(2024, 12, 31, 22, 0), "2025-01-01 00:00:00"},
        {"<-05>5", At(2024, 3, 1, 2, 0), "2024-02-29 21:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Zone << ' ' << Show(c.Utc));
        ZoneGuard zone(c.Zone);
        EXPECT_EQ(Show(UtcToLocal(c.Utc)), c.Local);
    }
}

TEST(UtcToLocal, CrossesBothDaylightSavingTransitions)
{
    // With an unknown zone name the C library falls back to UTC, and the rows below would fail for
    // a reason that has nothing to do with the conversion.
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin"))
        GTEST_SKIP() << "the time-zone database (tzdata) is not installed";
    ZoneGuard zone("Europe/Berlin");
    struct Case
    {
        TDateTime Utc;
        const char* Local;
    };
    // The offset has to be chosen from the UTC moment, because local time is ambiguous in autumn:
    // 00:30 and 01:30 UTC on 27 October both show 02:30. In spring one minute of UTC, from 00:59
    // to 01:00, moves the clock from 01:59 to 03:00.
    const Case cases[] = {
        {At(2024, 1, 15, 12, 0), "2024-01-15 13:00:00"},
        {At(2024, 7, 15, 12, 0), "2024-07-15 14:00:00"},
        // Clocks go forward at 01:00 UTC: 02:00 local standard time becomes 03:00.
        {At(2024, 3, 31, 0, 30), "2024-03-31 01:30:00"},
        {At(2024, 3, 31, 0, 59), "2024-03-31 01:59:00"},
        {At(2024, 3, 31, 1, 0), "2024-03-31 03:00:00"},
        {At(2024, 3, 31, 1, 30), "2024-03-31 03:30:00"},
        // Clocks go back at 01:00 UTC: the hour from 02:00 to 03:00 local occurs twice.
        {At(2024, 10, 27, 0, 30), "2024-10-27 02:30:00"},
        {At(2024, 10, 27, 0, 59), "2024-10-27 02:59:00"},
        {At(2024, 10, 27, 1, 0), "2024-10-27 02:00:00"},
        {At(2024, 10, 27, 1, 30), "2024-10-27 02:30:00"},
        {At(2024, 10, 27, 2, 0), "2024-10-27 03:00:00"},
        // Late evening UTC in summer is the next local day.
        {At(2024, 6, 30, 22, 30), "2024-07-01 00:30:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.Utc));
        EXPECT_EQ(Show(UtcToLocal(c.Utc)), c.Local);
    }
}

TEST(UnixTimeToLocal, KeepsTheMilliseconds)
{
    ZoneGuard zone("<+02>-2");
    const TDateTime local = UnixTimeToLocal(1705325400, 250); // 2024-01-15 13:30:00.250 UTC
    const DateParts parts = DecodeDateTime(local);
    EXPECT_EQ(Show(local), "2024-01-15 15:30:00");
    EXPECT_EQ(parts.MSec, 250);
}

} // namespace
