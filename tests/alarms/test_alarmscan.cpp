// The alarm scan decision: windows, clamping at midnight, once-only flags and what is presented.
#include "alarms/AlarmScan.h"

#include <gtest/gtest.h>

namespace {

// Checks which events a scan at a given moment finds due, which it presents and which flags it
// leaves in the list. At and Event build moments and items around one fixed day, ListOf gathers
// them, and Defaults gives the usual selections. ScanAlarms takes the moment as an argument, so
// the tests need no real clock. It also marks the items of the list it is given, so a test that
// scans one list twice depends on what the first scan left there.
const TDateTime Today = EncodeDate(2025, 3, 12);

// The day defaults to Today; a case passes Today - 1 or Today + 1 to keep the time of day and
// change only the date.
TDateTime At(int hour, int minute, int second, int msec = 0, TDateTime day = Today)
{
    return day + EncodeTime(hour, minute, second, msec);
}

// The moment is split because an item keeps its date and time in separate fields.
TNewsItem Event(TDateTime moment, const char* impact = "HIGH", const char* country = "USD")
{
    TNewsItem item;
    item.NewsDate = DatePart(moment);
    item.NewsTime = TimePart(moment);
    item.Impact = QString::fromLatin1(impact);
    item.Country = QString::fromLatin1(country);
    item.Title = QStringLiteral("Event");
    return item;
}

// Alarm 1 enabled with lead 3 and HIGH/MEDIUM; alarm 2 disabled, lead 12, HIGH/MEDIUM; USD only.
Selections Defaults()
{
    Selections s;
    s.Alarm1.Enabled = true;
    return s;
}

NewsList ListOf(std::initializer_list<TNewsItem> items)
{
    NewsList news;
    for (const TNewsItem& item : items)
        news.Append(item);
    return news;
}

} // namespace

// With lead 3 the window for 14:30 runs from 14:27:00.000 to 14:30:00.000, both ends included:
// 14:26:59.999 is too early and 14:30:00.001 too late.
TEST(AlarmScan, LeadThreeMinutesWindowIsInclusive)
{
    struct Case
    {
        TDateTime now;
        bool due;
    };
    const Case cases[] = {
        {At(14, 26, 59), false}, {At(14, 26, 59, 999), false},
        {At(14, 27, 0), true},   {At(14, 28, 30), true},
        {At(14, 30, 0), true},   {At(14, 30, 0, 1), false},
        {At(14, 30, 1), false},  {At(14, 27, 0, 0, Today + 1), false}, // same time, other day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatLongTime(c.now).toStdString());
        // A new list for each case, since a mark left by one case would keep the next from being
        // due.
        NewsList news = ListOf({Event(At(14, 30, 0))});
        const AlarmScanResult result = ScanAlarms(news, Defaults(), DisplaySettings{}, c.now);
        EXPECT_EQ(result.Due1, c.due);
        EXPECT_EQ(result.Present1, c.due);
        EXPECT_EQ(news.Item(0).AlarmTriggered, c.due);
        EXPECT_FALSE(result.Present2); // alarm 2 is disabled
    }
}

TEST(AlarmScan, MarkedEventIsNotPresentedAgain)
{
    NewsList news = ListOf({Event(At(14, 30, 0))});
    EXPECT_TRUE(ScanAlarms(news, Defaults(), DisplaySettings{}, At(14, 27, 10)).Present1);
    // 14:27:25 is still inside the window from 14:27 to 14:30, so only the mark from the first
    // scan can make this false.
    const AlarmScanResult later = ScanAlarms(news, Defaults(), DisplaySettings{}, At(14, 27, 25));
    EXPECT_FALSE(later.Due1);
    EXPECT_FALSE(later.Present1);
    EXPECT_TRUE(news.Item(0).AlarmTriggered);
}

