// The endurance run: the whole program's main paths repeated in one process, on a real X server, with
// the resident memory, open files, timers and windows sampled after a warm-up and after each phase.
//
//   soak [--cycles N] [--repaints N] [--presentations N] [--verbose]
//
// Phases: N fetch-merge-paint cycles against a feed server on 127.0.0.1 (a 150-event week), N overlay
// repaints with the pause file on (the impact filter flips each time, so every repaint rewrites the
// file), N alarm presentations with the flashing timer at 1 ms instead of 500 ms. Ends with status 1
// when the resident memory grew by 1 MiB or more after the warm-up, or when open files, timers or
// windows grew at all.
#include "BuildSettings.h"
#include "bench/support/GeneratedWeek.h"
#include "mainwindow/MainWindow.h"
#include "overlay/OverlayWindow.h"
#include "session/Session.h"
#include "settings/Folders.h"
#include "settings/SettingsModel.h"
#include "tests/support/LocalHttpServer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

bool Verbose = false; // --verbose: a line at each tenth of a phase

struct Sample
{
    long ResidentKiB = 0;
    int OpenFiles = 0;
    int Timers = 0;  // timers registered with the event loop by the windows and their parts
    int Windows = 0; // top-level widgets and native windows
};

long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int RegisteredTimers()
{
    int timers = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        timers += int(dispatcher->registeredTimers(top).size());
        for (QObject* part : top->findChildren<QObject*>())
            timers += int(dispatcher->registeredTimers(part).size());
    }
    return timers;
}

Sample Take()
{
    // Posted deletions and the like are done before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    Sample sample;
    sample.ResidentKiB = ResidentKiB();
    sample.OpenFiles =
        int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    sample.Timers = RegisteredTimers();
    sample.Windows = int(QApplication::topLevelWidgets().size() + QGuiApplication::allWindows().size());
    return sample;
}

void Print(const char* phase, const Sample& s, qint64 ms, int count)
{
    std::printf("%-28s %6d runs %8.2f s %9.3f ms/run   RSS %7ld KiB  fds %3d  timers %2d  windows %2d\n",
                phase, count, double(ms) / 1000, count > 0 ? double(ms) / count : 0.0, s.ResidentKiB,
                s.OpenFiles, s.Timers, s.Windows);
    std::fflush(stdout);
}

int Option(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

template <class W> W* Child(QObject* parent, const char* name)
{
    W* child = parent->findChild<W*>(QString::fromLatin1(name));
    if (child == nullptr) {
        std::fprintf(stderr, "soak: no %s\n", name);
        std::exit(2);
    }
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = Option(argc, argv, "--cycles", 1000);
    const int repaints = Option(argc, argv, "--repaints", 10000);
    const int presentations = Option(argc, argv, "--presentations", 1000);
    for (int i = 1; i < argc; ++i)
        Verbose = Verbose || std::strcmp(argv[i], "--verbose") == 0;
    QApplication app(argc, argv);

    QTemporaryDir home;
    const Folders folders = FixFolders(home.path(), QStringLiteral(KALVORA_RUNTIME_DIR "/kalvora"));
    const std::string feed = GeneratedWeek(150, QDate::currentDate()).toStdString();
    LocalHttpServer server;
    server.Server.Get("/ff_calendar_thisweek.xml",
                      [&feed](const httplib::Request&, httplib::Response& response) {
                          // A type the server does not compress: compressing at each request would measure
                          // the server.
                          response.set_content(feed, "application/octet-stream");
                      });

    int errors = 0;
    MainWindowHooks hooks;
    hooks.ErrorReport = [&errors](const QString& text) {
        if (errors++ == 0)
            std::fprintf(stderr, "soak: error shown: %s\n", qPrintable(text));
    };
    // Each press of Fetch comes 11 s after the last on the monotonic clock, so every one downloads.
    qint64 seconds = 0;
    SettingsModel settings;
    SessionOptions options;
    options.FeedUrl = server.Url("/ff_calendar_thisweek.xml");
    options.DataFolder = folders.DataFolder;
    options.Elapsed = [&seconds] { return seconds * 1000; };
    Session session(options, settings);
    OverlayWindow overlay(session, folders, OverlayWindowHooks{[&errors](const QString& text) {
                              if (errors++ == 0)
                                  std::fprintf(stderr, "soak: message shown: %s\n", qPrintable(text));
                          }});
    MainWindow form(session, overlay, folders, hooks);
    form.Start();
    form.show();
    // The pause file's page is built when first opened.
    Child<QTabWidget>(&form, "pages")->setCurrentWidget(Child<QWidget>(&form, "pauseFilePage"));
    Child<QLineEdit>(&form, "pauseFilePathEdit")->setText(home.filePath(QStringLiteral("pause.txt")));
    Child<QCheckBox>(&form, "pauseFileBox")->setChecked(true);
    QListWidgetItem* lowImpact = Child<QListWidget>(&form, "impactList")->item(2);
    Child<QTimer>(&overlay, "TimerFlashing")->setInterval(1);

    const auto fetchAndPaint = [&] {
        seconds += 11;
        form.Fetch();
        while (session.FetchRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        overlay.repaint();
    };
    const auto repaint = [&] {
        lowImpact->setCheckState(lowImpact->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        overlay.repaint();
    };
    const auto present = [&] {
        overlay.PresentAlarm(folders.Alarm1ImageFile, 1);
        while (overlay.Presentation().Running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const auto run = [](int count, const auto& step) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i)
            step();
        return clock.elapsed();
    };

    // Warm-up: every path once in a while, so that caches, fonts and the sound stack are in place.
    const qint64 warmMs = run(20, [&] {
        fetchAndPaint();
        for (int i = 0; i < 10; ++i)
            repaint();
        present();
    });
    malloc_trim(0);
    const Sample base = Take();
    Print("after warm-up", base, warmMs, 20);

    // Each phase is sampled ten times; the largest growth over the warm-up counts.
    Sample last = base;
    long largestKiB = base.ResidentKiB;
    const auto phase = [&](const char* name, int count, const auto& step) {
        qint64 ms = 0;
        for (int part = 0; part < 10; ++part) {
            ms += run(count * (part + 1) / 10 - count * part / 10, step);
            malloc_trim(0);
            last = Take();
            largestKiB = std::max(largestKiB, last.ResidentKiB);
            if (Verbose)
                Print("  ...", last, ms, count * (part + 1) / 10);
        }
        Print(name, last, ms, count);
    };
    phase("fetch-merge-paint", cycles, fetchAndPaint);
    phase("repaint with pause file", repaints, repaint);
    phase("alarm presentation", presentations, present);

    const long grownKiB = largestKiB - base.ResidentKiB;
    std::printf("resident memory grew by at most %ld KiB after the warm-up (limit 1024 KiB), %ld KiB at the "
                "end; %d errors shown\n",
                grownKiB, last.ResidentKiB - base.ResidentKiB, errors);
    const bool flat = grownKiB < 1024 && last.OpenFiles <= base.OpenFiles && last.Timers <= base.Timers &&
                      last.Windows <= base.Windows;
    std::printf("%s\n", flat ? "flat" : "GROWTH");
    overlay.hide();
    form.hide();
    return flat && errors == 0 ? 0 : 1;
}
