// Desktop notifications against a real notification service: a fake one on a private session bus
// (a dbus-daemon of the test's own), as the desktop's would be.
#include "desktop/Notifications.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// What org.freedesktop.Notifications was asked.
class FakeNotificationService : public QObject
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
        return ++LastId;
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
    // folders: a notification daemon installed on the machine must not be started by a message.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n") < 0) {
        std::fprintf(stderr, "the bus configuration could not be written\n");
        return 1;
    }
    file.close();
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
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
