// The main window and its dialogs under a window manager (openbox) on their own X server: the
// program's dialogs and message boxes stay above the always-on-top overlay, also when a refetch
// raises the overlay while one is open, and the window manager is not asked for a maximise.
#include "app/KalvoraApplication.h"
#include "desktop/MessageBox.h"
#include "mainwindow/MainWindow.h"
#include "overlay/OverlayWindow.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/support/FindChild.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/PageControl.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLayout>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

class UnderAWindowManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        Paths = FixFolders(Temp.path(), QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"));
        // One event on the windows' day.
        const QDateTime soon(QDate(2026, 3, 5), QTime(12, 10), Qt::UTC);
        Feed = QStringLiteral("<weeklyevents><event><title>Test Event</title><country>USD</country>"
                              "<date>%1</date><time>%2</time><impact>High</impact></event></weeklyevents>")
                   .arg(soon.toString(QStringLiteral("MM-dd-yyyy")),
                        soon.toString(QStringLiteral("h:mmap")).toLower())
                   .toStdString();
        Server.Server.Get(
            "/ff_calendar_thisweek.xml",
            [this](const httplib::Request&, httplib::Response& res) { res.set_content(Feed, "text/xml"); });
        SessionOptions options;
        options.FeedUrl = Server.Url("/ff_calendar_thisweek.xml");
        options.DataFolder = Paths.DataFolder;
        options.Clock = [] { return EncodeDate(2026, 3, 5) + EncodeTime(12, 0, 0, 0); };
        Run = std::make_unique<Session>(options, Settings);
        Overlay = std::make_unique<OverlayWindow>(*Run, Paths);
        Form = std::make_unique<MainWindow>(*Run, *Overlay, Paths);
        Form->Start();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // The overlay covers the middle of the screen, where the dialogs open.
        Settings.Edit([](SettingValues& values) {
            values.Display.OverlayLeft = 300;
            values.Display.OverlayTop = 200;
        });
        Form->findChild<QToolButton*>(QStringLiteral("fetchButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Overlay->isVisible(); }, 20000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Overlay.get()));
        // On the screen where it is, shaped, beside the main window that openbox manages.
        const auto overlay = static_cast<xcb_window_t>(Overlay->winId());
        ASSERT_TRUE(WaitUntil([&] {
            return X.Viewable(overlay) && X.Origin(overlay) == Overlay->pos() && X.BoundingShaped(overlay) &&
                   X.Managed(static_cast<xcb_window_t>(Form->winId()));
        }));
    }
    void TearDown() override
    {
        Form.reset();
        Overlay.reset();
        Run.reset();
    }

    QTemporaryDir Temp;
    Folders Paths;
    SettingsModel Settings;
    std::string Feed;
    LocalHttpServer Server;
    std::unique_ptr<Session> Run;
    std::unique_ptr<OverlayWindow> Overlay;
    std::unique_ptr<MainWindow> Form;
    XClient X;
};

TEST_F(UnderAWindowManager, DialogsAndMessageBoxesStayAboveTheOverlay)
{
    struct Case
    {
        const char* Name;
        std::function<void()> Open; // returns when the dialog has closed
    };
    const Case cases[] = {
        {"the colour chooser",
         [this] {
             QTest::mouseClick(Form->findChild<QWidget*>(QStringLiteral("highColourPanel")), Qt::LeftButton);
         }},
        {"the pause file's chooser",
         [this] {
             PageControl<QWidget>(Form.get(), "choosePauseFileButton")->setFocus();
             QMetaObject::invokeMethod(Form.get(), &MainWindow::ChoosePauseFile);
         }},
        {"a message box", [] { ShowMessageBox(QStringLiteral("A message")); }},
        {"the error report's box", [] { ShowMessageBox(QStringLiteral("An error"), QMessageBox::Critical); }},
    };
    const auto overlayPlace = [this] { return X.StackingPlace(static_cast<xcb_window_t>(Overlay->winId())); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int atOpen = -1, afterRefetch = -1, overlayAtOpen = -1, overlayAfterRefetch = -1;
        // Once the dialog is open: active, its window managed, the overlay given way to it.
        QElapsedTimer sinceOpening;
        sinceOpening.start();
        QTimer opened;
        opened.setInterval(10);
        QObject::connect(&opened, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if ((dialog == nullptr || !dialog->isActiveWindow() || !Overlay->GivesWay() ||
                 !X.Managed(static_cast<xcb_window_t>(dialog->winId()))) &&
                sinceOpening.elapsed() < 10000)
                return;
            opened.stop();
            ASSERT_NE(dialog, nullptr);
            const auto dialogWindow = static_cast<xcb_window_t>(dialog->winId());
            // The window manager raises the active dialog in its own time.
            WaitUntil([&] { return X.StackingPlace(dialogWindow) > overlayPlace(); }, 3000);
            atOpen = X.StackingPlace(dialogWindow);
            overlayAtOpen = overlayPlace();
            // The thirtieth minute refetches and raises the overlay while the dialog is open.
            for (int tick = 1; tick <= 30; ++tick)
                Run->MinuteTick();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !Run->FetchRunning(); }, 10000));
            // What the refetch asked of the server, and of the window manager, has been done.
            RunPostedEvents();
            QGuiApplication::sync();
            EXPECT_TRUE(X.WindowManagerRoundTrip());
            afterRefetch = X.StackingPlace(dialogWindow);
            overlayAfterRefetch = overlayPlace();
            static_cast<QDialog*>(dialog)->reject();
        });
        opened.start();
        c.Open();
        EXPECT_GT(atOpen, overlayAtOpen) << "opened beneath the overlay";
        EXPECT_GT(afterRefetch, overlayAfterRefetch) << "the refetch put the overlay over it";
    }
}

