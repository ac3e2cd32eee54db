// Desktop notifications against a real notification service: a fake one on a private session bus
// (a dbus-daemon of the test's own), as the desktop's would be.
#include "desktop/Notifications.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Filled by main from the daemon's output before the tests run.
QString BusAddress;

TEST(DesktopNotifications, StayUntilWithdrawnWhenTheEventHasPassed)
{
    // A connection under its own name gives the service its own place on the bus, although it
    // lives in the same process as the client under test.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(BusAddress, QStringLiteral("fake-service"));
    ASSERT_TRUE(serviceBus.isConnected());
    FakeNotificationService service;
    // The object is registered before the name is claimed, so whoever sees the name on the bus
    // also finds the object behind it.
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifications notifications;
    int shown = 0;
    QObject::connect(&notifications, &DesktopNotifications::Shown, [&shown] { ++shown; });
    notifications.Show(QStringLiteral("Alarm 1: in 3 min"),
                       QStringLiteral("CPI m/m · USD · High at 14:30 (in 3 min)"),
                       std::chrono::milliseconds(300));
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }, 5000));
    EXPECT_EQ(service.Summaries, QStringList{QStringLiteral("Alarm 1: in 3 min")});
    EXPECT_EQ(service.Bodies, QStringList{QStringLiteral("CPI m/m · USD · High at 14:30 (in 3 min)")});
    EXPECT_EQ(service.Timeout, 0) << "never expires by itself";
    EXPECT_EQ(service.Urgency, 2) << "critical: kept until dismissed";

    // The next alarm replaces it; the event's end withdraws it.
    notifications.Show(QStringLiteral("Alarm 2: in 12 min"), QStringLiteral("GDP"),
                       std::chrono::milliseconds(300));
    ASSERT_TRUE(WaitUntil([&] { return shown == 2; }, 5000));
    // The first call replaces nothing and passes 0; the second passes 41, the id the service
    // returned for the first.
    EXPECT_EQ(service.ReplacedIds, (QList<uint>{0, 41}));
    // The whole list must be 42 alone. If the first notification's 300 ms also closed 41, the list
    // could never become equal and the wait would run out.
    EXPECT_TRUE(WaitUntil([&] { return service.Closed == QList<uint>{42}; }, 5000)) << service.Closed.size();

    // The name is given up here because the next test needs a bus without a notification service.
    serviceBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-service"));
}

// A service that answers only after the event has passed has shown the notification all the same:
// it is withdrawn when the answer comes, never left on the screen for good.
TEST(DesktopNotifications, ALateAnswerStillHasItsNotificationWithdrawn)
{
    QDBusConnection serviceBus = QDBusConnection::connectToBus(BusAddress, QStringLiteral("slow-service"));
    ASSERT_TRUE(serviceBus.isConnected());
    FakeNotificationService service;
    service.AnswerAfterMs = 800;
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifications notifications;
    int shown = 0;
    QObject::connect(&notifications, &DesktopNotifications::Shown, [&shown] { ++shown; });
    notifications.Show(QStringLiteral("Alarm 1: at 14:30"), QStringLiteral("CPI"),
                       std::chrono::milliseconds(200));
    ASSERT_TRUE(WaitUntil([&] { return service.Summaries.size() == 1; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return service.Closed == QList<uint>{41}; }, 5000))
        << "the notification stayed on the screen";

    // Replaced before its answer came: the first one goes, the second stays until its time.
    service.AnswerAfterMs = 300;
    notifications.Show(QStringLiteral("Alarm 1: at 15:00"), QStringLiteral("GDP"), std::chrono::seconds(30));
    notifications.Show(QStringLiteral("Alarm 2: at 15:00"), QStringLiteral("GDP"), std::chrono::seconds(30));
    EXPECT_TRUE(WaitUntil([&] { return service.Closed == (QList<uint>{41, 42}); }, 5000));
    // Both answers have come (the second shows it) and what they made the program ask has been done.
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }, 5000));
    ASSERT_TRUE(BusRoundTrip(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_EQ(service.Closed, (QList<uint>{41, 42})) << "the notification shown now stays";

    serviceBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("slow-service"));
}

