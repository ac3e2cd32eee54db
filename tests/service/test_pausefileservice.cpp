// The display-less service in one process, on an injected clock: the minute boundary, the rollover
// at midnight, unchanged bytes, a week that has ended, and the settings file followed as it changes
// without ever turning a file it cannot read whole into settings.
#include "service/PauseFileService.h"
#include "tests/support/Files.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ZoneGuard.h"

#include <QSignalSpy>
#include <functional>
#include <optional>
#include <unistd.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A feed of HIGH USD events at the given UTC days and times ("MM-DD-YYYY", "8:30am").
std::string Feed(const std::vector<std::pair<QDate, const char*>>& events)
{
    // The title repeats the day and time, as in "Event 16.12 11:30pm", so a line in the pause file
    // shows which event it came from. An empty list still gives a well-formed calendar, only
    // without events.
    std::string body = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    for (const auto& [day, time] : events)
        body += "<event><title>Event " + day.toString(QStringLiteral("dd.MM")).toStdString() + " " + time +
                "</title><country>USD</country><date>" +
                day.toString(QStringLiteral("MM-dd-yyyy")).toStdString() + "</date><time>" + time +
                "</time><impact>High</impact><forecast/><previous/></event>\n";
    return body + "</weeklyevents>\n";
}

// A TDateTime counts days, so this is midnight at the start of the date. Tests add whole days to
// it, or a time of day from EncodeTime as the fraction.
TDateTime Day(const QDate& date)
{
    return EncodeDate(date.year(), date.month(), date.day());
}

TEST(MillisecondsToNextMinute, CountsToTheBoundary)
{
    const TDateTime day = Day(QDate(2026, 12, 16));
    struct Case
    {
        TDateTime Now;
        int Ms;
    };
    // Exactly on a minute the answer is the whole next minute, not 0; a timer set from it would
    // otherwise fire again at once. Times are fractions of a day, so the values one millisecond
    // beside the boundary check the rounding. The last case runs over midnight.
    const Case cases[] = {
        {day + EncodeTime(14, 0, 0, 0), 60000},
        {day + EncodeTime(14, 0, 0, 1), 59999},
        {day + EncodeTime(14, 0, 59, 999), 1},
        {day + EncodeTime(23, 59, 30, 0), 30000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MillisecondsToNextMinute(c.Now), c.Ms);
}

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        Server.Server.Get("/ff_calendar_thisweek.xml",
                          [this](const httplib::Request&, httplib::Response& res) {
                              // Status and Body are read at each request, so a test changes what
                              // the next Fetch receives by assigning to them.
                              res.status = Status;
                              res.set_content(Body, "text/xml");
                          });
        // No countries or impacts are given, so the defaults hold: USD with all three impacts, for
        // today. A test that needs other settings must write them before Make, since Prepare reads
        // the file.
        WriteFile(Folder.filePath(QStringLiteral("Vorakal.ini")),
                  "[Settings]\r\nRGFilter=0\r\n[Pause]\r\nPauseFile=" + PauseFile().toUtf8() + "\r\n");
    }

    QString PauseFile() const { return Folder.filePath(QStringLiteral("pause.txt")); }

    std::unique_ptr<PauseFileService> Make()
    {
        ServiceOptions options;
        options.SettingsFile = Folder.filePath(QStringLiteral("Vorakal.ini"));
        ServiceEnvironment environment;
        environment.FeedUrl = Server.Url("/ff_calendar_thisweek.xml");
        environment.DataFolder = Folder.path() + QLatin1Char('/');
        environment.Clock = [this] { return Clock; };
        environment.Elapsed = [this] { return Monotonic; };
        environment.Log = [this](const QString& line) { Log << line.mid(20); }; // without the time stamp
        auto service = std::make_unique<PauseFileService>(options, environment);
        EXPECT_EQ(service->Prepare(), ServiceSucceeded);
        return service;
    }

    // One fetch, waited for until it has ended.
    static void Fetch(PauseFileService& service)
    {
        QSignalSpy ended(&service.Run(), &Session::FetchEnded);
        service.Run().Fetch(FetchCause::Start);
        ASSERT_TRUE(WaitUntil([&] { return ended.count() > 0; }, 20000));
    }

    // --once as the program runs it: the exit status.
    static int RunOnce(PauseFileService& service)
    {
        std::optional<int> status;
        service.RunOnce([&status](int done) { status = done; });
        EXPECT_TRUE(WaitUntil([&] { return status.has_value(); }, 20000));
        return status.value_or(-1);
    }

    // The minute's work: the settings file looked at, the pause file written.
    static void Minute(PauseFileService& service)
    {
        service.CheckSettingsFile();
        service.Run().MinuteTick();
    }

    ZoneGuard Zone{"UTC"};
    QTemporaryDir Folder;
    std::string Body;
    int Status = 200;
    TDateTime Clock = 0;
    qint64 Monotonic = 1'000'000;
    QStringList Log;
    // Declared last and so destroyed first: its handler reads Body and Status, which must outlive
    // it.
    LocalHttpServer Server;
};

