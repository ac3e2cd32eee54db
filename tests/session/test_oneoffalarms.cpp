// One-off alarms in the run: set for any event, due once at their lead, kept across a restart and a
// refetch from a real local feed server, on a clock the test moves.
#include "session/Session.h"
#include "settings/SettingsModel.h"
#include "tests/support/Files.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/ZoneGuard.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// 16 December 2026 is a Wednesday.
const TDateTime Today = EncodeDate(2026, 12, 16);

struct FeedEvent
{
    const char* Title;
    const char* Currency;
    const char* Impact;
    const char* Time;
    const char* Forecast;
};

QByteArray Feed(const std::vector<FeedEvent>& events)
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<weeklyevents>\n";
    for (const FeedEvent& e : events)
        body += QByteArray("<event><title>") + e.Title + "</title><country>" + e.Currency +
                "</country><date>12-16-2026</date><time>" + e.Time + "</time><impact>" + e.Impact +
                "</impact><forecast>" + e.Forecast + "</forecast><previous/></event>\n";
    return body + "</weeklyevents>\n";
}

class OneOffAlarmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        Server.Server.Get("/week.xml", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 200;
            res.set_content(Body.toStdString(), "text/xml");
        });
        // A low-impact JPY event: neither selected nor ticked for an alarm.
        Body = Feed({{"CPI m/m", "USD", "High", "3:00pm", "0.3%"}, {"Tankan", "JPY", "Low", "4:00pm", "12"}});
    }

    std::unique_ptr<Session> Start()
    {
        SessionOptions options;
        options.FeedUrl = Server.Url("/week.xml");
        options.DataFolder = Folder.path() + QLatin1Char('/');
        options.Clock = [this] { return Wall; };
        options.Elapsed = [this] { return Monotonic; };
        auto session = std::make_unique<Session>(options, Settings);
        Fetch(*session, FetchCause::Start);
        return session;
    }

    void Fetch(Session& session, FetchCause cause)
    {
        Monotonic += 60'000;
        QSignalSpy ended(&session, &Session::FetchEnded);
        EXPECT_EQ(session.Fetch(cause), Session::FetchAnswer::Started);
        EXPECT_TRUE(WaitUntil([&] { return ended.count() > 0; }, 20000));
    }

    const TNewsItem& EventTitled(const Session& session, const char* title, const char* currency = nullptr)
    {
        for (const TNewsItem& item : session.News())
            if (item.Title == QLatin1String(title) && (!currency || item.Country == QLatin1String(currency)))
                return item;
        ADD_FAILURE() << "no event " << title;
        return session.News().Item(0);
    }

    // The one-off alarms a scan at the given time of day found due.
    std::vector<TNewsItem> DueAt(Session& session, int hour, int minute)
    {
        Wall = Today + EncodeTime(hour, minute, 0, 0);
        QSignalSpy due(&session, &Session::AlarmsDue);
        session.CheckAlarms();
        std::vector<TNewsItem> events;
        for (const QList<QVariant>& scan : due)
            for (const DueAlarm& alarm : scan.at(0).value<std::vector<DueAlarm>>()) {
                EXPECT_TRUE(alarm.OneOff);
                EXPECT_EQ(alarm.AlarmId, 1) << "presented like alarm 1";
                events.insert(events.end(), alarm.Events.begin(), alarm.Events.end());
            }
        return events;
    }

    QString FilePath() const { return Folder.filePath(QStringLiteral("one-off-alarms.txt")); }

    ZoneGuard Zone{"UTC"};
    QTemporaryDir Folder;
    SettingsModel Settings; // both alarms off
    TDateTime Wall = Today + EncodeTime(9, 0, 0, 0);
    qint64 Monotonic = 1'000'000;
    QByteArray Body;
    LocalHttpServer Server;
};

