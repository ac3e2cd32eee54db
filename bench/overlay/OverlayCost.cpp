// What the overlay costs the X server and the user with a week of N events shown as a trader would
// (bench/support/ShownWeek.h), on an X server of its own, bare or under a compositing manager:
//   - the shape: how many rectangles the program sends and how many the server holds (a bare server
//     keeps a region of bands, one rectangle per run of each band, whatever it was sent);
//   - the X server's time per overlay move: the move and a round trip right after it, which the
//     server answers once it has moved the window, clipped the windows beneath and repainted what
//     the overlay uncovered; and the same until the text is drawn again at its new place;
//   - an arrow key (move), twelve arrow keys at once, and Shift+Down (a smaller font: a new table,
//     paint and shape), each from the key to the server's answer of a round trip after the program
//     has handled it.
// Medians, 90th percentiles and the largest of each.
//
//   overlay_cost [--events N] [--wm] [--compositor picom|xcompmgr] [--moves N] [--keys N]
// --wm runs everything under openbox (the overlay in its frame, moved by it).
#include "bench/support/Desktop.h"
#include "bench/support/Options.h"
#include "bench/support/ShownWeek.h"
#include "overlay/OverlayWindow.h"
#include "tests/overlay/OverlayTestSupport.h"
#include "tests/support/DesktopProgram.h"
#include "tests/support/TestRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* QtConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Returns once the X server has handled every request sent so far on Qt's connection.
void SyncWithXServer()
{
    std::free(xcb_get_input_focus_reply(QtConnection(), xcb_get_input_focus(QtConnection()), nullptr));
}

// The rectangles of the window's bounding shape as the server holds them; -1 when it has none.
int ServerShapeRectangles(xcb_window_t window)
{
    xcb_connection_t* c = QtConnection();
    std::unique_ptr<xcb_shape_query_extents_reply_t, decltype(&std::free)> extents(
        xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, window), nullptr), &std::free);
    if (!extents || !extents->bounding_shaped)
        return -1;
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> rectangles(
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING),
                                       nullptr),
        &std::free);
    return rectangles ? int(rectangles->rectangles_len) : -1;
}

// Handles what the program has been sent and what it queued for itself, then waits for the server.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    SyncWithXServer();
    QCoreApplication::processEvents();
}

// Times step runs times, each until the server has handled what it caused (milliseconds); prepare
// runs untimed before each.
std::vector<double> Times(int runs, const std::function<void(int)>& step,
                          const std::function<void()>& prepare = {})
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (prepare) {
            prepare();
            Settle();
            QTest::qWait(15);
        }
        QElapsedTimer clock;
        clock.start();
        step(i);
        SyncWithXServer();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        // What the step left for later (a compositing manager's repaint, Qt's events) is done
        // before the next one starts.
        QTest::qWait(15);
    }
    return times;
}

void Report(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        return times[std::min(times.size() - 1, size_t(share * double(times.size())))];
    };
    std::printf("%-36s %4zu   median %7.2f ms   p90 %7.2f ms   max %7.2f ms\n", what, times.size(), at(0.5),
                at(0.9), times.back());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int events = Option(argc, argv, "--events", 19);
    const int moves = Option(argc, argv, "--moves", 200);
    const int keys = Option(argc, argv, "--keys", 40);
    const QByteArray compositorName = TextOption(argc, argv, "--compositor", "");
    const bool underWindowManager = Flag(argc, argv, "--wm");
    const XServer xServer;
    bool started = false;
    const auto desktop = StartDesktop(argc, argv, "overlay_cost", started);
    if (!started)
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    XClient other;
    const xcb_window_t beneath = other.CreateWindow(QRect(0, 0, 1920, 1080), 0x2060C0);
    (void)beneath;
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    run->TakeWeek(MergedWeek(events, QDate(2026, 3, 5)), FeedSource::Server);
    run.Settings.Edit([](SettingValues& values) {
        values.Selected = EverythingYesterdayToTomorrow();
        values.Display.OverlayLeft = 100;
        values.Display.OverlayTop = 80;
    });
    OverlayWindow overlay(*run, run.Paths);
    overlay.ShowNews();
    overlay.show();
    if (!QTest::qWaitForWindowExposed(&overlay)) {
        std::fprintf(stderr, "overlay_cost: the overlay was not shown\n");
        return 1;
    }
    QTest::qWait(300);
    const auto window = static_cast<xcb_window_t>(overlay.winId());
    std::printf(
        "a week of %d events, %d in the period, %s; shape: %d rectangles sent, %d held by the server\n",
        events,
        int(std::count_if(run->News().begin(), run->News().end(),
                          [](const TNewsItem& item) {
                              return item.NewsDate >= TestDay - 1 && item.NewsDate <= TestDay + 1;
                          })),
        compositorName.isEmpty() ? (underWindowManager ? "openbox" : "bare X server")
                                 : compositorName.constData(),
        overlay.ShapeRectangleCount(), ServerShapeRectangles(window));

    Report("X server time per overlay move",
           Times(moves, [&](int i) { overlay.MoveTo(QPoint(100 + (i * 37) % 300, 80 + (i * 53) % 200)); }));
    // The same with the text on the screen again: where the shape is taken away for the move, the
    // expose that follows is handled and the window's buffer drawn.
    Report("overlay move, text shown again", Times(moves, [&](int i) {
               overlay.MoveTo(QPoint(100 + (i * 53) % 300, 80 + (i * 37) % 200));
               Settle();
           }));
    overlay.MoveTo(QPoint(100, 80));
    Report("arrow key: move", Times(keys, [&](int i) {
               QTest::keyClick(&overlay, i % 2 == 0 ? Qt::Key_Right : Qt::Key_Left);
               Settle();
           }));
    // Twelve presses that come at once, as from a key held down or typed ahead of a busy server:
    // until the overlay is twelve steps away and the server has done what they caused.
    Report("12 arrow keys at once", Times(std::max(1, keys / 4), [&](int i) {
               const QPoint wanted = overlay.pos() + QPoint(i % 2 == 0 ? 120 : -120, 0);
               for (int key = 0; key < 12; ++key)
                   QTest::keyClick(&overlay, i % 2 == 0 ? Qt::Key_Right : Qt::Key_Left);
               while (overlay.pos() != wanted)
                   QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
               Settle();
           }));
    // Up and down in turn keep the font's size; only the way down is timed.
    Report("Shift+Down: smaller font, repainted",
           Times(
               keys,
               [&](int) {
                   QTest::keyClick(&overlay, Qt::Key_Down, Qt::ShiftModifier);
                   Settle();
               },
               [&] { QTest::keyClick(&overlay, Qt::Key_Up, Qt::ShiftModifier); }));
    return 0;
}
