// The week as an iCalendar file: read back by a real parser (Debian's python3-icalendar), lines as
// RFC 5545 wants them, UIDs that stay the same across exports, and a file replaced only when its
// events change.
#include "news/NewsMerge.h"
#include "pausefile/WeekCalendarFile.h"
#include "tests/support/ZoneGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every event falls in December 2024, so a case gives only the day. The time is local time in the
// zone the test sets; the writer turns it into UTC.
TNewsItem Event(const QString& title, const char* country, const char* impact, int day, int hour, int minute,
                const char* forecast = "", const char* previous = "")
{
    TNewsItem item;
    item.Title = title;
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    item.NewsDate = EncodeDate(2024, 12, day);
    item.NewsTime = EncodeTime(hour, minute, 0, 0);
    item.Forecast = QString::fromUtf8(forecast);
    item.Previous = QString::fromUtf8(previous);
    return item;
}

// The pointers lead into the list itself, so the list must outlive the result and must not be
// changed in between.
std::vector<const TNewsItem*> All(const NewsList& news)
{
    std::vector<const TNewsItem*> events;
    for (const TNewsItem& item : news)
        events.push_back(&item);
    return events;
}

// A file that cannot be opened reads as empty and is not reported here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file as the real parser reads it.
QJsonObject Parsed(const QString& path)
{
    QProcess python;
    // The script and the path go as separate arguments without a shell, so blanks in the path do
    // no harm.
    python.start(QStringLiteral(KALVORA_PYTHON3), {QStringLiteral(KALVORA_READ_CALENDAR), path});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Output that is no JSON object gives an empty object, so a broken answer shows up as missing
    // values in the checks that follow.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// 09:00 in Berlin is 08:00 UTC in December, the stamp the first test expects.
const TDateTime Now = EncodeDate(2024, 12, 16) + EncodeTime(9, 0, 0, 0);

TEST(WeekCalendarFile, ARealParserReadsTheEventsInUtcWithTheirTexts)
{
    // The zone must be in force before the file is written, as the UTC times depend on it: 14:30
    // on the 17th becomes 13:30 UTC.
    const ZoneGuard zone("Europe/Berlin"); // UTC+1 in December
    NewsList news;
    news.Append(Event(QStringLiteral("CPI m/m"), "USD", "HIGH", 17, 14, 30, "0.3%", "0.2%"));
    // Every character TEXT escapes, a long title of several-octet characters, no forecast.
    news.Append(
        Event(QStringLiteral("Rate; decision, \\ vote\nsplit"), "EUR", "MEDIUM", 18, 0, 15, "", "4,50%"));
    // Sixty é are 120 octets in UTF-8, so the summary cannot fit one line of 75 octets and must be
    // folded among two-octet characters.
    news.Append(Event(QString(60, QChar(u'é')) + QStringLiteral(" €uro speech"), "EUR", "LOW", 19, 23, 45));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("week.ics"));
    ASSERT_TRUE(WriteCalendarFile(path, All(news), Now));

    const QByteArray bytes = ReadAll(path);
    for (const QByteArray& line : bytes.split('\n')) {
        // Splitting after the final line feed leaves one empty piece, which is no line of the
        // file.
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\r')) << "CR LF line ends";
        // The limit of 75 counts octets without the line end; the CR is still attached here, hence
        // the minus one.
        EXPECT_LE(line.size() - 1, 75) << line.toStdString();
        // A cut sequence decodes to U+FFFD, which encodes to other bytes than the original, so the
        // round trip no longer matches.
        EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "a UTF-8 sequence cut at a fold";
    }
    EXPECT_TRUE(bytes.endsWith("END:VCALENDAR\r\n"));

    const QJsonObject calendar = Parsed(path);
    EXPECT_EQ(calendar[QStringLiteral("version")].toString(), QStringLiteral("2.0"));
    const QJsonArray events = calendar[QStringLiteral("events")].toArray();
    // ASSERT, because the loop below indexes three events.
    ASSERT_EQ(events.size(), 3);
    struct Expected
    {
        const char* Start;
        const char* End;
        QString Summary;
        QString Description;
    };
    // Each event lasts 15 minutes. The summary joins country, impact and title, with a line break
    // in the title turned into a blank. The description leaves out the line of an empty forecast
    // or previous value, and with neither it is empty.
    const Expected expected[] = {
        {"2024-12-17T13:30:00+00:00", "2024-12-17T13:45:00+00:00", QStringLiteral("USD · High · CPI m/m"),
         QStringLiteral("Forecast: 0.3%\nPrevious: 0.2%")},
        // Local 00:15 on the 18th is 23:15 UTC on the 17th.
        {"2024-12-17T23:15:00+00:00", "2024-12-17T23:30:00+00:00",
         QStringLiteral("EUR · Medium · Rate; decision, \\ vote split"), QStringLiteral("Previous: 4,50%")},
        {"2024-12-19T22:45:00+00:00", "2024-12-19T23:00:00+00:00",
         QStringLiteral("EUR · Low · ") + QString(60, QChar(u'é')) + QStringLiteral(" €uro speech"),
         QString()},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject event = events[i].toObject();
        EXPECT_EQ(event[QStringLiteral("start")].toString(), QLatin1String(expected[i].Start));
        EXPECT_EQ(event[QStringLiteral("end")].toString(), QLatin1String(expected[i].End));
        EXPECT_EQ(event[QStringLiteral("summary")].toString(), expected[i].Summary);
        EXPECT_EQ(event[QStringLiteral("description")].toString(), expected[i].Description);
        EXPECT_EQ(event[QStringLiteral("stamp")].toString(), QStringLiteral("2024-12-16T08:00:00+00:00"));
        // The events come in the order of the list, so index i names the same event in both, and
        // the UID in the file must equal the computed one after escaping and folding are undone.
        EXPECT_EQ(event[QStringLiteral("uid")].toString(), CalendarEventUid(news.Item(i)));
    }
}

