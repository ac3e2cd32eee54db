// The run: the fetch and the refetch, the pause file, the alarm checks and the clocks.
#include "session/Session.h"

#include "alarms/AlarmScan.h"
#include "news/CalendarWeek.h"
#include "news/NewsItems.h"
#include "pausefile/PauseFile.h"
#include "settings/SettingsModel.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>

namespace {

// A press of the fetch button this soon after a download shows the week in hand.
constexpr qint64 RefetchPauseMs = 10'000;
// A week that has ended is looked for again no more often than this, so the feed host is not
// asked in bursts while it has no new week.
constexpr qint64 EndedWeekRetryMs = 5 * 60'000;
constexpr int HeartbeatMs = 15'000;
// The wall clock may drift against the monotonic one by this much between heartbeats before the
// difference counts as a jump.
constexpr double JumpMinutes = 2.0;

} // namespace

int MillisecondsToNextMinute(TDateTime now)
{
    const auto msOfDay = std::llround(TimePart(now) * MSecsPerDay);
    return static_cast<int>(60000 - msOfDay % 60000);
}

Session::Session(SessionOptions options, SettingsModel& settings, QObject* parent)
    : QObject(parent), Options(std::move(options)), SettingsInHand(settings),
      Announced(AnnouncedAlarmsPath(Options.DataFolder)),
      OneOffs(Options.DataFolder + QStringLiteral("one-off-alarms.txt")), MinuteTimer(this),
      HeartbeatTimer(this)
{
    if (Options.Role == SessionRole::Desktop) {
        Announced.Load();
        OneOffs.Load();
    }
    if (!Options.Clock)
        Options.Clock = [] { return ::Now(); };
    if (!Options.Elapsed) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        Options.Elapsed = [timer] { return timer->elapsed(); };
    }
    WallAtBeat = Now();
    ElapsedAtBeat = Options.Elapsed();
    MinuteTimer.setSingleShot(true);
    MinuteTimer.setTimerType(Qt::PreciseTimer);
    MinuteTimer.setObjectName(QStringLiteral("MinuteTimer"));
    connect(&MinuteTimer, &QTimer::timeout, this, [this] {
        MinuteTick();
        ScheduleMinuteTick();
    });
    HeartbeatTimer.setInterval(HeartbeatMs);
    HeartbeatTimer.setObjectName(QStringLiteral("HeartbeatTimer"));
    connect(&HeartbeatTimer, &QTimer::timeout, this, &Session::Heartbeat);
    connect(&SettingsInHand, &SettingsModel::Changed, this, [this](const SettingValues& before) {
        const SettingValues& now = SettingsInHand.Values();
        // The file lists what the table shows: a new selection or a pause file turned on is
        // written at once. A path being typed is written at the next minute, not at every key.
        if (PauseFileSelectionDiffers(before, now) || (now.PauseFileEnabled && !before.PauseFileEnabled))
            RewritePauseFile();
        if (AlarmsPaused() != LastPausedState)
            emit AlarmStateChanged();
        LastPausedState = AlarmsPaused();
    });
}

Session::~Session() = default;

void Session::Start()
{
    RefetchTicks = 0;
    WallAtBeat = Now();
    ElapsedAtBeat = Options.Elapsed();
    LastPausedState = AlarmsPaused();
    ScheduleMinuteTick();
    HeartbeatTimer.start();
    if (Options.Role == SessionRole::Service)
        QTimer::singleShot(0, this, [this] { Fetch(FetchCause::Start); });
}

// ---- The fetch

Session::FetchAnswer Session::Fetch(FetchCause cause)
{
    if (Fetching)
        return FetchAnswer::UnderWay;
    // Pressing again and again would make the feed host answer with its page for clients that
    // ask too often; the spans are measured on the monotonic clock, so no clock change holds it.
    if (cause == FetchCause::Press && DownloadedWithin(RefetchPauseMs)) {
        RewritePauseFile();
        return FetchAnswer::TooSoon;
    }
    if (cause != FetchCause::Press)
        LastAutomaticFetch = Options.Elapsed();
    FeedStore store;
    store.DataFolder = Options.DataFolder;
    store.MaxSavedBytes = Options.Bounds.MaxBodyBytes;
    store.PlaceholderWhenNoWeek = Options.Role == SessionRole::Desktop;
    Fetching =
        std::make_unique<FeedFetch>(Options.FeedUrl, Options.Bounds, store, Week, WeekSource, Options.Clock);
    connect(Fetching.get(), &FeedFetch::Ended, this,
            [this, cause](const FetchResult& result) { FetchDone(result, cause); });
    Fetching->Start();
    emit FetchStarted(cause);
    return FetchAnswer::Started;
}

