// kalvora-pausefile in processes of its own, without a display: --once with the server, with only the
// saved copy, with neither, a week that has ended, the options, the service ended by SIGTERM (also
// during a download), the pause file left to a desktop program on the same folder, paths and homes
// that cannot be written as they are named, and the libraries it needs.
#include "settings/SettingsFile.h"
#include "tests/support/Files.h"
#include "tests/support/FullFileSystem.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Sanitizers.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test gives the program a temporary home folder with a settings file, runs it as a child
// process and judges it by its exit status, its standard error and the bytes of the files it
// leaves. The fixture's Run serves the --once tests and waits for the end; Start serves the tests
// of the lasting service, which watch for the pause file and then send a signal. A test puts the
// week either on a local server at the port the child asks or in the home folder as news.xml. Week
// and ExpectedLines belong together: the second holds what the fixture's settings select from the
// first.
const QString RuntimeDir = QStringLiteral(KALVORA_RUNTIME_DIR);

// A week with events of today and tomorrow (UTC; the program runs in UTC).
QByteArray Week(const QDate& today)
{
    // The single arg call with five texts fills the places in one pass, so a percent sign in a
    // title could not be taken for a place. The date is month first, as in the feed: 16 December
    // 2026 becomes 12-16-2026.
    const auto event = [](const QDate& day, const char* time, const char* country, const char* impact,
                          const char* title) {
        return QStringLiteral("<event><title>%1</title><country>%2</country><date>%3</date><time>%4</time>"
                              "<impact>%5</impact><forecast/><previous/></event>\n")
            .arg(QLatin1String(title), QLatin1String(country), day.toString(QStringLiteral("MM-dd-yyyy")),
                 QLatin1String(time), QLatin1String(impact));
    };
    // Each event has a part in the selection. The first and last pass the fixture's settings, the
    // second fails on its impact and the third on its currency. The comma in the first title is
    // there because the pause file separates its fields with commas.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n") +
            event(today, "8:30am", "USD", "High", "CPI m/m, Revised") +
            event(today, "9:00am", "EUR", "Low", "Low one") +
            event(today, "2:00pm", "JPY", "High", "Not selected") +
            event(today.addDays(1), "10:00am", "EUR", "Medium", "Tomorrow's") +
            QStringLiteral("</weeklyevents>\n"))
        .toLatin1();
}

// A calendar of one event, on day at 8:30am: a week of another time when day is far from today.
QByteArray OneEventOn(const QDate& day)
{
    return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents><event><title>Far away</title>"
           "<country>USD</country><date>" +
           day.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
           "</date><time>8:30am</time><impact>High</impact></event></weeklyevents>\n";
}

// week with one more event, dated day, before its end tag: a stray event far from the rest.
QByteArray WithStrayEvent(QByteArray week, const QDate& day)
{
    const QByteArray stray = "<event><title>Stray</title><country>JPY</country><date>" +
                             day.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
                             "</date><time>8:30am</time><impact>Low</impact></event>\n";
    return week.replace("</weeklyevents>", stray + "</weeklyevents>");
}

// Must change together with Week and WriteSettings. For 16 December 2026 the first line is
// "2026,12,16,08,30,CPI m/m; Revised,HIGH": the time in 24 hours with two digits, the title's
// comma turned into a semicolon so that the line keeps its number of fields, and CR LF at the end.
QByteArray ExpectedLines(const QDate& today)
{
    const QByteArray day = today.toString(QStringLiteral("yyyy,MM,dd,")).toLatin1();
    const QByteArray tomorrow = today.addDays(1).toString(QStringLiteral("yyyy,MM,dd,")).toLatin1();
    return day + "08,30,CPI m/m; Revised,HIGH\r\n" + tomorrow + "10,00,Tomorrow's,MEDIUM\r\n";
}

// Writes bytes to path once another process has read it (opened and closed it unwritten), or after
// 20 s when nothing read it.
std::thread WriteOnceRead(const QString& path, QByteArray bytes)
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_CLOSE_NOWRITE), 0);
    return std::thread([watch, path, bytes = std::move(bytes)] {
        pollfd event{watch, POLLIN, 0};
        EXPECT_EQ(::poll(&event, 1, 20000), 1) << "nothing read the file";
        ::close(watch);
        WriteFile(path, bytes);
    });
}

class PauseFileProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no child is started
        // without a home folder.
        ASSERT_TRUE(Home.isValid());
        WriteSettings(PauseFile());
    }

    // The child is started with Home as its HOME, so this is the folder where it looks for
    // Vorakal.ini and keeps news.xml. Files placed here before Start are what it finds.
    QString DataFolder() const { return Home.path() + QStringLiteral("/Documents/Kalvora/"); }
    QString PauseFile() const { return Home.path() + QStringLiteral("/pause.txt"); }
    // Replaces the whole file, so a test can call it again to move the pause file or, with an
    // empty path, to leave the setting without a value. MakeFile stays 0 and the tests still
    // expect a pause file, so this program does not depend on that key.
    void WriteSettings(const QString& pauseFile)
    {
        // Today and tomorrow; USD and EUR; high and medium impact.
        WriteFile(
            DataFolder() + QStringLiteral("Vorakal.ini"),
            "[Settings]\r\nRGFilter=1\r\n[Countries]\r\nCountry0=1\r\nCountry5=1\r\n[Impact]\r\nImpact2=0\r\n"
            "[Pause]\r\nMakeFile=0\r\nPauseFile=" +
                pauseFile.toUtf8() + "\r\n");
    }

    // The environment both programs run with: this test's home, runtime folder and time zone.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), Home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_DOCUMENTS_DIR"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

    void Start(const QStringList& arguments,
               const QString& program = RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e"),
               const QProcessEnvironment& environment = {})
    {
        Process.setProcessEnvironment(environment.isEmpty() ? Environment() : environment);
        Process.start(program, arguments);
        ASSERT_TRUE(Process.waitForStarted(5000));
    }

    // Reads what the running service logs until a line holds text; false when none did in time.
    bool LogSays(const QString& text, int withinMs = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!Log.contains(text) && waited.elapsed() < withinMs && Process.state() == QProcess::Running) {
            Process.waitForReadyRead(50);
            Log += QString::fromUtf8(Process.readAllStandardError());
        }
        return Log.contains(text);
    }

    // Runs it to its end; the exit status, or -1 when it did not end in time.
    int Run(const QStringList& arguments)
    {
        Start(arguments);
        // A child that overruns is left running here; the destructor ends it. Errors then still
        // holds the text of the run before.
        if (!Process.waitForFinished(20000))
            return -1;
        Errors = QString::fromUtf8(Process.readAllStandardError());
        // A child killed by a signal has no meaningful exit code, so it gives -1 like a timeout
        // and cannot be mistaken for one of the program's own statuses.
        return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    }

    // An assertion can leave a test while the service still runs. The child is ended here, before
    // the members are destroyed, so that it no longer writes into Home while that folder is being
    // removed.
    ~PauseFileProgram() override
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }

    QTemporaryDir Home;
    QTemporaryDir Runtime; // mode 0700, as a user's runtime folder is
    QProcess Process;
    QString Errors;
    QString Log; // what LogSays has read
    // Read once for each test, so the feed and the lines expected from it are built from the same
    // day.
    const QDate Today = QDateTime::currentDateTimeUtc().date();
};

