// The overlay through XWayland, under a real Wayland compositor (weston's headless back end, whose
// X window manager also owns the compositing selection): both windows map, the overlay takes the
// composited path (a 32-bit window, transparent where black, taking clicks on its text only), stays
// above another application's window, follows that window, and its alarm picture maps. What the
// compositor puts on the screen cannot be read back here; the README tells what a person saw.
#include "overlay/TFormTransparent.h"

#include "OverlayTestSupport.h"
#include "tests/support/FindChild.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(OverlayThroughXWayland, MapsAboveComposedFollowsAndShowsItsAlarmPicture)
{
    XClient other;
    const xcb_window_t terminal = other.CreateWindow(QRect(100, 100, 900, 600), 0x2060C0);

    QTemporaryDir folder;
    SharedValues shared;
    shared.DataFolder = folder.path() + QLatin1Char('/');
    shared.AppFolder = QStringLiteral(KALVORA_RUNTIME_DIR "/");
    shared.News = TodaysNews();
    shared.OverlayLeft = other.Origin(terminal).x() + 40;
    shared.OverlayTop = other.Origin(terminal).y() + 40;
    FakeMainWindow main;
    TFormTransparent overlay(shared, main);
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    QTest::qWait(300);
    const auto window = static_cast<xcb_window_t>(overlay.winId());
    EXPECT_TRUE(other.Viewable(window));
    EXPECT_EQ(overlay.WindowTransparency(), WindowSystem::Transparency::Alpha)
        << "weston's window manager composites: the overlay is a 32-bit window without a shape";

    // Above the other application's window in the X stacking order.
    const std::vector<xcb_window_t> order = other.StackingOrder();
    const auto position = [&](xcb_window_t w) {
        return std::find(order.begin(), order.end(), w) - order.begin();
    };
    EXPECT_GT(position(other.TopLevelOf(window)), position(other.TopLevelOf(terminal)));

    // Follow mode: locked to the window beneath its corner, it keeps its offset as that one moves.
    overlay.ToggleFollow();
    ASSERT_TRUE(overlay.Follow().Following()) << "nothing to follow under the overlay's corner";
    const QPoint offset = overlay.pos() - other.Origin(terminal);
    other.Move(terminal, 300, 250);
    EXPECT_TRUE(WaitUntil([&] { return overlay.pos() == other.Origin(terminal) + offset; }, 3000))
        << "at " << overlay.x() << "," << overlay.y();
    overlay.ToggleFollow();

    // The alarm picture maps over the overlay.
    bool pictureMapped = false;
    QTimer::singleShot(900, [&] {
        if (const auto* picture = Child<QLabel>(&overlay, "ImageAlarm"))
            pictureMapped = other.Viewable(static_cast<xcb_window_t>(picture->winId()));
    });
    overlay.TriggerAlarm(shared.AppFolder + QStringLiteral("alarm.png"), 1);
    EXPECT_TRUE(pictureMapped);
    other.Destroy(terminal);
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {.Screens = XServer::Screens::XWayland});
}
