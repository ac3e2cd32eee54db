// The overlay on a real X server: see-through and click-through pixels over another client's
// window, the alarm picture in the shape, keys after a click on the text, and follow mode against a
// window that the test moves and destroys. Screen pixels are read from the root window.
#include "overlay/TFormTransparent.h"

#include "OverlayTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>

namespace {

QStringList QtWarnings;

void RecordWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        QtWarnings.push_back(message);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 2000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

// Another X client, as a trading terminal would be: its own connection, its own windows.
class OtherClient
{
public:
    OtherClient() : Connection(xcb_connect(nullptr, nullptr))
    {
        Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    }
    ~OtherClient() { xcb_disconnect(Connection); }

    // A window filled with the 24-bit colour rgb that hears button presses.
    xcb_window_t CreateWindow(QRect bounds, uint32_t rgb)
    {
        const xcb_window_t window = xcb_generate_id(Connection);
        const uint32_t values[] = {rgb, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, Screen->root,
                          static_cast<int16_t>(bounds.x()), static_cast<int16_t>(bounds.y()),
                          static_cast<uint16_t>(bounds.width()), static_cast<uint16_t>(bounds.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(Connection, window);
        Sync();
        // A window manager maps (and places) the window in its own time.
        WaitUntil([&] { return Viewable(window); });
        QTest::qWait(100);
        return window;
    }
    bool Viewable(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, window),
                                            nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    // Where the window's top-left corner is on the screen (a window manager may have placed it).
    QPoint Origin(xcb_window_t window)
    {
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(
                Connection, xcb_translate_coordinates(Connection, window, Screen->root, 0, 0), nullptr),
            &std::free);
        return origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint();
    }
    void Move(xcb_window_t window, int x, int y)
    {
        const uint32_t values[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
        xcb_configure_window(Connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        Sync();
    }
    void Destroy(xcb_window_t window)
    {
        xcb_destroy_window(Connection, window);
        Sync();
    }
    // The screen's pixels in rect, as the X server composes them.
    QImage Grab(QRect rect)
    {
        const auto cookie =
            xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Screen->root, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(Connection, cookie, nullptr), &std::free);
        if (!reply)
            return {};
        const QImage image(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                           QImage::Format_RGB32);
        return image.copy();
    }
    void Click(QPoint screen)
    {
        xcb_test_fake_input(Connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Screen->root,
                            static_cast<int16_t>(screen.x()), static_cast<int16_t>(screen.y()), 0);
        xcb_test_fake_input(Connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(Connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    void PressKey(xcb_keysym_t keysym)
    {
        const xcb_keycode_t code = KeyCode(keysym);
        xcb_test_fake_input(Connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(Connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    // Whether window has heard a button press since the last question.
    bool HeardButtonPress(xcb_window_t window)
    {
        bool heard = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(Connection)) {
            if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
                reinterpret_cast<xcb_button_press_event_t*>(event)->event == window)
                heard = true;
            std::free(event);
        }
        return heard;
    }
    // The atom names in the window's _NET_WM_STATE.
    QStringList WindowStates(xcb_window_t window)
    {
        const auto state =
            xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, 13, "_NET_WM_STATE"), nullptr);
        const auto property = xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, window, state->atom, XCB_ATOM_ATOM, 0, 64), nullptr);
        QStringList names;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property));
        for (int i = 0; i < xcb_get_property_value_length(property) / 4; ++i) {
            const auto name =
                xcb_get_atom_name_reply(Connection, xcb_get_atom_name(Connection, atoms[i]), nullptr);
            names.push_back(
                QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)));
            std::free(name);
        }
        std::free(property);
        std::free(state);
        return names;
    }
    void Sync()
    {
        std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    }

