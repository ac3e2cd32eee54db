// The display-less service: its log, its command line, the settings file followed as it changes,
// and the desktop program asked before the pause file is written.
#include "service/PauseFileService.h"

#include "BuildSettings.h"
#include "news/CalendarWeek.h"
#include "news/FeedRetrieval.h"
#include "news/TNewsItem.h"
#include "platform/HomeFolder.h"
#include "platform/StandardDescriptors.h"
#include "platform/TerminationSignals.h"
#include "service/CalendarFileKeeper.h"
#include "service/LogonTask.h"
#include "service/ServiceLog.h"
#include "settings/Folders.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace {

// A settings file that may be under way (half-written, empty, missing) is read again this often, and
// this many times, before it counts as unusable: a writer that is not done yet has finished by then.
constexpr int HalfWrittenRetryMs = 500;
// With the interval above this makes 6 x 500 ms, so a file is given about 3 seconds to become
// whole.
constexpr int HalfWrittenRetries = 6;
// How often the service asks whether the desktop program writes the pause file.
constexpr int DesktopCheckMs = 15'000;
constexpr int SettingsCheckMs = 60'000;

// Indexed by Selections::Filter, 0 to 2.
const char* const PeriodNames[] = {"today", "today and tomorrow", "yesterday, today and tomorrow"};

// "today and tomorrow, USD EUR, HIGH MEDIUM": what the pause file holds.
QString DescribeSelections(const Selections& selected)
{
    // TakeSettings compares two of these texts to find out whether the selection changed, so a
    // part of the selection left out here would also be missing from its list of changes.
    QStringList currencies;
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
    // The clamp keeps the index within the three names: a Filter of -1 would read as "today".
    // Usable refuses a negative one before the settings are taken.
    return QStringLiteral("%1, %2, %3")
        .arg(QString::fromLatin1(PeriodNames[std::clamp(selected.Filter, 0, 2)]),
             listed(currencies, "no currency"), listed(impacts, "no impact"));
}

// The text is put in last because each arg() call replaces the lowest marker left: a "%1" inside a
// path in the text would otherwise be filled with a part of the date. Numbers are padded with
// zeros, so 5 March, 7:04:09 becomes "03-05 07:04:09" after the year.
QString StampedLine(TDateTime now, const QString& text)
{
    const DateParts p = DecodeDateTime(now);
    return QStringLiteral("%1-%2-%3 %4:%5:%6 %7")
        .arg(p.Year, 4, 10, QLatin1Char('0'))
        .arg(p.Month, 2, 10, QLatin1Char('0'))
        .arg(p.Day, 2, 10, QLatin1Char('0'))
        .arg(p.Hour, 2, 10, QLatin1Char('0'))
        .arg(p.Minute, 2, 10, QLatin1Char('0'))
        .arg(p.Second, 2, 10, QLatin1Char('0'))
        .arg(text);
}

SessionOptions SessionOptionsFor(const ServiceOptions& options, const ServiceEnvironment& environment)
{
    SessionOptions session;
    session.Role = SessionRole::Service;
    session.FeedUrl = environment.FeedUrl;
    session.DataFolder = environment.DataFolder;
    session.Bounds = environment.Bounds;
    session.Clock = environment.Clock;
    session.Elapsed = environment.Elapsed;
    // Empty when --pause-file was not given; Usable reads an empty override in the same way, as
    // leave to take the path from the settings file.
    session.PauseFileOverride = options.PauseFile;
    // A desktop program on the folder may have started since it was last asked: it is asked before
    // each write. --once has asked it just before its only write.
    session.AskBeforePauseFileWrites = !options.Once;
    return session;
}

// Two names of one file: the same absolute path once links and dots are resolved where they exist.
bool SameFile(const QString& a, const QString& b)
{
    // canonicalFilePath() gives an empty string for a file that does not exist, as a pause file
    // before its first write. Then the absolute path with its dots removed is compared:
    // /data/x/../pause.txt becomes /data/pause.txt, but links in it stay unresolved.
    const auto resolved = [](const QString& path) {
        const QFileInfo file(path);
        const QString canonical = file.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : canonical;
    };
    return resolved(a) == resolved(b);
}

} // namespace

