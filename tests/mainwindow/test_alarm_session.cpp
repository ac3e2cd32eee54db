// A long run as a trader has it, on a real X server under a window manager: fetches and refetches,
// the overlay closed and shown again, both test buttons, alarms coming due, and presses while an
// alarm is presented. Every alarm asked for must appear on the screen;
// at the end both test buttons still work. The order of the actions is drawn from a fixed seed.
#include "app/KalvoraApplication.h"
#include "mainwindow/MainWindow.h"
#include "overlay/AlarmAnnouncer.h"
#include "overlay/OverlayWindow.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/support/FindChild.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/PageControl.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

QStringList ErrorsShown;

// The week: a HIGH USD event every five minutes of the day from 08:00 (UTC; the test runs in UTC).
std::string Week(const QDate& today)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    const std::string date = today.toString(QStringLiteral("MM-dd-yyyy")).toStdString();
    for (int minute = 8 * 60; minute < 20 * 60; minute += 5) {
        const QTime time(minute / 60, minute % 60);
        body += "<event><title>Event at " + time.toString(QStringLiteral("HH:mm")).toStdString() +
                "</title><country>USD</country><date>" + date + "</date><time>" +
                time.toString(QStringLiteral("h:mmap")).toLower().toStdString() +
                "</time><impact>High</impact><forecast/><previous/></event>\n";
    }
    return body + "</weeklyevents>\n";
}

class AlarmSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ErrorsShown.clear();
        ASSERT_TRUE(Temp.isValid());
        Paths = FixFolders(Temp.path(), QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"));
        Feed = Week(QDate(2026, 3, 5));
        Server.Server.Get(
            "/ff_calendar_thisweek.xml",
            [this](const httplib::Request&, httplib::Response& res) { res.set_content(Feed, "text/xml"); });
        SessionOptions options;
        options.FeedUrl = Server.Url("/ff_calendar_thisweek.xml");
        options.DataFolder = Paths.DataFolder;
        options.Clock = [this] { return VirtualNow; };
        Run = std::make_unique<Session>(options, Settings);
        Overlay = std::make_unique<OverlayWindow>(
            *Run, Paths, OverlayWindowHooks{[](const QString& text) { ErrorsShown << text; }});
        MainWindowHooks hooks;
        hooks.ErrorReport = [](const QString& text) { ErrorsShown << text; };
        Form = std::make_unique<MainWindow>(*Run, *Overlay, Paths, hooks);
        Alarms = std::make_unique<AlarmAnnouncer>(*Run, *Overlay, Paths);
        QObject::connect(Overlay.get(), &OverlayWindow::AlarmSoundStarted, [this] { PictureTick(); });
        // A trading terminal beneath the overlay.
        Terminal = Other.CreateWindow(QRect(20, 20, 1500, 900), TerminalColour);
        Form->move(1300, 500);
        Form->Start();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        for (const char* box : {"alarm1Box", "alarm2Box"})
            PageControl<QCheckBox>(Form.get(), box)->setChecked(true);
        // Scans come often; the scan itself is the program's.
        Child<QTimer>(Run.get(), "HeartbeatTimer")->setInterval(400);
        Child<QTimer>(Run.get(), "HeartbeatTimer")->start();
    }
    void TearDown() override
    {
        Alarms.reset();
        Form.reset();
        Overlay.reset();
        Run.reset();
        Other.Destroy(Terminal);
    }

    QLabel* Picture() const { return Child<QLabel>(Overlay.get(), "ImageAlarm"); }
    QToolButton* Button(const char* name) const { return PageControl<QToolButton>(Form.get(), name); }

    // Warm pixels (the pictures are amber and red) on the screen where the picture stands.
    int WarmPixelsOnScreen()
    {
        const QImage screen = Other.Grab(Picture()->geometry());
        int warm = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QRgb pixel = screen.pixel(x, y);
                warm += qRed(pixel) > 150 && qBlue(pixel) < 120 ? 1 : 0;
            }
        return warm;
    }

    // At each show tick the picture must come on the screen, and stay there until it is hidden: its
    // visible half starts when the X server has it on the screen, however slowly it maps it (on a
    // busy machine that took up to a second).
    void PictureTick()
    {
        ++ShowTicks;
        QElapsedTimer since;
        since.start();
        QTimer::singleShot(0, Overlay.get(), [this, since] { LookForPicture(since); });
    }

    // Looks every 10 ms until the picture is on the screen or is hidden again. The overlay is the
    // timers' context: they end with it.
    void LookForPicture(QElapsedTimer since)
    {
        if (!Overlay->isVisible() || !Picture()->isVisible())
            return;
        if (WarmPixelsOnScreen() > 8000) {
            ++PicturesSeen;
            Latencies.push_back(since.elapsed());
            return;
        }
        QTimer::singleShot(10, Overlay.get(), [this, since] { LookForPicture(since); });
    }

    // The picture must be seen in the presentation that follows: its first show tick comes within
    // half a second, and the picture stays until the X server has shown it, however late; the time
    // allowed is only there so that a picture that never comes fails the test.
    void ExpectAPictureSoon(const QString& why)
    {
        const int before = PicturesSeen;
        ++Expected;
        QTimer::singleShot(6000, [this, before, why] {
            Note(QStringLiteral("check after ") + why);
            if (PicturesSeen == before)
                ADD_FAILURE() << "no alarm picture on the screen after: " << why.toStdString() << "\n"
                              << Log.join(QLatin1Char('\n')).toStdString();
            --Expected;
        });
    }

    void Note(const QString& what)
    {
        Log << QStringLiteral("%1 ms: %2 [ticks %3, pictures %4, %5 at tick %6, flashing %7, waiting %8]")
                   .arg(Clock.isValid() ? Clock.elapsed() : 0, 6)
                   .arg(what)
                   .arg(ShowTicks)
                   .arg(PicturesSeen)
                   .arg(Overlay->Presentation().Running() ? "running" : "done")
                   .arg(Overlay->Presentation().FlashTickCount())
                   .arg(Child<QTimer>(Overlay.get(), "TimerFlashing")->isActive() ? "on" : "off")
                   .arg(Run->FetchRunning() ? 1 : 0);
    }

    // A press; no handler waits for a presentation or a download.
    void Press(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

    // The first and the last fetch: pressed, and waited for until the overlay shows the week.
    void FetchAndWait()
    {
        Press("fetchButton");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Run->FetchRunning(); }, 20000));
    }

    void PressTestButton(const char* name)
    {
        const bool shown = Overlay->isVisible();
        Note(QStringLiteral("press %1 (overlay %2)").arg(QLatin1String(name), shown ? "shown" : "hidden"));
        if (shown)
            ExpectAPictureSoon(QStringLiteral("pressing ") + QLatin1String(name));
        Press(name);
    }

    // The clock moves to two minutes before the next event: alarm 1 comes due, and alarm 2 for the
    // events within its twelve minutes.
    void NextEventComesDue()
    {
        const TDateTime today = DatePart(VirtualNow);
        NextEventMinute += 15;
        VirtualNow = today + (NextEventMinute - 2) / MinutesPerDay;
        const bool scanning = Overlay->isVisible() && Run->AlarmChecksRun();
        Note(QStringLiteral("clock to %1 (%2)")
                 .arg(FormatLongTime(VirtualNow), scanning ? "scanning" : "no scans"));
        if (scanning)
            ExpectAPictureSoon(QStringLiteral("an event coming due at ") + FormatLongTime(VirtualNow));
    }

    void Act(int action)
    {
        switch (action) {
        case 0:
            PressTestButton("testAlarm1Button");
            break;
        case 1:
            PressTestButton("testAlarm2Button");
            break;
        case 2:
            Note(QStringLiteral("fetch"));
            Press("fetchButton");
            break;
        case 3:
            Note(QStringLiteral("timer refetch"));
            for (int tick = 1; tick <= 30; ++tick)
                Run->MinuteTick();
            break;
        case 4:
            Note(QStringLiteral("Escape on the overlay"));
            if (Overlay->isVisible())
                QTest::keyClick(Overlay.get(), Qt::Key_Escape);
            break;
        case 5:
            Note(QStringLiteral("close button"));
            Press("closeOverlayButton");
            break;
        case 6:
            NextEventComesDue();
            break;
        case 7:
            Note(QStringLiteral("refresh"));
            Press("refreshButton");
            break;
        default:
            break;
        }
    }

    // Runs count actions, each after a random pause; the next one is due before this one starts,
    // so actions also come while an earlier one waits inside a presentation or a download.
    void RunActions(unsigned seed, int count)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> pause(150, 2200);
        std::uniform_int_distribution<int> action(0, 7);
        int done = 0;
        std::function<void()> next = [&] {
            if (done++ == count)
                return;
            const int chosen = action(random);
            QTimer::singleShot(pause(random), next);
            Act(chosen);
        };
        Clock.start();
        QTimer::singleShot(0, next);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done > count; }, count * 2500 + 5000))
            << "the actions did not all run";
    }

    QTemporaryDir Temp;
    Folders Paths;
    SettingsModel Settings;
    std::string Feed;
    LocalHttpServer Server;
    XClient Other;
    xcb_window_t Terminal = XCB_NONE;
    static constexpr uint32_t TerminalColour = 0x2060C0;
    std::unique_ptr<Session> Run;
    std::unique_ptr<OverlayWindow> Overlay;
    std::unique_ptr<MainWindow> Form;
    std::unique_ptr<AlarmAnnouncer> Alarms;

    TDateTime VirtualNow = EncodeDate(2026, 3, 5) + 8.0 / 24; // 08:00 on the week's day
    int NextEventMinute = 8 * 60;
    int ShowTicks = 0;
    std::vector<qint64> Latencies; // from a show tick until the picture is on the screen
    int PicturesSeen = 0;
    int Expected = 0;
    QElapsedTimer Clock;
    QStringList Log;
};

