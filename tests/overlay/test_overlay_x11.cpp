// The overlay on a real X server of its own: see-through and click-through pixels over another client's
// window, the alarm picture in the shape, keys after a click on the text, and follow mode against a
// window that the test moves and destroys. Screen pixels are read from the root window.
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "desktop/WindowSystem.h"
#include "tests/support/FindChild.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include <xcb/xcb.h>

namespace {

QStringList QtWarnings;

void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        QtWarnings.push_back(message);
}

constexpr uint32_t TargetColour = 0x2060C0;
const QRect TargetBounds(50, 50, 1400, 800);
// The overlay lies this far inside the target window, wholly over it.
constexpr QPoint InsideTarget(50, 50);

class OverlayOnX11 : public ::testing::Test
{
protected:
    OverlayOnX11()
    {
        QtWarnings.clear();
        QObject::connect(&Overlay, &OverlayWindow::FollowModeSet,
                         [this](bool on) { LockImages.push_back(on); });
        Target = Other.CreateWindow(TargetBounds, TargetColour);
        OverlayCorner = Other.Origin(Target) + InsideTarget;
        Run->TakeWeek(TodaysNews(), FeedSource::Server);
        Run.Settings.Edit([this](SettingValues& values) {
            values.Display.OverlayLeft = OverlayCorner.x();
            values.Display.OverlayTop = OverlayCorner.y();
        });
        Overlay.ShowNews();
        Overlay.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Overlay));
        EXPECT_TRUE(ScreenShows(Painted())) << "the overlay's first paint is not on the screen";
    }
    ~OverlayOnX11() override
    {
        if (Target != XCB_NONE)
            Other.Destroy(Target);
        for (const QString& warning : QtWarnings)
            ADD_FAILURE() << "Qt said: " << warning.toStdString();
    }

    // A pixel of the overlay's text: the middle of the widest run of the shape's first line.
    QPoint TextPixel() const
    {
        const QRegion shape = Overlay.ShapeRegion();
        const int firstLine = shape.boundingRect().top();
        QRect widest;
        for (const QRect& rect : shape)
            if (rect.top() == firstLine && rect.width() > widest.width())
                widest = rect;
        return widest.center();
    }

    xcb_window_t OverlayId() const { return static_cast<xcb_window_t>(Overlay.winId()); }
    QImage Painted() { return Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Compares the screen over the overlay with what the overlay painted: its black pixels must
    // show the window beneath, all others themselves. Gives the number of wrong pixels.
    int WrongPixels(const QImage& painted)
    {
        return Other.WrongPixels(QRect(Overlay.pos(), Overlay.size()), painted, TargetColour);
    }
    // Waits until the X server shows the paint there (a paint, its shape and a move reach the
    // screen in the event loop's time).
    bool ScreenShows(const QImage& painted)
    {
        return WaitUntil([&] { return WrongPixels(painted) == 0; });
    }

    QTemporaryDir Folder;
    XClient Other;
    QPoint OverlayCorner;
    xcb_window_t Target = XCB_NONE;
    TestRun Run{Folder.path() + QLatin1Char('/')};
    std::vector<bool> LockImages; // what the lock button was told, in order
    OverlayWindow Overlay{*Run, Run.Paths, OverlayWindowHooks{[](const QString& text) {
                              ADD_FAILURE() << text.toStdString();
                          }}};

    const DisplaySettings& Display() const { return Run.Settings.Display(); }

    QLabel* Picture() const { return Child<QLabel>(&Overlay, "ImageAlarm"); }
};

TEST_F(OverlayOnX11, BlackPixelsShowTheWindowBeneathAndTextStaysOpaque)
{
    const QImage painted = Painted();
    EXPECT_EQ(WrongPixels(painted), 0);

    Other.Grab(QRect(0, 0, 1500, 900)).save(QStringLiteral("overlay-over-window.png"));

    // Larger text covers pixels that were see-through: the shape follows the paint.
    QTest::keyClick(&Overlay, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&Overlay, Qt::Key_Up, Qt::ShiftModifier);
    const QImage larger = Painted();
    EXPECT_NE(larger, painted);
    EXPECT_TRUE(ScreenShows(larger)) << WrongPixels(larger) << " wrong pixels";
}

