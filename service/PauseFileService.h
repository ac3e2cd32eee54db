// The pause file without a display, for a trading server: the same settings file, feed, cache, merge
// and pause file as the desktop program, driven by timers instead of windows.
#pragma once

#include "news/NewsList.h"
#include "platform/DateTime.h"
#include "platform/Http.h"
#include "settings/Settings.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// The exit statuses of kalvora-pausefile.
enum ServiceStatus
{
    ServiceSucceeded = 0,
    ServiceHadNoWeek = 1,     // neither the server nor the saved copy gave a week; no file written
    ServiceCannotStart = 2,   // a usage error, or the settings or the pause file's path cannot be used
    ServiceWroteStaleWeek = 3 // --once wrote the file from a week that ended before today
};

// What the command line asks for.
struct ServiceOptions
{
    bool Once = false;
    QString SettingsFile; // the settings file to read
    QString PauseFile;    // overrides [Pause] PauseFile when not empty
};

// What the service needs besides its options; tests give their own.
struct ServiceEnvironment
{
    QString FeedUrl;
    QString DataFolder; // where news.xml is kept, with a trailing separator
    std::function<TDateTime()> Clock;
    std::function<void(const QString& line)> Log; // one line, time stamp included
    HttpBounds Bounds;
};

class PauseFileService : public QObject
{
    Q_OBJECT
public:
    PauseFileService(ServiceOptions options, ServiceEnvironment environment);

    // Reads the settings and checks the pause file's path. ServiceSucceeded, or ServiceCannotStart
    // with the reason logged.
    int Prepare();
    // Fetches, falling back to the saved copy, writes the pause file and answers the exit status.
    int RunOnce();
    // Fetches now and every 30 minutes, and writes the pause file after each fetch and at each minute
    // boundary; the caller runs the event loop.
    void Start();

    // One fetch: the server, else the saved copy; the week in hand is kept when neither gives one.
    void Fetch();
    // The minute boundary: the settings file is read again when it has changed, and the pause file is
    // written for the clock's new minute ("today" rolls over).
    void MinuteTick();
    // Reads the settings file again (SIGHUP, or a change seen at the minute boundary) and logs what
    // changed; settings that cannot be used are logged and the ones in hand kept.
    void ReloadSettings();
    // Writes the pause file from the week in hand when its bytes change. False when there is no
    // week yet or the file could not be written (logged).
    bool WritePauseFile();

    // The week in hand ended before today: the feed could not be fetched for days.
    bool WeekIsStale() const;
    bool HasWeek() const { return HaveWeek; }

private:
    void Log(const QString& text) const;
    void ScheduleMinuteTick();
    // Reads the settings file into settings and pauseFilePath; false with the reason in why.
    bool ReadSettings(SettingValues& settings, QString& pauseFilePath, QString& why) const;
    // The settings file's bytes, to see whether it changed; empty when it cannot be read.
    QByteArray SettingsFileBytes() const;

    ServiceOptions Options;
    ServiceEnvironment Environment;
    SettingValues Settings;
    Selections Selected; // what the desktop program selects from Settings
    QString PauseFilePath;
    QByteArray SettingsBytes; // the settings file as last read
    NewsList Week;
    bool HaveWeek = false;
    bool WriteFailed = false;
    QTimer FetchTimer;
    QTimer MinuteTimer;
};

// The day after the last day of the week that the list's events belong to: the Sunday on or before
// the earliest event's day, plus seven days. 0 for an empty list.
TDateTime WeekEnd(const NewsList& week);

// Milliseconds from now until the next minute boundary (1 to 60000).
int MillisecondsToNextMinute(TDateTime now);

// kalvora-pausefile's entry: the command line, the settings, the loop until a termination signal.
int RunPauseFileService(int& argc, char** argv, const QString& feedUrl);
