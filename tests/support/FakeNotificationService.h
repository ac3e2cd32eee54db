// A notification service of the test's own on a private session bus (a dbus-daemon started for the
// test, naming no service folders, so that an installed notification daemon never starts by
// activation), as the desktop's would be.
#pragma once

#include "tests/support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>

// What org.freedesktop.Notifications was asked. With AnswerAfterMs it shows the notification at once
// and answers late, as a busy or slow desktop's service does. It answers GetCapabilities with
// Capabilities, and Press sends the signals of a button pressed on a notification.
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
        Actions << actions;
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
    QStringList GetCapabilities()
    {
        ++CapabilityQuestions;
        return Capabilities;
    }

public:
    // What a service sends when the user presses a button: the action, then the notification closed
    // (reason 2, dismissed by the user).
    void Press(QDBusConnection bus, uint id, const QString& key)
    {
        const QString path = QStringLiteral("/org/freedesktop/Notifications");
        const QString interface = QStringLiteral("org.freedesktop.Notifications");
        QDBusMessage invoked = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
        invoked << id << key;
        bus.send(invoked);
        QDBusMessage closed =
            QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
        closed << id << uint(2);
        bus.send(closed);
    }

    QList<QStringList> Actions;
    QStringList Capabilities{QStringLiteral("body")};
    int CapabilityQuestions = 0;
    QStringList Summaries;
    QStringList Bodies;
    QList<uint> ReplacedIds;
    QList<uint> Closed;
    int Urgency = -1;
    int Timeout = -1;
    uint LastId = 40;
    int AnswerAfterMs = 0;
};

// Waits until what the connection from and the one named to sent each other before this call has been
// handled, both being this process's and handled on this thread: from pings to (the bus keeps each
// sender's messages in order; a peer answers once it has dispatched what came before, and this
// thread hears the answer after the messages dispatched before it). "Nothing more happens" needs no
// time then.
inline bool BusRoundTrip(QDBusConnection from, const QString& to)
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        to, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher answer(from.asyncCall(ping, 5000));
    bool heard = false;
    QObject::connect(&answer, &QDBusPendingCallWatcher::finished, [&heard] { heard = true; });
    return WaitUntil([&heard] { return heard; }, 5000) && !answer.isError();
}

// The private session bus, set before Qt first looks for one; ended with the object.
class PrivateSessionBus
{
public:
    ~PrivateSessionBus()
    {
        Daemon.terminate();
        Daemon.waitForFinished(5000);
    }
    bool Start()
    {
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=" KALVORA_PRIVATE_BUS_CONFIG), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (!Daemon.waitForStarted(5000) || !Daemon.waitForReadyRead(5000)) {
            std::fprintf(stderr, "dbus-daemon did not start\n");
            return false;
        }
        BusAddress = QString::fromUtf8(Daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", BusAddress.toUtf8());
        return true;
    }
    const QString& Address() const { return BusAddress; }

private:
    QProcess Daemon;
    QString BusAddress;
};