// The initialisers of Runner and Desktop read the members Options and Environment, since the
// parameters of the same meaning have been moved from by then. Both members must therefore be
// declared before those two in the class.
PauseFileService::PauseFileService(ServiceOptions options, ServiceEnvironment environment)
    : Options(std::move(options)), Environment(std::move(environment)),
      Runner(SessionOptionsFor(Options, Environment), Settings), Desktop(Environment.DataFolder)
{
    // Single shot, so that each further reading is asked for by ReadAgainLater, which counts it; a
    // repeating timer would go on after the file was found whole.
    RetryTimer.setSingleShot(true);
    RetryTimer.setInterval(HalfWrittenRetryMs);
    connect(&RetryTimer, &QTimer::timeout, this, &PauseFileService::ReloadSettings);
    SettingsTimer.setInterval(SettingsCheckMs);
    connect(&SettingsTimer, &QTimer::timeout, this, &PauseFileService::CheckSettingsFile);
    DesktopTimer.setInterval(DesktopCheckMs);
    connect(&DesktopTimer, &QTimer::timeout, this, &PauseFileService::CheckDesktop);
    // Connected here, before RunOnce adds its own slot to the same signal. Qt calls slots in the
    // order they were connected, so LeftToDesktop is up to date when RunOnce's slot reads it.
    connect(&Desktop, &DesktopPauseFileQuery::Answered, this, &PauseFileService::DesktopAnswered);
    // The session does not write here: the wish is noted and the desktop program asked, and
    // DesktopAnswered writes or drops it. The flag is set before asking so that even an immediate
    // answer finds it.
    connect(&Runner, &Session::PauseFileWriteWanted, this, [this] {
        WriteWanted = true;
        CheckDesktop();
    });

    connect(&Runner, &Session::FetchEnded, this, &PauseFileService::FetchEnded);
    connect(&Runner, &Session::PauseFileWritten, this, [this](const QString& path, qsizetype lines) {
        Log(QStringLiteral("wrote %1 lines to %2").arg(lines).arg(QDir::toNativeSeparators(path)));
        if (WeekIsStale()) {
            // CalendarWeekEnd is the first day after the week, hence the - 1 for the last day in
            // it: an end of 8 June is shown as 07.06.
            const QString ended =
                FormatDisplayDate(QStringLiteral("DD.MM.YYYY"), CalendarWeekEnd(Runner.News()) - 1);
            // Just after a jump of the clock the fetch is under way: nothing has failed yet.
            Log(Runner.FetchRunning()
                    ? QStringLiteral("the week in hand ended on %1; fetching this week's").arg(ended)
                    : QStringLiteral("the week in hand ended on %1: the feed could not be fetched since")
                          .arg(ended));
        }
    });
    connect(&Runner, &Session::PauseFileFailed, this, [this](const QString& message) { Log(message); });
    connect(&Runner, &Session::ClockJumped, this, [this](double minutes) {
        Log(QStringLiteral("the clock moved by %1 minutes; looking again").arg(qRound(minutes)));
    });
    // Without --ics Calendar stays null, which OnceStatus has to test before using it. The keeper
    // holds a reference to Runner and logs through this object, so it must not outlive either.
    if (!Options.CalendarFile.isEmpty())
        Calendar = std::make_unique<CalendarFileKeeper>(Runner, Options.CalendarFile,
                                                        [this](const QString& text) { Log(text); });
}

// Defined here because deleting a CalendarFileKeeper through its smart pointer needs the complete
// type, which this file includes.
PauseFileService::~PauseFileService() = default;

