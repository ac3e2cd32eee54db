// Desktop notifications that stay until the user dismisses them or the program withdraws them:
// through the desktop's notification service where it has one, else as the notification-area
// icon's message.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

class QSystemTrayIcon;

class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    // The notification area's icon, for its message where no notification service answers; may
    // stay null (then nothing is shown there). The icon outlives this object.
    void SetTrayIcon(QSystemTrayIcon* tray) { Tray = tray; }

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

private:
    void ShowInTray(const QString& summary, const QString& body, std::chrono::milliseconds lasting);

    QSystemTrayIcon* Tray = nullptr;
    uint ShownId = 0;  // the service's id for what is shown, 0 for none
    quint64 Asked = 0; // counts the notifications asked for and the withdrawals, to know a late answer
    QTimer WithdrawTimer;
};