// Without a window manager the shape is taken away for each move and set again: after moves by the
// keys the text is whole at its new place, and the place it left shows the window beneath.
TEST_F(OverlayOnX11, MovedTextIsWholeAtItsNewPlaceAndGoneFromTheOld)
{
    const QImage painted = Painted();
    const QRect before(Overlay.pos(), Overlay.size());
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right})
        QTest::keyClick(&Overlay, key);
    // The keys were taken at once; their moves follow one another as the server does them.
    EXPECT_TRUE(WaitUntil([&] { return !Overlay.KeyMoveUnderWay(); }));
    ASSERT_EQ(Overlay.pos(), before.topLeft() + QPoint(20, 30));
    EXPECT_TRUE(ScreenShows(painted)) << WrongPixels(painted) << " wrong pixels";
    EXPECT_TRUE(WaitUntil([&] { return Other.PixelsNotOf(before, TargetColour, Overlay.geometry()) == 0; }))
        << "text left behind";
}

// The shape is taken away only where the server moves the window itself: a shown top-level window,
// not one inside another window (a window manager's frame) nor a hidden one.
TEST_F(OverlayOnX11, ShapeIsTakenAwayOnlyFromAShownTopLevelWindow)
{
    const std::unique_ptr<WindowSystem::Layer> windows = WindowSystem::Open();
    const xcb_window_t top = Other.CreateWindow(QRect(1500, 100, 200, 200), 0x40A040);
    const xcb_window_t inside = Other.CreateWindow(QRect(10, 10, 50, 50), 0xC04040, top);
    EXPECT_FALSE(windows->TakeShapeAway(inside));
    EXPECT_EQ(Other.Grab(QRect(1530, 130, 1, 1)).pixel(0, 0) | 0xFF000000, 0xFFC04040u);
    EXPECT_TRUE(windows->TakeShapeAway(top));
    Other.Sync();
    EXPECT_NE(Other.Grab(QRect(1600, 200, 1, 1)).pixel(0, 0) | 0xFF000000, 0xFF40A040u) << "still shown";
    const xcb_window_t hidden = Other.CreateWindow(QRect(1500, 400, 50, 50), 0x4040C0);
    Other.Unmap(hidden);
    EXPECT_FALSE(windows->TakeShapeAway(hidden));
    for (const xcb_window_t window : {hidden, top})
        Other.Destroy(window);
}

TEST_F(OverlayOnX11, StaysOnTopAndOffTheTaskBar)
{
    const QStringList states = Other.WindowStates(static_cast<xcb_window_t>(Overlay.winId()));
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")))
        << states.join(' ').toStdString();
    // An ordinary window, neither a tool window nor one that refuses the keyboard, so that a click
    // gives it the keyboard; shaped, it bypasses the window manager, whose frame would make every
    // move slow.
    EXPECT_EQ(Overlay.windowType(), Qt::Window);
    EXPECT_FALSE(Overlay.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    ASSERT_EQ(Overlay.WindowTransparency(), WindowSystem::Transparency::Shape);
    EXPECT_TRUE(Overlay.windowFlags() & Qt::X11BypassWindowManagerHint);
}

// The picture comes over the table in a window of its own, shaped to its non-black pixels: there
// the screen shows the picture, around them the table or the window beneath, as without it.
TEST_F(OverlayOnX11, AlarmPictureIsOnTheScreenOverTheTableWhileShown)
{
    int wrongDuringFlash = -1;
    int pictureOnScreen = 0;
    // The screen over the picture's area against the picture in its shape over the table.
    const auto measure = [&] {
        const QRect area = Picture()->geometry();
        const QImage screen = Other.Grab(area);
        const QImage picture = Picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage table = Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint onTable = area.topLeft() - Overlay.pos();
        wrongDuringFlash = 0;
        pictureOnScreen = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                QRgb expected = 0xFF000000 | TargetColour;
                if (Overlay.PictureShapeRegion().contains(QPoint(x, y))) {
                    expected = picture.pixel(x, y);
                    ++pictureOnScreen;
                } else if (table.pixel(onTable + QPoint(x, y)) != qRgb(0, 0, 0)) {
                    expected = table.pixel(onTable + QPoint(x, y));
                }
                wrongDuringFlash += (screen.pixel(x, y) | 0xFF000000) == expected ? 0 : 1;
            }
    };
    Overlay.PresentAlarm(QStringLiteral(KALVORA_RUNTIME_DIR "/alarm.png"), 1);
    // During the first flash (from 500 to 1000 ms), once the server has drawn the picture's window.
    bool flashed = false;
    WaitUntil(
        [&] {
            if (!Picture()->isVisible())
                return flashed;
            flashed = true;
            measure();
            return wrongDuringFlash == 0;
        },
        5000);
    EXPECT_TRUE(flashed);
    Other.Grab(QRect(0, 0, 1500, 900)).save(QStringLiteral("overlay-alarm-over-window.png"));
    ASSERT_TRUE(WaitUntil([&] { return Overlay.Presentation().Done(); }, 10000));

    EXPECT_EQ(wrongDuringFlash, 0);
    EXPECT_GT(pictureOnScreen, 40000) << "the picture was shown";
    EXPECT_FALSE(Overlay.PictureShapeRegion().contains(QPoint(0, 0)))
        << "the picture's transparent corner stays see-through";
    EXPECT_FALSE(Picture()->isVisible()) << "hidden again after the presentation";
    EXPECT_TRUE(ScreenShows(Painted())) << "the table is not whole again";
}