// At the minute boundary of midnight, "Today" becomes the new day, without a fetch.
TEST_F(ServiceTest, TheMinuteBoundaryRollsTodayOverAtMidnight)
{
    const QDate today(2026, 12, 16);
    Body = Feed({{today, "11:30pm"}, {today.addDays(1), "8:00am"}});
    Clock = Day(today) + EncodeTime(23, 59, 0, 0);
    auto service = Make();
    Fetch(*service);
    EXPECT_EQ(ReadFile(PauseFile()), QByteArray("2026,12,16,23,30,Event 16.12 11:30pm,HIGH\r\n"));

    Minute(*service); // 23:59 again: the same bytes, not written again
    Clock = Day(today.addDays(1));
    Minute(*service);
    EXPECT_EQ(ReadFile(PauseFile()), QByteArray("2026,12,17,08,00,Event 17.12 8:00am,HIGH\r\n"));

    const QString file = PauseFile();
    EXPECT_EQ(Log, (QStringList{QStringLiteral("settings from %1; pause file %2; today, USD, HIGH MEDIUM LOW")
                                    .arg(Folder.filePath(QStringLiteral("Vorakal.ini")), file),
                                QStringLiteral("fetched 2 events from the server"),
                                QStringLiteral("wrote 1 lines to %1").arg(file),
                                QStringLiteral("wrote 1 lines to %1").arg(file)}));
}

// The server gone for days: the saved week has ended, and each write says so.
TEST_F(ServiceTest, AWeekThatHasEndedIsWrittenAndReported)
{
    const QDate lastWeek(2026, 12, 9); // a Wednesday
    WriteFile(Folder.filePath(QStringLiteral("news.xml")),
              QByteArray::fromStdString(Feed({{lastWeek, "9:00am"}})));
    Body = "not a calendar";
    Clock = Day(QDate(2026, 12, 16)) + EncodeTime(9, 0, 0, 0);
    WriteFile(Folder.filePath(QStringLiteral("Vorakal.ini")),
              "[Settings]\r\nRGFilter=2\r\n[Pause]\r\nPauseFile=" + PauseFile().toUtf8() + "\r\n");
    auto service = Make();
    EXPECT_EQ(RunOnce(*service), ServiceWroteStaleWeek);
    EXPECT_TRUE(service->WeekIsStale());
    EXPECT_TRUE(QFile::exists(PauseFile())) << "written from what is in hand, as the desktop program does";
    EXPECT_EQ(ReadFile(PauseFile()), QByteArray()) << "nothing of last week lies in the period";
    ASSERT_GE(Log.size(), 4) << Log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Log[1].startsWith(QStringLiteral(
        "the server sent no calendar (the answer is not a calendar); using the saved week of ")))
        << Log[1].toStdString();
    EXPECT_EQ(Log.last(),
              QStringLiteral("the week in hand ended on 12.12.2026: the feed could not be fetched since"));
}

// A machine waking after a week: the clock jumped, the week in hand has ended, and the service fetches
// at once; until that fetch has failed, nobody is told the feed could not be fetched.
TEST_F(ServiceTest, AfterAJumpOfTheClockTheServiceFetchesAtOnce)
{
    const QDate today(2026, 12, 16);
    Body = Feed({{today, "3:00pm"}});
    Clock = Day(today) + EncodeTime(9, 0, 0, 0);
    auto service = Make();
    service->Run().Start();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(PauseFile()); }, 20000));
    Log.clear();

    // Two minutes of running, then the suspend (the monotonic clock stands still in it).
    Monotonic += 120'000;
    Clock += EncodeTime(0, 2, 0, 0);
    service->Run().CheckClock();
    const QDate weekLater = today.addDays(7);
    Body = Feed({{weekLater, "3:00pm"}});
    Clock = Day(weekLater) + EncodeTime(9, 2, 0, 0);
    QSignalSpy ended(&service->Run(), &Session::FetchEnded);
    service->Run().CheckClock();
    ASSERT_TRUE(WaitUntil([&] { return ended.count() > 0; }, 20000)) << "no fetch after the jump";
    EXPECT_EQ(ReadFile(PauseFile()), QByteArray("2026,12,23,15,00,Event 23.12 3:00pm,HIGH\r\n"));
    const QString said = Log.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("the clock moved by 10080 minutes; looking again")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("could not be fetched since"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("fetched 1 events from the server"))) << said.toStdString();
}

