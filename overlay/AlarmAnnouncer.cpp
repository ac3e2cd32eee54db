// An alarm's notification and its presentation.
#include "overlay/AlarmAnnouncer.h"

#include "alarms/AlarmNotification.h"
#include "overlay/OverlayWindow.h"
#include "settings/Folders.h"

#include <chrono>

// Turns the due alarms of a scan into desktop notifications, posted at once, and overlay
// presentations, run one after another. Announce refills the queue and starts its first entry;
// each end signalled by the overlay then brings on the next. The events kept per kind feed the
// notification's text, its buttons and a repost after a sound failure, until a button press
// empties them.
AlarmAnnouncer::AlarmAnnouncer(Session& session, OverlayWindow& overlay, const Folders& folders,
                               QObject* parent)
    : QObject(parent), Run(session), Overlay(overlay), Paths(folders)
{
    connect(&Run, &Session::AlarmsDue, this, &AlarmAnnouncer::Announce);
    connect(&Overlay, &OverlayWindow::AlarmPresentationEnded, this, &AlarmAnnouncer::PresentNext);
    // A sound that cannot be played is said where the alarm is seen: the notification shown now says
    // it too.
    connect(&Overlay, &OverlayWindow::AlarmSoundFailed, this, [this](const QString& reason) {
        // A repeated failure with the same reason would only post the same text again.
        if (SoundFailure == reason)
            return;
        // Stored before the loop because Post reads it. Kinds without events are passed over, so a
        // dismissed notification does not come back.
        SoundFailure = reason;
        for (int kind = 0; kind < KindCount; ++kind)
            if (!Events[kind].empty())
                Post(kind);
    });
    for (int kind = 0; kind < KindCount; ++kind) {
        Notices[kind].SetActions({{QLatin1String(DismissAction), QStringLiteral("Dismiss")},
                                  {QLatin1String(AgainAction), QStringLiteral("Again 1 minute before")}});
        connect(&Notices[kind], &DesktopNotifications::ActionInvoked, this,
                [this, kind](const QString& key) { Act(kind, key); });
    }
}

QString AlarmAnnouncer::Body(const std::vector<TNewsItem>& events, const QString& soundFailure)
{
    const QString body = AlarmNotificationBody(events);
    return soundFailure.isEmpty() ? body : body + QStringLiteral("\nNo alarm sound: ") + soundFailure;
}

void AlarmAnnouncer::Post(int kind)
{
    const std::vector<TNewsItem>& events = Events[kind];
    const qint64 lasting = AlarmNotificationMilliseconds(events, Run.Now());
    // Kinds count from 0 and alarms from 1: kind 0 is alarm 1.
    const QString summary =
        kind == OneOffKind ? OneOffNotificationSummary(events) : AlarmNotificationSummary(kind + 1, events);
    Notices[kind].Show(summary, Body(events, SoundFailure), std::chrono::milliseconds(lasting));
}

void AlarmAnnouncer::Act(int kind, const QString& key)
{
    // Moments count in days, so a minute is 1.0 / MinutesPerDay. For an event at 14:30, a press at
    // 14:28 sets the alarm, one at 14:29 does not.
    if (key == QLatin1String(AgainAction)) {
        // A minute before each event still more than a minute ahead; one nearer is upon the trader.
        for (const TNewsItem& event : Events[kind])
            if (EventMoment(event) - 1.0 / MinutesPerDay > Run.Now())
                Run.SetOneOffAlarm(event, 1);
    } else if (key != QLatin1String(DismissAction)) {
        // An unknown key leaves the notification and its events as they are.
        return;
    }
    Notices[kind].Withdraw();
    // Cleared only after the loop above has read the events.
    Events[kind].clear();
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
    // Kinds still queued from an earlier scan lose their presentation, but their notifications
    // stay.
    Waiting.clear();
    for (const DueAlarm& alarm : alarms) {
        // AlarmId must be 1 or 2 here, as the result indexes the arrays.
        const int kind = alarm.OneOff ? OneOffKind : alarm.AlarmId - 1;
        Events[kind] = alarm.Events;
        Post(kind);
        Waiting.push_back(kind);
    }
    // Comes after the loop, so a picture that raises an error cannot hold back a notification.
    PresentNext();
}

void AlarmAnnouncer::PresentNext()
{
    // Reached when the last presentation ends, or when a scan brought no alarms.
    if (Waiting.empty())
        return;
    const int kind = Waiting.front();
    // Removed before presenting, so a kind whose picture fails is not tried again.
    Waiting.pop_front();
    // A one-off alarm presents as alarm 1: its picture, and its boxes for picture and sound.
    if (kind == Alarm2Kind)
        Overlay.PresentAlarm(Paths.Alarm2ImageFile, 2);
    else
        Overlay.PresentAlarm(Paths.Alarm1ImageFile, 1);
}