TEST_F(OverlayOnX11, ClicksPassThroughBlackPixelsAndTextTakesClicksAndKeys)
{
    Other.HeardButtonPress(Target);
    int overlayPresses = 0;
    PressCounter counter(overlayPresses);
    Overlay.installEventFilter(&counter);

    Other.Click(OverlayCorner + QPoint(900, 500));
    EXPECT_TRUE(WaitUntil([&] { return Other.HeardButtonPress(Target); }))
        << "a see-through pixel lets the click through";
    EXPECT_EQ(overlayPresses, 0);

    const QPoint text = TextPixel();
    ASSERT_TRUE(Overlay.ShapeRegion().contains(text));
    Other.Click(OverlayCorner + text);
    EXPECT_TRUE(WaitUntil([&] { return overlayPresses == 1; }));
    EXPECT_FALSE(Other.HeardButtonPress(Target)) << "the text takes the click";
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &Overlay; }))
        << "the click activates it";

    Other.PressKey(0xFF53); // Right
    EXPECT_TRUE(WaitUntil([&] { return Overlay.x() == OverlayCorner.x() + 10; }));
    EXPECT_EQ(Display().OverlayLeft, OverlayCorner.x() + 10);
}

TEST_F(OverlayOnX11, LockFollowsTheWindowAndEndsWhenItIsDestroyed)
{
    Overlay.ToggleFollow();
    ASSERT_TRUE(Overlay.Follow().Following());
    EXPECT_EQ(Overlay.Follow().TargetWindow(), Target);
    EXPECT_EQ(Overlay.Follow().TargetOffset().x(), InsideTarget.x());
    EXPECT_EQ(Overlay.Follow().TargetOffset().y(), InsideTarget.y());
    EXPECT_TRUE(Overlay.Follow().FollowsByEvents());
    EXPECT_EQ(Overlay.Follow().TrackingTimer(), nullptr) << "no polling where X11 tells of each move";
    EXPECT_EQ(LockImages, std::vector<bool>{true});

    const auto besideTarget = [&] { return Overlay.pos() == Other.Origin(Target) + InsideTarget; };
    Other.Move(Target, 300, 220);
    EXPECT_TRUE(WaitUntil(
        [&] { return Other.Origin(Target) != OverlayCorner - InsideTarget && besideTarget(); }, 1000));
    Other.Move(Target, 20, 30);
    EXPECT_TRUE(WaitUntil([&] { return Other.Origin(Target).x() < 300 && besideTarget(); }, 1000));
    // Each move is kept, so that the overlay stays where it was led when following ends.
    EXPECT_EQ(Display().OverlayLeft, Overlay.x());
    EXPECT_EQ(Display().OverlayTop, Overlay.y());

    // An arrow key moves and stores; the next turn puts the overlay back beside the target.
    const int followedLeft = Overlay.x();
    QTest::keyClick(&Overlay, Qt::Key_Left);
    EXPECT_EQ(Display().OverlayLeft, followedLeft - 10);
    EXPECT_TRUE(WaitUntil([&] { return Overlay.x() == followedLeft; }, 500));

    Other.Destroy(Target);
    Target = XCB_NONE;
    EXPECT_TRUE(WaitUntil([&] { return !Overlay.Follow().Following(); }, 300)) << "at its destruction event";
    EXPECT_EQ(Overlay.Follow().TargetWindow(), 0u);
    EXPECT_FALSE(Overlay.Follow().FollowsByEvents());
    EXPECT_EQ(LockImages, (std::vector<bool>{true, false}));
    // The next fetch puts the overlay where following left it, not back at its old place.
    const QPoint ledTo = Overlay.pos();
    Overlay.ShowNews();
    EXPECT_EQ(Overlay.pos(), ledTo);

    // Lock again on a new window: a new watch, working the same way.
    Target = Other.CreateWindow(QRect(0, 0, 400, 300), TargetColour);
    Overlay.move(Other.Origin(Target) + QPoint(10, 10));
    Overlay.ToggleFollow();
    ASSERT_TRUE(Overlay.Follow().Following());
    EXPECT_EQ(Overlay.Follow().TargetWindow(), Target);
    Overlay.ToggleFollow();
    EXPECT_FALSE(Overlay.Follow().Following());
    EXPECT_FALSE(Overlay.Follow().FollowsByEvents());
    EXPECT_EQ(LockImages, (std::vector<bool>{true, false, true, false}));
}

