// An alarm's notification and its presentation.
#include "overlay/AlarmAnnouncer.h"

#include "alarms/AlarmNotification.h"
#include "overlay/OverlayWindow.h"
#include "settings/Folders.h"

#include <chrono>

AlarmAnnouncer::AlarmAnnouncer(Session& session, OverlayWindow& overlay, const Folders& folders,
                               QObject* parent)
    : QObject(parent), Run(session), Overlay(overlay), Paths(folders)
{
    connect(&Run, &Session::AlarmsDue, this, &AlarmAnnouncer::Announce);
    connect(&Overlay, &OverlayWindow::AlarmPresentationEnded, this, &AlarmAnnouncer::PresentNext);
}

void AlarmAnnouncer::SetTrayIcon(QSystemTrayIcon* tray)
{
    for (DesktopNotifications& notices : Notices)
        notices.SetTrayIcon(tray);
}

void AlarmAnnouncer::Announce(const std::vector<DueAlarm>& alarms)
{
    const TDateTime now = Run.Now();
    Waiting.clear();
    for (const DueAlarm& alarm : alarms) {
        Notices[alarm.AlarmId - 1].Show(
            AlarmNotificationSummary(alarm.AlarmId, alarm.Events, now),
            AlarmNotificationBody(alarm.Events, now),
            std::chrono::milliseconds(AlarmNotificationMilliseconds(alarm.Events, now)));
        Waiting.push_back(alarm.AlarmId);
    }
    PresentNext();
}

void AlarmAnnouncer::PresentNext()
{
    if (Waiting.empty())
        return;
    const int alarmId = Waiting.front();
    Waiting.pop_front();
    Overlay.PresentAlarm(alarmId == 1 ? Paths.Alarm1ImageFile : Paths.Alarm2ImageFile, alarmId);
}
