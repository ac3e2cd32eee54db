// What both kinds of desktop notification share: the withdrawal timer and the icon's message.
#include "desktop/Notifications.h"

#include <QSystemTrayIcon>
#include <algorithm>

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    WithdrawTimer.setSingleShot(true);
    connect(&WithdrawTimer, &QTimer::timeout, this, &DesktopNotifications::Withdraw);
}

void DesktopNotifications::ShowInTray(const QString& summary, const QString& body,
                                      std::chrono::milliseconds lasting)
{
    if (Tray == nullptr || !Tray->isVisible() || !QSystemTrayIcon::supportsMessages())
        return;
    // The shell ends the message by itself; ten minutes is the longest it is asked to keep it.
    Tray->showMessage(summary, body, QSystemTrayIcon::Warning,
                      int(std::min<qint64>(lasting.count(), 600'000)));
    emit Shown();
}
