// The run without windows, on clocks the test moves: the fetch and its bounds, the refetch, the pause
// file, the alarm checks, the clock's jumps, and the desktop program's and the service's run giving
// one pause file from one set of inputs.
#include "session/Session.h"
#include "settings/SettingsModel.h"
#include "tests/support/Files.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ZoneGuard.h"

#include <QDate>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {

TDateTime Day(const QDate& date)
{
    return EncodeDate(date.year(), date.month(), date.day());
}

// 16 December 2026 is a Wednesday.
const QDate Today(2026, 12, 16);

// A feed of events at the given UTC days and times, USD and EUR, HIGH.
QByteArray Feed(const std::vector<std::tuple<QDate, const char*, const char*>>& events)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    for (const auto& [day, time, currency] : events)
        body += "<event><title>" + QByteArray(currency) + " at " + time + "</title><country>" + currency +
                "</country><date>" + day.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() + "</date><time>" +
                time + "</time><impact>High</impact><forecast/><previous/></event>\n";
    return body + "</weeklyevents>\n";
}

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        Server.Server.Get("/ff_calendar_thisweek.xml",
                          [this](const httplib::Request&, httplib::Response& res) {
                              ++Requests;
                              res.status = 200;
                              res.set_content(Body.toStdString(), "text/xml");
                          });
        Body =
            Feed({{Today, "3:00pm", "USD"}, {Today, "4:00pm", "EUR"}, {Today.addDays(1), "8:30am", "USD"}});
        Settings.Edit([this](SettingValues& values) {
            values.PauseFileEnabled = true;
            values.PauseFilePath = PauseFile();
        });
    }

    std::unique_ptr<Session> Make(SessionRole role = SessionRole::Desktop, SettingsModel* settings = nullptr)
    {
        SessionOptions options;
        options.Role = role;
        options.FeedUrl = Server.Url("/ff_calendar_thisweek.xml");
        options.DataFolder = Folder.path() + QLatin1Char('/');
        options.Clock = [this] { return Wall; };
        options.Elapsed = [this] { return Monotonic; };
        return std::make_unique<Session>(options, settings ? *settings : Settings);
    }

    // Fetches and waits until the fetch has ended.
    FetchResult FetchAndWait(Session& session, FetchCause cause = FetchCause::Press)
    {
        QSignalSpy ended(&session, &Session::FetchEnded);
        EXPECT_EQ(session.Fetch(cause), Session::FetchAnswer::Started);
        EXPECT_TRUE(WaitUntil([&] { return ended.count() > 0; }, 20000));
        return ended.isEmpty() ? FetchResult{} : ended.at(0).at(0).value<FetchResult>();
    }

    QString PauseFile() const { return Folder.filePath(QStringLiteral("pause.txt")); }

    ZoneGuard Zone{"UTC"};
    QTemporaryDir Folder;
    SettingsModel Settings;
    TDateTime Wall = Day(Today) + EncodeTime(9, 0, 0, 0);
    qint64 Monotonic = 1'000'000;
    QByteArray Body;
    std::atomic<int> Requests = 0;
    LocalHttpServer Server;
};

// A press soon after a download asks the feed host nothing, measured on the monotonic clock: the wall
// clock set back an hour (the autumn's change of daylight saving) holds no press up.
TEST_F(SessionTest, PressesSoonAfterADownloadAskNothingWhateverTheWallClockDoes)
{
    auto session = Make();
    EXPECT_TRUE(FetchAndWait(*session).HasItems);
    EXPECT_EQ(Requests, 1);

    Monotonic += 9'000;
    EXPECT_EQ(session->Fetch(FetchCause::Press), Session::FetchAnswer::TooSoon);
    Wall -= 1.0 / 24; // an hour back
    Monotonic += 1'000;
    EXPECT_TRUE(FetchAndWait(*session).HasItems) << "10 s have passed, whatever the wall clock says";
    EXPECT_EQ(Requests, 2);

    // The timer's refetch is not held by the press rule; a fetch under way serves for a second one.
    EXPECT_EQ(session->Fetch(FetchCause::Refetch), Session::FetchAnswer::Started);
    EXPECT_EQ(session->Fetch(FetchCause::Press), Session::FetchAnswer::UnderWay);
    EXPECT_TRUE(WaitUntil([&] { return !session->FetchRunning(); }, 20000));
    EXPECT_EQ(Requests, 3);
}

