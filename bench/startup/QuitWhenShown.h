// Shared by the start-up probes: ending the measurement once the windows are on the screen, and the
// report a probe prints about itself at the end.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

// Once the given number of top-level windows have been exposed (their content is on the screen),
// the event loop is told to quit.
class QuitWhenShown : public QObject
{
public:
    explicit QuitWhenShown(int windows) : Windows(windows) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && qobject_cast<QWindow*>(watched) != nullptr &&
            static_cast<QWindow*>(watched)->isExposed()) {
            Exposed.insert(watched);
            if (Exposed.size() == Windows)
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return false;
    }

private:
    int Windows;
    QSet<QObject*> Exposed;
};

inline void InstallQuitWhenShown(int windows = 1)
{
    QCoreApplication::instance()->installEventFilter(new QuitWhenShown(windows));
}

// "--report" as the last argument: removed from the arguments; true when it was there.
inline bool TakeReportOption(int& argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[argc - 1], "--report") != 0)
        return false;
    argv[--argc] = nullptr;
    return true;
}

// One line on stderr: the processor time so far, the peak resident memory, the resident memory by
// kind, and how many shared libraries are mapped.
inline void PrintReport()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpuMs = (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
                         1000;
    QByteArray anon = "?", file = "?", shmem = "?";
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                anon = line.simplified().split(' ').value(1);
            else if (line.startsWith("RssFile:"))
                file = line.simplified().split(' ').value(1);
            else if (line.startsWith("RssShmem:"))
                shmem = line.simplified().split(' ').value(1);
        }
    }
    QSet<QByteArray> libraries;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype path = line.indexOf('/');
            if (path >= 0 && line.indexOf(".so", path) >= 0)
                libraries.insert(line.mid(path));
        }
    }
    std::fprintf(stderr,
                 "report: cpu_ms %.1f peak_kib %ld anon_kib %s file_kib %s libraries %lld shmem_kib %s\n",
                 cpuMs, usage.ru_maxrss, anon.constData(), file.constData(),
                 static_cast<long long>(libraries.size()), shmem.constData());
}