// One settings file, one pause file: the service selects what the desktop program does (USD with
// Autostart on), and follows the file when it changes, keeping settings it cannot use.
TEST_F(ServiceTest, SelectsAsTheDesktopProgramAndFollowsTheSettingsFile)
{
    const QDate today(2026, 12, 16);
    std::string week = Feed({{today, "3:00pm"}});
    week.insert(week.find("</weeklyevents>"),
                "<event><title>Euro</title><country>EUR</country><date>" +
                    today.toString(QStringLiteral("MM-dd-yyyy")).toStdString() +
                    "</date><time>4:00pm</time><impact>High</impact></event>\n");
    Body = week;
    Clock = Day(today) + EncodeTime(9, 0, 0, 0);
    const QString settings = Folder.filePath(QStringLiteral("Vorakal.ini"));
    const QByteArray pause = "[Pause]\r\nPauseFile=" + PauseFile().toUtf8() + "\r\n";
    WriteFile(settings,
              "[Settings]\r\nRGFilter=0\r\nchkAutoStart=1\r\n[Countries]\r\nCountry0=0\r\nCountry5=1\r\n" +
                  pause);
    auto service = Make();
    EXPECT_EQ(Log.value(0),
              QStringLiteral("settings from %1; pause file %2; today, USD EUR, HIGH MEDIUM LOW (USD "
                             "because Autostart is on, as in the desktop program)")
                  .arg(settings, PauseFile()));
    Fetch(*service);
    EXPECT_EQ(ReadFile(PauseFile()), QByteArray("2026,12,16,15,00,Event 16.12 3:00pm,HIGH\r\n"
                                                "2026,12,16,16,00,Euro,HIGH\r\n"));

    // Autostart off and EUR alone: the next minute writes EUR's line only.
    WriteFile(settings, "[Settings]\r\nRGFilter=0\r\n[Countries]\r\nCountry0=0\r\nCountry5=1\r\n" + pause);
    Minute(*service);
    EXPECT_EQ(ReadFile(PauseFile()), QByteArray("2026,12,16,16,00,Euro,HIGH\r\n"));
    EXPECT_TRUE(
        Log.contains(QStringLiteral("settings changed in %1: now today, EUR, HIGH MEDIUM LOW").arg(settings)))
        << Log.join(QLatin1Char('\n')).toStdString();

    // A file it cannot use leaves the settings in hand.
    WriteFile(settings, "[Settings]\r\nRGFilter=-1\r\n" + pause);
    Minute(*service);
    EXPECT_EQ(ReadFile(PauseFile()), QByteArray("2026,12,16,16,00,Euro,HIGH\r\n"));
    EXPECT_EQ(Log.last(),
              QStringLiteral("no period is selected in %1 (RGFilter in [Settings] is -1); keeping "
                             "the settings in hand")
                  .arg(settings));
}

// A fetch that gives nothing keeps the week in hand instead of a placeholder event.
TEST_F(ServiceTest, AFailedFetchKeepsTheWeekInHand)
{
    const QDate today(2026, 12, 16);
    Body = Feed({{today, "3:00pm"}});
    Clock = Day(today) + EncodeTime(9, 0, 0, 0);
    auto service = Make();
    Fetch(*service);
    const QByteArray written = ReadFile(PauseFile());
    ASSERT_FALSE(written.isEmpty());
    QFile::remove(Folder.filePath(QStringLiteral("news.xml")));
    Body = "not a calendar";
    Fetch(*service);
    EXPECT_TRUE(service->Run().HasWeek());
    EXPECT_EQ(ReadFile(PauseFile()), written);
    EXPECT_EQ(Log.last(), QStringLiteral("the server sent no calendar (the answer is not a calendar) and no "
                                         "saved week to fall back on; keeping the week in hand"));

    // A saved week that is there but cannot be read is not "no saved week".
    WriteFile(Folder.filePath(QStringLiteral("news.xml")), "<weeklyevents>");
    Status = 503;
    Fetch(*service);
    EXPECT_EQ(Log.last(),
              QStringLiteral("the server sent no calendar (status 503) and the saved week cannot be "
                             "read; keeping the week in hand"));
}

