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
    // The service gives its interface the same name as its bus name, so Service fills both the
    // destination and the interface argument.
    return QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                          QString::fromLatin1(Service), QString::fromLatin1(method));
}

} // namespace

void DesktopNotifications::Show(const QString& summary, const QString& body,
                                std::chrono::milliseconds lasting)
{
    // Started before the bus is tried, so the tray fallbacks run under the same timer.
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
    // ShownId is the id to replace: 0 asks for a new notification, while 7 from an earlier reply
    // would update number 7 in place. The last argument, 0, means no expiry by the server.
    notify << QStringLiteral("Kalvora") << ShownId << QStringLiteral("org.kalvora.Kalvora") << summary << body
           << QStringList() << hints << int(0);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    // The reply comes through the event loop after Show has returned, hence the copies of the
    // texts; with this as context, the handler is dropped if the object dies first.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body, lasting] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            ShowInTray(summary, body, lasting);
            return;
        }
        ShownId = reply.value();
        emit Shown();
    });
}

void DesktopNotifications::Withdraw()
{
    WithdrawTimer.stop();
    if (ShownId == 0)
        return;
    QDBusMessage close = Call("CloseNotification");
    close << ShownId;
    // Cleared so that a second Withdraw sends nothing and the next Show asks for a new
    // notification.
    ShownId = 0;
    QDBusConnection::sessionBus().asyncCall(close);
}