TEST_F(AlarmSession, EveryAlarmAskedForAppearsAndTheTestButtonsStillWorkAtTheEnd)
{
    Note(QStringLiteral("first fetch"));
    FetchAndWait();
    ASSERT_TRUE(Overlay->isVisible());
    const unsigned seed = qEnvironmentVariableIsSet("KALVORA_SESSION_SEED")
                              ? qEnvironmentVariableIntValue("KALVORA_SESSION_SEED")
                              : 20261216u;
    const int actions = qEnvironmentVariableIsSet("KALVORA_SESSION_ACTIONS")
                            ? qEnvironmentVariableIntValue("KALVORA_SESSION_ACTIONS")
                            : 30;
    RunActions(seed, actions);

    // Everything asked for has run its course and every waiting handler has returned.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !Run->FetchRunning() && Expected == 0 && Overlay->Presentation().Done(); }, 20000))
        << "still waiting\n"
        << Log.join(QLatin1Char('\n')).toStdString();

    Note(QStringLiteral("final fetch"));
    FetchAndWait();
    ASSERT_TRUE(Overlay->isVisible());
    for (const char* button : {"testAlarm1Button", "testAlarm2Button"}) {
        PressTestButton(button);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Expected == 0; }, 10000));
    }
    EXPECT_TRUE(ErrorsShown.isEmpty()) << ErrorsShown.join(QLatin1Char('\n')).toStdString();
    std::sort(Latencies.begin(), Latencies.end());
    if (!Latencies.empty())
        std::printf("%zu pictures shown, on the screen after a median of %lld ms, at most %lld ms\n",
                    Latencies.size(), static_cast<long long>(Latencies[Latencies.size() / 2]),
                    static_cast<long long>(Latencies.back()));
}

} // namespace

int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    return RunXTests(argc, argv, {.WindowManager = true, .Run = [](int& argc, char** argv) {
                                      KalvoraApplication app(argc, argv);
                                      app.ShowError = [](const QString& message) { ErrorsShown << message; };
                                      return RUN_ALL_TESTS();
                                  }});
}