// When the clocks go back, the local hour 02:00 to 03:00 comes twice: an event of the feed keeps its
// own UTC moment, which its local time cannot tell.
TEST(WeekCalendarFile, AnEventInTheRepeatedHourKeepsItsMoment)
{
    const ZoneGuard zone("Europe/Berlin"); // CEST until 01:00 UTC on 31 October 2027, then CET
    // The feed's times are UTC. 00:30 is 02:30 in summer time (UTC+2), and 01:30 is 02:30 again in
    // winter time (UTC+1).
    const QByteArray feed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<weeklyevents>"
                            "<event><title>First</title><country>EUR</country><date>10-31-2027</date>"
                            "<time>12:30am</time><impact>High</impact></event>"
                            "<event><title>Second</title><country>EUR</country><date>10-31-2027</date>"
                            "<time>1:30am</time><impact>High</impact></event></weeklyevents>\n";
    const CalendarDocument document = LoadCalendar(feed);
    ASSERT_EQ(document.Events.Count(), 2);
    // Equal local moments prove that the hour really repeats; a start worked out from local time
    // alone would be the same for both events.
    EXPECT_EQ(EventMoment(document.Events.Item(0)), EventMoment(document.Events.Item(1))) << "both at 02:30";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("week.ics"));
    ASSERT_TRUE(WriteCalendarFile(path, All(document.Events), EncodeDate(2027, 10, 30)));
    const QJsonArray events = Parsed(path)[QStringLiteral("events")].toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject()[QStringLiteral("start")].toString(),
              QStringLiteral("2027-10-31T00:30:00+00:00"));
    EXPECT_EQ(events[1].toObject()[QStringLiteral("start")].toString(),
              QStringLiteral("2027-10-31T01:30:00+00:00"));
}