TEST_F(PauseFileProgram, OnceWritesTheSelectedEventsFromTheServer)
{
    // The port is fixed because the feed address is compiled into the test program. If another
    // process holds it, the test stops here with that reason instead of failing later on the
    // contents.
    LocalHttpServer server(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(server.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    const std::string week = Week(Today).toStdString();
    server.Server.Get("/ff_calendar_thisweek.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(week, "text/xml");
    });

    EXPECT_EQ(Run({QStringLiteral("--once")}), 0) << Errors.toStdString();
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
    // The cache holds the week as it was served, all four events, although only two lines go to
    // the pause file: the selection is applied when the pause file is written, not when the week
    // is stored.
    EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("news.xml")).toStdString(), week) << "cached";
    EXPECT_TRUE(Errors.contains(QStringLiteral(" fetched 4 events from the server\n")))
        << Errors.toStdString();
    EXPECT_TRUE(Errors.contains(QStringLiteral(" wrote 2 lines to ") + PauseFile())) << Errors.toStdString();
    // A save of the settings adds the keys the file lacks, Size among them, and WriteSettings
    // leaves that key out. Its absence afterwards shows that the program only read the file.
    EXPECT_FALSE(ReadFile(DataFolder() + QStringLiteral("Vorakal.ini")).contains("Size="))
        << "settings untouched";
}

TEST_F(PauseFileProgram, OnceFallsBackToTheSavedWeekOrFailsWithoutOne)
{
    struct Case
    {
        const char* Name;
        bool SavedWeek;
        int Status;
        QByteArray Written; // empty: no file
        QString Said;
    };
    // Neither case starts a server, so the connection is refused at once and the saved copy alone
    // decides between status 0 and 1.
    const Case cases[] = {
        {"a saved week", true, 0, ExpectedLines(Today),
         QStringLiteral("server unreachable (connection refused); using the saved week of ")},
        {"no saved week",
         false,
         1,
         {},
         QStringLiteral("neither the server nor a saved copy gave a week; no pause file written")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one home folder. Without these two removals the second would find the
        // first one's saved week and pause file.
        QFile::remove(PauseFile());
        QFile::remove(DataFolder() + QStringLiteral("news.xml"));
        if (c.SavedWeek)
            WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
        EXPECT_EQ(Run({QStringLiteral("--once")}), c.Status) << Errors.toStdString();
        // ReadFile gives no bytes for a missing file as well as for an empty one, so whether the
        // file exists is checked by itself.
        EXPECT_EQ(QFile::exists(PauseFile()), !c.Written.isEmpty());
        EXPECT_EQ(ReadFile(PauseFile()), c.Written);
        EXPECT_TRUE(Errors.contains(c.Said)) << Errors.toStdString();
    }
}

// Only this week's calendar replaces the saved week, judged against today: a calendar of a later
// week (a cache ahead of the server, a clock set wrong somewhere) is refused and never locks the
// real week out afterwards, and one stray event far from the rest decides nothing.
TEST_F(PauseFileProgram, OnlyThisWeeksCalendarReplacesTheSavedWeekWhateverCameBefore)
{
    LocalHttpServer server(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(server.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    QByteArray served;
    std::mutex servedLock;
    server.Server.Get("/ff_calendar_thisweek.xml", [&](const httplib::Request&, httplib::Response& res) {
        const std::lock_guard<std::mutex> lock(servedLock);
        res.set_content(served.toStdString(), "text/xml");
    });
    // From Friday noon on, next week's calendar is this week's too (the feed changes weeks in
    // another time zone): a week later is then two weeks later.
    const QDate later = Today.addDays(Today.dayOfWeek() == 5 || Today.dayOfWeek() == 6 ? 14 : 7);
    struct Case
    {
        const char* Name;
        QByteArray Served;
        bool Stored; // news.xml holds what was served afterwards
        QString Said;
    };
    const Case cases[] = {
        {"this week", Week(Today), true, QStringLiteral(" fetched 4 events from the server\n")},
        {"the same week a week later", Week(later), false,
         QStringLiteral("the server sent the calendar of a later week")},
        {"this week again", Week(Today), true, QStringLiteral(" fetched 4 events from the server\n")},
        {"one event in 2099", OneEventOn(QDate(2099, 6, 15)), false,
         QStringLiteral("the server sent the calendar of a later week")},
        {"one event in 9999", OneEventOn(QDate(9999, 6, 15)), false,
         QStringLiteral("the server sent the calendar of a later week")},
        {"one event in 2019", OneEventOn(QDate(2019, 1, 1)), false,
         QStringLiteral("the server sent an old calendar")},
        {"this week with a stray event of 2019", WithStrayEvent(Week(Today), QDate(2019, 1, 1)), true,
         QStringLiteral(" fetched 5 events from the server\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray savedBefore = ReadFile(DataFolder() + QStringLiteral("news.xml"));
        {
            const std::lock_guard<std::mutex> lock(servedLock);
            served = c.Served;
        }
        EXPECT_EQ(Run({QStringLiteral("--once")}), 0) << Errors.toStdString();
        EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today)) << "this week's lines, every time";
        EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("news.xml")), c.Stored ? c.Served : savedBefore);
        EXPECT_TRUE(Errors.contains(c.Said)) << Errors.toStdString();
        EXPECT_FALSE(Errors.contains(QStringLiteral("could not be fetched since"))) << Errors.toStdString();
    }
}

// A good download whose week cannot be stored (the data folder's disk is full, the pause file on
// another) is used all the same: the pause file gets the fresh week, and the log says it was not
// stored; the saved week stays whole.
TEST_F(PauseFileProgram, AFreshWeekThatCannotBeStoredIsUsedAllTheSame)
{
    FullFileSystem disk(512);
    if (!disk.IsMounted())
        GTEST_SKIP() << "no small file system can be mounted here (not root)";
    // The data folder on the small disk, named as a user names the Documents folder.
    const QString documents = disk.FilePath(QStringLiteral("Documents"));
    WriteFile(Home.path() + QStringLiteral("/.config/user-dirs.dirs"),
              "XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    const QString dataFolder = documents + QStringLiteral("/Kalvora/");
    WriteFile(dataFolder + QStringLiteral("Vorakal.ini"),
              ReadFile(DataFolder() + QStringLiteral("Vorakal.ini")));
    // The saved week is an older copy of this week: the EUR event of tomorrow was not known yet.
    QByteArray older = Week(Today);
    older.replace("Tomorrow's", "Not known yet")
        .replace("<country>EUR</country><date>" +
                     Today.addDays(1).toString(QStringLiteral("MM-dd-yyyy")).toLatin1(),
                 "<country>CHF</country><date>" +
                     Today.addDays(1).toString(QStringLiteral("MM-dd-yyyy")).toLatin1());
    WriteFile(dataFolder + QStringLiteral("news.xml"), older);
    // The fresh week is larger than what is left on the disk.
    const QByteArray fresh =
        Week(Today).replace("<weeklyevents>", "<weeklyevents><!--" + QByteArray(96 * 1024, 'x') + "-->");
    disk.LeaveFree(16 * 1024);
    LocalHttpServer server(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(server.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    server.Server.Get("/ff_calendar_thisweek.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(fresh.toStdString(), "text/xml");
    });

    EXPECT_EQ(Run({QStringLiteral("--once")}), 0) << Errors.toStdString();
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today)) << "the fresh week, not the saved one";
    EXPECT_TRUE(Errors.contains(QStringLiteral("the week could not be stored in news.xml (")) &&
                Errors.contains(QStringLiteral("); it is used all the same")))
        << Errors.toStdString();
    EXPECT_EQ(ReadFile(dataFolder + QStringLiteral("news.xml")), older) << "the saved week, whole";
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("Vorakal.ini"), QStringLiteral("news.xml")}))
        << "no temporary file left";
}