void PauseFileService::Log(const QString& text) const
{
    // The stamp comes from the session's clock, not straight from the system's, so a line agrees
    // with the time WeekIsStale judges by. Nothing can be logged before Runner is built.
    Environment.Log(StampedLine(Runner.Now(), text));
}

// ---- Settings

bool PauseFileService::Usable(const SettingsFileReading& reading, QString& pauseFilePath, QString& why) const
{
    // On true, pauseFilePath is the file to write and why is untouched; on false, why holds the
    // reason. Nothing in the service is changed, so ReloadSettings can try a reading and still
    // keep the settings in hand.
    const QString file = QDir::toNativeSeparators(Options.SettingsFile);
    if (reading.Values.Selected.Filter < 0) {
        why = QStringLiteral("no period is selected in %1 (RGFilter in [Settings] is -1)").arg(file);
        return false;
    }
    // The command line wins over the settings file. Only the value from the settings file is
    // trimmed; one given with --pause-file is used exactly as typed.
    pauseFilePath =
        Options.PauseFile.isEmpty() ? TrimControls(reading.Values.PauseFilePath) : Options.PauseFile;
    if (pauseFilePath.isEmpty()) {
        why = QStringLiteral("no pause file: set PauseFile in [Pause] of %1, or give --pause-file").arg(file);
        return false;
    }
    // A byte that is no UTF-8 was read as U+FFFD: the file would be written under another name.
    if (pauseFilePath.contains(QChar::ReplacementCharacter)) {
        why = QStringLiteral("the pause file's path in %1 holds bytes that are not UTF-8 text; it cannot be "
                             "written under the name meant")
                  .arg(file);
        return false;
    }
    // A file written must be neither a folder nor a file that is read or written otherwise: writing
    // over the saved week or the settings would lose them.
    const auto problemOf = [this](const QString& path,
                                  std::initializer_list<std::pair<QString, QString>> others) {
        const QFileInfo info(path);
        if (info.isDir())
            return QStringLiteral("it is a folder");
        // The folder is not created: a mistyped path is reported instead of giving a file where no
        // trading program looks for it.
        if (!info.absoluteDir().exists())
            return QStringLiteral("its folder does not exist");
        // These two are taken for both the pause file and the calendar file. The caller adds
        // further ones, as the second call below does with the pause file, so that the two outputs
        // cannot overwrite each other.
        std::vector<std::pair<QString, QString>> taken{
            {QStringLiteral("the settings file"), Options.SettingsFile},
            {QStringLiteral("the saved week"), NewsCachePath(Environment.DataFolder)}};
        taken.insert(taken.end(), others);
        for (const auto& [name, other] : taken)
            if (SameFile(path, other))
                return QStringLiteral("it is %1").arg(name);
        return QString();
    };
    if (const QString problem = problemOf(pauseFilePath, {}); !problem.isEmpty()) {
        why = QStringLiteral("cannot write the pause file %1: %2")
                  .arg(QDir::toNativeSeparators(pauseFilePath), problem);
        return false;
    }
    // The calendar file is checked last because its check needs the pause file's path as settled
    // above.
    if (Options.CalendarFile.isEmpty())
        return true;
    if (const QString problem =
            problemOf(Options.CalendarFile, {{QStringLiteral("the pause file"), pauseFilePath}});
        !problem.isEmpty()) {
        why = QStringLiteral("cannot write the calendar file %1: %2")
                  .arg(QDir::toNativeSeparators(Options.CalendarFile), problem);
        return false;
    }
    return true;
}

