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
    // A sound that cannot be played is said where the alarm is seen: the notification shown now says
    // it too.
    connect(&Overlay, &OverlayWindow::AlarmSoundFailed, this, [this](const QString& reason) {
        if (SoundFailure == reason)
            return;
        SoundFailure = reason;
        for (int alarmId = 1; alarmId <= 2; ++alarmId)
            if (!Events[alarmId - 1].empty())
                Post(alarmId);
    });
}

QString AlarmAnnouncer::Body(const std::vector<TNewsItem>& events, const QString& soundFailure)
{
    const QString body = AlarmNotificationBody(events);
    return soundFailure.isEmpty() ? body : body + QStringLiteral("\nNo alarm sound: ") + soundFailure;
}

void AlarmAnnouncer::Post(int alarmId)
{
    const std::vector<TNewsItem>& events = Events[alarmId - 1];
    const qint64 lasting = AlarmNotificationMilliseconds(events, Run.Now());
    Notices[alarmId - 1].Show(AlarmNotificationSummary(alarmId, events), Body(events, SoundFailure),
                              std::chrono::milliseconds(lasting));
}

void AlarmAnnouncer::WithdrawAll()
{
    for (DesktopNotifications& notices : Notices)
        notices.WithdrawBeforeTheEnd();
}

void AlarmAnnouncer::SetTrayIcon(QSystemTrayIcon* tray)
{
    for (DesktopNotifications& notices : Notices)
        notices.SetTrayIcon(tray);
}

void AlarmAnnouncer::Announce(const std::vector<DueAlarm>& alarms)
{
    Waiting.clear();
    for (const DueAlarm& alarm : alarms) {
        Events[alarm.AlarmId - 1] = alarm.Events;
        Post(alarm.AlarmId);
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
