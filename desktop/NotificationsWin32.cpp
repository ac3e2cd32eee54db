// Notifications on Windows: the notification-area icon's message, which the shell shows as a toast.
#include "desktop/Notifications.h"

#include <QSystemTrayIcon>
#include <algorithm>

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    WithdrawTimer.setSingleShot(true);
    connect(&WithdrawTimer, &QTimer::timeout, this, &DesktopNotifications::Withdraw);
}

void DesktopNotifications::Show(const QString& summary, const QString& body,
                                std::chrono::milliseconds lasting)
{
    WithdrawTimer.start(lasting);
    ShowInTray(summary, body, lasting);
}

void DesktopNotifications::Withdraw()
{
    WithdrawTimer.stop(); // the shell ends the message by itself
}

void DesktopNotifications::ShowInTray(const QString& summary, const QString& body,
                                      std::chrono::milliseconds lasting)
{
    if (Tray == nullptr || !Tray->isVisible() || !QSystemTrayIcon::supportsMessages())
        return;
    Tray->showMessage(summary, body, QSystemTrayIcon::Warning,
                      int(std::min<qint64>(lasting.count(), 600'000)));
    emit Shown();
}