int PauseFileService::Prepare()
{
    using State = SettingsFileReading::State;
    // There is no earlier reading to compare with yet, so false is passed where later readings
    // pass SettingsHeldPauseFileKey.
    SettingsFileReading reading = ReadSettingsFile(Options.SettingsFile, false);
    // A writer that is not done yet (an editor that writes in place empties the file first) is
    // waited for a moment; the run has not begun.
    for (int retry = 0; (reading.Result == State::HalfWritten || reading.Result == State::Empty) &&
                        retry < HalfWrittenRetries;
         ++retry) {
        // Sleeping is right here, where RetryTimer would not be: Prepare runs before exec(), and
        // without an event loop no timer fires. The start is held up by 6 x 500 ms, 3 seconds, at
        // the longest.
        QThread::msleep(HalfWrittenRetryMs);
        reading = ReadSettingsFile(Options.SettingsFile, false);
    }
    // A missing file is not refused here, nor one still empty after the retries: both go on to
    // Usable with the values the reading carries. A start without a settings file thus depends on
    // whether those values, with --pause-file if given, name a file to write.
    if (reading.Result == State::Unreadable || reading.Result == State::HalfWritten) {
        Log(reading.Why);
        return ServiceCannotStart;
    }
    if (reading.Result == State::Empty)
        Log(reading.Why + QStringLiteral("; using the defaults"));
    QString pauseFilePath;
    QString why;
    if (!Usable(reading, pauseFilePath, why)) {
        Log(why);
        return ServiceCannotStart;
    }
    TakeSettings(reading, true);
    return ServiceSucceeded;
}

// Takes over a reading that Usable has accepted; both callers check this first. At the start it
// only fills in the state, since Start or RunOnce asks the desktop program afterwards; later it
// also logs what changed and brings the pause file up to date.
void PauseFileService::TakeSettings(const SettingsFileReading& reading, bool atStart)
{
    QString pauseFilePath;
    QString why;
    // Called again only for the path; the result was already true for this reading in the caller.
    Usable(reading, pauseFilePath, why);
    const SettingValues running = [&] {
        SettingValues values = reading.Values;
        // The running selection can differ from the file's, as with USD under Autostart. The copy
        // is changed and reading.Values left alone, so that the two can be compared below.
        values.Selected = RunningSelections(reading.Values);
        return values;
    }();
    // CheckSettingsFile compares the file with these bytes; without this line it would reload the
    // same settings at each look.
    SettingsBytes = reading.Bytes;
    SettingsHeldPauseFileKey =
        reading.Result == SettingsFileReading::State::Read && HoldsPauseFileKey(Options.SettingsFile);
    const QString file = QDir::toNativeSeparators(Options.SettingsFile);
    if (atStart) {
        // True when USD, first in Countries, is in the running selection but not in the file's, so
        // that the log explains a currency the user did not choose.
        const bool usdByAutostart = running.Selected.Countries[0] && !reading.Values.Selected.Countries[0];
        Log(QStringLiteral("settings from %1; pause file %2; %3%4")
                .arg(file, QDir::toNativeSeparators(pauseFilePath), DescribeSelections(running.Selected),
                     usdByAutostart
                         ? QStringLiteral(" (USD because Autostart is on, as in the desktop program)")
                         : QString()));
        PauseFilePath = pauseFilePath;
        Settings.Replace(running);
        return;
    }
    // The differences are gathered while Settings and PauseFilePath still hold the old values;
    // after the assignments below there would be nothing left to compare.
    QStringList changes;
    if (DescribeSelections(running.Selected) != DescribeSelections(Settings.Selected()))
        changes << DescribeSelections(running.Selected);
    if (pauseFilePath != PauseFilePath)
        changes << QStringLiteral("pause file %1").arg(QDir::toNativeSeparators(pauseFilePath));
    PauseFilePath = pauseFilePath;
    if (changes.isEmpty())
        Log(QStringLiteral("settings read again from %1: nothing the pause file uses changed").arg(file));
    else
        Log(QStringLiteral("settings changed in %1: now %2").arg(file, changes.join(QStringLiteral("; "))));
    // The new selection is written at once by the session, a new path here.
    const bool newPath = running.PauseFilePath != Settings.Values().PauseFilePath;
    // newPath had to be worked out before this call, which overwrites the old path. The session
    // writes for a changed selection by itself but not for a changed path, hence the rewrite that
    // follows.
    Settings.Replace(running);
    if (newPath)
        Runner.RewritePauseFile();
    // The new path may now be the desktop program's file, or no longer be it. Asking at once
    // settles this without waiting up to 15 seconds for DesktopTimer.
    if (!Options.Once)
        CheckDesktop();
}