// Memory that runs out while a large calendar is downloaded, read or written out is said, never an
// abort: the service ends with status 4 and leaves the pause file as it was, or, when the answer
// could not even be taken in, falls back to the saved week. The saved week stays whole.
TEST_F(PauseFileProgram, MemoryThatRunsOutIsSaidAndLeavesTheFilesAsTheyWere)
{
    if (!PeakMemoryIsMeasurable)
        GTEST_SKIP() << "the address sanitizer cannot run within a small address space";
    QByteArray large = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    const QByteArray event =
        "<event><title>A long title that makes the calendar large</title><country>USD"
        "</country><date>" +
        Today.toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
        "</date><time>8:30am</time><impact>High</impact><forecast/><previous/></event>\n";
    while (large.size() < 31 * 1024 * 1024)
        large += event;
    large += "</weeklyevents>\n";
    LocalHttpServer server(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(server.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    const std::string body = large.toStdString();
    server.Server.Get("/ff_calendar_thisweek.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "text/xml");
    });
    const QByteArray saved = Week(Today);
    for (const int kibibytes : {100'000, 150'000, 200'000}) {
        SCOPED_TRACE(kibibytes);
        WriteFile(DataFolder() + QStringLiteral("news.xml"), saved);
        WriteFile(PauseFile(), "as it was\r\n");
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("ulimit -v %1 && exec \"$0\" --once").arg(kibibytes),
                       RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e")});
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString said = QString::fromUtf8(program.readAllStandardError());
        ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("memory"))) << said.toStdString();
        // Whole: as it was, or the download itself once it was in hand complete (memory then ran out
        // on the way to the pause file).
        const QByteArray cached = ReadFile(DataFolder() + QStringLiteral("news.xml"));
        EXPECT_TRUE(cached == saved || (cached == large && said.contains(QStringLiteral(" fetched "))))
            << said.toStdString();
        if (program.exitCode() == 4) {
            EXPECT_EQ(ReadFile(PauseFile()), QByteArray("as it was\r\n")) << said.toStdString();
        } else {
            EXPECT_EQ(program.exitCode(), 0) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("using the saved week"))) << said.toStdString();
            EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
        }
    }
}

// A saved week that ended before today: written all the same, said at the write, a status of its own.
TEST_F(PauseFileProgram, OnceWithAWeekThatHasEndedSaysSo)
{
    // Two weeks back is enough on every weekday, since a week ends at most seven days after its
    // earliest event. With today 16 December 2026 the events are of 2 and 3 December, and their
    // week ended on Sunday the 6th.
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today.addDays(-14)));
    // Status 3 sets this apart from 0, a current week written, and from 1, nothing written. A
    // script calling --once can tell them from each other.
    EXPECT_EQ(Run({QStringLiteral("--once")}), 3) << Errors.toStdString();
    EXPECT_TRUE(QFile::exists(PauseFile()));
    EXPECT_TRUE(Errors.contains(QStringLiteral(": the feed could not be fetched since")))
        << Errors.toStdString();
}

