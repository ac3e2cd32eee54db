// The run, free of widgets: the week in hand and where it came from, the fetch and its 30-minute
// refetch, the minute's pause-file write with its "a lasting failure is said once", the alarm checks
// and what they announced, and the settings in hand. The desktop program's windows and tray icon and
// the display-less service are its clients: they call it and follow its signals, so both programs
// run one copy of the run.
#pragma once

#include "news/FeedRetrieval.h"
#include "news/NewsList.h"
#include "news/TNewsItem.h"
#include "platform/DateTime.h"
#include "platform/Http.h"
#include "session/AnnouncedAlarms.h"
#include "session/OneOffAlarms.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SettingsModel;

// An alarm that a scan found due: alarm 1 or 2, and its events as they were when marked, in list
// order; or the one-off alarms due (AlarmId 1: presented like alarm 1).
struct DueAlarm
{
    int AlarmId = 0;
    std::vector<TNewsItem> Events;
    bool OneOff = false;
};

// Milliseconds from now until the next minute boundary (1 to 60000).
int MillisecondsToNextMinute(TDateTime now);

// The desktop program refetches only while its overlay is shown, shows a placeholder when there is
// no week at all, writes the pause file when "Generate pause file" is on and checks the alarms; the
// service refetches always, keeps its list empty until a week comes, always writes the pause file
// and checks no alarm.
enum class SessionRole
{
    Desktop,
    Service,
};

// Why a fetch runs.
enum class FetchCause
{
    Press,     // the user asked (the fetch button, the tray's "Fetch now")
    Start,     // the start of a run (Autostart, the service)
    Refetch,   // the thirtieth minute
    ClockJump, // the wall clock moved by more than a few minutes against the time that passed
    WeekEnded, // the week in hand has ended by the clock
};

struct SessionOptions
{
    SessionRole Role = SessionRole::Desktop;
    QString FeedUrl;
    QString DataFolder; // where news.xml is kept, with a trailing separator
    HttpBounds Bounds;
    // The wall clock in local time, for what the user sees and for the calendar (the system's
    // unless a test gives its own).
    std::function<TDateTime()> Clock;
    // A monotonic clock in milliseconds, for spans (a QElapsedTimer's unless a test gives its own):
    // a clock set back, a change of time zone or daylight saving does not move it.
    std::function<qint64()> Elapsed;
    // The service's --pause-file: written instead of the settings' path.
    QString PauseFileOverride;
    // Each write of the pause file is asked for with PauseFileWriteWanted and done by
    // WritePauseFileNow, so that the service can ask a desktop program on its folder first.
    bool AskBeforePauseFileWrites = false;
};

class Session : public QObject
{
    Q_OBJECT
public:
    // settings outlives the session.
    Session(SessionOptions options, SettingsModel& settings, QObject* parent = nullptr);
    ~Session() override;

    // ---- What the clients read

    const NewsList& News() const { return Week; }
    FeedSource Source() const { return WeekSource; }
    // Whether a calendar (downloaded or saved) has been taken into the list in this run.
    bool HasWeek() const { return WeekSource != FeedSource::None; }
    // The wall clock's reading now: every client reads the time here.
    TDateTime Now() const { return Options.Clock(); }
    const QString& DataFolder() const { return Options.DataFolder; }
    SettingsModel& Settings() const { return SettingsInHand; }
    bool FetchRunning() const { return Fetching != nullptr; }
    // The path the pause file is written to now; empty while none is wanted.
    QString PauseFileTarget() const;
    // Whether the last write of the pause file failed (nothing written since).
    bool PauseFileFailing() const { return FailureReported; }
    // Whether the alarm checks run: while the overlay is shown, or always with "Keep alarms while the
    // overlay is hidden" (the desktop program only).
    bool AlarmChecksRun() const;
    // An alarm is on but the checks do not run: nothing will alarm until the overlay shows again.
    bool AlarmsPaused() const;
    // Minutes counted towards the next refetch.
    int RefetchTickCount() const { return RefetchTicks; }
    // When the week in hand came from the server in this run (the session's clock); nothing for a
    // saved week or none.
    std::optional<TDateTime> WeekReceived() const { return Received; }
    // The one-off alarms still to come, earliest first (the desktop program's).
    const std::vector<OneOffAlarm>& OneOffAlarmList() const { return OneOffs.Alarms(); }

    // ---- What the clients ask

    // Starts the run: the minute's work at each minute boundary, the 15 s heartbeat (alarm checks,
    // the clock's jumps), and for the service a fetch at once.
    void Start();

    enum class FetchAnswer
    {
        Started,
        UnderWay, // a fetch runs already; its end serves for this one
        TooSoon,  // a press within 10 s of the last download: the week in hand stands, the pause file
                  // is written again
    };
    // Starts a download (FetchStarted, then FetchEnded from the event loop) unless one runs; a
    // press within 10 s of the last download asks the feed host nothing.
    FetchAnswer Fetch(FetchCause cause);

