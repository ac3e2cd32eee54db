// The main of the tests that need an X server.
#include "tests/support/XTestMain.h"

#include "tests/support/DesktopProgram.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<DesktopProgram> Manager;

// Skips every test, saying why: what they need could not be started.
class Unavailable final : public ::testing::Environment
{
public:
    explicit Unavailable(std::string why) : Why(std::move(why)) {}
    void SetUp() override { GTEST_SKIP() << Why; }

private:
    std::string Why;
};

} // namespace

int RunXTests(int argc, char** argv, const XTestSetUp& setUp)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const XServer server(setUp.Screens);
    // Without its own Xvfb a test runs on the display it was given; two monitors cannot be had so.
    if (!server.IsRunning() && setUp.Screens == XServer::Screens::TwoMonitors) {
        ::testing::AddGlobalTestEnvironment(
            new Unavailable("no X server with two monitors (Xorg with the dummy driver needs root)"));
        return RUN_ALL_TESTS();
    }
    if (!server.IsRunning() && setUp.Screens == XServer::Screens::XWayland) {
        ::testing::AddGlobalTestEnvironment(new Unavailable("weston with Xwayland did not start"));
        return RUN_ALL_TESTS();
    }
    if (setUp.WindowManager) {
        Manager = std::make_unique<DesktopProgram>(DesktopProgram::Kind::WindowManager);
        if (!Manager->IsRunning())
            ::testing::AddGlobalTestEnvironment(new Unavailable("openbox is not installed"));
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    if (setUp.Run) {
        status = setUp.Run(argc, argv);
    } else {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    Manager.reset();
    return status;
}

void EndWindowManager()
{
    Manager.reset();
}