private:
    xcb_keycode_t KeyCode(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(Connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
            xcb_get_keyboard_mapping_reply(
                Connection,
                xcb_get_keyboard_mapping(Connection, setup->min_keycode, static_cast<uint8_t>(count)),
                nullptr),
            &std::free);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i)
            if (syms[i] == keysym)
                return static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        return 0;
    }

    xcb_connection_t* Connection;
    xcb_screen_t* Screen;
};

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
        Target = Other.CreateWindow(TargetBounds, TargetColour);
        OverlayCorner = Other.Origin(Target) + InsideTarget;
        Shared.DataFolder = Folder.path() + QLatin1Char('/');
        Shared.FeedSource = QStringLiteral("Server");
        Shared.News = TodaysNews();
        Shared.OverlayLeft = OverlayCorner.x();
        Shared.OverlayTop = OverlayCorner.y();
        Overlay.SetMessageFunction([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
        Overlay.ShowNews();
        Overlay.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Overlay));
        QTest::qWait(300);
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
        QRect widest;
        for (const QRect& rect : Overlay.ShapeRegion())
            if (rect.top() == Overlay.ShapeRegion().boundingRect().top() && rect.width() > widest.width())
                widest = rect;
        return widest.center();
    }

    // Compares the screen over the overlay with what the overlay painted: its black pixels must
    // show the window beneath, all others themselves. Gives the number of wrong pixels.
    int WrongPixels(const QImage& painted)
    {
        const QImage screen = Other.Grab(QRect(Overlay.pos(), Overlay.size()));
        int wrong = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb mine = painted.pixel(x, y);
                const QRgb expected = mine == qRgb(0, 0, 0) ? (0xFF000000 | TargetColour) : mine;
                wrong += (screen.pixel(x, y) | 0xFF000000) == expected ? 0 : 1;
            }
        return wrong;
    }

    QTemporaryDir Folder;
    OtherClient Other;
    QPoint OverlayCorner;
    xcb_window_t Target = XCB_NONE;
    SharedValues Shared;
    FakeMainWindow Main;
    TFormTransparent Overlay{Shared, Main};
};

TEST_F(OverlayOnX11, BlackPixelsShowTheWindowBeneathAndTextStaysOpaque)
{
    const QImage painted = Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(WrongPixels(painted), 0);

    Other.Grab(QRect(0, 0, 1500, 900)).save(QStringLiteral("overlay-over-window.png"));

    // Larger text covers pixels that were see-through: the shape follows the paint.
    QTest::keyClick(&Overlay, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&Overlay, Qt::Key_Up, Qt::ShiftModifier);
    QTest::qWait(300);
    const QImage larger = Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(larger, painted);
    EXPECT_EQ(WrongPixels(larger), 0);
}

TEST_F(OverlayOnX11, StaysOnTopAndOffTheTaskBar)
{
    const QStringList states = Other.WindowStates(static_cast<xcb_window_t>(Overlay.winId()));
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
        << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")))
        << states.join(' ').toStdString();
    // An ordinary window, neither a tool window nor one the window manager never focuses, so that a
    // click gives it the keyboard.
    EXPECT_EQ(Overlay.windowType(), Qt::Window);
    EXPECT_FALSE(Overlay.windowFlags() & (Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus));
}

TEST_F(OverlayOnX11, AlarmPictureJoinsTheShapeWhileShown)
{
    QImage duringFlash;
    int wrongDuringFlash = -1;
    // The first flash runs from 500 to 1000 ms.
    QTimer::singleShot(750, [&] {
        QTest::qWait(50);
        duringFlash = Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32);
        wrongDuringFlash = WrongPixels(duringFlash);
        Other.Grab(QRect(0, 0, 1500, 900)).save(QStringLiteral("overlay-alarm-over-window.png"));
    });
    Overlay.TriggerAlarm(QStringLiteral(KALVORA_RUNTIME_DIR "/alarm.png"), 1);

    EXPECT_EQ(wrongDuringFlash, 0);
    const QPoint pictureMiddle = Overlay.ImageAlarm->geometry().center();
    EXPECT_NE(duringFlash.pixel(pictureMiddle), qRgb(0, 0, 0)) << "the picture was painted";
    EXPECT_TRUE(Overlay.ShapeRegion().contains(Overlay.ImageAlarm->geometry().topLeft()) == false)
        << "the picture's transparent corner stays see-through";
    QTest::qWait(100);
    EXPECT_FALSE(Overlay.ShapeRegion().contains(pictureMiddle)) << "hidden again after the presentation";
    EXPECT_EQ(WrongPixels(Overlay.grab().toImage().convertToFormat(QImage::Format_RGB32)), 0);
}

TEST_F(OverlayOnX11, ClicksPassThroughBlackPixelsAndTextTakesClicksAndKeys)
{
    Other.HeardButtonPress(Target);
    int overlayPresses = 0;
    struct PressCounter : QObject
    {
        int& Count;
        explicit PressCounter(int& count) : Count(count) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            Count += event->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } counter(overlayPresses);
    Overlay.installEventFilter(&counter);

    Other.Click(OverlayCorner + QPoint(900, 500));
    QTest::qWait(100);
    EXPECT_TRUE(Other.HeardButtonPress(Target)) << "a see-through pixel lets the click through";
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
    EXPECT_EQ(Shared.OverlayLeft, OverlayCorner.x() + 10);
}

