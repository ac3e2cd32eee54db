// The built program end to end on a real X server: started with its own HOME, fed by a local HTTP
// server, it shows its window, fetches at start-up, draws the overlay, writes the pause file and the
// cache, saves its settings when the system asks it to end, and falls back to the cached week when
// the server is gone.
#include "tests/support/Files.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <thread>

namespace {

const QString RuntimeDir = QStringLiteral(KALVORA_RUNTIME_DIR);

int TopLevelWindowsTitled(const QByteArray& title)
{
    XClient x;
    return x.Connected() ? x.TopLevelWindowsTitled(title) : 0;
}

bool TopLevelWindowShown(const QByteArray& title)
{
    return TopLevelWindowsTitled(title) > 0;
}

// The screen once ready says it shows what the test looks for (a window mapped is not yet
// painted), or as it is after withinMs; saved as saveAs among the screenshots.
QImage GrabScreen(const QString& saveAs, const std::function<bool(const QImage&)>& ready,
                  int withinMs = 10000)
{
    QImage image;
    WaitUntil(
        [&] {
            image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
            return ready(image);
        },
        withinMs);
    QDir().mkpath(QStringLiteral(KALVORA_SCREENSHOT_DIR));
    image.save(QStringLiteral(KALVORA_SCREENSHOT_DIR "/") + saveAs);
    return image;
}

int CountPixels(const QImage& image, const QRect& area, QRgb color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return count;
}

const QRect TableArea(50, 50, 560, 200);

// Pixels in the colours a row can take: high, medium, low, passed.
int RowPixels(const QImage& screen)
{
    int count = 0;
    for (const QRgb color : {qRgb(255, 0, 0), qRgb(255, 128, 0), qRgb(0, 128, 0), qRgb(192, 192, 192)})
        count += CountPixels(screen, TableArea, color);
    return count;
}

// The week's feed with five events today (UTC; the program runs with TZ=UTC), served on the port
// the test build of the program fetches from.
class FeedServer
{
public:
    explicit FeedServer(const QDate& today) : Server(KALVORA_E2E_PORT)
    {
        const QString date = today.toString(QStringLiteral("MM-dd-yyyy"));
        const auto event = [&](const char* title, const char* country, const char* time, const char* impact) {
            return QStringLiteral("<event><title>%1</title><country>%2</country><date><![CDATA[%3]]></date>"
                                  "<time><![CDATA[%4]]></time><impact><![CDATA[%5]]></impact>"
                                  "<forecast><![CDATA[0.3%]]></forecast><previous><![CDATA[0.1%]]></previous>"
                                  "</event>\n")
                .arg(QLatin1String(title), QLatin1String(country), date, QLatin1String(time),
                     QLatin1String(impact));
        };
        Body =
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n") +
             event("Test CPI, m/m", "USD", "12:30am", "High") + event("ECB Speaks", "EUR", "9:00am", "High") +
             event("Retail Sales", "USD", "12:00pm", "Medium") +
             event("Bank Holiday", "JPY", "All Day", "Low") + event("Late Survey", "USD", "11:30pm", "Low") +
             QStringLiteral("</weeklyevents>\n"))
                .toLatin1();
        Server.Server.Get("/ff_calendar_thisweek.xml",
                          [this](const httplib::Request&, httplib::Response& response) {
                              response.set_content(Body.toStdString(), "text/xml");
                          });
    }
    bool Listening() const { return Server.Listening; }

    QByteArray Body;

private:
    LocalHttpServer Server; // last: stops before the body it serves goes
};

// One run of a built program with its own home folder.
class ProgramRun
{
public:
    // captureErrors: standard error is kept for Errors() instead of passed through.
    ProgramRun(const QString& program, const QString& home, bool captureErrors = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        Process.setProcessEnvironment(environment);
        Process.setProcessChannelMode(captureErrors ? QProcess::ForwardedOutputChannel
                                                    : QProcess::ForwardedChannels);
        Process.start(RuntimeDir + QStringLiteral("/") + program, {});
    }
    ~ProgramRun()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
        }
    }
    // SIGTERM; the milliseconds until the program ended, or -1 when it still runs after bound ms.
    qint64 TerminateAndTime(int bound)
    {
        QElapsedTimer clock;
        clock.start();
        Process.terminate();
        return Process.waitForFinished(bound) ? clock.elapsed() : -1;
    }
    QByteArray Errors() { return Process.readAllStandardError(); }

    // SIGTERM, handled by the program as a close of its main window.
    bool EndAsTheSystemAsks()
    {
        Process.terminate();
        return Process.waitForFinished(15000) && Process.exitStatus() == QProcess::NormalExit &&
               Process.exitCode() == 0;
    }

    QProcess Process;
};

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Home.isValid()); }
    QString DataFolder() const { return Home.path() + QStringLiteral("/Documents/Kalvora/"); }
    QString Settings() const { return DataFolder() + QStringLiteral("Vorakal.ini"); }

    QTemporaryDir Home;
};

