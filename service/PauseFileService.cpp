// The display-less service: settings, fetch, freshness, the pause file, its log and its command line.
#include "service/PauseFileService.h"

#include "BuildSettings.h"
#include "news/FeedRetrieval.h"
#include "pausefile/PauseFile.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/StandardDescriptors.h"
#include "platform/TerminationSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Half an hour is 30 * 60 * 1000 = 1,800,000 ms. Between fetches the minute timer writes the pause
// file again from the week in hand.
constexpr int FetchIntervalMs = 30 * 60 * 1000;
// Far more than any settings file the program writes (a few KiB).
constexpr qint64 MaxSettingsFileBytes = 64 * 1024 * 1024;

// Indexed by the selected Filter, 0 to 2, so the order of the texts must follow the filter's
// values.
const char* const PeriodNames[] = {"today", "today and tomorrow", "yesterday, today and tomorrow"};

// "today and tomorrow, USD EUR, HIGH MEDIUM": what the pause file holds.
QString DescribeSelections(const Selections& selected)
{
    QStringList currencies;
    // Position i means the same currency in CurrencyCodes and in Countries; the impact loop below
    // pairs its two lists in the same way.
    for (std::size_t i = 0; i < CurrencyCodes.size(); ++i)
        if (selected.Countries[i])
            currencies << QString::fromLatin1(CurrencyCodes[i]);
    QStringList impacts;
    for (std::size_t i = 0; i < ImpactNames.size(); ++i)
        if (selected.Impact[i])
            impacts << QString::fromLatin1(ImpactNames[i]);
    const auto listed = [](const QStringList& names, const char* none) {
        return names.isEmpty() ? QString::fromLatin1(none) : names.join(QLatin1Char(' '));
    };
    // ReloadSettings compares these texts to decide whether the selection changed, so a choice
    // left out here would not count as a change there. The clamp keeps the index inside
    // PeriodNames: a Filter of 5 reads as 2.
    return QStringLiteral("%1, %2, %3")
        .arg(QString::fromLatin1(PeriodNames[std::clamp(selected.Filter, 0, 2)]),
             listed(currencies, "no currency"), listed(impacts, "no impact"));
}

QString StampedLine(TDateTime now, const QString& text)
{
    const DateParts p = DecodeDateTime(now);
    // The numbers are padded with zeros, as in "2024-03-05 07:04:09 text". The text goes in last,
    // so a path in it that contains something like %1 is not taken for a place marker.
    return QStringLiteral("%1-%2-%3 %4:%5:%6 %7")
        .arg(p.Year, 4, 10, QLatin1Char('0'))
        .arg(p.Month, 2, 10, QLatin1Char('0'))
        .arg(p.Day, 2, 10, QLatin1Char('0'))
        .arg(p.Hour, 2, 10, QLatin1Char('0'))
        .arg(p.Minute, 2, 10, QLatin1Char('0'))
        .arg(p.Second, 2, 10, QLatin1Char('0'))
        .arg(text);
}

} // namespace

// Answers the first day after the week, a Sunday, so the week's last day is this minus 1. An empty
// week gives 0, which callers must rule out before they compare dates with it.
TDateTime WeekEnd(const NewsList& week)
{
    if (week.Count() == 0)
        return 0;
    // The list is not assumed to be sorted, so the earliest day is searched for over all events.
    TDateTime earliest = DatePart(week.Item(0).NewsDate);
    for (const TNewsItem& item : week)
        earliest = std::min(earliest, DatePart(item.NewsDate));
    // Day 1, 31 December 1899, was a Sunday.
    const auto day = static_cast<long long>(earliest);
    // Day 45000, a Wednesday, gives 44999 % 7 = 3 days since Sunday, and the week ends on 45000 -
    // 3 + 7 = 45004. Adding 7 before the second remainder keeps days before day 1 in 0 to 6: day 0
    // gives -1, then 6, a Saturday.
    const long long sinceSunday = ((day - 1) % 7 + 7) % 7;
    return static_cast<TDateTime>(day - sinceSunday + 7);
}

int MillisecondsToNextMinute(TDateTime now)
{
    // Rounded, not cut off, because a fraction of a day is rarely exact in floating point. At
    // 12:00:15.250 this is 43,215,250 ms, which leaves 15,250 past the minute and a wait of
    // 44,750. Exactly on a minute the wait is 60,000, not 0, so a tick does not start another one
    // at once.
    const auto msOfDay = std::llround(TimePart(now) * MSecsPerDay);
    return static_cast<int>(60000 - msOfDay % 60000);
}

