// The notification-area icon in a real tray (trayer, an XEmbed tray) on an X server of its own: its
// tooltip follows the list and the clock while the overlay is hidden, and its menu drives the fetch,
// the overlay, the main window and the end of the run.
#include "app/StartUp.h"
#include "app/TrayIcon.h"
#include "desktop/Notifications.h"
#include "mainwindow/MainWindow.h"
#include "overlay/OverlayWindow.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/support/DesktopProgram.h"
#include "tests/support/FindChild.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/PageControl.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Set by main once the tray program has been tried and read by SetUp, which skips the tests
// instead of failing them where no tray runs.
bool TrayRunning = false;

const TDateTime Day = EncodeDate(2024, 1, 15);

TNewsItem Event(const char* title, int hour, int minute)
{
    TNewsItem item;
    item.Title = QString::fromLatin1(title);
    item.Country = QStringLiteral("USD");
    item.Impact = QStringLiteral("HIGH"); // as the merge keeps it; shown as a word
    item.NewsDate = Day;
    item.NewsTime = EncodeTime(hour, minute, 0, 0);
    return item;
}

class TrayIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TrayRunning)
            GTEST_SKIP() << "trayer is not installed";
        ASSERT_TRUE(Temp.isValid());
        Paths = FixFolders(Temp.path(), Temp.path() + QStringLiteral("/bin/kalvora"));
        SessionOptions options;
        options.FeedUrl = QStringLiteral("http://127.0.0.1:%1/ff_calendar_thisweek.xml").arg(RefusedPort());
        options.DataFolder = Paths.DataFolder;
        options.Clock = [this] { return Clock; };
        Run = std::make_unique<Session>(options, Settings);
        Overlay = std::make_unique<OverlayWindow>(*Run, Paths);
        MainWindowHooks hooks;
        hooks.ErrorReport = [](const QString&) {};
        Form = std::make_unique<MainWindow>(*Run, *Overlay, Paths, hooks);
        Form->Start();
        Form->show();
        NewsList week;
        week.Append(Event("CPI m/m", 12, 42));
        week.Append(Event("Retail Sales", 14, 0));
        Run->TakeWeek(week, FeedSource::Server);
        Icon = std::make_unique<TrayIcon>(*Form, *Run, ProgramIcon());
    }
    void TearDown() override
    {
        Icon.reset();
        Form.reset();
        Overlay.reset();
        Run.reset();
        // A close ends every event loop until the main loop runs again, as in the program.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    // Matches the whole text, among hidden entries too, and returns null when nothing matches.
    // Callers trigger the result directly, so the text must be the one the entry has at that
    // moment, "Hide overlay" after "Show overlay".
    QAction* Action(const QString& text) const
    {
        for (QAction* action : Icon->Menu().actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    // Emits the signal an opening menu sends, so entries brought up to date at that moment are
    // current although no menu is opened. An entry without text, as a separator is, shows up as
    // two bars in a row.
    QString MenuTexts()
    {
        emit Icon->Menu().aboutToShow();
        QStringList texts;
        for (const QAction* action : Icon->Menu().actions())
            if (action->isVisible())
                texts << action->text();
        return texts.join(QLatin1Char('|'));
    }

    QTemporaryDir Temp;
    Folders Paths;
    SettingsModel Settings;
    TDateTime Clock = Day + EncodeTime(12, 0, 0, 0);
    std::unique_ptr<Session> Run;
    std::unique_ptr<OverlayWindow> Overlay;
    std::unique_ptr<MainWindow> Form;
    std::unique_ptr<TrayIcon> Icon;
};

TEST_F(TrayIconTest, SitsInTheTrayAndCountsDownToTheNextEventWhileTheOverlayIsHidden)
{
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(Icon->Icon().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Icon->Icon().geometry().width() > 0; }, 5000))
        << "the tray did not embed the icon";
    EXPECT_FALSE(Overlay->isVisible());
    EXPECT_EQ(Icon->Icon().toolTip(), QStringLiteral("CPI m/m · USD · High · in 42 min"));

    // Its own timer keeps it current; each tick recomputes it from the clock.
    const auto* timer = Child<QTimer>(Icon.get(), "TrayRefreshTimer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_LE(timer->interval(), 60000);
    Clock = Day + EncodeTime(12, 50, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Icon->Icon().toolTip() == QStringLiteral("Retail Sales · USD · High · in 1 h 10 min"); },
        timer->interval() + 5000))
        << Icon->Icon().toolTip().toStdString();

    // A sound that could not be played is said here too, where it is seen with the window hidden.
    Icon->SetSoundFailure(QStringLiteral("no audio output device"));
    EXPECT_EQ(Icon->Icon().toolTip(),
              QStringLiteral("Retail Sales · USD · High · in 1 h 10 min\nNo alarm sound: "
                             "no audio output device"));
}

