// A follow lock brought back at a start, on a real X server: the window under the overlay's corner is
// followed again only when its class and title are the ones followed at the end of the last run.
#include "overlay/OverlayWindow.h"

#include "OverlayTestSupport.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XTestMain.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Names window as a window manager shows it: WM_CLASS (instance and class) and _NET_WM_NAME.
void NameWindow(xcb_window_t window, const QByteArray& className, const QByteArray& title)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    };
    const QByteArray classes = className.toLower() + '\0' + className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(classes.size()), classes.constData());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                        8, uint32_t(title.size()), title.constData());
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

TEST(FollowRestore, LocksAgainOnlyOntoTheWindowOfTheSameClassAndTitle)
{
    XClient other;
    const xcb_window_t terminal = other.CreateWindow(QRect(100, 100, 800, 500), 0x2060C0);
    NameWindow(terminal, "Terminal", "EURUSD,H1 — Trading terminal");

    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(TodaysNews(), FeedSource::Server);
    run.Settings.Edit([&](SettingValues& values) {
        values.Display.OverlayLeft = other.Origin(terminal).x() + 40;
        values.Display.OverlayTop = other.Origin(terminal).y() + 40;
    });
    OverlayWindow overlay(*run, run.Paths);
    overlay.ShowNews();
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));

    struct Case
    {
        const char* Name;
        WindowSystem::WindowName Saved;
        bool Locked;
    };
    const Case cases[] = {
        {"another title (another chart in the same program)",
         {"Terminal", "GBPUSD,H1 — Trading terminal"},
         false},
        {"another program", {"Editor", "EURUSD,H1 — Trading terminal"}, false},
        {"the window followed at the end", {"Terminal", "EURUSD,H1 — Trading terminal"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(overlay.RestoreFollow(c.Saved), c.Locked);
        EXPECT_EQ(overlay.Follow().Following(), c.Locked);
    }
    EXPECT_EQ(overlay.Follow().TargetWindow(), terminal);
    // What the next end of the run keeps for the start after it.
    EXPECT_EQ(overlay.Follow().TargetName(),
              (WindowSystem::WindowName{"Terminal", "EURUSD,H1 — Trading terminal"}));

    // The followed window moves: the restored lock follows it.
    const QPoint offset = overlay.pos() - other.Origin(terminal);
    other.Move(terminal, 300, 260);
    EXPECT_TRUE(WaitUntil([&] { return overlay.pos() == other.Origin(terminal) + offset; }, 2000));

    // Nothing under the corner any more: nothing to lock onto.
    overlay.ToggleFollow();
    ASSERT_FALSE(overlay.Follow().Following());
    other.Destroy(terminal);
    EXPECT_FALSE(overlay.RestoreFollow({"Terminal", "EURUSD,H1 — Trading terminal"}));
}

} // namespace

int main(int argc, char** argv)
{
    return RunXTests(argc, argv, {});
}
