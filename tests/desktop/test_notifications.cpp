// Desktop notifications against a real notification service: a fake one on a private session bus
// (a dbus-daemon of the test's own), as the desktop's would be.
#include "desktop/Notifications.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// What org.freedesktop.Notifications was asked. With AnswerAfterMs it shows the notification at once
// and answers late, as a busy or slow desktop's service does.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(appName);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Summaries << summary;
        Bodies << body;
        ReplacedIds << replacesId;
        Urgency = hints.value(QStringLiteral("urgency")).toInt();
        Timeout = timeout;
        const uint id = ++LastId;
        if (AnswerAfterMs > 0) {
            setDelayedReply(true);
            QTimer::singleShot(AnswerAfterMs, this,
                               [reply = message().createReply(QVariant::fromValue(id)),
                                bus = connection()]() mutable { bus.send(reply); });
        }
        return id;
    }
    void CloseNotification(uint id) { Closed << id; }

public:
    QStringList Summaries;
    QStringList Bodies;
    QList<uint> ReplacedIds;
    QList<uint> Closed;
    int Urgency = -1;
    int Timeout = -1;
    uint LastId = 40;
    int AnswerAfterMs = 0;
};

QString BusAddress;

TEST(DesktopNotifications, StayUntilWithdrawnWhenTheEventHasPassed)
{
    QDBusConnection serviceBus = QDBusConnection::connectToBus(BusAddress, QStringLiteral("fake-service"));
    ASSERT_TRUE(serviceBus.isConnected());
    FakeNotificationService service;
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
    EXPECT_EQ(service.ReplacedIds, (QList<uint>{0, 41}));
    EXPECT_TRUE(WaitUntil([&] { return service.Closed == QList<uint>{42}; }, 5000)) << service.Closed.size();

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
    QTest::qWait(500);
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

TEST(DesktopNotifications, NothingHappensWithoutAServiceOrAnIcon)
{
    DesktopNotifications notifications;
    int shown = 0;
    QObject::connect(&notifications, &DesktopNotifications::Shown, [&shown] { ++shown; });
    notifications.Show(QStringLiteral("Alarm 1: in 3 min"), QStringLiteral("CPI"),
                       std::chrono::milliseconds(100));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(shown, 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // A session bus of the test's own, set before Qt first looks for one. It names no service
    // folders: an installed notification daemon must not start by activation.
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=" KALVORA_PRIVATE_BUS_CONFIG), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    BusAddress = QString::fromUtf8(daemon.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", BusAddress.toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    daemon.terminate();
    daemon.waitForFinished(5000);
    return result;
}

#include "test_notifications.moc"
