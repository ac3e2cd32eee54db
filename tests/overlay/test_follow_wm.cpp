// The overlay under a window manager (openbox) without a compositing manager, on an X server of its
// own: unframed, it stays over the windows the user activates and takes the keyboard when its text
// is clicked; keys pressed faster than it moves move it once by their sum. Follow mode follows a
// framed window that the window manager moves, hides while the window is minimised and comes back
// with it, goes on following when the window manager ends and the window is put back on the root,
// and ends when the window is destroyed. No timer runs meanwhile.
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// (Before the test that ends the window manager.) A shaped overlay in a window manager's frame
// moved slowly (the frame took the shape's thousands of rectangles at every move): it is a window of
// its own, stacked by itself above the windows the user activates. A click on its text gives it the keyboard
// all the same, and twelve arrow keys that come at once move it twelve steps, in a move or two rather than
// twelve.
TEST(FollowUnderAWindowManager, TheBareOverlayIsUnframedTakesTheKeyboardAndMovesOnceForManyKeys)
{
    XClient other;
    const xcb_window_t beneath = other.CreateWindow(QRect(100, 100, 1600, 900), 0x2060C0);
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    run.Settings.Edit([&](SettingValues& values) {
        values.Display.OverlayLeft = 200;
        values.Display.OverlayTop = 150;
    });
    OverlayWindow overlay(*run, run.Paths);
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    ASSERT_EQ(overlay.WindowTransparency(), WindowSystem::Transparency::Shape);
    const auto window = static_cast<xcb_window_t>(overlay.winId());
    EXPECT_EQ(other.TopLevelOf(window), window) << "framed by the window manager";
    EXPECT_EQ(overlay.pos(), QPoint(200, 150)) << "placed where the settings say";

    // The user works in the window beneath: the window manager raises it, the overlay stays above.
    const QPoint free = other.Origin(beneath) + QPoint(1500, 800);
    other.Click(free);
    EXPECT_TRUE(WaitUntil([&] { return other.HeardButtonPress(beneath); }));
    EXPECT_TRUE(WaitUntil([&] { return other.StackingPlace(window) > other.StackingPlace(beneath); }))
        << "the activated window came over the overlay";

    // A click on the text takes the keyboard: a real key moves the overlay.
    QPoint text;
    for (const QRect& rect : overlay.ShapeRegion())
        if (rect.width() > 4) {
            text = rect.center();
            break;
        }
    ASSERT_FALSE(text.isNull());
    other.Click(overlay.pos() + text);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &overlay; }))
        << "the click on the text gave it no keyboard";
    EXPECT_FALSE(other.HeardButtonPress(beneath)) << "the text took the click";
    other.PressKey(0xFF54); // Down
    EXPECT_TRUE(WaitUntil([&] { return overlay.pos() == QPoint(200, 160); }));
    ASSERT_TRUE(WaitUntil([&] { return !overlay.KeyMoveUnderWay(); }));

    // Twelve presses at once, as a user holding the key down makes them.
    XClient watcher;
    watcher.WatchMoves(window);
    other.PressKey(0xFF53, 12); // Right
    EXPECT_TRUE(WaitUntil([&] { return overlay.pos() == QPoint(320, 160) && !overlay.KeyMoveUnderWay(); }));
    // The server has done every move the overlay asked for, and the overlay has taken every key.
    QGuiApplication::sync();
    const std::vector<QPoint> moves = watcher.Moves(window);
    EXPECT_EQ(overlay.pos(), QPoint(320, 160)) << "never further than the keys";
    EXPECT_EQ(other.Origin(window), QPoint(320, 160));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), QPoint(320, 160));
    EXPECT_LE(moves.size(), 3u) << "a move for each key";
    EXPECT_EQ(run.Settings.Display().OverlayLeft, 320);

    // Back in the other window: it has the keyboard, the overlay stays above it.
    other.Click(free);
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == nullptr; }))
        << "the overlay kept the keyboard";
    EXPECT_GT(other.StackingPlace(window), other.StackingPlace(beneath));
    other.Destroy(beneath);
}