// Closing the main window keeps the run here; the first time ever, a notification says how to end
// it, and that is remembered in the settings, so it is said once.
TEST_F(TrayIconTest, ClosingTheMainWindowKeepsTheRunAndSaysSoOnce)
{
    auto* notice = Child<DesktopNotifications>(Icon.get(), "trayNotice");
    int shown = 0;
    QObject::connect(notice, &DesktopNotifications::Shown, [&shown] { ++shown; });
    EXPECT_FALSE(Settings.Values().TrayNoticeShown);
    EXPECT_TRUE(Icon->KeepsRunningOnClose());
    EXPECT_TRUE(Settings.Values().TrayNoticeShown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 5000)) << "no notification";
    EXPECT_TRUE(Icon->KeepsRunningOnClose());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1) << "said once";

    Icon->Icon().hide(); // no notification area any more: closing ends the run
    EXPECT_FALSE(Icon->KeepsRunningOnClose());
}

// While an alarm box is on and the overlay is hidden, no alarm is checked: the tooltip, the menu and
// the status bar say so, never silently; with alarms kept while hidden, or the overlay shown, they
// do not.
TEST_F(TrayIconTest, PausedAlarmsAreSaidInTheTooltipTheMenuAndTheStatusBar)
{
    const QString paused = QStringLiteral("Alarms paused while the overlay is hidden");
    const auto* alarmLabel = Child<QLabel>(Form.get(), "alarmLabel");
    PageControl<QCheckBox>(Form.get(), "alarm1Box")->setChecked(true);
    // Said at once, not at the icon's next refresh; the picture wears a pause sign.
    EXPECT_TRUE(Icon->ShowsPaused());
    EXPECT_NE(Icon->Icon().icon().pixmap(32).toImage(), ProgramIcon().pixmap(32).toImage());
    EXPECT_TRUE(Icon->Icon().toolTip().endsWith(QLatin1Char('\n') + paused))
        << Icon->Icon().toolTip().toStdString();
    EXPECT_TRUE(MenuTexts().startsWith(paused + QLatin1Char('|'))) << MenuTexts().toStdString();
    EXPECT_EQ(alarmLabel->text(), paused);

    struct Case
    {
        const char* Name;
        std::function<void()> Do;
        bool Paused;
    };
    const Case cases[] = {
        {"the overlay shown", [&] { Action(QStringLiteral("Show overlay"))->trigger(); }, false},
        {"the overlay hidden again", [&] { Action(QStringLiteral("Hide overlay"))->trigger(); }, true},
        {"alarms kept while hidden",
         [&] { PageControl<QCheckBox>(Form.get(), "keepAlarmsBox")->setChecked(true); }, false},
        {"no longer kept", [&] { PageControl<QCheckBox>(Form.get(), "keepAlarmsBox")->setChecked(false); },
         true},
        {"no alarm box on", [&] { PageControl<QCheckBox>(Form.get(), "alarm1Box")->setChecked(false); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Do();
        EXPECT_EQ(Run->AlarmsPaused(), c.Paused);
        EXPECT_EQ(Icon->ShowsPaused(), c.Paused);
        EXPECT_EQ(Icon->Icon().toolTip().contains(paused), c.Paused);
        EXPECT_EQ(MenuTexts().contains(paused), c.Paused);
        EXPECT_EQ(alarmLabel->text() == paused, c.Paused);
    }
}

TEST_F(TrayIconTest, TheMenuDrivesTheOverlayTheMainWindowAndTheRun)
{
    EXPECT_EQ(MenuTexts(), QStringLiteral("Fetch now|Show overlay|Show main window||Quit"));
    EXPECT_FALSE(Icon->ShowsPaused()) << "no alarm is on: nothing is paused";

    Action(QStringLiteral("Show overlay"))->trigger();
    EXPECT_TRUE(Overlay->isVisible());
    EXPECT_EQ(MenuTexts(), QStringLiteral("Fetch now|Hide overlay|Show main window||Quit"));
    Action(QStringLiteral("Hide overlay"))->trigger();
    EXPECT_FALSE(Overlay->isVisible());

    Form->showMinimized();
    Action(QStringLiteral("Show main window"))->trigger();
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_TRUE(Form->isVisible());

    Action(QStringLiteral("Fetch now"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Run->FetchRunning(); }, 20000));
    EXPECT_EQ(Child<QLabel>(Form.get(), "statusLabel")->text(),
              QStringLiteral("Offline and no saved week yet"));

    Action(QStringLiteral("Quit"))->trigger();
    EXPECT_TRUE(Form->RunHasEnded());
    EXPECT_FALSE(Form->isVisible());
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {.Run = [](int& argc, char** argv) {
                         // Declared before the application, so the tray is still there when the
                         // application is destroyed and goes after it.
                         const DesktopProgram tray(DesktopProgram::Kind::Tray);
                         TrayRunning = tray.IsRunning();
                         QApplication app(argc, argv);
                         return RUN_ALL_TESTS();
                     }});
}
