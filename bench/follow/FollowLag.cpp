// Follow mode's lag: on an X server of its own, another client moves the followed window 200 times
// and reads, from the X server, where the overlay's window is after each move, until it is beside the
// window again. The overlay shows three events of the day, or with --events N a week of N events as
// a trader would show it (bench/support/ShownWeek.h).
// Prints the median, the 90th percentile and the largest lag, and the processor time the program
// takes while the followed window stands still. Before that, a drag: the window moved in small steps
// as a mouse drags it, with the overlay over it unlocked, then locked (each step until the window is
// there and, locked, the overlay beside it again), and the two totals side by side. With --wm
// everything runs under openbox (frames moved by the window manager); with --compositor picom or
// xcompmgr under that compositing manager.
//
//   follow_lag [--wm] [--compositor picom|xcompmgr] [--events N] [--moves N] [--drag STEPS]
//              [--idle SECONDS]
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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Where window's top-left corner is on the screen.
QPoint Origin(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr),
        &std::free);
    return origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint();
}

// Asks the X server to move target to place, then waits for structure events (asking where the
// windows are only when one arrives, so that the measurement does not keep the server busy) until
// the target has moved and, with follow, the overlay is beside it again at offset. Gives the time in
// milliseconds; one over withinMs counts as withinMs.
double MoveAndWait(xcb_connection_t* c, xcb_window_t target, xcb_window_t overlay, QPoint place,
                   QPoint offset, bool follow, int withinMs)
{
    const QPoint from = Origin(c, target);
    QElapsedTimer clock;
    clock.start();
    const uint32_t values[] = {uint32_t(place.x()), uint32_t(place.y())};
    xcb_configure_window(c, target, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
    bool done = false;
    while (!done && clock.elapsed() < withinMs) {
        pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == nullptr) {
            ::poll(&ready, 1, int(withinMs - clock.elapsed()));
            continue;
        }
        std::free(event);
        const QPoint now = Origin(c, target);
        done = now != from && (!follow || Origin(c, overlay) == now + offset);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// On a thread of its own, with a connection of its own (as another program would), moves the target
// moves times. After each move it waits for the structure events of the target and of the overlay
// (asking the X server where they are only when one arrives, so that the measurement does not keep
// the server busy) until the overlay is beside the moved target again. Gives each lag in
// milliseconds (one over 1 s counts as 1000). The program's event loop runs meanwhile as for a user.
std::vector<double> Lags(xcb_window_t target, xcb_window_t overlay, int moves)
{
    std::vector<double> lags;
    std::thread mover([&] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (const xcb_window_t window : {target, overlay})
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        const QPoint offset = Origin(c, overlay) - Origin(c, target);
        for (int i = 0; i < moves; ++i) {
            const QPoint to(100 + ((i + 1) * 37) % 600, 100 + ((i + 1) * 53) % 300);
            lags.push_back(MoveAndWait(c, target, overlay, to, offset, true, 1000));
        }
        xcb_disconnect(c);
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    mover.join();
    return lags;
}

// A drag of the target by steps small moves, 10 pixels right then back left, 4 down then back up (so
// that the overlay stays over it), on a thread and a connection of its own. Each step lasts until the
// server has moved the target and, with locked, until the overlay is beside it again; gives each
// step's time in milliseconds.
std::vector<double> Drag(xcb_window_t target, xcb_window_t overlay, int steps, bool locked)
{
    std::vector<double> times;
    QEventLoop loop;
    std::thread mover([&] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (const xcb_window_t window : {target, overlay})
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        const QPoint offset = Origin(c, overlay) - Origin(c, target);
        // The place asked for: a window manager may put the window elsewhere by its frame's offset,
        // the same at every step.
        QPoint asked = Origin(c, target);
        for (int i = 0; i < steps; ++i) {
            asked += (i / 10) % 2 == 0 ? QPoint(10, 4) : QPoint(-10, -4);
            times.push_back(MoveAndWait(c, target, overlay, asked, offset, locked, 2000));
        }
        xcb_disconnect(c);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // An event loop of its own: the application's quit would close the overlay.
    loop.exec();
    mover.join();
    return times;
}

void Report(const char* where, std::vector<double> lags)
{
    if (lags.empty())
        return;
    std::sort(lags.begin(), lags.end());
    const auto at = [&](double share) {
        return lags[std::min(lags.size() - 1, size_t(share * double(lags.size())))];
    };
    std::printf("%-34s %4zu moves   median %6.2f ms   p90 %6.2f ms   max %6.2f ms\n", where, lags.size(),
                at(0.5), at(0.9), lags.back());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int moves = Option(argc, argv, "--moves", 200);
    const int idleSeconds = Option(argc, argv, "--idle", 10);
    const int events = Option(argc, argv, "--events", 0);
    const int dragSteps = Option(argc, argv, "--drag", 20);
    const QByteArray compositor = TextOption(argc, argv, "--compositor", "");
    const bool underWindowManager = Flag(argc, argv, "--wm");
    const XServer xServer;
    bool started = false;
    const auto desktop = StartDesktop(argc, argv, "follow_lag", started);
    if (!started)
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    XClient other;
    const xcb_window_t target = other.CreateWindow(QRect(100, 100, 800, 500), 0x2060C0);
    QTemporaryDir folder;
    TestRun run(folder.path() + QLatin1Char('/'));
    if (events > 0) {
        run->TakeWeek(MergedWeek(events, QDate(2026, 3, 5)), FeedSource::Server);
        run.Settings.Edit([](SettingValues& values) { values.Selected = EverythingYesterdayToTomorrow(); });
    } else {
        run->TakeWeek(TodaysNews(), FeedSource::Server);
    }
    run.Settings.Edit([&](SettingValues& values) {
        values.Display.OverlayLeft = other.Origin(target).x() + 40;
        values.Display.OverlayTop = other.Origin(target).y() + 40;
    });
    OverlayWindow overlay(*run, run.Paths);
    overlay.ShowNews();
    overlay.show();
    if (!QTest::qWaitForWindowExposed(&overlay)) {
        std::fprintf(stderr, "follow_lag: the overlay was not shown\n");
        return 1;
    }
    QTest::qWait(200);
    // A window manager places windows its own way: the overlay goes over the target afterwards.
    overlay.MoveTo(other.Origin(target) + QPoint(40, 40));
    QTest::qWait(200);
    const QByteArray where =
        (underWindowManager ? QByteArray("under openbox") : QByteArray("bare X server")) +
        (compositor.isEmpty() ? QByteArray() : " + " + compositor);
    // The same drag twice: the overlay over the window standing still, then following it.
    double unlockedTotal = 0;
    if (dragSteps > 0) {
        const std::vector<double> unlocked = Drag(target, overlay.winId(), dragSteps, false);
        for (const double step : unlocked)
            unlockedTotal += step;
        Report((where + ", drag unlocked").constData(), unlocked);
        overlay.MoveTo(other.Origin(target) + QPoint(40, 40));
        QTest::qWait(200);
    }
    overlay.ToggleFollow();
    if (!overlay.Follow().Following()) {
        std::fprintf(stderr, "follow_lag: the overlay did not lock to the window\n");
        return 1;
    }
    std::printf("following by %s; the overlay's shape has %d rectangles\n",
                overlay.Follow().FollowsByEvents() ? "the window system's events" : "a slow check",
                int(overlay.ShapeRegion().rectCount()));
    if (dragSteps > 0) {
        const std::vector<double> locked = Drag(target, overlay.winId(), dragSteps, true);
        double lockedTotal = 0;
        for (const double step : locked)
            lockedTotal += step;
        Report((where + ", drag locked").constData(), locked);
        std::printf("drag of %d steps: %.0f ms locked, %.0f ms unlocked, %.2fx\n", dragSteps, lockedTotal,
                    unlockedTotal, lockedTotal / std::max(1.0, unlockedTotal));
    }
    Report(where.constData(), Lags(target, overlay.winId(), moves));

    // Idle: the followed window stands still.
    // The program's own event loop, as it waits for a user (QTest::qWait would wake every 10 ms).
    const double before = CpuSeconds();
    QTimer::singleShot(idleSeconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const double idle = CpuSeconds() - before;
    std::printf("idle while following   %d s   processor %.3f s = %.3f %%\n", idleSeconds, idle,
                100 * idle / std::max(1, idleSeconds));
    overlay.ToggleFollow();
    return 0;
}
