// Notifications through the freedesktop.org notification service on the session bus.
#include "desktop/Notifications.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

constexpr char Service[] = "org.freedesktop.Notifications";
constexpr char Path[] = "/org/freedesktop/Notifications";

QDBusMessage Call(const char* method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                          QString::fromLatin1(Service), QString::fromLatin1(method));
}

void Close(uint id, bool wait = false)
{
    QDBusMessage close = Call("CloseNotification");
    close << id;
    if (wait)
        QDBusConnection::sessionBus().call(close, QDBus::Block, 1000);
    else
        QDBusConnection::sessionBus().asyncCall(close);
}

// How long an answer to Notify is waited for: a service that answers only after D-Bus's usual 25 s
// has shown the notification all the same, and its number is needed to withdraw it.
constexpr int NotifyAnswerWithinMs = 60 * 60 * 1000;

} // namespace

void DesktopNotifications::Show(const QString& summary, const QString& body,
                                std::chrono::milliseconds lasting)
{
    WithdrawTimer.start(lasting);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ShowInTray(summary, body, lasting);
        return;
    }
    QDBusMessage notify = Call("Notify");
    // Critical: kept on screen until dismissed; the program withdraws it when the event has passed.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                            {QStringLiteral("desktop-entry"), QStringLiteral("org.kalvora.Kalvora")}};
    notify << QStringLiteral("Kalvora") << ShownId << QStringLiteral("org.kalvora.Kalvora") << summary << body
           << QStringList() << hints << int(0);
    const quint64 asked = ++Asked;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify, NotifyAnswerWithinMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, summary, body, lasting, asked] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    if (asked == Asked)
                        ShowInTray(summary, body, lasting);
                    return;
                }
                // A late answer for a notification that was replaced or withdrawn meanwhile, or whose time
                // has passed: it is on the screen now, and goes at once.
                if (asked != Asked || !WithdrawTimer.isActive()) {
                    if (reply.value() != ShownId)
                        Close(reply.value());
                    return;
                }
                ShownId = reply.value();
                emit Shown();
            });
}

void DesktopNotifications::Withdraw()
{
    WithdrawTimer.stop();
    // An answer still to come belongs to a notification that is withdrawn now.
    ++Asked;
    if (ShownId == 0)
        return;
    Close(ShownId);
    ShownId = 0;
}

void DesktopNotifications::WithdrawBeforeTheEnd()
{
    WithdrawTimer.stop();
    ++Asked;
    if (ShownId == 0)
        return;
    Close(ShownId, true);
    ShownId = 0;
}
