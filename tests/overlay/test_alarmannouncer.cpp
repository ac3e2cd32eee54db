// The alarms' announcement against a fake notification service on a private session bus: a one-off
// alarm posted and presented like alarm 1, and the notification's buttons "Dismiss" and "Again 1
// minute before" pressed as a person would.
#include "overlay/AlarmAnnouncer.h"
#include "overlay/OverlayWindow.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/TestRun.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Drives the announcer from an alarm scan to a posted notification and back from a pressed button
// to the alarm list. main starts a private bus and keeps its address here before any fixture is
// built; the fixture then opens a second connection on which the fake service answers. A test sets
// Run.Clock, calls CheckAlarms and reads what the service recorded. Messages between the two
// connections arrive later, so the tests wait for an effect before they check it.
QString BusAddress;

TNewsItem Event(const char* title, const char* country, const char* impact, TDateTime moment)
{
    TNewsItem item;
    item.Title = QString::fromLatin1(title);
    item.Country = QString::fromLatin1(country);
    item.Impact = QString::fromLatin1(impact);
    item.NewsDate = DatePart(moment);
    item.NewsTime = TimePart(moment);
    return item;
}

// The members, the announcer among them, are built before SetUp runs, so the announcer exists
// before the service has its name on the bus.
class AlarmAnnouncerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ServiceBus.isConnected());
        // Set before the service can be reached, so that whoever asks for its capabilities finds
        // the buttons supported.
        Service.Capabilities << QStringLiteral("actions");
        // The object is registered before the name, so a caller that sees the name also finds the
        // object behind it.
        ASSERT_TRUE(ServiceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &Service,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(ServiceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        NewsList week;
        week.Append(Event("CPI m/m", "USD", "HIGH", At(14, 30)));
        week.Append(Event("Tankan", "JPY", "LOW", At(14, 30)));
        Run->TakeWeek(std::move(week), FeedSource::Server);
    }
    void TearDown() override
    {
        ServiceBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        // The connection's name is given up here, as the next test's fixture connects under the
        // same one.
        QDBusConnection::disconnectFromBus(QStringLiteral("announcer-service"));
    }

    static TDateTime At(int hour, int minute, int second = 0)
    {
        return EncodeDate(2026, 3, 5) + EncodeTime(hour, minute, second, 0);
    }

    // A scan at the given moment; waits for the notification it posts.
    void ScanAt(TDateTime moment)
    {
        Run.Clock = moment;
        // Counted before the scan, so a notification that arrives during CheckAlarms is not
        // missed.
        const qsizetype before = Service.Summaries.size();
        Run->CheckAlarms();
        ASSERT_TRUE(WaitUntil([&] { return Service.Summaries.size() > before; }, 5000));
    }

    // Declaration order matters: Run uses the folder's path, and the overlay and the announcer
    // refer to Run. Destruction goes in reverse, so the folder goes after them.
    QTemporaryDir Folder;
    TestRun Run{Folder.path() + QLatin1Char('/')};
    OverlayWindow Overlay{*Run, Run.Paths, OverlayWindowHooks{[](const QString&) {}}};
    AlarmAnnouncer Announcer{*Run, Overlay, Run.Paths};
    QDBusConnection ServiceBus =
        QDBusConnection::connectToBus(BusAddress, QStringLiteral("announcer-service"));
    FakeNotificationService Service;
};

TEST_F(AlarmAnnouncerTest, AOneOffAlarmIsPostedAndPresentedLikeAlarmOneAndAgainAMinuteBefore)
{
    // Item 1 is Tankan. Ten minutes before 14:30 is 14:20, the moment of the scan below.
    Run->SetOneOffAlarm(Run->News().Item(1), 10);
    ScanAt(At(14, 20));
    EXPECT_EQ(Service.Summaries.last(), QStringLiteral("Alarm: at 14:30"));
    EXPECT_EQ(Service.Bodies.last(), QStringLiteral("Tankan · JPY · Low at 14:30"));
    // The list alternates key and label; the key is what a press sends back.
    EXPECT_EQ(Service.Actions.last(),
              (QStringList{QStringLiteral("dismiss"), QStringLiteral("Dismiss"), QStringLiteral("again"),
                           QStringLiteral("Again 1 minute before")}));
    EXPECT_EQ(Overlay.Presentation().ActiveAlarmId(), 1) << "alarm 1's picture and sound";
    EXPECT_TRUE(Run->OneOffAlarmList().empty());

    // "Again 1 minute before": the alarm comes back at 14:29, and this notification goes.
    const uint first = Service.LastId;
    Service.Press(ServiceBus, first, QStringLiteral("again"));
    ASSERT_TRUE(WaitUntil([&] { return Run->OneOffAlarmList().size() == 1; }, 5000));
    EXPECT_EQ(Run->OneOffAlarmList()[0].LeadMinutes, 1);
    EXPECT_EQ(Run->OneOffAlarmList()[0].Title, QStringLiteral("Tankan"));
    Run.Clock = At(14, 28, 30);
    Run->CheckAlarms();
    EXPECT_EQ(Service.Summaries.size(), 1) << "not before 14:29";
    ScanAt(At(14, 29));
    EXPECT_EQ(Service.Summaries.last(), QStringLiteral("Alarm: at 14:30"));

    // "Again" less than a minute before the event sets nothing; "Dismiss" withdraws the notification.
    Run.Clock = At(14, 29, 20);
    // Forty seconds are left, so the moment one minute before, 14:29, is already past.
    Service.Press(ServiceBus, Service.LastId, QStringLiteral("again"));
    // Nothing is expected to change, so there is no effect to wait for. The round trip uses the
    // connection that sent the press and goes to the application's own bus name, so it follows the
    // press there.
    ASSERT_TRUE(BusRoundTrip(ServiceBus, QDBusConnection::sessionBus().baseService()));
    EXPECT_TRUE(Run->OneOffAlarmList().empty());
}

TEST_F(AlarmAnnouncerTest, DismissWithdrawsAnAlarmsNotification)
{
    Run.Settings.Edit([](SettingValues& values) {
        values.Selected.Alarm1.Enabled = true;
        values.Display.Alarm1LeadMinutes = 5;
    });
    // With a lead of 5 minutes the alarm is due from 14:25, and a scan a minute later still raises
    // it.
    ScanAt(At(14, 26));
    EXPECT_EQ(Service.Summaries.last(), QStringLiteral("Alarm 1: at 14:30"));
    const uint shown = Service.LastId;
    // Pressed on the notification: ours is closed at once, and nothing is set.
    QDBusMessage invoked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("ActionInvoked"));
    // The signal carries the notification's id, then the key. The id must stay a uint, since D-Bus
    // arguments are typed.
    invoked << shown << QStringLiteral("dismiss");
    ServiceBus.send(invoked);
    EXPECT_TRUE(WaitUntil([&] { return Service.Closed.contains(shown); }, 5000));
    EXPECT_TRUE(Run->OneOffAlarmList().empty());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs neither a bus nor a QApplication, so it works where none can be
    // started.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // Started before QApplication and before the first use of sessionBus(), which connects once
    // and keeps that connection. Declared first, it also outlives the application.
    PrivateSessionBus bus;
    if (!bus.Start())
        return 1;
    BusAddress = bus.Address();
    // Must come before the QApplication, which picks its platform plugin when it is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