TEST_F(SessionTest, TheRefetchComesAtTheThirtiethMinuteWhereItIsWanted)
{
    struct Case
    {
        const char* Name;
        SessionRole Role;
        bool OverlayShown;
        bool Fetched;
    };
    const Case cases[] = {
        {"desktop, overlay shown", SessionRole::Desktop, true, true},
        {"desktop, overlay hidden", SessionRole::Desktop, false, false},
        {"service", SessionRole::Service, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Requests = 0;
        auto session = Make(c.Role);
        session->SetOverlayShown(c.OverlayShown);
        QSignalSpy started(session.get(), &Session::FetchStarted);
        for (int minute = 1; minute < 30; ++minute)
            session->MinuteTick();
        EXPECT_EQ(started.count(), 0);
        session->MinuteTick();
        EXPECT_EQ(started.count(), c.Fetched ? 1 : 0);
        EXPECT_EQ(session->RefetchTickCount(), 0);
        EXPECT_TRUE(WaitUntil([&] { return !session->FetchRunning(); }, 20000));
    }
}

TEST_F(SessionTest, ThePauseFileFollowsTheWeekTheSelectionsAndTheMinute)
{
    auto session = Make();
    QSignalSpy written(session.get(), &Session::PauseFileWritten);
    FetchAndWait(*session);
    EXPECT_EQ(ReadFile(PauseFile()), "2026,12,16,15,00,USD at 3:00pm,HIGH\r\n");
    ASSERT_EQ(written.count(), 1);

    // A new selection is written at once, shown overlay or not.
    Settings.Edit([](SettingValues& values) { values.Selected.Countries[5] = true; });
    EXPECT_EQ(ReadFile(PauseFile()),
              "2026,12,16,15,00,USD at 3:00pm,HIGH\r\n2026,12,16,16,00,EUR at 4:00pm,HIGH\r\n");

    // A path being typed is written at the next minute, not at every key.
    const QString other = Folder.filePath(QStringLiteral("other.txt"));
    Settings.Edit([&other](SettingValues& values) { values.PauseFilePath = other.left(other.size() - 3); });
    EXPECT_FALSE(QFile::exists(other.left(other.size() - 3)));
    Settings.Edit([&other](SettingValues& values) { values.PauseFilePath = other; });
    session->MinuteTick();
    EXPECT_TRUE(QFile::exists(other));

    // "Today" rolls over at the minute after midnight.
    Wall = Day(Today.addDays(1));
    session->MinuteTick();
    EXPECT_EQ(ReadFile(other), "2026,12,17,08,30,USD at 8:30am,HIGH\r\n");

    // Turned off, nothing is written; turned on, at once.
    Settings.Edit([](SettingValues& values) { values.PauseFilePath.clear(); });
    Settings.Edit([](SettingValues& values) { values.PauseFileEnabled = false; });
    Settings.Edit([&](SettingValues& values) { values.PauseFilePath = PauseFile(); });
    session->MinuteTick();
    EXPECT_EQ(ReadFile(PauseFile()),
              "2026,12,16,15,00,USD at 3:00pm,HIGH\r\n2026,12,16,16,00,EUR at 4:00pm,HIGH\r\n");
    Settings.Edit([](SettingValues& values) { values.PauseFileEnabled = true; });
    EXPECT_EQ(ReadFile(PauseFile()), "2026,12,17,08,30,USD at 8:30am,HIGH\r\n");
}

TEST_F(SessionTest, ALastingPauseFileFailureIsSaidOnceAndAgainAfterASuccessOrForAnotherPath)
{
    const QString folderInTheWay = Folder.filePath(QStringLiteral("in-the-way"));
    ASSERT_TRUE(QDir().mkpath(folderInTheWay));
    Settings.Edit([&](SettingValues& values) { values.PauseFilePath = folderInTheWay; });
    auto session = Make();
    QSignalSpy failed(session.get(), &Session::PauseFileFailed);
    FetchAndWait(*session);
    session->MinuteTick();
    session->RewritePauseFile();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(session->PauseFileFailing());

    const QString second = Folder.filePath(QStringLiteral("missing/pause.txt"));
    Settings.Edit([&](SettingValues& values) { values.PauseFilePath = second; });
    session->MinuteTick();
    EXPECT_EQ(failed.count(), 2) << "another path is said again";

    Settings.Edit([&](SettingValues& values) { values.PauseFilePath = PauseFile(); });
    session->MinuteTick();
    EXPECT_FALSE(session->PauseFileFailing());
    Settings.Edit([&](SettingValues& values) { values.PauseFilePath = second; });
    session->MinuteTick();
    EXPECT_EQ(failed.count(), 3) << "a failure after a success is said again";
}

TEST_F(SessionTest, AlarmsAreCheckedWhileTheOverlayShowsOrWhenKeptAndSaySoWhenPaused)
{
    auto session = Make();
    QSignalSpy state(session.get(), &Session::AlarmStateChanged);
    EXPECT_FALSE(session->AlarmChecksRun());
    EXPECT_FALSE(session->AlarmsPaused()) << "no alarm is on";
    Settings.Edit([](SettingValues& values) { values.Selected.Alarm1.Enabled = true; });
    EXPECT_TRUE(session->AlarmsPaused());
    EXPECT_EQ(state.count(), 1) << "said at once";
    session->SetOverlayShown(true);
    EXPECT_TRUE(session->AlarmChecksRun());
    EXPECT_FALSE(session->AlarmsPaused());
    session->SetOverlayShown(false);
    Settings.Edit([](SettingValues& values) { values.KeepAlarmsWhileHidden = true; });
    EXPECT_TRUE(session->AlarmChecksRun());
    EXPECT_FALSE(session->AlarmsPaused());
    EXPECT_GE(state.count(), 4);

    auto service = Make(SessionRole::Service);
    EXPECT_FALSE(service->AlarmChecksRun()) << "the service checks no alarm";
    EXPECT_FALSE(service->AlarmsPaused());
}

TEST_F(SessionTest, OneScanAnnouncesAlarmOneBeforeAlarmTwo)
{
    Settings.Edit([](SettingValues& values) {
        values.Selected.Alarm1.Enabled = true;
        values.Selected.Alarm2.Enabled = true;
        values.Display.Alarm1LeadMinutes = 10;
        values.Display.Alarm2LeadMinutes = 10;
    });
    auto session = Make();
    FetchAndWait(*session);
    QSignalSpy due(session.get(), &Session::AlarmsDue);
    QSignalSpy checked(session.get(), &Session::AlarmsChecked);
    Wall = Day(Today) + EncodeTime(14, 55, 0, 0);
    session->CheckAlarms();
    ASSERT_EQ(due.count(), 1);
    const auto alarms = due.at(0).at(0).value<std::vector<DueAlarm>>();
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].AlarmId, 1);
    EXPECT_EQ(alarms[1].AlarmId, 2);
    EXPECT_EQ(alarms[0].Events.at(0).Title, QStringLiteral("USD at 3:00pm"));
    EXPECT_EQ(checked.at(0).at(0).toString(), QStringLiteral("Alarm check at: 14:55:00"));
    session->CheckAlarms();
    EXPECT_EQ(due.count(), 1) << "each event once";
}