// Reached from three sides: CheckSettingsFile when the bytes differ, RetryTimer for a file that
// may be half-written, and the reload signal. The last can come at any moment, also while a retry
// is pending.
void PauseFileService::ReloadSettings()
{
    const SettingsFileReading reading = ReadSettingsFile(Options.SettingsFile, SettingsHeldPauseFileKey);
    using State = SettingsFileReading::State;
    // An editor that writes in place empties the file first, one that writes anew removes it: what
    // may be a write under way is read again a moment later before it counts.
    const bool mayBeWriting = reading.Result == State::HalfWritten || reading.Result == State::Empty ||
                              reading.Result == State::Missing;
    // RereadsDone goes from 0 to 6, so after the first reading up to six more follow, 500 ms
    // apart. The seventh is judged as it stands, about 3 seconds after the first; a file still
    // missing or empty then leaves the settings in hand.
    if (mayBeWriting && RereadsDone < HalfWrittenRetries) {
        ReadAgainLater();
        return;
    }
    // The count starts afresh so that the next change gets all its retries. The timer may still
    // run when the reload signal led here, and would read the file once more for nothing.
    RereadsDone = 0;
    RetryTimer.stop();
    QString pauseFilePath;
    // Holds the reading's own reason at first; Usable replaces it when the file was read well but
    // its values cannot be used.
    QString why = reading.Why;
    if (reading.Result != State::Read || !Usable(reading, pauseFilePath, why)) {
        // Seen once: the next look reads again only when the bytes change once more.
        SettingsBytes = reading.Bytes;
        Log(why + QStringLiteral("; keeping the settings in hand"));
        return;
    }
    TakeSettings(reading, false);
}

void PauseFileService::ReadAgainLater()
{
    // Starting a timer that already runs sets it back to the full 500 ms, so a reload signal
    // during the wait puts the next reading off and never adds a second one.
    ++RereadsDone;
    RetryTimer.start();
}

void PauseFileService::CheckSettingsFile()
{
    // A retry is pending and will read the file itself; looking now as well would use up the
    // retries faster than every 500 ms.
    if (RetryTimer.isActive())
        return;
    // The contents are compared, not the time of change, so a file saved again unchanged is not
    // reloaded. ReloadSettings then reads the file anew and does not get this reading.
    const SettingsFileReading reading = ReadSettingsFile(Options.SettingsFile, SettingsHeldPauseFileKey);
    if (reading.Bytes != SettingsBytes)
        ReloadSettings();
}

// ---- The desktop program on the same folder

void PauseFileService::CheckDesktop()
{
    // The answer arrives in DesktopAnswered through the Answered signal; no caller may count on
    // LeftToDesktop being renewed when this returns.
    Desktop.Ask();
}

void PauseFileService::DesktopAnswered(DesktopPauseFileQuery::Result result, const QString& path)
{
    const QString& ours = PauseFilePath;
    // A desktop program that writes a different file does not stand in the way: the service then
    // goes on writing its own.
    const bool leave = result == DesktopPauseFileQuery::Result::Writes && SameFile(path, ours);
    const bool first = !DesktopAsked;
    DesktopAsked = true;
    if (first) {
        // Until the first answer nothing was written: a start beside a running desktop program must
        // not write the file once in between.
        LeftToDesktop = !leave;
    }
    const bool changed = leave != LeftToDesktop;
    // WriteWanted is cleared below whatever the answer, so a write wished for while the desktop
    // program has the file is dropped. It is not lost: when that program ends, changed is true and
    // the file is written then.
    LeftToDesktop = leave;
    if (changed && leave)
        Log(QStringLiteral("the desktop program for %1 writes %2; leaving the pause file to it while it runs")
                .arg(QDir::toNativeSeparators(Environment.DataFolder), QDir::toNativeSeparators(ours)));
    else if (changed && !first)
        Log(QStringLiteral("the desktop program no longer writes %1; writing it again")
                .arg(QDir::toNativeSeparators(ours)));
    // A write asked for, or the file taken back, is done only now that the answer is known.
    if ((std::exchange(WriteWanted, false) || changed) && !leave)
        Runner.WritePauseFileNow();
}

