// One copy of the desktop program per data folder, on an X server of its own under openbox: a second
// start shows the running copy's window, restored and raised, and ends at once; a lock left by a
// killed copy does not stop the next start.
#include "tests/support/FullFileSystem.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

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

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Home.isValid()); }

    // Starts the program in home (the test's own home folder unless given).
    void Start(QProcess& process, const QString& home = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.isEmpty() ? Home.path() : home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.path() + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.path());
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(environment);
        // Standard error is kept for the test to read.
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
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
    XClient Display;
};

TEST_F(SingleInstanceTest, ASecondStartShowsTheRunningWindowAndEnds)
{
    Start(First);
    ASSERT_TRUE(WaitUntil([&] { return Display.ClientTitled("Kalvora") != XCB_NONE; }, 20000))
        << "no main window";
    const xcb_window_t window = Display.ClientTitled("Kalvora");
    ASSERT_TRUE(WaitUntil([&] { return Display.Viewable(window); }, 5000));
    Display.Iconify(window);
    ASSERT_TRUE(WaitUntil([&] { return !Display.Viewable(window); }, 5000))
        << "the window manager did not iconify it";

    QElapsedTimer clock;
    clock.start();
    Start(Second);
    ASSERT_TRUE(Second.waitForFinished(5000)) << "the second start kept running";
    std::printf("the second start ended after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return Display.Viewable(window); }, 3000))
        << "the running window was not restored";
    EXPECT_EQ(First.state(), QProcess::Running);
    EXPECT_EQ(Display.ClientTitled("Kalvora"), window) << "one main window only";
}

TEST_F(SingleInstanceTest, ALockLeftByAKilledCopyDoesNotStopTheNextStart)
{
    Start(First);
    ASSERT_TRUE(WaitUntil([&] { return Display.ClientTitled("Kalvora") != XCB_NONE; }, 20000));
    First.kill();
    ASSERT_TRUE(First.waitForFinished(5000));
    ASSERT_TRUE(WaitUntil([&] { return Display.ClientTitled("Kalvora") == XCB_NONE; }, 5000));
    ASSERT_TRUE(QFile::exists(Home.path() + QStringLiteral("/Documents/Kalvora/.kalvora.lock")))
        << "the lock stays";

    Start(Second);
    EXPECT_TRUE(WaitUntil([&] { return Display.ClientTitled("Kalvora") != XCB_NONE; }, 20000))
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
    Start(First, readOnlyHome.Path());
    EXPECT_TRUE(WaitUntil([&] { return Display.ClientTitled("Kalvora") != XCB_NONE; }, 20000))
        << "it did not start";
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
    return RunXTests(argc, argv, {.WindowManager = true});
}