TEST_F(OverlayOnX11, LockFollowsTheWindowAndEndsWhenItIsDestroyed)
{
    Overlay.SpeedButton10Click();
    ASSERT_TRUE(Shared.FollowTarget);
    EXPECT_EQ(Overlay.TargetWnd, Target);
    EXPECT_EQ(Overlay.TargetOffsetX, InsideTarget.x());
    EXPECT_EQ(Overlay.TargetOffsetY, InsideTarget.y());
    ASSERT_NE(Overlay.TrackTimer, nullptr);
    EXPECT_EQ(Overlay.TrackTimer->interval(), 100);
    EXPECT_EQ(Main.LockImages, std::vector<bool>{true});

    const auto besideTarget = [&] { return Overlay.pos() == Other.Origin(Target) + InsideTarget; };
    Other.Move(Target, 300, 220);
    EXPECT_TRUE(WaitUntil(
        [&] { return Other.Origin(Target) != OverlayCorner - InsideTarget && besideTarget(); }, 1000));
    Other.Move(Target, 20, 30);
    EXPECT_TRUE(WaitUntil([&] { return Other.Origin(Target).x() < 300 && besideTarget(); }, 1000));
    EXPECT_EQ(Shared.OverlayLeft, OverlayCorner.x()) << "following leaves the chosen position alone";
    EXPECT_EQ(Shared.OverlayTop, OverlayCorner.y());

    // An arrow key moves and stores; the next tick puts the overlay back beside the target.
    const int followedLeft = Overlay.x();
    QTest::keyClick(&Overlay, Qt::Key_Left);
    EXPECT_EQ(Shared.OverlayLeft, followedLeft - 10);
    EXPECT_TRUE(WaitUntil([&] { return Overlay.x() == followedLeft; }, 500));

    Other.Destroy(Target);
    Target = XCB_NONE;
    EXPECT_TRUE(WaitUntil([&] { return !Shared.FollowTarget; }, 300)) << "within a tick or two";
    EXPECT_EQ(Overlay.TargetWnd, 0u);
    EXPECT_EQ(Overlay.TrackTimer, nullptr);
    EXPECT_EQ(Main.LockImages, (std::vector<bool>{true, false}));

    // Lock again on a new window: a new tracking timer, working the same way.
    Target = Other.CreateWindow(QRect(0, 0, 400, 300), TargetColour);
    Overlay.move(Other.Origin(Target) + QPoint(10, 10));
    Overlay.SpeedButton10Click();
    ASSERT_TRUE(Shared.FollowTarget);
    EXPECT_EQ(Overlay.TargetWnd, Target);
    Overlay.SpeedButton10Click();
    EXPECT_FALSE(Shared.FollowTarget);
    EXPECT_EQ(Overlay.TrackTimer, nullptr);
    EXPECT_EQ(Main.LockImages, (std::vector<bool>{true, false, true, false}));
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
    QTest::qWait(100);
    Main.Window = &mainWindow;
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
        Main.LockImages.clear();
        Overlay.move(c.corner);
        QTest::qWait(50);
        Overlay.SpeedButton10Click();
        EXPECT_FALSE(Shared.FollowTarget);
        EXPECT_EQ(Overlay.TargetWnd, 0u);
        EXPECT_EQ(Overlay.TrackTimer, nullptr);
        EXPECT_EQ(Main.LockImages, std::vector<bool>{false});
    }

    Overlay.hide();
    Overlay.move(OverlayCorner);
    Main.LockImages.clear();
    Overlay.SpeedButton10Click();
    EXPECT_FALSE(Shared.FollowTarget) << "a hidden overlay does not lock";
    EXPECT_TRUE(Main.LockImages.empty());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // CTest runs tests side by side on one X server; these compare screen pixels, so one at a time.
    const QByteArray lockPath = QDir::tempPath().toLocal8Bit() + "/kalvora-overlay-x11-" +
                                qgetenv("DISPLAY").replace('/', '_') + ".lock";
    const int lock = open(lockPath.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    qInstallMessageHandler(RecordWarnings);
    return RUN_ALL_TESTS();
}
