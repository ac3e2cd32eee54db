// Desktop notifications that stay until the user dismisses them or the program withdraws them:
// through the desktop's notification service where it has one, else as the notification-area
// icon's message. Where the service supports actions (its "actions" capability), a notification
// offers the buttons it is given and says which one the user chose; elsewhere nothing changes.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <utility>
#include <vector>

class QSystemTrayIcon;

class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    // The notification area's icon, for its message where no notification service answers; may
    // stay null (then nothing is shown there). The icon outlives this object.
    void SetTrayIcon(QSystemTrayIcon* tray) { Tray = tray; }

    // The buttons each notification offers from now on, as (key, caption) pairs; none by default.
    void SetActions(std::vector<std::pair<QString, QString>> actions) { Actions = std::move(actions); }

    // Shows summary and body, replacing what this object showed before, until the user dismisses
    // it or until lasting has passed (then it is withdrawn). Returns at once; the service is asked
    // without waiting for it.
    void Show(const QString& summary, const QString& body, std::chrono::milliseconds lasting);
    // Withdraws what Show showed, if it still shows.
    void Withdraw();
    // The same at the program's end: the request is sent before this returns (within a second), so
    // that nothing the program posted outlives it.
    void WithdrawBeforeTheEnd();

signals:
    // The notification was shown, by the service or by the icon's message.
    void Shown();
    // The user chose the button of this key on the notification shown now.
    void ActionInvoked(const QString& key);

private:
    void ShowInTray(const QString& summary, const QString& body, std::chrono::milliseconds lasting);
    // Asks the service to show the notification (the freedesktop implementation).
    void Notify(const QString& summary, const QString& body, std::chrono::milliseconds lasting,
                quint64 asked);

    QSystemTrayIcon* Tray = nullptr;
    std::vector<std::pair<QString, QString>> Actions;
    // Whether the service was asked for its capabilities, and whether it offers actions.
    bool CapabilitiesKnown = false;
    bool ServiceHasActions = false;
    // Hears the service's signals about our notifications (made on the first notification with
    // buttons).
    QObject* Listener = nullptr;
    uint ShownId = 0;  // the service's id for what is shown, 0 for none
    quint64 Asked = 0; // counts the notifications asked for and the withdrawals, to know a late answer
    QTimer WithdrawTimer;
};