TEST_F(PauseFileProgram, OptionsAndTheirErrors)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    const QString elsewhere = Home.path() + QStringLiteral("/elsewhere.txt");
    EXPECT_EQ(Run({QStringLiteral("--once"), QStringLiteral("--pause-file"), elsewhere}), 0)
        << Errors.toStdString();
    EXPECT_EQ(ReadFile(elsewhere), ExpectedLines(Today));
    EXPECT_FALSE(QFile::exists(PauseFile())) << "the option takes the settings' place";

    const QString otherSettings = Home.path() + QStringLiteral("/other.ini");
    WriteFile(otherSettings,
              "[Settings]\r\nRGFilter=0\r\n[Pause]\r\nPauseFile=" + PauseFile().toUtf8() + "\r\n");
    EXPECT_EQ(Run({QStringLiteral("--once"), QStringLiteral("--settings"), otherSettings}), 0)
        << Errors.toStdString();
    EXPECT_TRUE(
        ReadFile(PauseFile()).startsWith(Today.toString(QStringLiteral("yyyy,MM,dd,08,30")).toLatin1()));

    struct Case
    {
        const char* Name;
        QStringList Arguments;
        QString Said;
    };
    const Case errors[] = {
        {"unknown option", {QStringLiteral("--bogus")}, QStringLiteral("Unknown option 'bogus'")},
        {"missing settings file",
         {QStringLiteral("--once"), QStringLiteral("--settings"), Home.path() + QStringLiteral("/none.ini")},
         QStringLiteral("does not exist")},
        {"no pause file's folder",
         {QStringLiteral("--once"), QStringLiteral("--pause-file"),
          Home.path() + QStringLiteral("/no/such/p.txt")},
         QStringLiteral("its folder does not exist")},
        {"the log-on task, which is Windows'",
         {QStringLiteral("--install-task")},
         QStringLiteral("are for Windows' Task Scheduler; here the systemd user unit")},
        {"its removal", {QStringLiteral("--remove-task")}, QStringLiteral("are for Windows' Task Scheduler")},
        {"both at once",
         {QStringLiteral("--install-task"), QStringLiteral("--remove-task")},
         QStringLiteral("go alone")},
        {"the task with --once",
         {QStringLiteral("--install-task"), QStringLiteral("--once")},
         QStringLiteral("go alone")},
        {"no calendar file's folder",
         {QStringLiteral("--once"), QStringLiteral("--ics"), Home.path() + QStringLiteral("/no/week.ics")},
         QStringLiteral("cannot write the calendar file %1/no/week.ics: its folder does not exist")
             .arg(Home.path())},
        {"a calendar file that is a folder",
         {QStringLiteral("--once"), QStringLiteral("--ics"), Home.path()},
         QStringLiteral("cannot write the calendar file %1: it is a folder").arg(Home.path())},
        {"the calendar file over the saved week",
         {QStringLiteral("--once"), QStringLiteral("--ics"), DataFolder() + QStringLiteral("news.xml")},
         QStringLiteral("news.xml: it is the saved week")},
        {"the calendar file over the settings",
         {QStringLiteral("--once"), QStringLiteral("--ics"), DataFolder() + QStringLiteral("Vorakal.ini")},
         QStringLiteral("Vorakal.ini: it is the settings file")},
        {"the calendar file over the pause file, by another name",
         {QStringLiteral("--once"), QStringLiteral("--ics"),
          Home.path() + QStringLiteral("/Documents/../pause.txt")},
         QStringLiteral("it is the pause file")},
        {"the pause file over the saved week",
         {QStringLiteral("--once"), QStringLiteral("--pause-file"),
          DataFolder() + QStringLiteral("news.xml")},
         QStringLiteral("cannot write the pause file %1news.xml: it is the saved week").arg(DataFolder())},
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Run(c.Arguments), 2);
        EXPECT_TRUE(Errors.contains(c.Said)) << Errors.toStdString();
    }
    EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("news.xml")), Week(Today)) << "the saved week is kept";
    WriteSettings(QString());
    EXPECT_EQ(Run({QStringLiteral("--once")}), 2);
    EXPECT_TRUE(Errors.contains(QStringLiteral("no pause file: set PauseFile in [Pause]")))
        << Errors.toStdString();

    // An empty settings file at the start is waited for as one being written: one written meanwhile
    // is used, one that stays empty gives the defaults and says so.
    const QString settingsFile = DataFolder() + QStringLiteral("Vorakal.ini");
    WriteFile(settingsFile, {});
    std::thread writer =
        WriteOnceRead(settingsFile, "[Settings]\r\nRGFilter=0\r\n[Countries]\r\nCountry0=0\r\n"
                                    "Country5=1\r\n[Pause]\r\nPauseFile=\r\n");
    EXPECT_EQ(Run({QStringLiteral("--once"), QStringLiteral("--pause-file"), elsewhere}), 0);
    writer.join();
    EXPECT_TRUE(Errors.contains(QStringLiteral("today, EUR, HIGH MEDIUM LOW"))) << Errors.toStdString();
    WriteFile(settingsFile, {});
    EXPECT_EQ(Run({QStringLiteral("--once"), QStringLiteral("--pause-file"), elsewhere}), 0);
    EXPECT_TRUE(Errors.contains(QStringLiteral("is empty; using the defaults"))) << Errors.toStdString();
    EXPECT_TRUE(Errors.contains(QStringLiteral("today, USD, HIGH MEDIUM LOW"))) << Errors.toStdString();
}

// --ics keeps the week's selected events as a calendar file beside the pause file, whatever the
// period: replaced when an event or the selection changes, left alone otherwise.
TEST_F(PauseFileProgram, KeepsTheWeeksCalendarFileBesideThePauseFile)
{
    QByteArray week = Week(Today);
    const QByteArray earlier = "<event><title>Two days ago</title><country>USD</country><date>" +
                               Today.addDays(-2).toString(QStringLiteral("MM-dd-yyyy")).toLatin1() +
                               "</date><time>8:30am</time><impact>High</impact></event>\n";
    WriteFile(DataFolder() + QStringLiteral("news.xml"),
              week.replace("</weeklyevents>", earlier + "</weeklyevents>"));
    const QString calendar = Home.path() + QStringLiteral("/week.ics");
    const QStringList once{QStringLiteral("--once"), QStringLiteral("--ics"), calendar};
    EXPECT_EQ(Run(once), 0) << Errors.toStdString();
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today)) << "the pause file as without --ics";
    const QByteArray written = ReadFile(calendar);
    EXPECT_EQ(written.count("BEGIN:VEVENT"), 3) << written.toStdString();
    for (const char* summary : {"SUMMARY:USD · High · CPI m/m\\, Revised",
                                "SUMMARY:EUR · Medium · Tomorrow's", "SUMMARY:USD · High · Two days ago"})
        EXPECT_TRUE(written.contains(summary)) << summary;
    EXPECT_TRUE(written.contains("DTSTART:" + Today.toString(QStringLiteral("yyyyMMdd")).toLatin1() +
                                 "T083000Z\r\n"));
    EXPECT_TRUE(Errors.contains(QStringLiteral(" wrote 3 events to ") + calendar)) << Errors.toStdString();

    // The same week again: the file stays as it was.
    const QDateTime modified = QFileInfo(calendar).lastModified();
    EXPECT_EQ(Run(once), 0) << Errors.toStdString();
    EXPECT_EQ(ReadFile(calendar), written);
    EXPECT_EQ(QFileInfo(calendar).lastModified(), modified);
    EXPECT_FALSE(Errors.contains(QStringLiteral(" events to "))) << Errors.toStdString();

    // The running service follows a new selection (JPY too) at once.
    Start({QStringLiteral("--ics"), calendar});
    EXPECT_TRUE(LogSays(QStringLiteral("using the saved week"))) << Log.toStdString();
    WriteFile(DataFolder() + QStringLiteral("Vorakal.ini"),
              "[Settings]\r\nRGFilter=1\r\n[Countries]\r\nCountry0=1\r\nCountry5=1\r\nCountry7=1\r\n"
              "[Impact]\r\nImpact2=0\r\n[Pause]\r\nMakeFile=0\r\nPauseFile=" +
                  PauseFile().toUtf8() + "\r\n");
    ::kill(pid_t(Process.processId()), SIGHUP);
    EXPECT_TRUE(LogSays(QStringLiteral("wrote 4 events to ") + calendar)) << Log.toStdString();
    EXPECT_TRUE(ReadFile(calendar).contains("SUMMARY:JPY · High · Not selected"));
    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(5000));

    // A calendar file that cannot be replaced (here a FIFO) is said and fails --once, and the pause file
    // is written all the same. (A path that cannot be used at all is refused at the start.)
    const QString fifo = Home.path() + QStringLiteral("/fifo.ics");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile::remove(PauseFile());
    EXPECT_EQ(Run({QStringLiteral("--once"), QStringLiteral("--ics"), fifo}), 2);
    EXPECT_TRUE(Errors.contains(QStringLiteral("Cannot write file \"") + fifo)) << Errors.toStdString();
    EXPECT_TRUE(ReadFile(PauseFile()).contains("08,30,CPI m/m; Revised,HIGH\r\n"));
}

