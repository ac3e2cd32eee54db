// Follow mode's rules against a window system held in memory, on Qt's offscreen platform: which
// window a lock takes, the offset kept while the target moves, the end when the target is gone, and
// the slow check where the window system tells of no moves.
#include "overlay/FollowMode.h"

#include "tests/support/FakeWindowSystem.h"
#include "tests/support/WaitUntil.h"

#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The overlay's place beside its target; the corner lies this far inside it.
const QRect TargetBounds(100, 100, 800, 500);
constexpr QPoint Inside(40, 30);

class FollowModeTest : public ::testing::Test
{
protected:
    FollowModeTest()
    {
        QObject::connect(&Follow, &FollowMode::FollowModeSet, [this](bool on) { Announced.push_back(on); });
        QObject::connect(&Follow, &FollowMode::OverlayLed, [this] { ++Led; });
        Overlay.setGeometry(QRect(TargetBounds.topLeft() + Inside, QSize(300, 200)));
        Overlay.show();
        Target = Windows.AddWindow(TargetBounds);
        // The overlay itself is on top, as a shown always-on-top window is.
        Windows.AddWindow(Overlay.geometry(), Overlay.winId());
    }
    // Runs the steps queued for the next event-loop turns.
    static void Settle() { RunPostedEvents(); }

    FakeWindowSystem Windows;
    // Frameless as the overlay is: its position is its corner.
    QWidget Overlay{nullptr, Qt::FramelessWindowHint};
    FollowMode Follow{Overlay, Windows, [this](const QPoint& place) { Overlay.move(place); }};
    FakeWindowSystem::WindowId Target = 0;
    std::vector<bool> Announced;
    int Led = 0;
};

TEST_F(FollowModeTest, LocksOnTheWindowBeneathTheOverlayAndKeepsItsOffsetAsItMoves)
{
    Follow.Toggle();
    ASSERT_TRUE(Follow.Following());
    EXPECT_EQ(Follow.TargetWindow(), Target);
    EXPECT_EQ(Follow.TargetOffset(), Inside);
    EXPECT_EQ(Windows.LastIgnored, std::vector<FakeWindowSystem::WindowId>{Overlay.winId()})
        << "the overlay is looked through";
    EXPECT_TRUE(Follow.FollowsByEvents());
    EXPECT_EQ(Follow.TrackingTimer(), nullptr);
    EXPECT_EQ(Announced, std::vector<bool>{true});

    // Several moves in one turn: one step, to the last place.
    Windows.Move(Target, QPoint(300, 220));
    Windows.Move(Target, QPoint(320, 240));
    EXPECT_EQ(Overlay.pos(), TargetBounds.topLeft() + Inside)
        << "moved at the next turn, not inside the event";
    Led = 0;
    Settle();
    EXPECT_EQ(Overlay.pos(), QPoint(320, 240) + Inside);
    EXPECT_EQ(Led, 1);

    // Moved by other means (its keys), it goes back beside the target at the next turn.
    Overlay.move(Overlay.pos() - QPoint(10, 0));
    Follow.OverlayMoved();
    Settle();
    EXPECT_EQ(Overlay.pos(), QPoint(320, 240) + Inside);

    Follow.Toggle();
    EXPECT_FALSE(Follow.Following());
    EXPECT_FALSE(Follow.FollowsByEvents());
    EXPECT_EQ(Windows.WatchesAlive(), 0);
    EXPECT_EQ(Announced, (std::vector<bool>{true, false}));
    Windows.Move(Target, QPoint(0, 0));
    Settle();
    EXPECT_EQ(Overlay.pos(), QPoint(320, 240) + Inside) << "released: it stays";
}

// While the followed window is minimised the overlay goes with it, and it comes back with it, in its
// place beside the window; a release while it is away shows it again.
TEST_F(FollowModeTest, HidesWhileTheTargetIsMinimisedAndComesBackWithIt)
{
    Follow.Toggle();
    ASSERT_TRUE(Follow.Following());
    Windows.SetShown(Target, false);
    Settle();
    EXPECT_FALSE(Overlay.isVisible());
    EXPECT_TRUE(Follow.Following()) << "still locked to it";

    Windows.Move(Target, QPoint(400, 300));
    Windows.SetShown(Target, true);
    Settle();
    EXPECT_TRUE(Overlay.isVisible());
    EXPECT_EQ(Overlay.pos(), QPoint(400, 300) + Inside);

    Windows.SetShown(Target, false);
    Settle();
    ASSERT_FALSE(Overlay.isVisible());
    Follow.Toggle();
    EXPECT_TRUE(Overlay.isVisible()) << "released while away: shown where it was led";
}