TEST_F(OneOffAlarmTest, ComesOnceAtItsLeadAcrossARestartAndARefetch)
{
    {
        auto session = Start();
        QSignalSpy changed(session.get(), &Session::OneOffAlarmsChanged);
        session->SetOneOffAlarm(EventTitled(*session, "Tankan"), 5);
        EXPECT_EQ(changed.count(), 1);
        ASSERT_EQ(session->OneOffAlarmList().size(), 1u);
        EXPECT_EQ(session->OneOffAlarmList()[0].LeadMinutes, 5);
        EXPECT_TRUE(ReadFile(FilePath()).startsWith("2026-12-16 16:00\t5\tJPY\tLOW\tTankan\n"));
    }
    // A restart, and a refetch that lists the event elsewhere with a new forecast, its title in
    // another case with blanks around it.
    Body = Feed({{"New event", "EUR", "High", "2:00pm", ""},
                 {" TANKAN ", "JPY", "Low", "4:00pm", "13"},
                 {"CPI m/m", "USD", "High", "3:00pm", "0.3%"}});
    auto session = Start();
    ASSERT_EQ(session->OneOffAlarmList().size(), 1u) << "lost by the restart";
    EXPECT_TRUE(DueAt(*session, 15, 54).empty()) << "before its lead";
    const std::vector<TNewsItem> due = DueAt(*session, 15, 55);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Forecast, QStringLiteral("13")) << "the event as the week in hand has it";
    EXPECT_TRUE(session->OneOffAlarmList().empty()) << "gone once presented";
    EXPECT_TRUE(DueAt(*session, 15, 56).empty());
    session.reset();
    EXPECT_TRUE(Start()->OneOffAlarmList().empty()) << "back after a restart";
}

// An alarm follows its event to another time of its day, and goes unannounced when its event passed
// while nothing checked.
TEST_F(OneOffAlarmTest, FollowsItsEventAndGoesWhenItPassedUnseen)
{
    auto session = Start();
    session->SetOneOffAlarm(EventTitled(*session, "Tankan"), 10);
    session->SetOneOffAlarm(EventTitled(*session, "CPI m/m"), 3);
    session->SetOneOffAlarm(EventTitled(*session, "CPI m/m"), 2); // asked again: the new lead counts
    ASSERT_EQ(session->OneOffAlarmList().size(), 2u);
    EXPECT_EQ(session->OneOffAlarmList()[0].LeadMinutes, 2);

    Body = Feed({{"CPI m/m", "USD", "High", "3:00pm", "0.3%"}, {"Tankan", "JPY", "Low", "5:00pm", "12"}});
    session = Start();
    EXPECT_TRUE(DueAt(*session, 15, 51).empty()) << "10 minutes before the old time";
    EXPECT_EQ(DueAt(*session, 16, 50).size(), 1u) << "10 minutes before the new time";

    // A restart without a week: an alarm whose event passed meanwhile goes unannounced.
    Wall = Today + EncodeTime(9, 0, 0, 0);
    session->SetOneOffAlarm(EventTitled(*session, "CPI m/m"), 5);
    session.reset();
    SessionOptions options;
    options.DataFolder = Folder.path() + QLatin1Char('/');
    options.Clock = [this] { return Wall; };
    Session unfetched(options, Settings);
    ASSERT_EQ(unfetched.OneOffAlarmList().size(), 1u);
    std::vector<TNewsItem> due = DueAt(unfetched, 17, 58); // the CPI alarm of 15:00 passed unseen
    EXPECT_TRUE(due.empty());
    EXPECT_TRUE(unfetched.OneOffAlarmList().empty()) << "an alarm whose event passed stays no longer";
}

// Two countries often release under one title at one time: each event has an alarm of its own.
TEST_F(OneOffAlarmTest, AnEventOfAnotherCurrencyUnderTheSameTitleIsAnotherEvent)
{
    Body = Feed({{"Unemployment Rate", "USD", "High", "3:00pm", "4.1%"},
                 {"Unemployment Rate", "CAD", "High", "3:00pm", "6.5%"}});
    auto session = Start();
    session->SetOneOffAlarm(EventTitled(*session, "Unemployment Rate", "USD"), 10);
    session->SetOneOffAlarm(EventTitled(*session, "Unemployment Rate", "CAD"), 5);
    ASSERT_EQ(session->OneOffAlarmList().size(), 2u) << "one replaced the other";
    std::vector<TNewsItem> due = DueAt(*session, 14, 52);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Country, QStringLiteral("USD"));
    due = DueAt(*session, 14, 56);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Country, QStringLiteral("CAD"));
}