PauseFileService::PauseFileService(ServiceOptions options, ServiceEnvironment environment)
    : Options(std::move(options)), Environment(std::move(environment))
{
    // The constructor only sets the timers up; they run from Start on, so RunOnce works without
    // them.
    FetchTimer.setInterval(FetchIntervalMs);
    connect(&FetchTimer, &QTimer::timeout, this, &PauseFileService::Fetch);
    // Single shot, because each tick works out the next wait from the clock; a fixed 60-second
    // interval would carry any delay along.
    MinuteTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, up to 3 seconds in a minute.
    MinuteTimer.setTimerType(Qt::PreciseTimer);
    connect(&MinuteTimer, &QTimer::timeout, this, &PauseFileService::MinuteTick);
}

void PauseFileService::Log(const QString& text) const
{
    Environment.Log(StampedLine(Environment.Clock(), text));
}

QByteArray PauseFileService::SettingsFileBytes() const
{
    try {
        // No value and a read error both become empty bytes, so a file that turns unreadable looks
        // to MinuteTick like one change of content.
        return ReadRegularFile(Options.SettingsFile, MaxSettingsFileBytes).value_or(QByteArray());
    } catch (const EFileReadError&) {
        return {};
    }
}

// Touches no member: the results go to the caller's variables, which may be partly filled when it
// answers false. ReloadSettings therefore passes locals, and Prepare, which ends the run on
// failure, passes the members.
bool PauseFileService::ReadSettings(SettingValues& settings, QString& pauseFilePath, QString& why) const
{
    const QFileInfo settingsFile(Options.SettingsFile);
    // A file that does not exist passes this check; only one that is there but is no readable file
    // is refused.
    if (settingsFile.exists() && (!settingsFile.isFile() || !settingsFile.isReadable())) {
        why = QStringLiteral("cannot read the settings file %1").arg(Options.SettingsFile);
        return false;
    }
    TIniFile ini(Options.SettingsFile);
    settings = LoadSettingValues(ini);
    if (settings.Selected.Filter < 0) {
        why = QStringLiteral("no period is selected in %1 (RGFilter in [Settings] is -1)")
                  .arg(Options.SettingsFile);
        return false;
    }
    // The path from the command line wins over the one in the settings, also at each reload.
    pauseFilePath = Options.PauseFile.isEmpty() ? TrimControls(settings.edPausefile) : Options.PauseFile;
    if (pauseFilePath.isEmpty()) {
        why = QStringLiteral("no pause file: set PauseFile in [Pause] of %1, or give --pause-file")
                  .arg(Options.SettingsFile);
        return false;
    }
    const QFileInfo pauseFile(pauseFilePath);
    // The pause file itself need not exist yet, only its folder. Whether the write succeeds shows
    // only in WritePauseFile.
    if (!pauseFile.absoluteDir().exists() || pauseFile.isDir()) {
        why = QStringLiteral("cannot write the pause file %1: %2")
                  .arg(pauseFilePath, pauseFile.isDir() ? QStringLiteral("it is a folder")
                                                        : QStringLiteral("its folder does not exist"));
        return false;
    }
    return true;
}

// Must succeed before RunOnce or Start, which rely on the selection and path set here. The result
// serves as the exit code.
int PauseFileService::Prepare()
{
    // Taken before the settings are parsed: a change that falls between the two reads then differs
    // from these bytes and is picked up at the next minute. The other way round it would go
    // unnoticed.
    SettingsBytes = SettingsFileBytes();
    QString why;
    if (!ReadSettings(Settings, PauseFilePath, why)) {
        Log(why);
        return ServiceCannotStart;
    }
    Selected = RunningSelections(Settings);
    // True when the running selection has USD but the settings do not, so the log explains a
    // currency the user did not choose.
    const bool usdByAutostart = Selected.Countries[0] && !Settings.Selected.Countries[0];
    Log(QStringLiteral("settings from %1; pause file %2; %3%4")
            .arg(Options.SettingsFile, PauseFilePath, DescribeSelections(Selected),
                 usdByAutostart ? QStringLiteral(" (USD because Autostart is on, as in the desktop program)")
                                : QString()));
    return ServiceSucceeded;
}