TEST(AlarmScan, WindowsNearMidnightAndOddLeadTimes)
{
    struct Case
    {
        const char* name;
        int lead;
        TDateTime event;
        TDateTime now;
        bool due;
    };
    // A window never reaches back past the event's own midnight. Lead 12 before 00:05 would open
    // at 23:53 the day before, but it opens at 00:00, so 23:55 is not due. The huge lead is cut to
    // midnight in the same way. A negative lead would open the window after the event, so it is
    // never due: -5 at 09:00 gives 09:05, past the end at 09:00.
    const Case cases[] = {
        {"lead 12, 00:05, the evening before", 12, At(0, 5, 0), At(23, 55, 0, 0, Today - 1), false},
        {"lead 12, 00:05, at midnight", 12, At(0, 5, 0), At(0, 0, 0), true},
        {"lead 12, 00:05, at 00:05", 12, At(0, 5, 0), At(0, 5, 0), true},
        {"00:00:00 event at the instant", 3, At(0, 0, 0), At(0, 0, 0), true},
        {"00:00:00 event a millisecond later", 3, At(0, 0, 0), At(0, 0, 0, 1), false},
        {"00:00:00 event the evening before", 3, At(0, 0, 0), At(23, 58, 0, 0, Today - 1), false},
        {"lead 0 at the event", 0, At(9, 0, 0), At(9, 0, 0), true},
        {"lead 0 a second before", 0, At(9, 0, 0), At(8, 59, 59), false},
        {"negative lead at the event", -1, At(9, 0, 0), At(9, 0, 0), false},
        {"negative lead after the event", -5, At(9, 0, 0), At(9, 2, 0), false},
        {"huge lead opens at midnight", 2000000000, At(9, 0, 0), At(0, 0, 0), true},
    };
    // Only alarm 2 is switched on here, so these cases also show that it uses its own lead time
    // and sets its own flag.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Selections s;
        s.Alarm2.Enabled = true;
        DisplaySettings leads;
        leads.Alarm2LeadMinutes = c.lead;
        NewsList news = ListOf({Event(c.event)});
        const AlarmScanResult result = ScanAlarms(news, s, leads, c.now);
        EXPECT_EQ(result.Present2, c.due);
        EXPECT_EQ(news.Item(0).AlarmTriggered2, c.due);
    }
}

TEST(AlarmScan, LabelIsUntouchedWhenTheScanDoesNotRun)
{
    NewsList empty;
    // An empty list alone is enough to leave the label without a text, even with alarm 1 on.
    EXPECT_FALSE(ScanAlarms(empty, Defaults(), DisplaySettings{}, At(14, 28, 0)).LabelText);

    Selections neither = Defaults();
    // Alarm 2 is already off in Defaults, so this leaves no alarm on. The event at 14:30 would be
    // due at 14:28, which shows that the switch stops the scan, not the time.
    neither.Alarm1.Enabled = false;
    NewsList news = ListOf({Event(At(14, 30, 0))});
    const AlarmScanResult result = ScanAlarms(news, neither, DisplaySettings{}, At(14, 28, 0));
    EXPECT_FALSE(result.LabelText);
    EXPECT_FALSE(result.Due1);
    EXPECT_FALSE(news.Item(0).AlarmTriggered);
    EXPECT_FALSE(news.Item(0).AlarmTriggered2);
}

TEST(AlarmScan, LabelShowsTheClock)
{
    NewsList news = ListOf({Event(At(18, 0, 0))});
    // The 600 ms are cut off, not rounded up to 14:03:28. The event at 18:00 is far from due, so
    // the label appears without an alarm.
    EXPECT_EQ(ScanAlarms(news, Defaults(), DisplaySettings{}, At(14, 3, 27, 600)).LabelText,
              QStringLiteral("Alarm check at: 14:03:27"));
}

// An alarm that is off marks nothing: turned on late (19:35 with a 12-minute lead), it announces at its
// next scan the events still ahead within its lead time, once each, and never one that has passed.
TEST(AlarmScan, AnAlarmTurnedOnLateAnnouncesWhatIsStillAhead)
{
    Selections s;
    s.Alarm1.Enabled = true;
    s.Alarm2.Enabled = false;
    DisplaySettings display;
    display.Alarm2LeadMinutes = 12;
    NewsList news = ListOf({Event(At(19, 30, 0)), Event(At(19, 37, 0)), Event(At(19, 42, 0))});
    // Each of these moments lies in the 12-minute window of at least one event; at 19:28, for
    // example, those of 19:30 (from 19:18) and 19:37 (from 19:25) are open. Only the switch keeps
    // alarm 2 silent.
    for (const TDateTime now : {At(19, 28, 0), At(19, 31, 0), At(19, 34, 0)})
        EXPECT_FALSE(ScanAlarms(news, s, display, now).Due2);
    for (const TNewsItem& item : news)
        EXPECT_FALSE(item.AlarmTriggered2) << "marked while alarm 2 was off";

    s.Alarm2.Enabled = true;
    // At 19:35 the windows of 19:37 (from 19:25) and 19:42 (from 19:30) are both open, while that
    // of 19:30 has closed.
    const AlarmScanResult on = ScanAlarms(news, s, display, At(19, 35, 0));
    EXPECT_TRUE(on.Present2);
    ASSERT_EQ(on.Events2.size(), 2u) << "the 19:37 and 19:42 events; the 19:30 one has passed";
    EXPECT_DOUBLE_EQ(on.Events2[0].NewsTime, TimePart(At(19, 37, 0)));
    EXPECT_DOUBLE_EQ(on.Events2[1].NewsTime, TimePart(At(19, 42, 0)));
    EXPECT_FALSE(news.Item(0).AlarmTriggered2);
    // Both events are still ahead and in their windows at 19:36, so their marks alone silence this
    // scan.
    EXPECT_FALSE(ScanAlarms(news, s, display, At(19, 36, 0)).Present2) << "each once";
}