TEST(FollowUnderAWindowManager, FollowsTheFrameAndGoesOnWhenTheWindowManagerLeaves)
{
    XClient other;
    xcb_window_t target = other.CreateWindow(QRect(100, 100, 800, 500), 0x2060C0);

    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    const QPoint inside(40, 40);
    run.Settings.Edit([&](SettingValues& values) {
        values.Display.OverlayLeft = other.Origin(target).x() + inside.x();
        values.Display.OverlayTop = other.Origin(target).y() + inside.y();
    });
    OverlayWindow overlay(*run, run.Paths);
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    overlay.move(other.Origin(target) + inside);
    const auto window = static_cast<xcb_window_t>(overlay.winId());
    ASSERT_TRUE(WaitUntil([&] { return other.Origin(window) == other.Origin(target) + inside; }))
        << "the overlay is not over the window to follow";

    overlay.ToggleFollow();
    ASSERT_TRUE(overlay.Follow().Following());
    ASSERT_EQ(overlay.Follow().TargetWindow(), target) << "the application's window, not the frame";
    EXPECT_TRUE(overlay.Follow().FollowsByEvents());
    EXPECT_EQ(overlay.Follow().TrackingTimer(), nullptr);
    const QPoint offset = overlay.pos() - other.Origin(target);
    const auto beside = [&] { return overlay.pos() == other.Origin(target) + offset; };

    // The window manager moves the frame; the window inside it keeps its place in the frame.
    other.Move(target, 400, 300);
    EXPECT_TRUE(WaitUntil([&] { return other.Origin(target).x() > 300 && beside(); }, 1000));

    // Minimised by the window manager, the window takes the overlay with it; restored, it brings it
    // back beside it.
    other.Iconify(target);
    EXPECT_TRUE(WaitUntil([&] { return !other.Viewable(target) && !overlay.isVisible(); }, 2000))
        << "the overlay stayed while its window was minimised";
    EXPECT_TRUE(overlay.Follow().Following());
    other.Map(target);
    EXPECT_TRUE(WaitUntil([&] { return other.Viewable(target) && overlay.isVisible() && beside(); }, 2000))
        << "the overlay did not come back with its window";

    // Without the window manager the window goes back onto the root: followed still.
    EndWindowManager();
    EXPECT_TRUE(WaitUntil([&] { return other.TopLevelOf(target) == target; })) << "still in its frame";
    QGuiApplication::sync(); // the overlay has heard of it
    other.Move(target, 60, 70);
    EXPECT_TRUE(WaitUntil([&] { return other.Origin(target) == QPoint(60, 70) && beside(); }, 1000));

    other.Destroy(target);
    EXPECT_TRUE(WaitUntil([&] { return !overlay.Follow().Following(); }, 1000));
    EXPECT_FALSE(overlay.Follow().FollowsByEvents());
}

// After moves by the keys and a larger font the text is whole at its new place, and the place it
// left shows the window beneath.
TEST(FollowUnderAWindowManager, MovedAndReshapedTextIsWhole)
{
    constexpr uint32_t beneath = 0x2060C0;
    XClient other;
    const xcb_window_t target = other.CreateWindow(QRect(100, 100, 1600, 900), beneath);
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    run.Settings.Edit([&](SettingValues& values) {
        values.Display.OverlayLeft = other.Origin(target).x() + 40;
        values.Display.OverlayTop = other.Origin(target).y() + 40;
    });
    OverlayWindow overlay(*run, run.Paths);
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    // Where the window manager placed the window.
    overlay.MoveTo(other.Origin(target) + QPoint(40, 40));
    const auto window = static_cast<xcb_window_t>(overlay.winId());
    const auto screenShows = [&](const QImage& painted) {
        return WaitUntil(
            [&] { return other.WrongPixels(QRect(overlay.pos(), overlay.size()), painted, beneath) == 0; });
    };
    ASSERT_TRUE(screenShows(overlay.grab().toImage().convertToFormat(QImage::Format_RGB32)))
        << "the overlay is not on the screen over the window";
    ASSERT_EQ(other.Origin(window), overlay.pos());
    const QRect before(overlay.pos(), overlay.size());
    ASSERT_TRUE(QRect(other.Origin(target), QSize(1600, 900)).contains(before.adjusted(0, 0, 40, 40)));

    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(&overlay, key);
    EXPECT_TRUE(WaitUntil([&] { return overlay.pos() == before.topLeft() + QPoint(10, 20); }, 1000));
    const QImage painted = overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(screenShows(painted));
    EXPECT_TRUE(WaitUntil([&] { return other.PixelsNotOf(before, beneath, overlay.geometry()) == 0; }))
        << "text left behind";

    QTest::keyClick(&overlay, Qt::Key_Up, Qt::ShiftModifier);
    const QImage larger = overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(larger, painted);
    EXPECT_TRUE(screenShows(larger));
    other.Destroy(target);
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {.WindowManager = true});
}