void Session::FetchDone(const FetchResult& result, FetchCause cause)
{
    // The fetch object goes once its signal has returned.
    Fetching.release()->deleteLater();
    LastDownload = Options.Elapsed();
    if (result.Merged)
        Received = WeekSource == FeedSource::Server ? std::optional<TDateTime>(Now()) : std::nullopt;
    if (result.Merged)
        WeekArrived();
    emit NewsChanged();
    emit FetchEnded(result, cause);
    RewritePauseFile();
}

bool Session::DownloadedWithin(qint64 milliseconds) const
{
    return LastDownload && Options.Elapsed() - *LastDownload < milliseconds;
}

bool Session::RefetchWanted() const
{
    return Options.Role == SessionRole::Service || OverlayShown;
}

void Session::LookAgain(FetchCause cause)
{
    // Where a refetch is wanted at all; a download that just ended serves.
    if (RefetchWanted() && !DownloadedWithin(RefetchPauseMs))
        Fetch(cause);
}

// ---- The minute and the clocks

void Session::ScheduleMinuteTick()
{
    MinuteTimer.start(MillisecondsToNextMinute(Now()));
}

void Session::MinuteTick()
{
    emit MinutePassed();
    if (FetchTimerTick(RefetchTicks, RefetchWanted())) {
        Fetch(FetchCause::Refetch);
        return; // the fetch writes the pause file when it ends
    }
    const bool ended = HasWeek() && Week.Count() > 0 && DatePart(Now()) >= CalendarWeekEnd(Week);
    if (ended && (!LastAutomaticFetch || Options.Elapsed() - *LastAutomaticFetch >= EndedWeekRetryMs))
        LookAgain(FetchCause::WeekEnded);
    // Where nothing fetches (the overlay hidden), the saved week another program (the service on the
    // folder) has replaced since is this week's more likely than the one in hand.
    if (ended && !FetchRunning() && !RefetchWanted() && SavedWeekStamp() != SavedWeekTaken)
        ShowSavedWeek();
    // "Today" rolls over with the overlay hidden too; a fetch that just began writes again at its end.
    RewritePauseFile();
}

void Session::Heartbeat()
{
    CheckClock();
    if (AlarmChecksRun())
        CheckAlarms();
}

void Session::CheckClock()
{
    const TDateTime wall = Now();
    const qint64 elapsed = Options.Elapsed();
    const double wallMinutes = (wall - WallAtBeat) * MinutesPerDay;
    const double passedMinutes = double(elapsed - ElapsedAtBeat) / 60000.0;
    WallAtBeat = wall;
    ElapsedAtBeat = elapsed;
    const double jump = wallMinutes - passedMinutes;
    if (std::abs(jump) <= JumpMinutes)
        return;
    emit ClockJumped(jump);
    // The minute boundary, "today", the alarms' windows and the week all follow the new time.
    ScheduleMinuteTick();
    LookAgain(FetchCause::ClockJump);
    RewritePauseFile();
}

// ---- The pause file

QString Session::PauseFileTarget() const
{
    if (Options.Role == SessionRole::Service)
        return Options.PauseFileOverride.isEmpty() ? TrimControls(SettingsInHand.Values().PauseFilePath)
                                                   : Options.PauseFileOverride;
    const SettingValues& values = SettingsInHand.Values();
    return values.PauseFileEnabled ? TrimControls(values.PauseFilePath) : QString();
}

void Session::RewritePauseFile()
{
    if (Options.AskBeforePauseFileWrites) {
        emit PauseFileWriteWanted();
        return;
    }
    WritePauseFileNow();
}