TEST_F(FollowModeTest, EndsWhenTheTargetIsGoneAndLocksAgainOnAnother)
{
    Follow.Toggle();
    ASSERT_TRUE(Follow.Following());
    const QPoint ledTo = Overlay.pos();
    Windows.Destroy(Target);
    Settle();
    EXPECT_FALSE(Follow.Following());
    EXPECT_EQ(Follow.TargetWindow(), 0u);
    EXPECT_EQ(Windows.WatchesAlive(), 0);
    EXPECT_EQ(Announced, (std::vector<bool>{true, false}));
    EXPECT_EQ(Overlay.pos(), ledTo) << "the overlay stays where it was led";

    const auto next = Windows.AddWindow(QRect(0, 0, 2000, 1500));
    Follow.Toggle();
    EXPECT_TRUE(Follow.Following());
    EXPECT_EQ(Follow.TargetWindow(), next);
    EXPECT_EQ(Follow.TargetOffset(), ledTo);
}

TEST_F(FollowModeTest, TakesNoneOfTheProgramsOwnWindowsAndNothingWhereThereIsNothing)
{
    struct Case
    {
        const char* Name;
        bool OwnWindowOnTop;
        bool TargetThere;
    };
    const Case cases[] = {
        {"another window of the program under the corner", true, true},
        {"nothing but the screen under the corner", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget mainWindow{nullptr, Qt::FramelessWindowHint};
        if (c.OwnWindowOnTop) {
            mainWindow.setGeometry(Overlay.geometry().adjusted(-20, -20, 20, 20));
            mainWindow.show();
            Windows.AddWindow(mainWindow.geometry(), mainWindow.winId());
        }
        if (!c.TargetThere)
            Windows.Destroy(Target);
        Announced.clear();
        Follow.Toggle();
        EXPECT_FALSE(Follow.Following());
        EXPECT_EQ(Follow.TargetWindow(), 0u);
        EXPECT_FALSE(Follow.FollowsByEvents());
        EXPECT_EQ(Announced, std::vector<bool>{false});
        if (c.OwnWindowOnTop)
            Windows.Destroy(mainWindow.winId());
    }

    Target = Windows.AddWindow(TargetBounds);
    Overlay.hide();
    Announced.clear();
    Follow.Toggle();
    EXPECT_FALSE(Follow.Following()) << "a hidden overlay does not lock";
    EXPECT_TRUE(Announced.empty());
}

TEST_F(FollowModeTest, WithoutNewsOfMovesASlowCheckFollowsAndEndsWithTheTarget)
{
    Windows.GivesEvents = false;
    Follow.Toggle();
    ASSERT_TRUE(Follow.Following());
    EXPECT_FALSE(Follow.FollowsByEvents());
    ASSERT_NE(Follow.TrackingTimer(), nullptr);
    EXPECT_TRUE(Follow.TrackingTimer()->isActive());

    Windows.Move(Target, QPoint(500, 400));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Overlay.pos() == QPoint(500, 400) + Inside; }, 1000));

    Windows.Destroy(Target);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Follow.Following(); }, 1000));
    EXPECT_EQ(Follow.TrackingTimer(), nullptr);
    EXPECT_EQ(Announced, (std::vector<bool>{true, false}));
}

// A restart locks again only to the window it followed: the one under the corner, called as it was
// (class and title); another window there, or none, locks nothing.
TEST_F(FollowModeTest, ARestartLocksAgainOnlyToTheWindowItFollowed)
{
    Windows.Names[Target] = {"Terminal", "EURUSD,H1"};
    Follow.Toggle();
    ASSERT_TRUE(Follow.Following());
    const WindowSystem::WindowName followed = Follow.TargetName();
    EXPECT_EQ(followed, (WindowSystem::WindowName{"Terminal", "EURUSD,H1"}));
    Follow.Toggle();
    EXPECT_EQ(Follow.TargetName(), WindowSystem::WindowName{}) << "nothing followed, nothing named";

    struct Case
    {
        const char* Name;
        WindowSystem::WindowName Beneath;
        bool Locked;
    };
    const Case cases[] = {
        {"the same window", {"Terminal", "EURUSD,H1"}, true},
        {"another chart of the same program", {"Terminal", "GBPUSD,H1"}, false},
        {"another program", {"Editor", "EURUSD,H1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Windows.Names[Target] = c.Beneath;
        Announced.clear();
        EXPECT_EQ(Follow.Restore(followed), c.Locked);
        EXPECT_EQ(Follow.Following(), c.Locked);
        EXPECT_EQ(Follow.TargetWindow(), c.Locked ? Target : 0);
        if (Follow.Following())
            Follow.Toggle();
    }
    Windows.Destroy(Target);
    EXPECT_FALSE(Follow.Restore(followed)) << "no window under the corner";
}

} // namespace