    // Whether the overlay is shown (the desktop program): it decides the refetch and the alarms.
    void SetOverlayShown(bool shown);
    // Writes the pause file now, when one is wanted, the list has items and a period is selected;
    // with AskBeforePauseFileWrites, asks for the write instead.
    void RewritePauseFile();
    // Writes the pause file now, as RewritePauseFile does without asking.
    void WritePauseFileNow();
    // One alarm scan now, whatever the checks' state.
    void CheckAlarms();
    // The minute's work now: the refetch count, the pause file for the new minute ("today" rolls
    // over), a week that has ended.
    void MinuteTick();
    // Compares the wall clock with the monotonic one: a jump of more than a few minutes (suspend,
    // a clock set, a change of time zone or of daylight saving) makes the run look again at once.
    void CheckClock();
    // Replaces the list with the seven test items (the hidden diagnostic command).
    void ShowTestNews();
    // Takes the saved week into the list without a download (a start that shows the overlay of the
    // last run); true when there is a week to show.
    bool ShowSavedWeek();
    // Puts week in hand as if a fetch had given it from source (benchmarks and tests of the windows).
    void TakeWeek(NewsList week, FeedSource source);

    // Sets a one-off alarm leadMinutes before event (replacing one for the same event), or removes
    // the one at index of OneOffAlarmList; both are kept in the data folder at once.
    void SetOneOffAlarm(const TNewsItem& event, int leadMinutes);
    void RemoveOneOffAlarm(int index);

signals:
    // The list's events changed (a merge, a placeholder, the test items).
    void NewsChanged();
    void FetchStarted(FetchCause cause);
    // The fetch has been taken into the list (or not); result says what happened. The pause file is
    // written right after.
    void FetchEnded(const FetchResult& result, FetchCause cause);
    // An alarm scan ran at the given time ("Alarm check at: 14:27:15").
    void AlarmsChecked(const QString& label);
    // One scan found these alarms due, alarm 1 before alarm 2; each is to be presented in turn. An
    // event announced once is not announced again by that alarm, also after a restart.
    void AlarmsDue(const std::vector<DueAlarm>& alarms);
    // AlarmChecksRun or AlarmsPaused may have changed.
    void AlarmStateChanged();
    // With AskBeforePauseFileWrites: the pause file is due to be written (WritePauseFileNow).
    void PauseFileWriteWanted();
    // The pause file at path was replaced with lines lines (not when its bytes stayed the same).
    void PauseFileWritten(const QString& path, qsizetype lines);
    // The pause file could not be written; said once for a failure that lasts, again after a
    // success or for another path.
    void PauseFileFailed(const QString& message);
    // The wall clock jumped by minutes against the time that passed (positive: forwards).
    void ClockJumped(double minutes);
    // A minute boundary passed (MinuteTick): what counts down reads the clock again.
    void MinutePassed();
    // A one-off alarm was set, removed, or taken when due.
    void OneOffAlarmsChanged();

private:
    void FetchDone(const FetchResult& result, FetchCause cause);
    void Heartbeat();
    void ScheduleMinuteTick();
    bool RefetchWanted() const;
    void LookAgain(FetchCause cause);
    bool DownloadedWithin(qint64 milliseconds) const;
    // The one-off alarms changed: said, and the paused state with them.
    void OneOffAlarmsTaken();
    // What the desktop program keeps beside a week that came in: the alarms announced, the one-off
    // alarms' times.
    void WeekArrived();
    // The saved week's time of change and size, to tell whether it was replaced.
    std::pair<QDateTime, qint64> SavedWeekStamp() const;

    SessionOptions Options;
    SettingsModel& SettingsInHand;
    NewsList Week;
    // The desktop program's record of what its alarms announced, across restarts.
    AnnouncedAlarms Announced;
    OneOffAlarms OneOffs;
    std::optional<TDateTime> Received;
    FeedSource WeekSource = FeedSource::None;
    std::unique_ptr<FeedFetch> Fetching;
    // When the last download ended and the last automatic one started, by the monotonic clock.
    std::optional<qint64> LastDownload;
    std::optional<qint64> LastAutomaticFetch;
    // The saved week as it was when last taken into the list (SavedWeekStamp).
    std::pair<QDateTime, qint64> SavedWeekTaken;
    int RefetchTicks = 0;
    bool OverlayShown = false;
    bool LastPausedState = false;
    // The pause-file failure that was said, so that a lasting failure is said once.
    bool FailureReported = false;
    QString FailurePath;
    // The clocks' readings at the last heartbeat, to see the wall clock jump.
    TDateTime WallAtBeat = 0;
    qint64 ElapsedAtBeat = 0;
    QTimer MinuteTimer;
    QTimer HeartbeatTimer;
};
