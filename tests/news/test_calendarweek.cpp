// Which week a calendar covers, judged against the clock: a week from another time never replaces
// this week's, a saved week of another time vetoes nothing, and one stray event decides nothing.
#include "news/CalendarWeek.h"
#include "news/FeedRetrieval.h"
#include "tests/support/Files.h"
#include "tests/support/ZoneGuard.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TDateTime Day(const QDate& date)
{
    return EncodeDate(date.year(), date.month(), date.day());
}

TNewsItem At(const QDate& date, int hour = 12)
{
    TNewsItem item;
    item.Title = QStringLiteral("Event");
    item.NewsDate = Day(date);
    item.NewsTime = EncodeTime(hour, 0, 0, 0);
    return item;
}

// 13 December 2026 is a Sunday.
const QDate Sunday(2026, 12, 13);

TEST(CalendarWeek, StartsOnTheSundayOfItsMiddleEventWhateverStraysBeside)
{
    struct Case
    {
        const char* Name;
        std::vector<QDate> Days;
        QDate Start;
    };
    const Case cases[] = {
        {"one event on the Sunday", {Sunday}, Sunday},
        {"one event on the Saturday", {Sunday.addDays(6)}, Sunday},
        {"a working week",
         {Sunday.addDays(1), Sunday.addDays(2), Sunday.addDays(4), Sunday.addDays(5)},
         Sunday},
        {"a stray event years before",
         {QDate(2019, 1, 5), Sunday.addDays(1), Sunday.addDays(2), Sunday.addDays(3)},
         Sunday},
        {"a stray event far ahead",
         {Sunday.addDays(1), Sunday.addDays(2), Sunday.addDays(3), QDate(9999, 12, 31)},
         Sunday},
        {"before day 0", {QDate(1899, 12, 29)}, QDate(1899, 12, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewsList week;
        for (const QDate& day : c.Days)
            week.Append(At(day));
        EXPECT_EQ(CalendarWeekStart(week), Day(c.Start));
        EXPECT_EQ(CalendarWeekEnd(week), Day(c.Start) + 7);
    }
    EXPECT_EQ(CalendarWeekStart(NewsList{}), 0);
    EXPECT_EQ(CalendarWeekEnd(NewsList{}), 0);
}

TEST(CalendarWeek, ThisWeekIsTheClocksWithADayAndAHalfAroundItsChange)
{
    struct Case
    {
        const char* Name;
        TDateTime Now;
        int WeeksAfterThis; // the calendar's week, from the week of Sunday
        bool Current;
    };
    const TDateTime sunday = Day(Sunday);
    const Case cases[] = {
        {"Wednesday, this week", sunday + 3.5, 0, true},
        {"Wednesday, next week", sunday + 3.5, 1, false},
        {"Wednesday, last week", sunday + 3.5, -1, false},
        {"Sunday morning, last week still served", sunday + 0.4, -1, true},
        {"Monday noon, last week still served", sunday + 1.4, -1, true},
        {"Monday evening, last week", sunday + 1.8, -1, false},
        {"Saturday evening, next week already served", sunday + 6.8, 1, true},
        {"Friday morning, next week", sunday + 5.4, 1, false},
        {"two weeks ahead", sunday + 6.9, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsCurrentWeek(sunday + 7 * c.WeeksAfterThis, c.Now), c.Current);
    }
}

// A calendar of the given days, as the feed writes it (UTC; the tests run in UTC).
QByteArray Calendar(const std::vector<QDate>& days)
{
    QByteArray body = "<?xml version=\"1.0\"?>\n<weeklyevents>\n";
    for (const QDate& day : days)
        body += "<event><title>Event " + day.toString(Qt::ISODate).toLatin1() +
                "</title><country>USD</country><date>" +
                day.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
                "</date><time>8:30am</time><impact>High</impact></event>\n";
    return body + "</weeklyevents>\n";
}

std::vector<QDate> WorkingWeek(const QDate& sunday)
{
    return {sunday.addDays(1), sunday.addDays(2), sunday.addDays(3), sunday.addDays(4), sunday.addDays(5)};
}

// The service run three times on one folder: this week, the same week moved by seven days, this week
// again. The moved week must neither be taken nor lock the real one out afterwards.
TEST(WeekJudgement, AWeekFromAnotherTimeNeverLocksThisWeekOut)
{
    const ZoneGuard zone{"UTC"};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FeedStore store;
    store.DataFolder = folder.path();
    store.PlaceholderWhenNoWeek = false;
    const TDateTime wednesday = Day(Sunday) + 3.5;
    const auto take = [&](const QByteArray& body, NewsList& news, FeedSource& source) {
        return TakeDownload(DownloadOutcome{HttpResponse{200, body}, {}}, store, news, source, wednesday);
    };

    struct Step
    {
        const char* Name;
        QByteArray Body;
        DownloadFailureKind Failure;
        QDate WeekShown; // the Sunday of the week in the list afterwards
    };
    const Step steps[] = {
        {"this week", Calendar(WorkingWeek(Sunday)), DownloadFailureKind::None, Sunday},
        {"next week", Calendar(WorkingWeek(Sunday.addDays(7))), DownloadFailureKind::LaterCalendar, Sunday},
        {"this week again", Calendar(WorkingWeek(Sunday)), DownloadFailureKind::None, Sunday},
        {"one event in 2099", Calendar({QDate(2099, 6, 3)}), DownloadFailureKind::LaterCalendar, Sunday},
        {"one event in 9999", Calendar({QDate(9999, 6, 3)}), DownloadFailureKind::LaterCalendar, Sunday},
        {"last week", Calendar(WorkingWeek(Sunday.addDays(-7))), DownloadFailureKind::OldCalendar, Sunday},
        {"this week with a stray event of 2019",
         Calendar({QDate(2019, 1, 5), Sunday.addDays(1), Sunday.addDays(2), Sunday.addDays(3)}),
         DownloadFailureKind::None, Sunday},
    };
    NewsList news;
    FeedSource source = FeedSource::None;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        const FetchResult result = take(step.Body, news, source);
        EXPECT_EQ(result.Failure, step.Failure) << result.DownloadFailure.toStdString();
        EXPECT_TRUE(result.Merged) << "a week is shown: the download's or the saved one";
        EXPECT_EQ(CalendarWeekStart(news), Day(step.WeekShown));
    }

    // A saved week of another time (written before the rule, or by another program) vetoes nothing.
    WriteFile(NewsCachePath(folder.path()), Calendar(WorkingWeek(Sunday.addDays(7))));
    const FetchResult result = take(Calendar(WorkingWeek(Sunday)), news, source);
    EXPECT_EQ(result.Failure, DownloadFailureKind::None) << result.DownloadFailure.toStdString();
    EXPECT_EQ(source, FeedSource::Server);
    EXPECT_EQ(CalendarWeekStart(news), Day(Sunday));
}

// Near the week's change both weeks are this week's: the one saved stands against an older one.
TEST(WeekJudgement, NearTheChangeAnOlderWeekThanTheSavedOneIsAStaleCache)
{
    const ZoneGuard zone{"UTC"};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FeedStore store;
    store.DataFolder = folder.path();
    WriteFile(NewsCachePath(folder.path()), Calendar(WorkingWeek(Sunday)));
    NewsList news;
    FeedSource source = FeedSource::None;
    const FetchResult result =
        TakeDownload(DownloadOutcome{HttpResponse{200, Calendar(WorkingWeek(Sunday.addDays(-7)))}, {}}, store,
                     news, source, Day(Sunday) + 0.3);
    EXPECT_EQ(result.Failure, DownloadFailureKind::OldCalendar);
    EXPECT_EQ(result.DownloadFailure, QStringLiteral("the server sent last week's calendar"));
    EXPECT_EQ(source, FeedSource::Local);
    EXPECT_EQ(CalendarWeekStart(news), Day(Sunday));
}

} // namespace