TEST_F(PauseFileProgram, TheServiceWritesAndEndsOnSigterm)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    Start({});
    QElapsedTimer waited;
    waited.start();
    // waitForReadyRead is the pause between two looks at the file and takes in the child's log
    // meanwhile. The file is read as soon as it exists, so the comparison below needs it to appear
    // with its whole content.
    while (!QFile::exists(PauseFile()) && waited.elapsed() < 20000)
        Process.waitForReadyRead(50);
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(5000)) << "still running after SIGTERM";
    // A process that SIGTERM kills by default is reported as CrashExit. NormalExit with code 0
    // shows that the program caught the signal and ended by its own path.
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Process.exitCode(), 0);
}

// Started with standard output and error closed, it runs as ever: no descriptor it makes later
// stands in for them (the termination signals' one would read its own log as a signal).
TEST_F(PauseFileProgram, TheServiceRunsWithItsStandardDescriptorsClosed)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    // The shell takes the program's path as $0, closes descriptors 1 and 2 and is replaced by the
    // program through exec. The process id therefore stays the same, and the SIGTERM sent below
    // reaches the service and not a shell around it.
    Start({QStringLiteral("-c"), QStringLiteral("exec \"$0\" >&- 2>&-"),
           RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e")},
          QStringLiteral("/bin/sh"));
    QElapsedTimer waited;
    waited.start();
    // With its outputs closed the child has nothing to send, so the pause is a short wait for its
    // end. The check of the state stops the loop early when it has ended.
    while (!QFile::exists(PauseFile()) && Process.state() == QProcess::Running && waited.elapsed() < 20000)
        Process.waitForFinished(50);
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
    // Writing the file once is not enough: a service that took its own log for a signal would end
    // just after. It is given one more second, and the wait is expected to run out.
    EXPECT_FALSE(Process.waitForFinished(1000)) << "ended by itself, status " << Process.exitCode();
    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(5000));
    EXPECT_EQ(Process.exitCode(), 0);
}

// SIGHUP reads the settings again, as daemons do, instead of ending the service.
TEST_F(PauseFileProgram, AHangUpReadsTheSettingsAgain)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    Start({});
    QElapsedTimer waited;
    waited.start();
    // The first file shows that the service has read the old settings and is at work. A SIGHUP
    // sent earlier could arrive before it is ready for one.
    while (!QFile::exists(PauseFile()) && waited.elapsed() < 20000)
        Process.waitForReadyRead(50);
    const QString elsewhere = Home.path() + QStringLiteral("/elsewhere.txt");
    // The new settings must be on disk before the signal, because the signal is what makes the
    // service read them.
    WriteSettings(elsewhere);
    ::kill(pid_t(Process.processId()), SIGHUP);
    waited.restart();
    while (!QFile::exists(elsewhere) && Process.state() == QProcess::Running && waited.elapsed() < 20000)
        Process.waitForReadyRead(50);
    EXPECT_EQ(Process.state(), QProcess::Running) << "ended by SIGHUP";
    EXPECT_EQ(ReadFile(elsewhere), ExpectedLines(Today)) << "written at once to the new path";
    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(5000));
    // Read after the end of the process, so it holds the whole log from the start on, including
    // what came in during the waits.
    Errors = QString::fromUtf8(Process.readAllStandardError());
    EXPECT_TRUE(Errors.contains(QStringLiteral("settings changed in ")) &&
                Errors.contains(QStringLiteral("pause file ") + elsewhere))
        << Errors.toStdString();
    EXPECT_EQ(Process.exitCode(), 0);
}