// A calendar that imports the file twice updates its events: each event keeps its UID from one
// export to the next, a later stamp, a refetched list or another order notwithstanding.
TEST(WeekCalendarFile, EachEventKeepsItsUidAcrossExports)
{
    const ZoneGuard zone("Europe/Berlin");
    NewsList first;
    first.Append(Event(QStringLiteral("CPI m/m"), "USD", "HIGH", 17, 14, 30, "0.3%"));
    first.Append(Event(QStringLiteral("CPI m/m"), "CAD", "HIGH", 17, 14, 30));
    first.Append(Event(QStringLiteral("Speech"), "EUR", "LOW", 17, 10, 0));
    first.Append(Event(QStringLiteral("Speech"), "EUR", "LOW", 17, 16, 0));
    NewsList second; // refetched: another order, the forecast revised, the title's blanks and case
    second.Append(Event(QStringLiteral("Speech"), "EUR", "LOW", 17, 16, 0));
    second.Append(Event(QStringLiteral(" cpi M/M "), "USD", "HIGH", 17, 14, 30, "0.4%"));
    second.Append(Event(QStringLiteral("CPI m/m"), "CAD", "HIGH", 17, 14, 30));
    second.Append(Event(QStringLiteral("Speech"), "EUR", "LOW", 17, 10, 0));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("week.ics"));
    // Exports to the same path each time and gives back the UIDs sorted, so that the order of the
    // events plays no part in the comparison. Each call expects a real write, so its list must
    // differ from the one exported before.
    const auto uids = [&](const NewsList& news, TDateTime now) {
        EXPECT_TRUE(WriteCalendarFile(path, All(news), now));
        QStringList found;
        for (const QJsonValue& event : Parsed(path)[QStringLiteral("events")].toArray())
            found << event.toObject()[QStringLiteral("uid")].toString();
        found.sort();
        return found;
    };
    const QStringList once = uids(first, Now);
    EXPECT_EQ(once.size(), 4);
    // removeDuplicates gives the number of entries it removed and works on a copy, since the list
    // is compared again below. The two CPI events differ only in country and forecast, the two
    // speeches only in their time.
    EXPECT_EQ(QStringList(once).removeDuplicates(), 0) << "every event has a UID of its own";
    // The export is a day later and still gives the same four UIDs, so stamp, forecast, order and
    // the title's case and outer blanks do not enter them.
    EXPECT_EQ(uids(second, Now + 1), once);

    // The same event twice keeps both, the second under a UID of its own.
    NewsList twice;
    twice.Append(Event(QStringLiteral("Speech"), "EUR", "LOW", 17, 10, 0));
    twice.Append(Event(QStringLiteral("Speech"), "EUR", "LOW", 17, 10, 0));
    const QStringList both = uids(twice, Now);
    ASSERT_EQ(both.size(), 2);
    EXPECT_NE(both[0], both[1]);
}

TEST(WeekCalendarFile, IsReplacedOnlyWhenItsEventsChange)
{
    NewsList news;
    news.Append(Event(QStringLiteral("CPI m/m"), "USD", "HIGH", 17, 14, 30, "0.3%"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("week.ics"));
    ASSERT_TRUE(WriteCalendarFile(path, All(news), Now));
    const QByteArray written = ReadAll(path);

    // Half a day later the stamp would differ, yet it does not count as a change; otherwise every
    // export would replace the file.
    EXPECT_FALSE(WriteCalendarFile(path, All(news), Now + 0.5)) << "the same events a while later";
    EXPECT_EQ(ReadAll(path), written);

    // Changes the event inside the list, so All picks up the new forecast at the next call.
    news.Item(0).Forecast = QStringLiteral("0.4%");
    EXPECT_TRUE(WriteCalendarFile(path, All(news), Now + 0.5));
    const QByteArray revised = ReadAll(path);
    EXPECT_TRUE(revised.contains("Forecast: 0.4%"));
    // 0.5 days are 12 * 3600 = 43200 seconds. The earlier stamp is that of the first write, as the
    // skipped one left the file alone.
    EXPECT_EQ(CalendarStamp(revised), CalendarStamp(written)->addSecs(12 * 3600)) << "stamped anew";

    // A path that cannot be written raises with the path in its text, and leaves nothing behind.
    const QString missing = folder.filePath(QStringLiteral("no-such-folder/week.ics"));
    try {
        WriteCalendarFile(missing, All(news), Now);
        // Reached only when the write did not throw; unlike FAIL it does not leave the test.
        ADD_FAILURE() << "no error raised";
    } catch (const ECalendarFileError& error) {
        EXPECT_NE(std::string(error.what()).find("no-such-folder"), std::string::npos) << error.what();
    }
}

TEST(WeekCalendarFile, HoldsTheSelectedEventsOfEveryDay)
{
    NewsList news;
    news.Append(Event(QStringLiteral("Monday"), "USD", "HIGH", 16, 8, 0));
    news.Append(Event(QStringLiteral("Unselected currency"), "JPY", "HIGH", 16, 9, 0));
    news.Append(Event(QStringLiteral("Unselected impact"), "USD", "LOW", 17, 9, 0));
    // The blanks and the lower case must not keep the event from matching the selected medium
    // impact.
    news.Append(Event(QStringLiteral("Friday"), "USD", " medium ", 20, 15, 0));
    news.Append(Event(QStringLiteral("Last week"), "USD", "HIGH", 9, 15, 0));
    Selections selections; // USD, every impact
    selections.Impact = {true, true, false};
    QStringList titles;
    // The result points into the news list, so the titles are copied out while the list lives.
    for (const TNewsItem* item : SelectedCalendarEvents(news, selections, Now))
        titles << item->Title;
    // The events keep the order of the list and are not sorted by date: the one of the 9th stays
    // last, after the 16th and the 20th.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Monday"), QStringLiteral("Friday"), QStringLiteral("Last week")}))
        << "whatever the period";
}

} // namespace