TEST_F(EndToEnd, FirstRunOfTheInstalledProgramShowsItsWindowAndSavesOnTermination)
{
    ProgramRun run(QStringLiteral("kalvora"), Home.path());
    ASSERT_TRUE(run.Process.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([] { return TopLevelWindowShown("Kalvora"); }, 20000))
        << "main window never appeared";
    EXPECT_TRUE(QFileInfo(DataFolder()).isDir());
    EXPECT_FALSE(QFile::exists(Settings())) << "nothing is written before closing";
    // The built-in style paints the toolbar and status bar light slate.
    const auto slate = [](const QImage& screen) {
        return CountPixels(screen, QRect(0, 0, 1920, 1080), qRgb(0xd5, 0xe0, 0xe8));
    };
    const QImage screen = GrabScreen(QStringLiteral("e2e-first-run.png"),
                                     [&](const QImage& image) { return slate(image) > 10000; });
    EXPECT_GT(slate(screen), 10000);

    ASSERT_TRUE(run.EndAsTheSystemAsks());
    const QByteArray saved = ReadFile(Settings());
    EXPECT_TRUE(
        saved.startsWith("[Settings]\r\nRGFilter=0\r\nchkAutoStart=0\r\nchkMinimize=0\r\nchkSave=1\r\n"))
        << saved.toStdString();
}

TEST_F(EndToEnd, AutostartFetchesDrawsWritesThePauseFileAndFallsBackToTheCache)
{
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const QString pauseFile = Home.path() + QStringLiteral("/pause.csv");
    // USD off in the file: Autostart turns it on.
    WriteFile(Settings(),
              "[Settings]\r\nchkAutoStart=1\r\n[Countries]\r\nCountry0=0\r\n[Pause]\r\nMakeFile=1\r\n"
              "PauseFile=" +
                  pauseFile.toUtf8() + "\r\n");
    const QByteArray day = today.toString(QStringLiteral("yyyy,MM,dd,")).toLatin1();
    const QByteArray expectedLines = day + "00,30,Test CPI; m/m,HIGH\r\n" + day +
                                     "12,00,Retail Sales,MEDIUM\r\n" + day + "23,30,Late Survey,LOW\r\n";

    QByteArray served;
    {
        FeedServer server(today);
        ASSERT_TRUE(server.Listening()) << "port " << KALVORA_E2E_PORT << " is taken";
        served = server.Body;
        ProgramRun run(QStringLiteral("kalvora_e2e"), Home.path());
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(pauseFile); }, 20000))
            << "the overlay never painted";
        EXPECT_EQ(ReadFile(pauseFile), expectedLines);
        EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("news.xml")), served);

        ASSERT_TRUE(WaitUntil([] { return TopLevelWindowShown("Kalvora"); }, 10000));
        // Both windows painted: the table's rows and the main window's toolbar.
        const QImage screen = GrabScreen(QStringLiteral("e2e-server.png"), [](const QImage& image) {
            return RowPixels(image) > 60 && CountPixels(image, TableArea, qRgb(5, 128, 175)) > 20;
        });
        // The overlay stands at 50,50: the status line in grey, the column titles in steel blue, and
        // the rows in the impact colours or, once passed, in silver.
        EXPECT_GT(CountPixels(screen, TableArea, qRgb(128, 128, 128)), 20) << "status line";
        EXPECT_GT(CountPixels(screen, TableArea, qRgb(5, 128, 175)), 20) << "column titles";
        EXPECT_GT(RowPixels(screen), 60) << "three rows";

        ASSERT_TRUE(run.EndAsTheSystemAsks());
    }
    const QByteArray saved = ReadFile(Settings());
    EXPECT_TRUE(saved.contains("[Countries]\r\nCountry0=1\r\n")) << "USD from Autostart, saved at the end";
    EXPECT_TRUE(saved.contains("MakeFile=1\r\nPauseFile=" + pauseFile.toUtf8() + "\r\n"));

    // Second run, the server gone: the cached week is shown and written again.
    QFile::remove(pauseFile);
    ProgramRun second(QStringLiteral("kalvora_e2e"), Home.path());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(pauseFile); }, 20000))
        << "the cached week was not shown";
    EXPECT_EQ(ReadFile(pauseFile), expectedLines);
    EXPECT_EQ(ReadFile(DataFolder() + QStringLiteral("news.xml")), served)
        << "a failed download keeps the cache";
    ASSERT_TRUE(WaitUntil([] { return TopLevelWindowShown("Kalvora"); }, 10000));
    const QImage screen = GrabScreen(QStringLiteral("e2e-local.png"),
                                     [](const QImage& image) { return RowPixels(image) > 60; });
    EXPECT_GT(RowPixels(screen), 60);
    ASSERT_TRUE(second.EndAsTheSystemAsks());
}