// A settings file that cannot be read whole, seen at a hang-up, is no settings file: the settings
// in hand stay (and the pause file with them), the log says why; a half-written one is read again a
// moment later, and the finished file is then taken.
TEST_F(PauseFileProgram, ASettingsFileThatCannotBeReadWholeLeavesTheSettingsInHand)
{
    const QString settingsFile = DataFolder() + QStringLiteral("Vorakal.ini");
    // EUR, high impact only: one line, tomorrow's.
    WriteFile(settingsFile,
              "[Settings]\r\nRGFilter=1\r\n[Countries]\r\nCountry0=0\r\nCountry5=1\r\n[Impact]\r\n"
              "Impact1=0\r\nImpact2=0\r\n[Pause]\r\nMakeFile=0\r\nPauseFile=" +
                  PauseFile().toUtf8() + "\r\n");
    const QByteArray settings = ReadFile(settingsFile);
    const QByteArray tomorrow = Today.addDays(1).toString(QStringLiteral("yyyy,MM,dd,")).toLatin1();
    WriteFile(DataFolder() + QStringLiteral("news.xml"),
              Week(Today).replace("<impact>Medium</impact>", "<impact>High</impact>"));
    const QByteArray lines = tomorrow + "10,00,Tomorrow's,HIGH\r\n";
    Start({});
    ASSERT_TRUE(LogSays(QStringLiteral("wrote 1 lines to "))) << Log.toStdString();
    ASSERT_EQ(ReadFile(PauseFile()), lines);

    struct Case
    {
        const char* Name;
        std::function<void()> Spoil;
        QString Said;
    };
    const Case cases[] = {
        {"removed", [&] { QFile::remove(settingsFile); }, QStringLiteral("does not exist")},
        {"emptied", [&] { WriteFile(settingsFile, {}); }, QStringLiteral("is empty")},
        {"grown past the bound",
         [&] {
             QFile file(settingsFile);
             ASSERT_TRUE(file.open(QIODevice::Append));
             ASSERT_TRUE(file.resize(MaxSettingsFileBytes + 1));
         },
         QStringLiteral("larger than")},
        {"half-written", [&] { WriteFile(settingsFile, settings.left(settings.indexOf("Country5") + 4)); },
         QStringLiteral("(half-written?)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Log.clear();
        c.Spoil();
        ::kill(pid_t(Process.processId()), SIGHUP);
        EXPECT_TRUE(LogSays(QStringLiteral("; keeping the settings in hand"))) << Log.toStdString();
        EXPECT_TRUE(Log.contains(c.Said)) << Log.toStdString();
        EXPECT_FALSE(Log.contains(QStringLiteral("settings changed"))) << Log.toStdString();
        EXPECT_EQ(ReadFile(PauseFile()), lines) << "the settings in hand stand";
        WriteFile(settingsFile, settings);
        ::kill(pid_t(Process.processId()), SIGHUP);
        EXPECT_TRUE(LogSays(QStringLiteral("nothing the pause file uses changed"))) << Log.toStdString();
    }

    // A file that is still being written is read again a moment later, not taken as it is.
    Log.clear();
    WriteFile(settingsFile, settings.left(settings.indexOf("Country5") + 4));
    ::kill(pid_t(Process.processId()), SIGHUP);
    QByteArray finished = settings;
    finished.replace("Country0=0", "Country0=1");
    // Put in place whole, as the desktop program saves it.
    WriteFile(settingsFile + QStringLiteral(".new"), finished);
    ASSERT_EQ(::rename(QFile::encodeName(settingsFile + QStringLiteral(".new")).constData(),
                       QFile::encodeName(settingsFile).constData()),
              0);
    EXPECT_TRUE(LogSays(QStringLiteral("settings changed in "))) << Log.toStdString();
    EXPECT_FALSE(Log.contains(QStringLiteral("keeping the settings in hand"))) << Log.toStdString();
    EXPECT_TRUE(LogSays(QStringLiteral("wrote 2 lines to "))) << Log.toStdString();
    EXPECT_EQ(ReadFile(PauseFile()), Today.toString(QStringLiteral("yyyy,MM,dd,")).toLatin1() +
                                         "08,30,CPI m/m; Revised,HIGH\r\n" + lines);
}

TEST_F(PauseFileProgram, TheServiceEndsOnSigtermDuringADownload)
{
    // Takes the connection and sends no answer, so the download stays open for as long as the test
    // needs. No week is saved, so nothing else could give the service something to write.
    SilentServer silent(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(silent.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    Start({});
    QElapsedTimer waited;
    waited.start();
    // The signal must fall within the download, so it is held back until the server has a client
    // waiting.
    while (silent.WaitingClients() == 0 && waited.elapsed() < 20000)
        Process.waitForReadyRead(50);
    ASSERT_GT(silent.WaitingClients(), 0) << "it never asked the server";
    QElapsedTimer clock;
    clock.start();
    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(5000)) << "the download kept it running";
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(Process.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(PauseFile()));
}

// The desktop program and the service on one folder: while the desktop program writes the pause
// file the service leaves it to it (the desktop program's selection, not saved, is what a trading
// program reads, without flipping), and takes it back once the desktop program has ended.
TEST_F(PauseFileProgram, TheServiceLeavesThePauseFileToTheDesktopProgramWhileItRuns)
{
    // The desktop program's selection: USD and EUR, high and medium; Autostart, so it fetches (from
    // nobody: it shows the saved week).
    WriteFile(DataFolder() + QStringLiteral("Vorakal.ini"),
              "[Settings]\r\nRGFilter=1\r\nchkAutoStart=1\r\n[Countries]\r\nCountry0=1\r\nCountry5=1\r\n"
              "[Impact]\r\nImpact2=0\r\n[Pause]\r\nMakeFile=1\r\nPauseFile=" +
                  PauseFile().toUtf8() + "\r\n");
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    // The service's own settings select USD alone.
    const QString serviceSettings = Home.path() + QStringLiteral("/service.ini");
    WriteFile(serviceSettings,
              "[Settings]\r\nRGFilter=1\r\n[Countries]\r\nCountry0=1\r\n[Impact]\r\nImpact2=0\r\n"
              "[Pause]\r\nPauseFile=" +
                  PauseFile().toUtf8() + "\r\n");
    const QByteArray desktopLines = ExpectedLines(Today);
    const QByteArray serviceLines = desktopLines.left(desktopLines.indexOf("\r\n") + 2);

    QProcess desktop;
    QProcessEnvironment offscreen = Environment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    desktop.setProcessEnvironment(offscreen);
    desktop.setProcessChannelMode(QProcess::ForwardedChannels);
    desktop.start(RuntimeDir + QStringLiteral("/kalvora_e2e"), {});
    ASSERT_TRUE(desktop.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (ReadFile(PauseFile()) != desktopLines && waited.elapsed() < 20000)
        desktop.waitForFinished(50);
    ASSERT_EQ(ReadFile(PauseFile()), desktopLines) << "the desktop program wrote no pause file";

    LocalHttpServer server(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(server.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    const QByteArray week = Week(Today);
    server.Server.Get("/ff_calendar_thisweek.xml", [&week](const httplib::Request&, httplib::Response& res) {
        res.set_content(week.toStdString(), "text/xml");
    });
    Start({QStringLiteral("--settings"), serviceSettings});
    EXPECT_TRUE(LogSays(QStringLiteral("leaving the pause file to it while it runs"))) << Log.toStdString();
    EXPECT_TRUE(LogSays(QStringLiteral("fetched 4 events from the server"))) << Log.toStdString();
    EXPECT_EQ(ReadFile(PauseFile()), desktopLines) << "the service wrote over the desktop program's file";
    EXPECT_FALSE(Log.contains(QStringLiteral("wrote "))) << Log.toStdString();

    // --once beside it leaves the file too, and says so.
    QProcess once;
    once.setProcessEnvironment(Environment());
    once.start(RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e"),
               {QStringLiteral("--once"), QStringLiteral("--settings"), serviceSettings});
    ASSERT_TRUE(once.waitForFinished(20000));
    EXPECT_EQ(once.exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(once.readAllStandardError()).contains(QStringLiteral("leaving the pause file")));
    EXPECT_EQ(ReadFile(PauseFile()), desktopLines);

    desktop.terminate();
    ASSERT_TRUE(desktop.waitForFinished(15000));
    EXPECT_TRUE(LogSays(QStringLiteral("the desktop program no longer writes"), 30000)) << Log.toStdString();
    waited.restart();
    while (ReadFile(PauseFile()) != serviceLines && waited.elapsed() < 5000)
        Process.waitForReadyRead(50);
    EXPECT_EQ(ReadFile(PauseFile()), serviceLines) << "the service took the pause file back";

    // A desktop program that starts between two of the service's looks: a write the service has to
    // do then (here for a new selection of its own, high impact only) asks first and leaves the file.
    desktop.start(RuntimeDir + QStringLiteral("/kalvora_e2e"), {});
    ASSERT_TRUE(desktop.waitForStarted(5000));
    waited.restart();
    while (ReadFile(PauseFile()) != desktopLines && waited.elapsed() < 20000)
        desktop.waitForFinished(50);
    ASSERT_EQ(ReadFile(PauseFile()), desktopLines) << "the desktop program wrote no pause file";
    Log.clear();
    WriteFile(serviceSettings,
              "[Settings]\r\nRGFilter=1\r\n[Countries]\r\nCountry0=1\r\n[Impact]\r\nImpact1=0\r\n"
              "Impact2=0\r\n[Pause]\r\nPauseFile=" +
                  PauseFile().toUtf8() + "\r\n");
    ::kill(pid_t(Process.processId()), SIGHUP);
    EXPECT_TRUE(LogSays(QStringLiteral("settings changed"))) << Log.toStdString();
    EXPECT_TRUE(LogSays(QStringLiteral("leaving the pause file to it while it runs"))) << Log.toStdString();
    EXPECT_EQ(ReadFile(PauseFile()), desktopLines) << "the service wrote before it asked";
    EXPECT_FALSE(Log.contains(QStringLiteral("wrote "))) << Log.toStdString();
    desktop.terminate();
    ASSERT_TRUE(desktop.waitForFinished(15000));
}

// Both programs, one after the other, on one settings file (Autostart on, USD not ticked, EUR
// ticked) and one week: the same bytes in their pause files.
// A relative pause path names a file in each program's working folder: two files, each written.
TEST_F(PauseFileProgram, ARelativePausePathIsAFileOfEachProgramsOwn)
{
    WriteFile(DataFolder() + QStringLiteral("Vorakal.ini"),
              "[Settings]\r\nRGFilter=1\r\nchkAutoStart=1\r\n[Countries]\r\nCountry0=1\r\nCountry5=1\r\n"
              "[Impact]\r\nImpact2=0\r\n[Pause]\r\nMakeFile=1\r\nPauseFile=pause.txt\r\n");
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    const QString desktopFolder = Home.path() + QStringLiteral("/desktop");
    const QString serviceFolder = Home.path() + QStringLiteral("/service");
    ASSERT_TRUE(QDir().mkpath(desktopFolder) && QDir().mkpath(serviceFolder));

    QProcess desktop;
    QProcessEnvironment offscreen = Environment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    desktop.setProcessEnvironment(offscreen);
    desktop.setProcessChannelMode(QProcess::ForwardedChannels);
    desktop.setWorkingDirectory(desktopFolder);
    desktop.start(RuntimeDir + QStringLiteral("/kalvora_e2e"), {});
    ASSERT_TRUE(desktop.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (ReadFile(desktopFolder + QStringLiteral("/pause.txt")) != ExpectedLines(Today) &&
           waited.elapsed() < 20000)
        desktop.waitForFinished(50);
    ASSERT_EQ(ReadFile(desktopFolder + QStringLiteral("/pause.txt")), ExpectedLines(Today));

    Process.setWorkingDirectory(serviceFolder);
    EXPECT_EQ(Run({QStringLiteral("--once")}), 0) << Errors.toStdString();
    EXPECT_FALSE(Errors.contains(QStringLiteral("leaving the pause file"))) << Errors.toStdString();
    EXPECT_EQ(ReadFile(serviceFolder + QStringLiteral("/pause.txt")), ExpectedLines(Today));
    desktop.terminate();
    ASSERT_TRUE(desktop.waitForFinished(15000));
}

TEST_F(PauseFileProgram, BothProgramsWriteTheSamePauseFileFromOneSettingsFile)
{
    WriteFile(DataFolder() + QStringLiteral("Vorakal.ini"),
              "[Settings]\r\nRGFilter=1\r\nchkAutoStart=1\r\nchkSave=0\r\n[Countries]\r\nCountry0=0\r\n"
              "Country5=1\r\n[Impact]\r\nImpact2=0\r\n[Pause]\r\nMakeFile=1\r\nPauseFile=" +
                  PauseFile().toUtf8() + "\r\n");
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    QProcess desktop;
    QProcessEnvironment offscreen = Environment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    desktop.setProcessEnvironment(offscreen);
    desktop.setProcessChannelMode(QProcess::ForwardedChannels);
    desktop.start(RuntimeDir + QStringLiteral("/kalvora_e2e"), {});
    ASSERT_TRUE(desktop.waitForStarted(5000));
    QElapsedTimer waited;
    waited.start();
    while (ReadFile(PauseFile()).isEmpty() && waited.elapsed() < 20000)
        desktop.waitForFinished(50);
    desktop.terminate();
    ASSERT_TRUE(desktop.waitForFinished(15000));
    const QByteArray desktopLines = ReadFile(PauseFile());
    EXPECT_EQ(desktopLines, ExpectedLines(Today)) << "USD by Autostart, EUR ticked";

    const QString servicePauseFile = Home.path() + QStringLiteral("/service-pause.txt");
    EXPECT_EQ(Run({QStringLiteral("--once"), QStringLiteral("--pause-file"), servicePauseFile}), 0)
        << Errors.toStdString();
    EXPECT_EQ(ReadFile(servicePauseFile), desktopLines);
}

// A path or a home folder whose bytes are no text would be written under another name: refused with
// a word, never written elsewhere. Without HOME, the account's home is used, never the root folder.
TEST_F(PauseFileProgram, PathsAndHomesThatCannotBeWrittenAsNamedAreRefused)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    LocalHttpServer server(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(server.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    const QByteArray week = Week(Today);
    server.Server.Get("/ff_calendar_thisweek.xml", [&week](const httplib::Request&, httplib::Response& res) {
        res.set_content(week.toStdString(), "text/xml");
    });
    {
        SCOPED_TRACE("a pause path with a byte that is no UTF-8");
        const QByteArray named = QFile::encodeName(Home.path()) + "/pause\xe9.txt";
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.start(
            RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e"),
            {QStringLiteral("--once"), QStringLiteral("--pause-file"), QString::fromLocal8Bit(named)});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("not UTF-8")));
        EXPECT_EQ(QDir(Home.path()).entryList({QStringLiteral("pause*")}, QDir::Files), QStringList())
            << "nothing was written under another name";
    }
    {
        SCOPED_TRACE("a pause path in the settings file with a byte that is no UTF-8");
        WriteFile(DataFolder() + QStringLiteral("Vorakal.ini"),
                  "[Settings]\r\nRGFilter=1\r\n[Pause]\r\nPauseFile=" + QFile::encodeName(Home.path()) +
                      "/pause\xe9.txt\r\n");
        QProcess program;
        program.setProcessEnvironment(Environment());
        program.start(RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e"), {QStringLiteral("--once")});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("not UTF-8")));
        EXPECT_EQ(QDir(Home.path()).entryList({QStringLiteral("pause*")}, QDir::Files), QStringList())
            << "nothing was written under another name";
        WriteSettings(PauseFile());
    }
    {
        SCOPED_TRACE("a home folder with a byte that is no UTF-8");
        const QByteArray home = QFile::encodeName(Home.path()) + "/home\xff";
        ASSERT_EQ(::mkdir(home.constData(), 0700), 0);
        QProcess program;
        QProcessEnvironment environment = Environment();
        environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(home));
        program.setProcessEnvironment(environment);
        // QProcess passes the environment as text; the byte goes in through the shell.
        program.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("HOME=\"$(printf '%1/home\\377')\" exec %2 --once")
                           .arg(Home.path(), RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e"))});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 2);
        EXPECT_TRUE(QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("not UTF-8")));
        EXPECT_TRUE(
            QDir(QFile::decodeName(home)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
            << "no tree was made";
    }
    {
        SCOPED_TRACE("no HOME at all");
        // The account's own home is used: what the run makes there is taken away again.
        const QString accountHome = QFile::decodeName(::getpwuid(::geteuid())->pw_dir);
        const QString documents = accountHome + QStringLiteral("/Documents");
        const bool hadDocuments = QFileInfo::exists(documents);
        const bool hadFolder = QFileInfo::exists(documents + QStringLiteral("/Kalvora"));
        QProcess program;
        QProcessEnvironment environment = Environment();
        environment.remove(QStringLiteral("HOME"));
        program.setProcessEnvironment(environment);
        program.start(RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e"),
                      {QStringLiteral("--once"), QStringLiteral("--settings"),
                       DataFolder() + QStringLiteral("Vorakal.ini")});
        ASSERT_TRUE(program.waitForFinished(20000));
        if (!hadFolder)
            QDir(documents + QStringLiteral("/Kalvora")).removeRecursively();
        if (!hadDocuments)
            QDir(documents).removeRecursively();
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Documents/Kalvora"))) << "a tree in the root folder";
        EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
    }
}

// The service as Windows' windowless kalvora-pausefile-w runs it: its log goes to a file in the data
// folder, not to standard error, and a log grown large is kept once and begun afresh.
TEST_F(PauseFileProgram, WithoutAConsoleTheLogGoesToItsFileKeptToTwoGenerations)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    const QString program = RuntimeDir + QStringLiteral("/kalvora_pausefile_windowless_e2e");
    const QString log = DataFolder() + QStringLiteral("kalvora-pausefile.log");
    const QString old = DataFolder() + QStringLiteral("kalvora-pausefile.old.log");
    const QByteArray large(1024 * 1024 + 1, 'x');
    struct Case
    {
        const char* Name;
        QByteArray Before; // the log before the start
        QByteArray OldAfter;
        bool Appended; // the new lines follow what was there
    };
    const Case cases[] = {
        {"no log yet", {}, {}, true},
        {"a small log", "earlier line\n", {}, true},
        {"a log past the limit", large, large, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(log);
        QFile::remove(old);
        QFile::remove(PauseFile());
        if (!c.Before.isEmpty())
            WriteFile(log, c.Before);
        Start({QStringLiteral("--once")}, program);
        ASSERT_TRUE(Process.waitForFinished(20000));
        EXPECT_EQ(Process.exitCode(), 0);
        EXPECT_EQ(Process.readAllStandardError(), QByteArray()) << "nothing on standard error";
        const QByteArray written = ReadFile(log);
        EXPECT_EQ(written.startsWith(c.Before), c.Appended);
        EXPECT_TRUE(written.contains(" wrote 2 lines to " + PauseFile().toUtf8()))
            << written.right(400).data();
        EXPECT_EQ(ReadFile(old), c.OldAfter);
    }
}

// The program starts where no display libraries are installed: it needs none.
TEST(PauseFileProgramLinks, NoGraphicalLibrary)
{
    QProcess readelf;
    // Looks at the program as it is delivered, not at the test build the other tests start.
    // readelf -d lists the libraries it names itself, not those which they load in turn.
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-d"), RuntimeDir + QStringLiteral("/kalvora-pausefile")});
    ASSERT_TRUE(readelf.waitForFinished(10000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    QStringList needed;
    // A line ends like "Shared library: [libQt6Core.so.6]"; the two section calls cut out what
    // stands between the brackets.
    for (const QString& line : dynamic.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("(NEEDED)")))
            needed << line.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
    // With an empty list the loop below would pass without checking anything, for example when
    // readelf could not read the file. Finding Qt's core library confirms that the names were cut
    // out correctly.
    ASSERT_FALSE(needed.isEmpty()) << dynamic.toStdString();
    EXPECT_TRUE(needed.contains(QStringLiteral("libQt6Core.so.6")));
    for (const QString& library : needed) {
        SCOPED_TRACE(library.toStdString());
        // Parts of names are compared, so the version at the end does not matter: "libGL" finds
        // libGL.so.1 as well.
        for (const char* graphical : {"Qt6Gui", "Qt6Widgets", "Qt6Multimedia", "Qt6OpenGL", "libxcb",
                                      "libX11", "libGL", "libEGL", "libwayland", "libpulse", "libasound"})
            EXPECT_FALSE(library.contains(QLatin1String(graphical)));
    }
}

} // namespace