// At the program's end what it posted is withdrawn: the request is on its way before the program
// goes, whatever time is left to the event.
TEST(DesktopNotifications, TheEndOfTheProgramWithdrawsWhatItPosted)
{
    QDBusConnection serviceBus = QDBusConnection::connectToBus(BusAddress, QStringLiteral("ending-service"));
    ASSERT_TRUE(serviceBus.isConnected());
    FakeNotificationService service;
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifications notifications;
    int shown = 0;
    QObject::connect(&notifications, &DesktopNotifications::Shown, [&shown] { ++shown; });
    notifications.Show(QStringLiteral("Alarm 1: at 14:30"), QStringLiteral("CPI"), std::chrono::minutes(10));
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }, 5000));
    notifications.WithdrawBeforeTheEnd();
    EXPECT_TRUE(WaitUntil([&] { return service.Closed == QList<uint>{41}; }, 5000))
        << "left on the screen after the end";

    serviceBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("ending-service"));
}

// Where the service shows buttons, the notification offers them and says which one was pressed on
// it (not on another program's notification, nor on one it replaced); elsewhere it offers none.
TEST(DesktopNotifications, OfferButtonsWhereTheServiceShowsThem)
{
    QDBusConnection serviceBus = QDBusConnection::connectToBus(BusAddress, QStringLiteral("action-service"));
    ASSERT_TRUE(serviceBus.isConnected());
    FakeNotificationService service;
    ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    const QStringList buttons{QStringLiteral("dismiss"), QStringLiteral("Dismiss"), QStringLiteral("again"),
                              QStringLiteral("Again 1 minute before")};

    {
        // A service without the capability: nothing changes.
        DesktopNotifications notifications;
        notifications.SetActions({{QStringLiteral("dismiss"), QStringLiteral("Dismiss")},
                                  {QStringLiteral("again"), QStringLiteral("Again 1 minute before")}});
        int shown = 0;
        QObject::connect(&notifications, &DesktopNotifications::Shown, [&shown] { ++shown; });
        notifications.Show(QStringLiteral("Alarm 1: at 14:30"), QStringLiteral("CPI"),
                           std::chrono::minutes(1));
        ASSERT_TRUE(WaitUntil([&] { return shown == 1; }, 5000));
        EXPECT_EQ(service.Actions, QList<QStringList>{QStringList()});
        notifications.Withdraw();
    }

    service.Capabilities << QStringLiteral("actions");
    service.Actions.clear();
    service.CapabilityQuestions = 0;
    DesktopNotifications notifications;
    notifications.SetActions({{QStringLiteral("dismiss"), QStringLiteral("Dismiss")},
                              {QStringLiteral("again"), QStringLiteral("Again 1 minute before")}});
    int shown = 0;
    QStringList pressed;
    QObject::connect(&notifications, &DesktopNotifications::Shown, [&shown] { ++shown; });
    QObject::connect(&notifications, &DesktopNotifications::ActionInvoked,
                     [&pressed](const QString& key) { pressed << key; });
    notifications.Show(QStringLiteral("Alarm 1: at 14:30"), QStringLiteral("CPI"), std::chrono::minutes(1));
    ASSERT_TRUE(WaitUntil([&] { return shown == 1; }, 5000));
    notifications.Show(QStringLiteral("Alarm 1: at 15:00"), QStringLiteral("GDP"), std::chrono::minutes(1));
    ASSERT_TRUE(WaitUntil([&] { return shown == 2; }, 5000));
    EXPECT_EQ(service.Actions, (QList<QStringList>{buttons, buttons}));
    EXPECT_EQ(service.CapabilityQuestions, 1) << "asked once";

    const uint current = service.LastId;
    service.Press(serviceBus, current - 1, QStringLiteral("dismiss")); // the one it replaced
    service.Press(serviceBus, 7, QStringLiteral("dismiss"));           // another program's
    service.Press(serviceBus, current, QStringLiteral("again"));
    ASSERT_TRUE(BusRoundTrip(serviceBus, QDBusConnection::sessionBus().baseService()));
    EXPECT_EQ(pressed, QStringList{QStringLiteral("again")});
    // Closed by the service already: withdrawing it asks nothing more.
    notifications.Withdraw();
    ASSERT_TRUE(BusRoundTrip(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.Notifications")));
    EXPECT_FALSE(service.Closed.contains(current)) << "closed twice";

    serviceBus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("action-service"));
}

TEST(DesktopNotifications, NothingHappensWithoutAServiceOrAnIcon)
{
    DesktopNotifications notifications;
    int shown = 0;
    QObject::connect(&notifications, &DesktopNotifications::Shown, [&shown] { ++shown; });
    notifications.Show(QStringLiteral("Alarm 1: in 3 min"), QStringLiteral("CPI"),
                       std::chrono::milliseconds(100));
    // The bus has answered that no one serves the name, and the answer has been handled.
    ASSERT_TRUE(BusRoundTrip(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.DBus")));
    EXPECT_EQ(shown, 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    PrivateSessionBus bus;
    if (!bus.Start())
        return 1;
    BusAddress = bus.Address();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