// While the user works in the main window, the overlay gives way to it: the window is above the
// overlay, and a click on Fetch under the overlay's text reaches the button. Another application
// activated, the overlay is on top of everything again.
TEST_F(UnderAWindowManager, TheActiveMainWindowIsAboveTheOverlayAndTakesItsClicks)
{
    auto* fetch = Form->findChild<QToolButton*>(QStringLiteral("fetchButton"));
    int presses = 0;
    QObject::connect(fetch, &QToolButton::clicked, [&presses] { ++presses; });
    // The overlay's text over the Fetch button: a pixel of its status line on the button's middle.
    QPoint text;
    for (const QRect& rect : Overlay->ShapeRegion())
        if (rect.width() > 4) {
            text = rect.center();
            break;
        }
    ASSERT_FALSE(text.isNull()) << "the overlay shows no text";
    const QPoint button = fetch->mapToGlobal(fetch->rect().center());
    Overlay->MoveTo(button - text);
    const auto frameOf = [this](QWidget* window) {
        return X.TopLevelOf(static_cast<xcb_window_t>(window->winId()));
    };
    const auto above = [this](xcb_window_t upper, xcb_window_t lower) {
        return QTest::qWaitFor([&] { return X.StackingPlace(upper) > X.StackingPlace(lower); }, 3000);
    };
    // Another application's window, far from both windows of the program, so that a click lands on it.
    QRect far(1400, 760, 480, 280);
    if (Form->frameGeometry().intersects(far))
        far.moveLeft(20);
    const xcb_window_t other = X.CreateWindow(far, 0x405060);
    const QPoint onOther = X.Origin(other) + QPoint(far.width() / 2, far.height() / 2);

    // The user is in the other application: the overlay is on top of everything.
    X.Click(onOther);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Overlay->GivesWay(); }, 3000));
    EXPECT_TRUE(above(frameOf(Overlay.get()), frameOf(Form.get())))
        << "the overlay is not over the main window";
    EXPECT_TRUE(above(frameOf(Overlay.get()), X.TopLevelOf(other)));

    // The user comes to the main window (a click on its status bar, clear of the overlay).
    const QWidget* status = Form->findChild<QWidget*>(QStringLiteral("statusBar"));
    X.Click(status->mapToGlobal(QPoint(status->width() - 20, status->height() / 2)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Overlay->GivesWay(); }, 3000));
    EXPECT_TRUE(above(frameOf(Form.get()), frameOf(Overlay.get())))
        << "the active main window is beneath the overlay";
    X.Click(button);
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 3000)) << "the overlay took the click on Fetch";

    // Back in the other application: the overlay is on top again.
    X.Click(onOther);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Overlay->GivesWay(); }, 3000));
    EXPECT_TRUE(above(frameOf(Overlay.get()), frameOf(Form.get())));
    X.Destroy(other);
}

// The main window can be resized down to its layouts' least size, and it asks the window manager for
// no maximise (a maximised window would show nothing more). openbox offers a maximise to every
// window it may resize all the same, and draws its button: with its default theme in the enabled look.
TEST_F(UnderAWindowManager, TheMainWindowIsResizableAndAsksForNoMaximise)
{
    const auto window = static_cast<xcb_window_t>(Form->winId());
    const std::vector<uint32_t> motif = X.Property(window, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[1] & 16u, 0u) << "the maximise function";
    EXPECT_EQ(motif[2] & 64u, 0u) << "the maximise button";
    EXPECT_NE(motif[1] & 2u, 0u) << "the resize function";
    EXPECT_EQ(Form->minimumSize(), Form->layout()->totalMinimumSize());
    EXPECT_LT(Form->minimumSize().width(), Form->maximumSize().width());
    QStringList allowed;
    for (const uint32_t atom : X.Property(window, "_NET_WM_ALLOWED_ACTIONS"))
        allowed << X.AtomName(atom);
    EXPECT_TRUE(allowed.contains(QLatin1String("_NET_WM_ACTION_RESIZE"))) << allowed.join(u' ').toStdString();
    QDir().mkpath(QStringLiteral(KALVORA_SCREENSHOT_DIR));
    const QRect frame = Form->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height() - Form->height())
        .save(QStringLiteral(KALVORA_SCREENSHOT_DIR "/main-window-title-bar-openbox.png"));
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {.WindowManager = true, .Run = [](int& argc, char** argv) {
                                      KalvoraApplication app(argc, argv);
                                      return RUN_ALL_TESTS();
                                  }});
}