// Reached from the reload signal and from MinuteTick.
void PauseFileService::ReloadSettings()
{
    // Kept even when the settings are then refused, so a bad file is reported once and not again
    // every minute.
    SettingsBytes = SettingsFileBytes();
    SettingValues settings;
    QString pauseFilePath;
    QString why;
    if (!ReadSettings(settings, pauseFilePath, why)) {
        Log(why + QStringLiteral("; keeping the settings in hand"));
        return;
    }
    const Selections selected = RunningSelections(settings);
    QStringList changes;
    if (DescribeSelections(selected) != DescribeSelections(Selected))
        changes << DescribeSelections(selected);
    if (pauseFilePath != PauseFilePath) {
        changes << QStringLiteral("pause file %1").arg(pauseFilePath);
        // A failure at the old path says nothing about the new one.
        WriteFailed = false;
    }
    // Replaced only now, since the comparisons above need the old values.
    Settings = settings;
    Selected = selected;
    PauseFilePath = pauseFilePath;
    if (changes.isEmpty()) {
        Log(QStringLiteral("settings read again from %1: nothing the pause file uses changed")
                .arg(Options.SettingsFile));
        return;
    }
    Log(QStringLiteral("settings changed in %1: now %2")
            .arg(Options.SettingsFile, changes.join(QStringLiteral("; "))));
    WritePauseFile(); // the new selection or path at once, not at the next minute
}

void PauseFileService::Fetch()
{
    // A fetch that gives nothing leaves the week in hand as it is (no placeholder goes to a trading
    // program as an event).
    NewsList attempt = Week;
    FeedSource source = FeedSource::None;
    // Works on the copy, so Week changes only when the result counts as merged.
    const FetchResult result = FetchAndProcessNews(Environment.FeedUrl, Environment.DataFolder, attempt,
                                                   source, Environment.Clock, Environment.Bounds);
    if (result.Merged) {
        Week = std::move(attempt);
        HaveWeek = true;
        if (source == FeedSource::Server)
            Log(QStringLiteral("fetched %1 events from the server").arg(Week.Count()));
        else
            Log(QStringLiteral("%1; using the saved week of %2")
                    .arg(DownloadFailureText(result), FormatStatusTime(result.SavedWeekWritten)));
    } else if (result.Attempted) {
        Log(QStringLiteral("%1 and %2%3")
                .arg(DownloadFailureText(result),
                     result.HaveSavedWeek ? QStringLiteral("the saved week cannot be read")
                                          : QStringLiteral("no saved week to fall back on"),
                     HaveWeek ? QStringLiteral("; keeping the week in hand") : QString()));
    }
    // Runs whatever the fetch gave; in RunOnce this is the only write.
    WritePauseFile();
}

void PauseFileService::MinuteTick()
{
    // Compares contents, not file times, so saving the same settings again causes no reload.
    if (SettingsFileBytes() != SettingsBytes)
        ReloadSettings();
    WritePauseFile();
    // The timer is single shot, so without this call the ticks would end. Coming last, it measures
    // the wait after the work is done.
    ScheduleMinuteTick();
}

void PauseFileService::ScheduleMinuteTick()
{
    MinuteTimer.start(MillisecondsToNextMinute(Environment.Clock()));
}

bool PauseFileService::WeekIsStale() const
{
    // The count is checked first because WeekEnd answers 0 for an empty week, which would make it
    // look long past. A week ending on day 45004 is still current on 45003 and stale from midnight
    // on.
    return HaveWeek && Week.Count() > 0 && DatePart(Environment.Clock()) >= WeekEnd(Week);
}

// False means either nothing to write or a failed write; only the second sets WriteFailed, which
// is what RunOnce looks at.
bool PauseFileService::WritePauseFile()
{
    // As the desktop program: an empty list leaves the file as it is.
    if (!HaveWeek || Week.Count() == 0)
        return false;
    // One reading of the clock serves both the period and the write, so midnight cannot fall
    // between them.
    const TDateTime now = Environment.Clock();
    const std::optional<DisplayPeriod> period = DisplayPeriodFor(Selected.Filter, now);
    try {
        if (const std::optional<qsizetype> lines =
                WriteNewsToPauseFile(PauseFilePath, Week, Selected, *period, now)) {
            // Logged only when a line count comes back; without one the call still counts as a
            // success. The stale warning goes with this line, so it is not repeated on ticks that
            // log nothing.
            Log(QStringLiteral("wrote %1 lines to %2").arg(*lines).arg(PauseFilePath));
            if (WeekIsStale())
                Log(QStringLiteral("the week in hand ended on %1: the feed could not be fetched since")
                        .arg(FormatDisplayDate(QStringLiteral("DD.MM.YYYY"), WeekEnd(Week) - 1)));
        }
        WriteFailed = false;
        return true;
    } catch (const EPauseFileError& error) {
        WriteFailed = true;
        Log(QString::fromUtf8(error.what()));
        return false;
    }
}

