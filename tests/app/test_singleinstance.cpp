// One copy of the desktop program per data folder, on an X server of its own under openbox: a second
// start shows the running copy's window, restored and raised, and ends at once; a lock left by a
// killed copy does not stop the next start.
#include "tests/support/FullFileSystem.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/WindowManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

bool WindowManagerRunning = false;

// The X side: the program's main window, its state, and a request to iconify it.
class X
{
public:
    X() : Connection(xcb_connect(nullptr, nullptr))
    {
        Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
    }
    ~X() { xcb_disconnect(Connection); }

    // The client window titled "Kalvora" among the window manager's clients, or none.
    xcb_window_t MainWindow()
    {
        for (const xcb_window_t window : Property(Root, "_NET_CLIENT_LIST"))
            if (Title(window) == "Kalvora")
                return window;
        return XCB_NONE;
    }

    bool Viewable(xcb_window_t window)
    {
        auto* attributes = xcb_get_window_attributes_reply(
            Connection, xcb_get_window_attributes(Connection, window), nullptr);
        const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // Asks the window manager to iconify the window, as a click on its minimise button does.
    void Iconify(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = Atom("WM_CHANGE_STATE");
        message.data.data32[0] = 3; // IconicState
        xcb_send_event(Connection, 0, Root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(Connection);
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    std::vector<xcb_window_t> Property(xcb_window_t window, const char* name)
    {
        auto* reply = xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, window, Atom(name), XCB_ATOM_WINDOW, 0, 256),
            nullptr);
        std::vector<xcb_window_t> values;
        if (reply != nullptr) {
            const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }
    QByteArray Title(xcb_window_t window)
    {
        auto* reply = xcb_get_property_reply(
            Connection,
            xcb_get_property(Connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        const QByteArray title = reply != nullptr
                                     ? QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                                  xcb_get_property_value_length(reply))
                                     : QByteArray();
        std::free(reply);
        return title;
    }

    xcb_connection_t* Connection;
    xcb_window_t Root = XCB_NONE;
};

template <class Condition> bool WaitFor(Condition condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!WindowManagerRunning)
            GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(Home.isValid());
    }

    void Start(QProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), Home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.path());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"), {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    void TearDown() override
    {
        for (QProcess* process : {&First, &Second})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    QTemporaryDir Home;
    QProcess First;
    QProcess Second;
    X Display;
};

TEST_F(SingleInstanceTest, ASecondStartShowsTheRunningWindowAndEnds)
{
    Start(First);
    ASSERT_TRUE(WaitFor([&] { return Display.MainWindow() != XCB_NONE; }, 20000)) << "no main window";
    const xcb_window_t window = Display.MainWindow();
    ASSERT_TRUE(WaitFor([&] { return Display.Viewable(window); }, 5000));
    Display.Iconify(window);
    ASSERT_TRUE(WaitFor([&] { return !Display.Viewable(window); }, 5000))
        << "the window manager did not iconify it";

    QElapsedTimer clock;
    clock.start();
    Start(Second);
    ASSERT_TRUE(Second.waitForFinished(5000)) << "the second start kept running";
    std::printf("the second start ended after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return Display.Viewable(window); }, 3000))
        << "the running window was not restored";
    EXPECT_EQ(First.state(), QProcess::Running);
    EXPECT_EQ(Display.MainWindow(), window) << "one main window only";
}

TEST_F(SingleInstanceTest, ALockLeftByAKilledCopyDoesNotStopTheNextStart)
{
    Start(First);
    ASSERT_TRUE(WaitFor([&] { return Display.MainWindow() != XCB_NONE; }, 20000));
    First.kill();
    ASSERT_TRUE(First.waitForFinished(5000));
    ASSERT_TRUE(WaitFor([&] { return Display.MainWindow() == XCB_NONE; }, 5000));
    ASSERT_TRUE(QFile::exists(Home.path() + QStringLiteral("/Documents/Kalvora/.kalvora.lock")))
        << "the lock stays";

    Start(Second);
    EXPECT_TRUE(WaitFor([&] { return Display.MainWindow() != XCB_NONE; }, 20000))
        << "the stale lock stopped the start";
    EXPECT_EQ(Second.state(), QProcess::Running);
}

// A data folder that takes no lock (read-only) does not stop the start: the program runs and says
// once that a second copy cannot be detected.
TEST_F(SingleInstanceTest, AReadOnlyDataFolderDoesNotStopTheStart)
{
    FullFileSystem readOnlyHome(1024);
    if (!readOnlyHome.IsMounted())
        GTEST_SKIP() << "no file system can be mounted here";
    ASSERT_TRUE(QDir().mkpath(readOnlyHome.FilePath(QStringLiteral("Documents/Kalvora"))));
    ASSERT_TRUE(readOnlyHome.MakeReadOnly());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), readOnlyHome.Path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    First.setProcessEnvironment(environment);
    First.start(QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"), {});
    ASSERT_TRUE(First.waitForStarted(5000));
    EXPECT_TRUE(WaitFor([&] { return Display.MainWindow() != XCB_NONE; }, 20000)) << "it did not start";
    EXPECT_EQ(First.state(), QProcess::Running);
    First.terminate();
    First.waitForFinished(5000);
    const QString said = QString::fromUtf8(First.readAllStandardError());
    EXPECT_EQ(said.count(QStringLiteral("a second copy of Kalvora cannot be detected")), 1)
        << said.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const PrivateXServer xServer;
    const WindowManager windowManager;
    WindowManagerRunning = windowManager.IsRunning();
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
