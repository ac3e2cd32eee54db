// What the desktop program does when an alarm is due: a desktop notification naming its events, and
// the alarm's picture and sound over the overlay. The alarms one scan found due are presented in
// turn; a later scan's alarm takes over a presentation that still runs.
#pragma once

#include "desktop/Notifications.h"
#include "session/Session.h"

#include <QObject>
#include <deque>

class OverlayWindow;
class QSystemTrayIcon;
struct Folders;

class AlarmAnnouncer : public QObject
{
    Q_OBJECT
public:
    // Everything given outlives the announcer.
    AlarmAnnouncer(Session& session, OverlayWindow& overlay, const Folders& folders,
                   QObject* parent = nullptr);

    // The notification area's icon, for the notifications where no notification service runs.
    void SetTrayIcon(QSystemTrayIcon* tray);

    // Announces the alarms of one scan: each is posted as a notification at once, and presented in
    // turn. A picture that exists but cannot be loaded raises std::runtime_error naming it.
    void Announce(const std::vector<DueAlarm>& alarms);

private:
    void PresentNext();

    Session& Run;
    OverlayWindow& Overlay;
    const Folders& Paths;
    // Alarm 1's and alarm 2's notifications, each kept until its events have passed.
    DesktopNotifications Notices[2];
    // The alarms of the last scan still to be presented.
    std::deque<int> Waiting;
};