int PauseFileService::RunOnce()
{
    Fetch();
    if (!HaveWeek) {
        Log(QStringLiteral("neither the server nor a saved copy gave a week; no pause file written"));
        return ServiceHadNoWeek;
    }
    // A failed write is reported ahead of a stale week, since then the file does not hold that
    // week's current lines.
    if (WriteFailed)
        return ServiceCannotStart;
    return WeekIsStale() ? ServiceWroteStaleWeek : ServiceSucceeded;
}

void PauseFileService::Start()
{
    // Queued until the event loop runs, after this returns. FetchTimer first fires after half an
    // hour, so without this the first week would come that late.
    QTimer::singleShot(0, this, &PauseFileService::Fetch);
    FetchTimer.start();
    ScheduleMinuteTick();
}

int RunPauseFileService(int& argc, char** argv, const QString& feedUrl)
{
    // Comes before Qt can open descriptors of its own: a file that got the number of a closed
    // stderr would receive the log lines.
    EnsureStandardDescriptors();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kalvora-pausefile"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KALVORA_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes Kalvora's pause file for trading programs, without a display."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption once(
        QStringLiteral("once"),
        QStringLiteral("Fetch once (else use the saved copy), write the pause file, end."));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("Read the settings from <file> instead of Vorakal.ini."),
                                      QStringLiteral("file"));
    const QCommandLineOption pauseFile(
        QStringLiteral("pause-file"),
        QStringLiteral("Write the pause file to <path> instead of [Pause] PauseFile."),
        QStringLiteral("path"));
    parser.addOptions({once, settings, pauseFile});
    // parse, unlike process, leaves errors, help and version to the caller, so a bad option ends
    // with this program's own exit code.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kalvora-pausefile: %s\n", qPrintable(parser.errorText()));
        return ServiceCannotStart;
    }
    // showHelp and showVersion end the program and do not return.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(ServiceSucceeded);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kalvora-pausefile: unknown argument %s\n",
                     qPrintable(parser.positionalArguments().first()));
        return ServiceCannotStart;
    }

    const Folders folders = FixFolders(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                       QCoreApplication::applicationFilePath());
    ServiceOptions options;
    options.Once = parser.isSet(once);
    // The name is joined without a separator, so DataFolder must end with one.
    options.SettingsFile = parser.isSet(settings)
                               ? parser.value(settings)
                               : folders.DataFolder + QString::fromLatin1(SettingsFileName);
    // Empty when the option is not given, which ReadSettings takes as a sign to use the path from
    // the settings.
    options.PauseFile = parser.value(pauseFile);
    // Only a file named on the command line must exist; the default one may be absent.
    if (parser.isSet(settings) && !QFileInfo::exists(options.SettingsFile)) {
        std::fprintf(stderr, "kalvora-pausefile: the settings file %s does not exist\n",
                     qPrintable(options.SettingsFile));
        return ServiceCannotStart;
    }
    ServiceEnvironment environment;
    environment.FeedUrl = feedUrl;
    environment.DataFolder = folders.DataFolder;
    environment.Clock = [] { return Now(); };
    environment.Log = [](const QString& line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    };

    // Declared after app, so its timers are destroyed while the application object still exists.
    PauseFileService service(options, environment);
    // A stop ends every loop at once, a download included.
    CallOnTerminationSignal(app, [] { QCoreApplication::exit(ServiceSucceeded); });
    // As daemons do, a hang-up asks for the settings to be read again.
    CallOnReloadSignal([&service] { service.ReloadSettings(); });
    // Settings that cannot be used end the run here, whereas a later reload only logs them and
    // goes on.
    if (const int prepared = service.Prepare(); prepared != ServiceSucceeded)
        return prepared;
    if (options.Once)
        return service.RunOnce();
    service.Start();
    return QCoreApplication::exec();
}