TEST_F(OverlayOnX11, LockNeedsAWindowOtherThanTheMainWindow)
{
    struct Case
    {
        const char* name;
        QPoint corner;
        bool mainWindowThere;
    };
    QWidget mainWindow;
    mainWindow.setGeometry(QRect(1500, 850, 300, 200));
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    const auto mainWindowId = static_cast<xcb_window_t>(mainWindow.winId());
    ASSERT_TRUE(WaitUntil([&] { return Other.Origin(mainWindowId) == mainWindow.geometry().topLeft(); }))
        << "the main window is not where the lock would find it";
    // A screen corner away from both windows (a window manager may have placed them anywhere).
    const QRect taken = QRect(Other.Origin(Target), TargetBounds.size()).adjusted(-40, -40, 40, 40);
    QPoint bare;
    for (const QPoint corner : {QPoint(1915, 5), QPoint(1915, 1075), QPoint(5, 1075), QPoint(5, 5)})
        if (!taken.contains(corner) &&
            !mainWindow.frameGeometry().adjusted(-40, -40, 40, 40).contains(corner))
            bare = corner;
    const Case cases[] = {
        {"nothing but the screen under the corner", bare, false},
        {"the main window under the corner", mainWindow.geometry().topLeft() + QPoint(20, 20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockImages.clear();
        Overlay.move(c.corner);
        ASSERT_TRUE(WaitUntil([&] { return Other.Origin(OverlayId()) == c.corner; }));
        Overlay.ToggleFollow();
        EXPECT_FALSE(Overlay.Follow().Following());
        EXPECT_EQ(Overlay.Follow().TargetWindow(), 0u);
        EXPECT_FALSE(Overlay.Follow().FollowsByEvents());
        EXPECT_EQ(LockImages, std::vector<bool>{false});
    }

    Overlay.hide();
    Overlay.move(OverlayCorner);
    LockImages.clear();
    Overlay.ToggleFollow();
    EXPECT_FALSE(Overlay.Follow().Following()) << "a hidden overlay does not lock";
    EXPECT_TRUE(LockImages.empty());
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {.Run = [](int& argc, char** argv) {
                         QApplication app(argc, argv);
                         qInstallMessageHandler(RecordWarnings);
                         return RUN_ALL_TESTS();
                     }});
}