// A refetch that moves an event moves its alarm in the list at once, said as a change: the list's
// rows stay the alarms they show, and the moved event, asked again, still has one alarm.
TEST_F(OneOffAlarmTest, TheListFollowsARefetchAtOnce)
{
    auto session = Start();
    session->SetOneOffAlarm(EventTitled(*session, "Tankan"), 5);
    session->SetOneOffAlarm(EventTitled(*session, "CPI m/m"), 5);
    ASSERT_EQ(session->OneOffAlarmList()[0].Title, QStringLiteral("CPI m/m"));

    Body = Feed({{"CPI m/m", "USD", "High", "3:00pm", "0.3%"}, {"Tankan", "JPY", "Low", "2:00pm", "12"}});
    QSignalSpy changed(session.get(), &Session::OneOffAlarmsChanged);
    Fetch(*session, FetchCause::Press);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(session->OneOffAlarmList().size(), 2u);
    EXPECT_EQ(session->OneOffAlarmList()[0].Title, QStringLiteral("Tankan"))
        << "the list in the week's order";
    EXPECT_EQ(session->OneOffAlarmList()[0].Moment, Today + EncodeTime(14, 0, 0, 0));
    EXPECT_TRUE(ReadFile(FilePath()).startsWith("2026-12-16 14:00\t5\tJPY\tLOW\tTankan\n"));

    session->SetOneOffAlarm(EventTitled(*session, "Tankan"), 7);
    ASSERT_EQ(session->OneOffAlarmList().size(), 2u) << "a second alarm for the moved event";
    EXPECT_EQ(DueAt(*session, 13, 53).size(), 1u);
    EXPECT_TRUE(DueAt(*session, 13, 56).empty()) << "presented twice";
    session->RemoveOneOffAlarm(0);
    ASSERT_EQ(session->OneOffAlarmList().size(), 0u);
}

TEST_F(OneOffAlarmTest, AreRemovedOneByOneAndPauseWithTheChecks)
{
    auto session = Start();
    EXPECT_FALSE(session->AlarmsPaused());
    QSignalSpy state(session.get(), &Session::AlarmStateChanged);
    session->SetOneOffAlarm(EventTitled(*session, "Tankan"), 5);
    EXPECT_TRUE(session->AlarmsPaused()) << "an alarm set while nothing checks";
    EXPECT_EQ(state.count(), 1);
    session->SetOneOffAlarm(EventTitled(*session, "CPI m/m"), 5);
    session->RemoveOneOffAlarm(1);
    ASSERT_EQ(session->OneOffAlarmList().size(), 1u);
    EXPECT_EQ(session->OneOffAlarmList()[0].Title, QStringLiteral("CPI m/m"));
    session->RemoveOneOffAlarm(0);
    EXPECT_TRUE(session->OneOffAlarmList().empty());
    EXPECT_FALSE(session->AlarmsPaused());
    EXPECT_EQ(ReadFile(FilePath()), QByteArray());

    // A line that cannot be read is passed over, one repeated is one alarm; the others stand.
    WriteFile(FilePath(), "2026-12-16 16:00\t5\tJPY\tLOW\tTankan\n"
                          "2026-12-16 16:00\t5\tJPY\tLOW\tTankan\n"
                          "2026-12-16 25:00\t5\tUSD\tHIGH\tBad hour\n"
                          "2026-12-16 15:00\tfive\tUSD\tHIGH\tBad lead\n"
                          "2026-12-16 15:00\t5\tUSD\n");
    session = Start();
    ASSERT_EQ(session->OneOffAlarmList().size(), 1u);
    EXPECT_EQ(session->OneOffAlarmList()[0].Title, QStringLiteral("Tankan"));
}

} // namespace
