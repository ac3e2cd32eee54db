// Notifications through the freedesktop.org notification service on the session bus.
#include "desktop/Notifications.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <functional>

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
constexpr int CapabilitiesWithinMs = 3000;

// The service's signals about notifications, passed on with the notification's number.
class ServiceSignals : public QObject
{
    Q_OBJECT
public:
    ServiceSignals(QObject* parent, std::function<void(uint, const QString&)> invoked,
                   std::function<void(uint)> closed)
        : QObject(parent), Invoked(std::move(invoked)), Closed(std::move(closed))
    {
    }

public slots:
    void ActionInvoked(uint id, const QString& key) { Invoked(id, key); }
    void NotificationClosed(uint id, uint reason)
    {
        Q_UNUSED(reason);
        Closed(id);
    }

private:
    std::function<void(uint, const QString&)> Invoked;
    std::function<void(uint)> Closed;
};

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
    const quint64 asked = ++Asked;
    if (Actions.empty() || CapabilitiesKnown) {
        Notify(summary, body, lasting, asked);
        return;
    }
    // Buttons are offered only where the service says it shows them. It is asked before the first
    // notification that has some, and again while it has not answered; a service that does not answer
    // soon gets the notification without them, not late.
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(Call("GetCapabilities"), CapabilitiesWithinMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [=, this] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        CapabilitiesKnown = !reply.isError();
        ServiceHasActions = !reply.isError() && reply.value().contains(QStringLiteral("actions"));
        if (ServiceHasActions && Listener == nullptr) {
            Listener = new ServiceSignals(
                this,
                [this](uint id, const QString& key) {
                    if (id != 0 && id == ShownId)
                        emit ActionInvoked(key);
                },
                [this](uint id) {
                    // Gone from the screen by the user's hand or the service's: nothing to withdraw.
                    if (id != 0 && id == ShownId)
                        ShownId = 0;
                });
            QDBusConnection::sessionBus().connect(
                QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Service),
                QStringLiteral("ActionInvoked"), Listener, SLOT(ActionInvoked(uint, QString)));
            QDBusConnection::sessionBus().connect(
                QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Service),
                QStringLiteral("NotificationClosed"), Listener, SLOT(NotificationClosed(uint, uint)));
        }
        if (asked == Asked && WithdrawTimer.isActive())
            Notify(summary, body, lasting, asked);
    });
}

void DesktopNotifications::Notify(const QString& summary, const QString& body,
                                  std::chrono::milliseconds lasting, quint64 asked)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QStringList actions;
    if (ServiceHasActions)
        for (const auto& [key, caption] : Actions)
            actions << key << caption;
    QDBusMessage notify = Call("Notify");
    // Critical: kept on screen until dismissed; the program withdraws it when the event has passed.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
                            {QStringLiteral("desktop-entry"), QStringLiteral("org.kalvora.Kalvora")}};
    notify << QStringLiteral("Kalvora") << ShownId << QStringLiteral("org.kalvora.Kalvora") << summary << body
           << actions << hints << int(0);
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

#include "NotificationsFreedesktop.moc"
