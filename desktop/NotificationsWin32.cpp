// Notifications on Windows: the notification-area icon's message, which the shell shows as a toast.
#include "desktop/Notifications.h"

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

void DesktopNotifications::WithdrawBeforeTheEnd()
{
    Withdraw();
}