// ---- The fetch

void PauseFileService::FetchEnded(const FetchResult& result)
{
    // Merged tells whether the fetch left a week to use, Failure whether the server let it down.
    // Both together mean that the saved week stepped in. Running out of memory is handled first,
    // since the usual messages about the saved week would not fit it.
    const QString failure = DownloadFailureText(result);
    if (result.Failure == DownloadFailureKind::OutOfMemory) {
        Log(failure + QStringLiteral("; the saved week and the pause file are left as they were"));
    } else if (result.Merged) {
        if (result.Failure == DownloadFailureKind::None) {
            Log(QStringLiteral("fetched %1 events from the server").arg(Runner.News().Count()));
            if (!result.NotStored.isEmpty())
                Log(QStringLiteral("the week could not be stored in news.xml (%1); it is used all the same")
                        .arg(result.NotStored));
        } else {
            Log(QStringLiteral("%1; using the saved week of %2")
                    .arg(failure, FormatStatusTime(result.SavedWeekWritten)));
        }
    } else {
        // The third part is added only while an earlier fetch's week is still held; the service
        // goes on with that one.
        Log(QStringLiteral("%1 and %2%3")
                .arg(failure,
                     result.HaveSavedWeek ? QStringLiteral("the saved week cannot be read")
                                          : QStringLiteral("no saved week to fall back on"),
                     Runner.HasWeek() ? QStringLiteral("; keeping the week in hand") : QString()));
    }
    // --once ends after the pause file that follows the fetch has been written.
    if (OnceDone)
        QTimer::singleShot(0, this, [this, result] {
            // OnceDone is emptied before it is called, so a later end of a fetch finds nothing to
            // finish. The result is captured by copy because the signal's reference is gone when
            // this runs, on a later turn of the event loop.
            const auto done = std::exchange(OnceDone, {});
            done(OnceStatus(result));
        });
}

// The order sets which status wins when several apply: out of memory, no week, a file that could
// not be written, a stale week, success. A stale week whose pause file also failed thus gives
// ServiceCannotStart and not ServiceWroteStaleWeek.
int PauseFileService::OnceStatus(const FetchResult& result) const
{
    if (result.Failure == DownloadFailureKind::OutOfMemory)
        return ServiceOutOfMemory;
    if (!Runner.HasWeek()) {
        Log(QStringLiteral("neither the server nor a saved copy gave a week; no pause file written"));
        return ServiceHadNoWeek;
    }
    if (Runner.PauseFileFailing() || (Calendar && Calendar->Failing()))
        return ServiceCannotStart;
    return WeekIsStale() ? ServiceWroteStaleWeek : ServiceSucceeded;
}

bool PauseFileService::WeekIsStale() const
{
    const NewsList& week = Runner.News();
    // The end is the first day outside the week. With an end of 8 June, 7 June at 23:59 is still
    // within it and 8 June at 00:00 is stale. A week without events never counts as stale, and the
    // count is tested before its end is asked for.
    return Runner.HasWeek() && week.Count() > 0 && DatePart(Runner.Now()) >= CalendarWeekEnd(week);
}

// ---- The two ways to run

