// The overlay through XWayland, under a real Wayland compositor (weston's headless back end, whose
// X window manager also owns the compositing selection): both windows map, the overlay takes the
// composited path (a 32-bit window, transparent where black, taking clicks on its text only), stays
// above another application's window, shows that window through its background on weston's own
// output (read with weston's screenshooter), follows that window, and its alarm picture maps.
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "tests/support/FindChild.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr QRgb TerminalColour = 0x2060C0;

// What weston shows on its output, through its screenshooter (weston runs with --debug for it); a
// null image when it could not be had.
QImage WestonScreen()
{
    QTemporaryDir into;
    QProcess shooter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       qEnvironmentVariable("KALVORA_TEST_WESTON_RUNTIME"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("kalvora-test"));
    shooter.setProcessEnvironment(environment);
    shooter.setWorkingDirectory(into.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(10000) || shooter.exitStatus() != QProcess::NormalExit ||
        shooter.exitCode() != 0)
        return {};
    const QStringList shots = QDir(into.path()).entryList({QStringLiteral("wayland-screenshot-*.png")});
    return shots.isEmpty() ? QImage() : QImage(into.filePath(shots.first()));
}

TEST(OverlayThroughXWayland, MapsAboveComposedFollowsAndShowsItsAlarmPicture)
{
    XClient other;
    const xcb_window_t terminal = other.CreateWindow(QRect(100, 100, 1500, 850), TerminalColour);

    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    // Well inside: weston shows a decorated X window some way off its X position (its frame's
    // margins), an undecorated one where X has it.
    run.Settings.Edit([&](SettingValues& values) {
        values.Display.OverlayLeft = other.Origin(terminal).x() + 100;
        values.Display.OverlayTop = other.Origin(terminal).y() + 100;
    });
    OverlayWindow overlay(*run, run.Paths);
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    const auto window = static_cast<xcb_window_t>(overlay.winId());
    // weston's window manager maps it in its own time.
    EXPECT_TRUE(WaitUntil([&] { return other.Viewable(window) && other.Managed(window); }));
    EXPECT_EQ(overlay.WindowTransparency(), WindowSystem::Transparency::Alpha)
        << "weston's window manager composites: the overlay is a 32-bit window without a shape";

    // Above the other application's window in the X stacking order.
    const std::vector<xcb_window_t> order = other.StackingOrder();
    const auto position = [&](xcb_window_t w) {
        return std::find(order.begin(), order.end(), w) - order.begin();
    };
    EXPECT_GT(position(other.TopLevelOf(window)), position(other.TopLevelOf(terminal)));

    // On weston's output: the other window through the overlay's background, the text over it.
    const QImage painted = PaintedWithAlpha(overlay);
    QImage screen;
    int wrong = -1;
    int textSeen = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            screen = WestonScreen();
            textSeen = 0;
            wrong = screen.isNull() ? -1
                                    : WrongComposedPixels(screen.copy(QRect(overlay.pos(), overlay.size())),
                                                          painted, TerminalColour, &textSeen);
            return wrong == 0;
        },
        5000))
        << wrong << " wrong pixels (-1: no screenshot)";
    EXPECT_GT(textSeen, 1000);
    screen.copy(0, 0, 1640, 1000).save(QStringLiteral("overlay-xwayland.png"));

    // Follow mode: locked to the window beneath its corner, it keeps its offset as that one moves.
    overlay.ToggleFollow();
    ASSERT_TRUE(overlay.Follow().Following()) << "nothing to follow under the overlay's corner";
    const QPoint offset = overlay.pos() - other.Origin(terminal);
    other.Move(terminal, 300, 250);
    EXPECT_TRUE(WaitUntil([&] { return overlay.pos() == other.Origin(terminal) + offset; }, 3000))
        << "at " << overlay.x() << "," << overlay.y();
    overlay.ToggleFollow();

    // The alarm picture maps over the overlay.
    overlay.PresentAlarm(run.Paths.Alarm1ImageFile, 1);
    const bool pictureMapped = WaitUntil(
        [&] {
            const auto* picture = Child<QLabel>(&overlay, "ImageAlarm");
            return picture != nullptr && other.Viewable(static_cast<xcb_window_t>(picture->winId()));
        },
        5000);
    ASSERT_TRUE(WaitUntil([&] { return overlay.Presentation().Done(); }, 10000));
    EXPECT_TRUE(pictureMapped);
    other.Destroy(terminal);
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {.Screens = XServer::Screens::XWayland});
}
