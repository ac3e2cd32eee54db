// kalvora-pausefile in processes of its own, without a display: --once with the server, with only the
// saved copy, with neither, a week that has ended, the options, the service ended by SIGTERM (also
// during a download), the pause file left to a desktop program on the same folder, paths and homes
// that cannot be written as they are named, and the libraries it needs.
#include "tests/support/Files.h"
#include "tests/support/LocalHttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString RuntimeDir = QStringLiteral(KALVORA_RUNTIME_DIR);

// A week with events of today and tomorrow (UTC; the program runs in UTC).
QByteArray Week(const QDate& today)
{
    const auto event = [](const QDate& day, const char* time, const char* country, const char* impact,
                          const char* title) {
        return QStringLiteral("<event><title>%1</title><country>%2</country><date>%3</date><time>%4</time>"
                              "<impact>%5</impact><forecast/><previous/></event>\n")
            .arg(QLatin1String(title), QLatin1String(country), day.toString(QStringLiteral("MM-dd-yyyy")),
                 QLatin1String(time), QLatin1String(impact));
    };
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n") +
            event(today, "8:30am", "USD", "High", "CPI m/m, Revised") +
            event(today, "9:00am", "EUR", "Low", "Low one") +
            event(today, "2:00pm", "JPY", "High", "Not selected") +
            event(today.addDays(1), "10:00am", "EUR", "Medium", "Tomorrow's") +
            QStringLiteral("</weeklyevents>\n"))
        .toLatin1();
}

QByteArray ExpectedLines(const QDate& today)
{
    const QByteArray day = today.toString(QStringLiteral("yyyy,MM,dd,")).toLatin1();
    const QByteArray tomorrow = today.addDays(1).toString(QStringLiteral("yyyy,MM,dd,")).toLatin1();
    return day + "08,30,CPI m/m; Revised,HIGH\r\n" + tomorrow + "10,00,Tomorrow's,MEDIUM\r\n";
}

class PauseFileProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Home.isValid());
        WriteSettings(PauseFile());
    }

    QString DataFolder() const { return Home.path() + QStringLiteral("/Documents/Kalvora/"); }
    QString PauseFile() const { return Home.path() + QStringLiteral("/pause.txt"); }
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
        if (!Process.waitForFinished(20000))
            return -1;
        Errors = QString::fromUtf8(Process.readAllStandardError());
        return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
    }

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
    const QDate Today = QDateTime::currentDateTimeUtc().date();
};

TEST_F(PauseFileProgram, OnceWritesTheSelectedEventsFromTheServer)
{
    LocalHttpServer server(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(server.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    const std::string week = Week(Today).toStdString();
    server.Server.Get("/ff_calendar_thisweek.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(week, "text/xml");
    });

    EXPECT_EQ(Run({QStringLiteral("--once")}), 0) << Errors.toStdString();
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
    EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("news.xml")).toStdString(), week) << "cached";
    EXPECT_TRUE(Errors.contains(QStringLiteral(" fetched 4 events from the server\n")))
        << Errors.toStdString();
    EXPECT_TRUE(Errors.contains(QStringLiteral(" wrote 2 lines to ") + PauseFile())) << Errors.toStdString();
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
        QFile::remove(PauseFile());
        QFile::remove(DataFolder() + QStringLiteral("news.xml"));
        if (c.SavedWeek)
            WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
        EXPECT_EQ(Run({QStringLiteral("--once")}), c.Status) << Errors.toStdString();
        EXPECT_EQ(QFile::exists(PauseFile()), !c.Written.isEmpty());
        EXPECT_EQ(ReadFile(PauseFile()), c.Written);
        EXPECT_TRUE(Errors.contains(c.Said)) << Errors.toStdString();
    }
}