TEST(AlarmScan, SelectionsDecideWhichEventsCount)
{
    struct Case
    {
        const char* name;
        TNewsItem item;
        bool due1, due2;
    };
    // The scan below runs at 14:29, inside the windows of both alarms for 14:30, so impact,
    // currency and date alone decide the cases.
    const TDateTime event = At(14, 30, 0);
    const Case cases[] = {
        {"high", Event(event, "HIGH"), true, true},
        {"trimmed, lower case", Event(event, " high\t"), true, true},
        {"low only for alarm 2", Event(event, "LOW"), false, true},
        {"holiday never", Event(event, "Holiday"), false, false},
        {"empty impact never", Event(event, ""), false, false},
        {"currency not checked", Event(event, "HIGH", "EUR"), false, false},
        {"country is case-sensitive", Event(event, "HIGH", "usd"), false, false},
        {"tomorrow at the same time", Event(event + 1), false, false},
    };
    Selections s = Defaults();
    s.Alarm2.Enabled = true;
    s.Alarm2.Low = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewsList news = ListOf({c.item});
        const AlarmScanResult result = ScanAlarms(news, s, DisplaySettings{}, At(14, 29, 0));
        EXPECT_EQ(result.Present1, c.due1);
        EXPECT_EQ(result.Present2, c.due2);
        EXPECT_EQ(news.Item(0).AlarmTriggered, c.due1);
        EXPECT_EQ(news.Item(0).AlarmTriggered2, c.due2);
    }
}

TEST(AlarmScan, TwoDueEventsOnePresentation)
{
    // At 14:28 the 14:30 and 14:29 events are in their 3-minute windows and 14:20 is over, so the
    // items due are the first and the third, not neighbours.
    NewsList news = ListOf({Event(At(14, 30, 0)), Event(At(14, 20, 0)), Event(At(14, 29, 0), "MEDIUM")});
    const AlarmScanResult result = ScanAlarms(news, Defaults(), DisplaySettings{}, At(14, 28, 0));
    EXPECT_TRUE(result.Present1);
    EXPECT_TRUE(news.Item(0).AlarmTriggered);
    EXPECT_FALSE(news.Item(1).AlarmTriggered); // its time has passed
    EXPECT_TRUE(news.Item(2).AlarmTriggered);
    // The presentation names the events it is for, in list order.
    ASSERT_EQ(result.Events1.size(), 2u);
    EXPECT_EQ(result.Events1[0].NewsTime, news.Item(0).NewsTime);
    EXPECT_EQ(result.Events1[1].NewsTime, news.Item(2).NewsTime);
}

TEST(AlarmScan, BothAlarmsInOneScan)
{
    Selections s = Defaults();
    s.Alarm2.Enabled = true;
    // Alarm 1 (lead 3) is due for the 14:30 event, alarm 2 (lead 12) for the 14:38 one.
    NewsList news = ListOf({Event(At(14, 30, 0)), Event(At(14, 38, 0))});
    // At 14:28 the first event is in both windows, so both alarms mark it. For 14:38 alarm 2 opens
    // at 14:26 but alarm 1 only at 14:35, so just the second flag is set.
    const AlarmScanResult result = ScanAlarms(news, s, DisplaySettings{}, At(14, 28, 0));
    EXPECT_TRUE(result.Present1);
    EXPECT_TRUE(result.Present2);
    EXPECT_TRUE(news.Item(0).AlarmTriggered);
    EXPECT_TRUE(news.Item(0).AlarmTriggered2);
    EXPECT_FALSE(news.Item(1).AlarmTriggered);
    EXPECT_TRUE(news.Item(1).AlarmTriggered2);
}

TEST(AlarmScan, FlagsAreNeverCleared)
{
    TNewsItem passed = Event(At(9, 0, 0));
    // Both flags are set by hand, and the scan comes five hours after the event with alarm 2 off:
    // neither a closed window nor a disabled alarm resets a flag.
    passed.AlarmTriggered = passed.AlarmTriggered2 = true;
    NewsList news = ListOf({passed});
    ScanAlarms(news, Defaults(), DisplaySettings{}, At(14, 0, 0));
    EXPECT_TRUE(news.Item(0).AlarmTriggered);
    EXPECT_TRUE(news.Item(0).AlarmTriggered2);
}