// An event an alarm announced is not announced again after a restart while it is still ahead; a
// record that was damaged costs at most one repeated alarm.
TEST_F(SessionTest, AnAnnouncedEventIsNotAnnouncedAgainAfterARestart)
{
    Settings.Edit([](SettingValues& values) {
        values.Selected.Alarm1.Enabled = true;
        values.Display.Alarm1LeadMinutes = 10;
    });
    Wall = Day(Today) + EncodeTime(14, 52, 0, 0);
    const auto alarmsAfterAStart = [this] {
        auto session = Make();
        FetchAndWait(*session, FetchCause::Start);
        QSignalSpy due(session.get(), &Session::AlarmsDue);
        session->CheckAlarms();
        return due.count();
    };
    EXPECT_EQ(alarmsAfterAStart(), 1);
    Wall += 2.0 / MinutesPerDay;
    EXPECT_EQ(alarmsAfterAStart(), 0) << "announced again after a restart";

    WriteFile(Folder.filePath(QStringLiteral("alarms-announced.txt")), "1\t2026-12-16 15:00\t");
    EXPECT_EQ(alarmsAfterAStart(), 1) << "a damaged record must never cost an alarm";
    EXPECT_EQ(alarmsAfterAStart(), 0);
}

// A machine waking from a week's suspend: the wall clock jumps while the monotonic one stood still,
// and the run looks again at once rather than at the next half hour.
TEST_F(SessionTest, AJumpOfTheWallClockFetchesAtOnce)
{
    auto session = Make(SessionRole::Service);
    FetchAndWait(*session, FetchCause::Start);
    session->CheckClock();
    QSignalSpy jumped(session.get(), &Session::ClockJumped);
    QSignalSpy started(session.get(), &Session::FetchStarted);

    Monotonic += 15'000;
    Wall += 15.0 / 86400;
    session->CheckClock();
    EXPECT_EQ(jumped.count(), 0) << "time passing is no jump";

    Monotonic += 15'000;
    Wall += 7;
    session->CheckClock();
    ASSERT_EQ(jumped.count(), 1);
    EXPECT_NEAR(jumped.at(0).at(0).toDouble(), 7 * 1440, 1);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).value<FetchCause>(), FetchCause::ClockJump);
    EXPECT_TRUE(WaitUntil([&] { return !session->FetchRunning(); }, 20000));
}