// A saved week that ended before today: written all the same, said at the write, a status of its own.
TEST_F(PauseFileProgram, OnceWithAWeekThatHasEndedSaysSo)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today.addDays(-14)));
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
    };
    for (const Case& c : errors) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Run(c.Arguments), 2);
        EXPECT_TRUE(Errors.contains(c.Said)) << Errors.toStdString();
    }
    WriteSettings(QString());
    EXPECT_EQ(Run({QStringLiteral("--once")}), 2);
    EXPECT_TRUE(Errors.contains(QStringLiteral("no pause file: set PauseFile in [Pause]")))
        << Errors.toStdString();
}

TEST_F(PauseFileProgram, TheServiceWritesAndEndsOnSigterm)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    Start({});
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(PauseFile()) && waited.elapsed() < 20000)
        Process.waitForReadyRead(50);
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(5000)) << "still running after SIGTERM";
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Process.exitCode(), 0);
}

// Started with standard output and error closed, it runs as ever: no descriptor it makes later
// stands in for them (the termination signals' one would read its own log as a signal).
TEST_F(PauseFileProgram, TheServiceRunsWithItsStandardDescriptorsClosed)
{
    WriteFile(DataFolder() + QStringLiteral("news.xml"), Week(Today));
    Start({QStringLiteral("-c"), QStringLiteral("exec \"$0\" >&- 2>&-"),
           RuntimeDir + QStringLiteral("/kalvora_pausefile_e2e")},
          QStringLiteral("/bin/sh"));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(PauseFile()) && Process.state() == QProcess::Running && waited.elapsed() < 20000)
        Process.waitForFinished(50);
    EXPECT_EQ(ReadFile(PauseFile()), ExpectedLines(Today));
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
    while (!QFile::exists(PauseFile()) && waited.elapsed() < 20000)
        Process.waitForReadyRead(50);
    const QString elsewhere = Home.path() + QStringLiteral("/elsewhere.txt");
    WriteSettings(elsewhere);
    ::kill(pid_t(Process.processId()), SIGHUP);
    waited.restart();
    while (!QFile::exists(elsewhere) && Process.state() == QProcess::Running && waited.elapsed() < 20000)
        Process.waitForReadyRead(50);
    EXPECT_EQ(Process.state(), QProcess::Running) << "ended by SIGHUP";
    EXPECT_EQ(ReadFile(elsewhere), ExpectedLines(Today)) << "written at once to the new path";
    Process.terminate();
    ASSERT_TRUE(Process.waitForFinished(5000));
    Errors = QString::fromUtf8(Process.readAllStandardError());
    EXPECT_TRUE(Errors.contains(QStringLiteral("settings changed in ")) &&
                Errors.contains(QStringLiteral("pause file ") + elsewhere))
        << Errors.toStdString();
    EXPECT_EQ(Process.exitCode(), 0);
}

TEST_F(PauseFileProgram, TheServiceEndsOnSigtermDuringADownload)
{
    SilentServer silent(KALVORA_SERVICE_E2E_PORT);
    ASSERT_TRUE(silent.Listening) << "port " << KALVORA_SERVICE_E2E_PORT << " is taken";
    Start({});
    QElapsedTimer waited;
    waited.start();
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
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-d"), RuntimeDir + QStringLiteral("/kalvora-pausefile")});
    ASSERT_TRUE(readelf.waitForFinished(10000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    QStringList needed;
    for (const QString& line : dynamic.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("(NEEDED)")))
            needed << line.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
    ASSERT_FALSE(needed.isEmpty()) << dynamic.toStdString();
    EXPECT_TRUE(needed.contains(QStringLiteral("libQt6Core.so.6")));
    for (const QString& library : needed) {
        SCOPED_TRACE(library.toStdString());
        for (const char* graphical : {"Qt6Gui", "Qt6Widgets", "Qt6Multimedia", "Qt6OpenGL", "libxcb",
                                      "libX11", "libGL", "libEGL", "libwayland", "libpulse", "libasound"})
            EXPECT_FALSE(library.contains(QLatin1String(graphical)));
    }
}

} // namespace