void PauseFileService::RunOnce(std::function<void(int status)> done)
{
    // The desktop program's answer decides first: a file it writes is left to it.
    auto asked = std::make_shared<QMetaObject::Connection>();
    *asked = connect(&Desktop, &DesktopPauseFileQuery::Answered, this,
                     [this, asked, done = std::move(done)]() mutable {
                         // Makes the slot run once only; a later answer would otherwise start
                         // another fetch with a done that has been moved away. The connection sits
                         // in a shared pointer because it is known only after connect() has
                         // returned, when the lambda already exists.
                         disconnect(*asked);
                         if (LeftToDesktop) {
                             // A file left to the desktop program is a success: nothing is fetched
                             // and nothing written.
                             done(ServiceSucceeded);
                             return;
                         }
                         // Set before the fetch begins, because FetchEnded finishes the run only
                         // if it finds OnceDone filled.
                         OnceDone = std::move(done);
                         Runner.Fetch(FetchCause::Start);
                     });
    // Asked only after the slot above is connected, or the answer could pass unheard and the run
    // would never end.
    CheckDesktop();
}

void PauseFileService::Start()
{
    Runner.Start();
    SettingsTimer.start();
    DesktopTimer.start();
    // The timers first fire after a full interval, so without this the first answer could take 15
    // seconds to come.
    CheckDesktop();
}

// ---- The program

namespace {

// Running out of memory anywhere in the event loop is said and ends the run with its own status,
// never an abort.
class ServiceApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    // Empty until RunPauseFileService sets it, so notify tests it before the call.
    std::function<void(const QString&)> Log;

    // Events of this thread's objects, timers included, are delivered through here, so one handler
    // covers the slots they run. Qt does not support exceptions passing through its event loop,
    // which is why they must stop at this point.
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            if (Log)
                Log(QStringLiteral("out of memory; the pause file is left as it was"));
            // Only asks the loop to end; exec() then returns this status to RunPauseFileService.
            QCoreApplication::exit(ServiceOutOfMemory);
            return false;
        }
    }
};

} // namespace

