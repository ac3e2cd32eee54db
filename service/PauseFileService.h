// The pause file without a display, for a trading server: the desktop program's own session (the
// same settings file, feed, cache, merge and pause file) driven without windows, with its command
// line, its log, the settings file followed as it changes, and the pause file left to the desktop
// program while that one writes it.
#pragma once

#include "platform/DateTime.h"
#include "platform/Http.h"
#include "platform/InstanceChannel.h"
#include "session/Session.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class CalendarFileKeeper;

// The exit statuses of kalvora-pausefile.
enum ServiceStatus
{
    ServiceSucceeded = 0,
    ServiceHadNoWeek = 1, // neither the server nor the saved copy gave a week; no file written
    ServiceCannotStart =
        2, // a usage error, or the settings, the pause file or the calendar file cannot be used
    ServiceWroteStaleWeek = 3, // --once wrote the file from a week that ended before today
    ServiceOutOfMemory = 4,    // the memory ran out; the saved week and the pause file are as they were
};

// What the command line asks for.
struct ServiceOptions
{
    bool Once = false;
    QString SettingsFile; // the settings file to read
    QString PauseFile;    // overrides [Pause] PauseFile when not empty
    QString CalendarFile; // --ics: the week's iCalendar file kept beside the pause file; empty: none
};

// What the service needs besides its options; tests give their own.
struct ServiceEnvironment
{
    QString FeedUrl;
    QString DataFolder; // where news.xml is kept, with a trailing separator
    std::function<TDateTime()> Clock;
    std::function<qint64()> Elapsed;              // monotonic milliseconds; the session's own when empty
    std::function<void(const QString& line)> Log; // one line, time stamp included
    HttpBounds Bounds;
};

class PauseFileService : public QObject
{
    Q_OBJECT
public:
    PauseFileService(ServiceOptions options, ServiceEnvironment environment);
    ~PauseFileService() override;

    // Reads the settings and checks the pause file's path. ServiceSucceeded, or ServiceCannotStart
    // with the reason logged.
    int Prepare();
    // --once: asks whether the desktop program writes the pause file (then leaves it to it), else
    // fetches (falling back to the saved copy) and writes it; done is called with the exit status.
    void RunOnce(std::function<void(int status)> done);
    // The long run: fetches now and every 30 minutes, writes the pause file after each fetch and at
    // each minute boundary, follows the settings file, and leaves the pause file to the desktop
    // program while that one writes it. The caller runs the event loop.
    void Start();

    // Reads the settings file again (SIGHUP, or a change seen at a check) and logs what changed;
    // a file that cannot be read whole leaves the settings in hand, and one that may be under way
    // (half-written, empty, missing) is read again a moment later.
    void ReloadSettings();
    // The minute's look at the settings file: read again when its bytes changed.
    void CheckSettingsFile();
    // Asks whether the desktop program for the data folder writes the pause file now.
    void CheckDesktop();

    Session& Run() { return Runner; }
    // The week in hand ended before today: the feed could not be fetched for days.
    bool WeekIsStale() const;
    bool LeavesPauseFileToDesktop() const { return LeftToDesktop; }

private:
    void Log(const QString& text) const;
    // The settings in reading as the service runs them, or why they cannot be used.
    bool Usable(const SettingsFileReading& reading, QString& pauseFilePath, QString& why) const;
    void TakeSettings(const SettingsFileReading& reading, bool atStart);
    void ReadAgainLater();
    void FetchEnded(const FetchResult& result);
    void DesktopAnswered(DesktopPauseFileQuery::Result result, const QString& path);
    int OnceStatus(const FetchResult& result) const;

    ServiceOptions Options;
    ServiceEnvironment Environment;
    SettingsModel Settings;
    Session Runner;
    QString PauseFilePath;    // the path in use
    QByteArray SettingsBytes; // the settings file as last read
    bool SettingsHeldPauseFileKey = false;
    int RereadsDone = 0; // of a settings file that may be under way, since it was last read whole
    QTimer RetryTimer;
    DesktopPauseFileQuery Desktop;
    QTimer DesktopTimer;
    bool LeftToDesktop = false;
    bool DesktopAsked = false; // the desktop program has been asked once
    bool WriteWanted = false;  // the session asked for a write of the pause file, not done yet
    QTimer SettingsTimer;
    std::function<void(int)> OnceDone;
    std::unique_ptr<CalendarFileKeeper> Calendar;
};

// Where the log goes: standard error (a console, a journal), or, for a program that has neither (the
// windowless kalvora-pausefile-w on Windows), the end of ServiceLogFileName in the data folder.
enum class ServiceOutput
{
    StandardError,
    LogFile,
};
inline const QString ServiceLogFileName = QStringLiteral("kalvora-pausefile.log");

// kalvora-pausefile's entry: the command line, the settings, the loop until a termination signal.
int RunPauseFileService(int& argc, char** argv, const QString& feedUrl,
                        ServiceOutput output = ServiceOutput::StandardError);
