// Follow mode on a second monitor scaled by 1.5, beside a plain one, on a real X server with two
// monitors: the lock finds the window under the overlay's corner and the overlay keeps its place
// beside it, in the window system's pixels.
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(FollowOnAScaledSecondMonitor, LocksAndFollowsInDevicePixels)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::screens()[1]->geometry(), QRect(1920, 0, 1280, 720));

    XClient other;
    // In device pixels, on the second monitor.
    xcb_window_t target = other.CreateWindow(QRect(2100, 200, 600, 400), 0x2060C0);
    ASSERT_EQ(other.Origin(target), QPoint(2100, 200));

    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    // Logical (2080, 180) is device (2160, 270): 60 and 70 device pixels inside the window.
    run.Settings.Edit([](SettingValues& values) {
        values.Display.OverlayLeft = 2080;
        values.Display.OverlayTop = 180;
    });
    OverlayWindow overlay(*run, run.Paths, OverlayWindowHooks{[](const QString& text) {
        ADD_FAILURE() << text.toStdString();
    }});
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    ASSERT_EQ(other.Origin(static_cast<xcb_window_t>(overlay.winId())), QPoint(2160, 270));

    overlay.ToggleFollow();
    ASSERT_TRUE(overlay.Follow().Following()) << "no window found under the overlay's corner";
    EXPECT_EQ(overlay.Follow().TargetWindow(), target);
    EXPECT_EQ(overlay.Follow().TargetOffset(), QPoint(60, 70));

    other.Move(target, 2400, 302);
    EXPECT_TRUE(WaitUntil([&] { return overlay.pos() == QPoint(2280, 248); }, 1000))
        << "at " << overlay.x() << "," << overlay.y();
    EXPECT_EQ(other.Origin(static_cast<xcb_window_t>(overlay.winId())), QPoint(2460, 372));

    overlay.ToggleFollow();
    other.Destroy(target);
}

// A position is stored and read back in one unit: the overlay, moved by its keys onto the scaled
// monitor (from the plain one, or within it) and then made anew from the stored position (as after
// a restart), comes back on the same device pixels.
TEST(FollowOnAScaledSecondMonitor, AStoredPositionComesBackWhereItWas)
{
    XClient other;
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    run.Settings.Edit([](SettingValues& values) {
        values.Display.OverlayLeft = 1700;
        values.Display.OverlayTop = 150;
    });
    QPoint before;
    {
        OverlayWindow overlay(*run, run.Paths);
        overlay.ShowNews();
        overlay.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
        // One step at a time, each done by the server before the next, across the monitors' edge and on.
        for (int step = 0; step < 40; ++step) {
            QTest::keyClick(&overlay, Qt::Key_Right);
            ASSERT_TRUE(WaitUntil([&] { return !overlay.KeyMoveUnderWay(); }));
        }
        before = other.Origin(static_cast<xcb_window_t>(overlay.winId()));
        ASSERT_GT(before.x(), 1920) << "on the second monitor";
    }
    OverlayWindow again(*run, run.Paths);
    again.ShowNews();
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    // What the server said of the new window has been heard, and what that made it ask for done.
    QGuiApplication::sync();
    QGuiApplication::sync();
    EXPECT_EQ(other.Origin(static_cast<xcb_window_t>(again.winId())), before)
        << "stored " << run.Settings.Display().OverlayLeft << "," << run.Settings.Display().OverlayTop;
}

// 1320 x 720 logical pixels are 1980 x 1080 on the monitor scaled by 1.5, wider than its 1920: the
// overlay is at most the area its monitor leaves to windows, and its full size again on the plain
// monitor.
TEST(FollowOnAScaledSecondMonitor, TheOverlayIsNoLargerThanItsMonitor)
{
    struct Case
    {
        const char* Name;
        QPoint Place;
        QSize Size;
    };
    const Case cases[] = {
        {"on the scaled monitor", QPoint(2000, 0), QSize(1280, 720)},
        {"back on the plain monitor", QPoint(100, 100), QSize(1320, 720)},
    };
    XClient other;
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    OverlayWindow overlay(*run, run.Paths);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        run.Settings.Edit([&](SettingValues& values) {
            values.Display.OverlayLeft = c.Place.x();
            values.Display.OverlayTop = c.Place.y();
        });
        overlay.ShowNews();
        overlay.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
        const QScreen* screen = QGuiApplication::screenAt(c.Place);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(screen->availableGeometry().size().expandedTo(overlay.size()) ==
                    screen->availableGeometry().size());
        EXPECT_EQ(overlay.size(), c.Size);
        EXPECT_TRUE(WaitUntil([&] {
            return other.Size(static_cast<xcb_window_t>(overlay.winId())) ==
                   c.Size * screen->devicePixelRatio();
        })) << "in the window system's pixels: "
            << other.Size(static_cast<xcb_window_t>(overlay.winId())).width();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv,
                     {.Screens = XServer::Screens::TwoMonitors, .Run = [](int& argc, char** argv) {
                          qputenv("QT_SCREEN_SCALE_FACTORS", "DUMMY0=1;DUMMY1=1.5");
                          QApplication app(argc, argv);
                          return RUN_ALL_TESTS();
                      }});
}
