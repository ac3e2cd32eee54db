// What the desktop program does when an alarm is due: a desktop notification naming its events, and
// the alarm's picture and sound over the overlay (one-off alarms as alarm 1's). The alarms one scan
// found due are presented in turn; a later scan's alarm takes over a presentation that still runs.
// Where the notification service shows buttons, each notification offers "Dismiss" (withdraws it)
// and "Again 1 minute before" (a one-off alarm a minute before each of its events still that far
// ahead).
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
    // Withdraws every notification still shown, before the program ends.
    void WithdrawAll();

    // The notification's texts for alarm alarmId's events, with why the sound failed (empty: it did
    // not).
    static QString Body(const std::vector<TNewsItem>& events, const QString& soundFailure);

    // The notifications' buttons: their keys and captions.
    static constexpr char DismissAction[] = "dismiss";
    static constexpr char AgainAction[] = "again";

private:
    // The notifications, one per kind: alarm 1, alarm 2, the one-off alarms.
    enum Kind
    {
        Alarm1Kind,
        Alarm2Kind,
        OneOffKind,
        KindCount
    };
    void PresentNext();
    void Post(int kind);
    // The button of key pressed on kind's notification.
    void Act(int kind, const QString& key);

    Session& Run;
    OverlayWindow& Overlay;
    const Folders& Paths;
    // Each kind's notification, kept until its events have passed, and the events each names.
    DesktopNotifications Notices[KindCount];
    std::vector<TNewsItem> Events[KindCount];
    // Why the alarm sound could not be played, said in the notifications from then on.
    QString SoundFailure;
    // The kinds of the last scan still to be presented.
    std::deque<int> Waiting;
};
