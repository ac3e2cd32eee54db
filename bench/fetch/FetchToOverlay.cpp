// From a fetch against a feed server on 127.0.0.1 to the overlay painted on the X server: the
// download, the merge into the list, the table's layout and paint, its click-through shape, and a
// round trip that makes the X server take all of it.
//
//   fetch_to_overlay [--runs N]
//
// The server sends two real-sized weeks in turn (150 and 149 events), so every run changes the table
// and its shape. The first run (the network stack's and the fonts' first use) is shown on its own.
#include "BuildSettings.h"
#include "bench/support/GeneratedWeek.h"
#include "mainwindow/MainWindow.h"
#include "overlay/OverlayWindow.h"
#include "platform/DateTime.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/support/LocalHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Returns once the X server has handled every request sent so far.
void SyncWithXServer()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(2, std::atoi(argv[i + 1]));
    QApplication app(argc, argv);
    if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>() == nullptr) {
        std::fprintf(stderr, "fetch_to_overlay needs an X server\n");
        return 2;
    }
    QTemporaryDir home;
    const Folders folders = FixFolders(home.path(), QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"));

    const std::string weeks[] = {GeneratedWeek(150, QDate::currentDate()).toStdString(),
                                 GeneratedWeek(149, QDate::currentDate()).toStdString()};
    std::atomic<int> served{0};
    LocalHttpServer server;
    server.Server.Get("/ff_calendar_thisweek.xml", [&](const httplib::Request&, httplib::Response& response) {
        // A type the server does not compress: compressing would measure the server.
        response.set_content(weeks[served++ % 2], "application/octet-stream");
    });
    int errors = 0;
    MainWindowHooks hooks;
    hooks.ErrorReport = [&errors](const QString& text) {
        if (errors++ == 0)
            std::fprintf(stderr, "fetch_to_overlay: error shown: %s\n", qPrintable(text));
    };
    // Each run is 11 s after the last on the monotonic clock, so every press downloads: presses
    // within 10 s of a download show the week in hand instead.
    qint64 seconds = 0;
    SettingsModel settings;
    SessionOptions options;
    options.FeedUrl = server.Url("/ff_calendar_thisweek.xml");
    options.DataFolder = folders.DataFolder;
    options.Elapsed = [&seconds] { return seconds * 1000; };
    Session session(options, settings);
    OverlayWindow overlay(session, folders, OverlayWindowHooks{[&errors](const QString& text) {
                              if (errors++ == 0)
                                  std::fprintf(stderr, "fetch_to_overlay: message: %s\n", qPrintable(text));
                          }});
    MainWindow form(session, overlay, folders, hooks);
    form.Start();
    form.show();
    QCoreApplication::processEvents();
    SyncWithXServer();

    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        seconds += 11;
        clock.start();
        form.Fetch(); // downloads, merges and shows the overlay
        while (session.FetchRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        overlay.repaint(); // the paint the shown overlay would get in this turn
        SyncWithXServer();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const int events = session.News().Count();
    std::printf("fetch to painted overlay, %d events: first %.2f ms; then over %d runs median %.2f ms, "
                "p90 %.2f ms, max %.2f ms; %d requests served\n",
                events, times.front(), runs - 1, Percentile({times.begin() + 1, times.end()}, 0.5),
                Percentile({times.begin() + 1, times.end()}, 0.9),
                *std::max_element(times.begin() + 1, times.end()), served.load());
    overlay.hide();
    form.hide();
    return errors == 0 ? 0 : 1;
}