void Session::WritePauseFileNow()
{
    const QString path = PauseFileTarget();
    const Selections& selections = SettingsInHand.Selected();
    const TDateTime now = Now();
    const std::optional<DisplayPeriod> period = DisplayPeriodFor(selections.Filter, now);
    // An empty list or no period leaves the file as it is.
    if (path.isEmpty() || !period || Week.Count() == 0)
        return;
    try {
        if (const std::optional<qsizetype> lines = WriteNewsToPauseFile(path, Week, selections, *period, now))
            emit PauseFileWritten(path, *lines);
        FailureReported = false;
    } catch (const EPauseFileError& error) {
        if (FailureReported && FailurePath == path)
            return;
        FailureReported = true;
        FailurePath = path;
        emit PauseFileFailed(QString::fromUtf8(error.what()));
    }
}

// ---- The alarms

void Session::SetOverlayShown(bool shown)
{
    if (shown == OverlayShown)
        return;
    OverlayShown = shown;
    LastPausedState = AlarmsPaused();
    emit AlarmStateChanged();
}

bool Session::AlarmChecksRun() const
{
    return Options.Role == SessionRole::Desktop &&
           (OverlayShown || SettingsInHand.Values().KeepAlarmsWhileHidden);
}

bool Session::AlarmsPaused() const
{
    const Selections& selections = SettingsInHand.Selected();
    return Options.Role == SessionRole::Desktop &&
           (selections.Alarm1.Enabled || selections.Alarm2.Enabled || !OneOffs.Alarms().empty()) &&
           !AlarmChecksRun();
}

void Session::CheckAlarms()
{
    const AlarmScanResult result =
        ScanAlarms(Week, SettingsInHand.Selected(), SettingsInHand.Display(), Now());
    if (result.LabelText)
        emit AlarmsChecked(*result.LabelText);
    std::vector<DueAlarm> due;
    if (result.Present1)
        due.push_back({1, result.Events1});
    if (result.Present2)
        due.push_back({2, result.Events2});
    for (const DueAlarm& alarm : due)
        Announced.Record(alarm.AlarmId, alarm.Events, Now());
    const std::vector<OneOffAlarm> oneOffsBefore = OneOffs.Alarms();
    if (std::vector<TNewsItem> oneOff = OneOffs.TakeDue(Week, Now()); !oneOff.empty())
        due.push_back({1, std::move(oneOff), true});
    if (OneOffs.Alarms() != oneOffsBefore)
        OneOffAlarmsTaken();
    if (!due.empty())
        emit AlarmsDue(due);
}

void Session::SetOneOffAlarm(const TNewsItem& event, int leadMinutes)
{
    OneOffs.Set(event, leadMinutes, Now());
    OneOffAlarmsTaken();
}

void Session::RemoveOneOffAlarm(int index)
{
    if (OneOffs.Remove(index))
        OneOffAlarmsTaken();
}

void Session::OneOffAlarmsTaken()
{
    emit OneOffAlarmsChanged();
    if (AlarmsPaused() != LastPausedState) {
        LastPausedState = AlarmsPaused();
        emit AlarmStateChanged();
    }
}

// ---- The test items

void Session::ShowTestNews()
{
    Week.Clear();
    for (TNewsItem& item : TestItems(Options.Clock))
        Week.Append(std::move(item));
    emit NewsChanged();
}

std::pair<QDateTime, qint64> Session::SavedWeekStamp() const
{
    const QFileInfo saved(NewsCachePath(Options.DataFolder));
    return {saved.lastModified(), saved.size()};
}

bool Session::ShowSavedWeek()
{
    SavedWeekTaken = SavedWeekStamp();
    FeedStore store;
    store.DataFolder = Options.DataFolder;
    store.MaxSavedBytes = Options.Bounds.MaxBodyBytes;
    const FetchResult result = TakeSavedWeek(store, Week, WeekSource);
    if (!result.Merged)
        return false;
    Received.reset();
    WeekArrived();
    emit NewsChanged();
    RewritePauseFile();
    return result.HasItems;
}

void Session::TakeWeek(NewsList week, FeedSource source)
{
    Week = std::move(week);
    WeekSource = source;
    Received = source == FeedSource::Server ? std::optional<TDateTime>(Now()) : std::nullopt;
    WeekArrived();
    emit NewsChanged();
}

void Session::WeekArrived()
{
    if (Options.Role != SessionRole::Desktop)
        return;
    Announced.ApplyTo(Week);
    // The alarms' list names their events' times in the week now in hand, so that a row of the
    // week finds its alarm and the list's rows stay the alarms they show.
    if (OneOffs.Follow(Week))
        OneOffAlarmsTaken();
}