// argc is taken by reference because QCoreApplication keeps that reference, and argv, for its
// whole life; a copy in a function that had returned would leave it dangling.
int RunPauseFileService(int& argc, char** argv, const QString& feedUrl, ServiceOutput output)
{
    EnsureStandardDescriptors();
    ServiceApplication app(argc, argv);
    // The name and version are set before parsing because showVersion prints both.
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
    const QCommandLineOption calendarFile(
        QStringLiteral("ics"),
        QStringLiteral(
            "Keep the week's selected events (whatever the period) as an iCalendar file at <file>."),
        QStringLiteral("file"));
    const QCommandLineOption installTask(
        QStringLiteral("install-task"),
        QStringLiteral(
            "Windows: register the Task Scheduler task \"%1\" that starts %2, without a console "
            "window, at each log-on of this account (with --settings, --pause-file and --ics if given), "
            "and end.")
            .arg(LogonTaskName, WindowlessServiceProgram));
    const QCommandLineOption removeTask(QStringLiteral("remove-task"),
                                        QStringLiteral("Windows: remove that task, and end."));
    parser.addOptions({once, settings, pauseFile, calendarFile, installTask, removeTask});
    // parse() and not process(), which would end the program by itself on a wrong option with a
    // status of its own. The price is that --help and --version have to be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments())) {
        WriteStandardError(QStringLiteral("kalvora-pausefile: %1\n").arg(parser.errorText()));
        return ServiceCannotStart;
    }
    // showHelp and showVersion end the process and do not return, so either option wins over
    // whatever else was given, a stray argument included.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(ServiceSucceeded);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        WriteStandardError(QStringLiteral("kalvora-pausefile: unknown argument %1\n")
                               .arg(parser.positionalArguments().first()));
        return ServiceCannotStart;
    }
    // A path given in bytes that are not text would be written under another name.
    for (const QCommandLineOption* option : {&settings, &pauseFile, &calendarFile})
        if (parser.value(*option).contains(QChar::ReplacementCharacter)) {
            WriteStandardError(QStringLiteral("kalvora-pausefile: the path given with --%1 holds bytes that "
                                              "are not UTF-8 text; it cannot be used as it is\n")
                                   .arg(option->names().first()));
            return ServiceCannotStart;
        }
    if (parser.isSet(installTask) || parser.isSet(removeTask)) {
        // At least one of the two is set here, so equal answers mean both were given. Neither goes
        // with --once, as the program ends without fetching.
        if (parser.isSet(installTask) == parser.isSet(removeTask) || parser.isSet(once)) {
            WriteStandardError(QStringLiteral("kalvora-pausefile: --install-task and --remove-task go alone, "
                                              "or the first with --settings, --pause-file and --ics\n"));
            return ServiceCannotStart;
        }
        // Done before the folders are settled and the log opened, which only a running service
        // needs.
        return RunLogonTaskCommand(
            parser.isSet(installTask) ? LogonTaskAction::Install : LogonTaskAction::Remove,
            parser.value(settings), parser.value(pauseFile), parser.value(calendarFile));
    }
    if (const QString problem = SettleHomeFolder(); !problem.isEmpty()) {
        WriteStandardError(QStringLiteral("kalvora-pausefile: %1\n").arg(problem));
        return ServiceCannotStart;
    }

    const Folders folders = FixFolders(DocumentsFolder(), QCoreApplication::applicationFilePath());
    if (const QString problem = DataFolderProblem(folders); !problem.isEmpty()) {
        WriteStandardError(QStringLiteral("kalvora-pausefile: %1\n").arg(problem));
        return ServiceCannotStart;
    }
    // Comes after DataFolderProblem because the log is opened in the data folder; a problem up to
    // here can only be told on standard error.
    if (output == ServiceOutput::LogFile)
        if (const QString problem = OpenServiceLog(folders.DataFolder); !problem.isEmpty()) {
            WriteStandardError(QStringLiteral("kalvora-pausefile: %1\n").arg(problem));
            return ServiceCannotStart;
        }
    ServiceOptions options;
    options.Once = parser.isSet(once);
    // The two parts are joined without a separator, so one of them has to bring it.
    options.SettingsFile = parser.isSet(settings)
                               ? parser.value(settings)
                               : folders.DataFolder + QString::fromLatin1(SettingsFileName);
    // value() gives an empty string for an option not given, and empty means "not given" for both
    // paths from here on.
    options.PauseFile = parser.value(pauseFile);
    options.CalendarFile = parser.value(calendarFile);
    // Only a file named on the command line must exist. The usual one may be missing: Prepare does
    // not refuse that by itself.
    if (parser.isSet(settings) && !QFileInfo::exists(options.SettingsFile)) {
        WriteStandardError(QStringLiteral("kalvora-pausefile: the settings file %1 does not exist\n")
                               .arg(QDir::toNativeSeparators(options.SettingsFile)));
        return ServiceCannotStart;
    }
    ServiceEnvironment environment;
    environment.FeedUrl = feedUrl;
    environment.DataFolder = folders.DataFolder;
    environment.Clock = [] { return Now(); };
    environment.Log = [](const QString& line) { WriteStandardError(line + u'\n'); };
    // Stamps with Now() directly, as no session with a clock exists yet. environment is captured
    // by reference and stays valid while exec() runs below.
    app.Log = [&environment](const QString& text) { environment.Log(StampedLine(Now(), text)); };

    PauseFileService service(options, environment);
    // A stop ends every loop at once, a download included.
    CallOnTerminationSignal(app, [] { QCoreApplication::exit(ServiceSucceeded); });
    // As daemons do, a hang-up asks for the settings to be read again.
    CallOnReloadSignal([&service] { service.ReloadSettings(); });
    // Settings that cannot be used end the program here, before a timer, a question to the desktop
    // program or a fetch has begun.
    if (const int prepared = service.Prepare(); prepared != ServiceSucceeded)
        return prepared;
    if (options.Once)
        service.RunOnce([](int status) { QCoreApplication::exit(status); });
    else
        service.Start();
    // Gives the status passed to exit(): from RunOnce's done, from a termination signal, or from
    // notify when memory ran out.
    return QCoreApplication::exec();
}