// A termination signal that comes while the start-up fetch waits for a silent server ends the run
// at once, the settings saved. The fetch starts once the main window is up (never inside its show),
// and nothing more is mapped after the signal.
TEST_F(EndToEnd, ATerminationSignalDuringTheStartUpFetchEndsTheRunAtOnce)
{
    WriteFile(Settings(), "[Settings]\r\nchkAutoStart=1\r\n[Countries]\r\nCountry0=0\r\n");
    SilentServer silent(KALVORA_E2E_PORT);
    ASSERT_TRUE(silent.Listening) << "port " << KALVORA_E2E_PORT << " is taken";
    // No window manager runs, so every map of a top-level window is seen on the root.
    XClient maps;
    maps.WatchMaps();
    ProgramRun run(QStringLiteral("kalvora_e2e"), Home.path());
    ASSERT_TRUE(WaitUntil([&] { return silent.WaitingClients() > 0; }, 20000))
        << "the start-up fetch never asked";

    const qint64 took = run.TerminateAndTime(5000);

    ASSERT_GE(took, 0) << "still running 5 s after SIGTERM (the download's own bound is 30 s)";
    std::cout << "ended " << took << " ms after SIGTERM\n";
    EXPECT_EQ(run.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.Process.exitCode(), 0);
    EXPECT_EQ(maps.Maps(), 1) << "the main window alone: the overlay never appeared";
    const QByteArray saved = ReadFile(Settings());
    EXPECT_TRUE(saved.contains("chkAutoStart=1\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Country0=1\r\n")) << "Autostart's USD, saved";
    EXPECT_FALSE(QFile::exists(DataFolder() + QStringLiteral("news.xml")));
}

// The pause file cannot be written, so the overlay's paint opens an error box; a termination signal
// does not wait for a person to close it.
TEST_F(EndToEnd, ATerminationSignalWhileAnErrorBoxIsOpenEndsTheRun)
{
    const QByteArray pauseFile = (Home.path() + QStringLiteral("/missing/pause.csv")).toUtf8();
    WriteFile(Settings(),
              "[Settings]\r\nchkAutoStart=1\r\n[Pause]\r\nMakeFile=1\r\nPauseFile=" + pauseFile + "\r\n");
    FeedServer server(QDateTime::currentDateTimeUtc().date());
    ASSERT_TRUE(server.Listening()) << "port " << KALVORA_E2E_PORT << " is taken";
    ProgramRun run(QStringLiteral("kalvora_e2e"), Home.path());
    ASSERT_TRUE(WaitUntil([] { return TopLevelWindowsTitled("Kalvora") >= 2; }, 20000))
        << "the main window and the pause file's error box never both appeared";

    const qint64 took = run.TerminateAndTime(5000);

    ASSERT_GE(took, 0) << "the open box kept the program running";
    EXPECT_EQ(run.Process.exitCode(), 0);
    EXPECT_TRUE(ReadFile(Settings()).contains("MakeFile=1\r\nPauseFile=" + pauseFile + "\r\n"));
}

// A save that fails at a termination signal is reported on standard error, and the program ends with
// a failure status instead of waiting on a box (a logout or a service stop would wait forever).
TEST_F(EndToEnd, ATerminationSignalWithUnwritableSettingsReportsOnStandardErrorAndFails)
{
    ASSERT_TRUE(QDir().mkpath(Settings())) << "a folder where the settings file belongs";
    ProgramRun run(QStringLiteral("kalvora"), Home.path(), true);
    ASSERT_TRUE(WaitUntil([] { return TopLevelWindowShown("Kalvora"); }, 20000))
        << "main window never appeared";

    const qint64 took = run.TerminateAndTime(5000);

    ASSERT_GE(took, 0) << "still running after the failed save";
    EXPECT_EQ(run.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.Process.exitCode(), 1);
    const QByteArray errors = run.Errors();
    EXPECT_TRUE(errors.contains("Unable to write to " + Settings().toUtf8())) << errors.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv);
}