// A week that has ended by the clock is looked for again at the next minute, then no more often than
// every five minutes while the feed host has no new one.
TEST_F(SessionTest, AnEndedWeekIsLookedForAgainWithoutBursts)
{
    auto session = Make(SessionRole::Service);
    FetchAndWait(*session, FetchCause::Start);
    Body = "not a calendar";
    Wall = Day(Today.addDays(5)); // Monday of the next week
    Monotonic += 5 * 60'000;
    QSignalSpy started(session.get(), &Session::FetchStarted);
    session->MinuteTick();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).value<FetchCause>(), FetchCause::WeekEnded);
    EXPECT_TRUE(WaitUntil([&] { return !session->FetchRunning(); }, 20000));
    for (int minute = 1; minute < 5; ++minute) {
        Monotonic += 60'000;
        session->MinuteTick();
    }
    EXPECT_EQ(started.count(), 1);
    Monotonic += 60'000;
    session->MinuteTick();
    EXPECT_EQ(started.count(), 2);
    EXPECT_TRUE(WaitUntil([&] { return !session->FetchRunning(); }, 20000));
}

// The desktop program with its overlay hidden fetches nothing: when its week has ended, a saved week
// that the service on the folder replaced since is taken instead (once), so both write this week.
TEST_F(SessionTest, AnEndedWeekWithNothingFetchingTakesTheSavedWeekReplacedSince)
{
    auto session = Make();
    FetchAndWait(*session);
    const QDate nextWeek = Today.addDays(7);
    Wall = Day(nextWeek) + EncodeTime(9, 0, 0, 0);
    Monotonic += 7LL * 24 * 3600 * 1000;
    QFile saved(Folder.filePath(QStringLiteral("news.xml")));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(
        Feed({{nextWeek, "3:00pm", "USD"}, {nextWeek, "4:00pm", "EUR"}, {nextWeek, "5:00pm", "USD"}}));
    saved.close();

    QSignalSpy changed(session.get(), &Session::NewsChanged);
    QSignalSpy started(session.get(), &Session::FetchStarted);
    session->MinuteTick();
    EXPECT_EQ(started.count(), 0) << "a fetch while nothing wants one";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(session->Source(), FeedSource::Local);
    EXPECT_EQ(DatePart(session->News().Item(0).NewsDate), Day(nextWeek));
    EXPECT_TRUE(
        ReadFile(PauseFile()).startsWith(nextWeek.toString(QStringLiteral("yyyy,MM,dd,15,00")).toLatin1()));

    Monotonic += 60'000;
    session->MinuteTick();
    EXPECT_EQ(changed.count(), 1) << "the same saved week read again";
}

// The desktop program and the service run one session: from one settings file and one feed they
// write one pause file, byte for byte.
TEST_F(SessionTest, TheDesktopProgramAndTheServiceWriteTheSamePauseFile)
{
    Settings.Edit([](SettingValues& values) {
        values.Selected.Filter = 1;
        values.Selected.Countries[5] = true;
        values.Selected.Impact[1] = false;
    });
    SettingsModel serviceSettings;
    serviceSettings.Replace(Settings.Values());
    const QString servicePause = Folder.filePath(QStringLiteral("service-pause.txt"));
    serviceSettings.Edit([&](SettingValues& values) { values.PauseFilePath = servicePause; });

    auto desktop = Make(SessionRole::Desktop);
    auto service = Make(SessionRole::Service, &serviceSettings);
    FetchAndWait(*desktop, FetchCause::Start);
    FetchAndWait(*service, FetchCause::Start);
    for (TDateTime at :
         {Day(Today) + EncodeTime(9, 0, 0, 0), Day(Today.addDays(1)) + EncodeTime(0, 0, 0, 0)}) {
        Wall = at;
        desktop->MinuteTick();
        service->MinuteTick();
        EXPECT_FALSE(ReadFile(PauseFile()).isEmpty());
        EXPECT_EQ(ReadFile(PauseFile()), ReadFile(servicePause));
    }
}

} // namespace