// The settings file read again (a hang-up, or a change seen at the minute) and found unusable: the
// settings in hand stay, and the log says why. A file being written is read again a moment later.
TEST_F(ServiceTest, ASettingsFileThatCannotBeReadWholeLeavesTheSettingsInHand)
{
    const QDate today(2026, 12, 16);
    std::string week = Feed({{today, "3:00pm"}});
    week.insert(week.find("</weeklyevents>"),
                "<event><title>Euro</title><country>EUR</country><date>" +
                    today.toString(QStringLiteral("MM-dd-yyyy")).toStdString() +
                    "</date><time>4:00pm</time><impact>High</impact></event>\n");
    Body = week;
    Clock = Day(today) + EncodeTime(9, 0, 0, 0);
    const QString settings = Folder.filePath(QStringLiteral("Vorakal.ini"));
    const QByteArray euroOnly = "[Settings]\r\nRGFilter=1\r\n[Countries]\r\nCountry0=0\r\nCountry5=1\r\n"
                                "[Impact]\r\nImpact1=0\r\nImpact2=0\r\n[Pause]\r\nPauseFile=" +
                                PauseFile().toUtf8() + "\r\n";
    WriteFile(settings, euroOnly);
    auto service = Make();
    Fetch(*service);
    const QByteArray euroLine = "2026,12,16,16,00,Euro,HIGH\r\n";
    ASSERT_EQ(ReadFile(PauseFile()), euroLine);

    struct Case
    {
        const char* Name;
        std::function<void()> Spoil;
        const char* Why; // a part of the log line
    };
    const Case cases[] = {
        {"removed", [&] { QFile::remove(settings); }, "does not exist"},
        {"emptied", [&] { WriteFile(settings, ""); }, "is empty"},
        {"grown past the bound",
         [&] {
             WriteFile(settings, euroOnly);
             ASSERT_EQ(::truncate(QFile::encodeName(settings).constData(), MaxSettingsFileBytes + 1), 0);
         },
         "larger than"},
        {"half-written", [&] { WriteFile(settings, euroOnly.left(euroOnly.indexOf("Country5") + 4)); },
         "ends inside a line"},
        {"cut at a line end", [&] { WriteFile(settings, euroOnly.left(euroOnly.indexOf("[Impact]"))); },
         "lacks [Pause] PauseFile"},
        {"a folder in its place",
         [&] {
             QFile::remove(settings);
             QDir().mkpath(settings);
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Spoil();
        Log.clear();
        service->ReloadSettings();
        // A half-written file is read again a few times before it counts as unusable.
        ASSERT_TRUE(WaitUntil([&] { return !Log.isEmpty(); }, 10000));
        EXPECT_TRUE(Log.last().contains(QLatin1String(c.Why))) << Log.last().toStdString();
        EXPECT_TRUE(Log.last().endsWith(QStringLiteral("; keeping the settings in hand")))
            << Log.last().toStdString();
        Minute(*service);
        EXPECT_EQ(ReadFile(PauseFile()), euroLine) << "the settings in hand write the same file";
        EXPECT_EQ(Log.size(), 1) << "a file seen unusable is said once: "
                                 << Log.join(QLatin1Char('|')).toStdString();
        QDir(settings).removeRecursively();
        QFile::remove(settings);
        WriteFile(settings, euroOnly);
        Log.clear();
        service->ReloadSettings();
    }
}

// A file being written when it is read is used once it is whole, not before.
TEST_F(ServiceTest, AHalfWrittenSettingsFileIsReadAgainAMomentLater)
{
    const QDate today(2026, 12, 16);
    Body = Feed({{today, "3:00pm"}});
    Clock = Day(today) + EncodeTime(9, 0, 0, 0);
    const QString settings = Folder.filePath(QStringLiteral("Vorakal.ini"));
    auto service = Make();
    Fetch(*service);
    const QByteArray whole = "[Settings]\r\nRGFilter=0\r\n[Countries]\r\nCountry0=0\r\nCountry5=1\r\n"
                             "[Pause]\r\nPauseFile=" +
                             PauseFile().toUtf8() + "\r\n";
    WriteFile(settings, whole.left(whole.indexOf("Country5") + 4));
    Log.clear();
    service->ReloadSettings();
    EXPECT_TRUE(Log.isEmpty()) << "not used, not yet said";
    WriteFile(settings, whole);
    ASSERT_TRUE(WaitUntil([&] { return !Log.isEmpty(); }, 5000));
    EXPECT_EQ(Log.first(),
              QStringLiteral("settings changed in %1: now today, EUR, HIGH MEDIUM LOW").arg(settings));
}

} // namespace
