// Helper of the crash-safety tests: rewrites one file through the program's own writer.
// "write_loop KIND PATH loop a|b" alternates two whole contents, starting with that one, until it is
// killed; "write_loop KIND PATH once a|b" writes it once and ends, so the test learns the exact bytes
// each content has on disk; "write_loop KIND PATH repeat a|b MILLISECONDS" writes that one content again
// and again for that long, as one of several programs sharing a folder, goes on after a failed write,
// prints "WRITES FAILED" and ends with 0 only when no write failed. KIND is "settings" (Vorakal.ini),
// "news" (the news.xml cache), "pause" or "large" (200 KiB of one repeated line, always rewritten).
#include "pausefile/PauseFile.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Settings that differ from each other in nearly every key; the long texts make the file a few KB.
SettingValues SettingsContent(bool first)
{
    SettingValues values;
    values.Autostart = first;
    values.MinimizeOnNews = !first;
    values.SaveOnExit = first;
    values.PauseFileEnabled = !first;
    values.PauseFilePath = QStringLiteral("/home/trader/pause/") + QString(first ? 2600 : 1300, u'p');
    return values;
}

// A cached calendar of many events; the two contents hold different numbers of them.
QByteArray NewsContent(bool first)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    for (int i = 0; i < (first ? 24 : 15); ++i) {
        xml += "<event><title>Event " + QByteArray::number(i) + (first ? " first" : " second") +
               "</title><country>USD</country><date><![CDATA[01-15-2024]]></date>"
               "<time><![CDATA[1:30pm]]></time><impact><![CDATA[High]]></impact>"
               "<forecast /><previous /></event>\n";
    }
    return xml + "</weeklyevents>\n";
}

QString PauseContent(bool first)
{
    QStringList lines;
    for (int i = 0; i < (first ? 90 : 60); ++i)
        lines.append(QStringLiteral("2024,01,15,%1,30,Event %2 %3,HIGH")
                         .arg(i % 24, 2, 10, QLatin1Char('0'))
                         .arg(i)
                         .arg(first ? QStringLiteral("first") : QStringLiteral("second")));
    return PauseFileText(lines);
}

// Large enough that a reader opening a file still being written would see it short.
QByteArray LargeContent(bool first)
{
    const QByteArray line = first ? "first content, one of two writers\n" : "second content\n";
    QByteArray bytes;
    while (bytes.size() < 200 * 1024)
        bytes += line;
    return bytes;
}

bool Write(const char* kind, const QString& path, bool first)
{
    if (std::strcmp(kind, "settings") == 0) {
        TIniFile ini(path);
        SaveSettingValues(ini, SettingsContent(first));
    } else if (std::strcmp(kind, "news") == 0) {
        // As the cache is written after a download: replaced even when it holds the same bytes.
        WriteFileAtomically(path, NewsContent(first), IfUnchanged::Rewrite);
    } else if (std::strcmp(kind, "pause") == 0) {
        WritePauseFile(path, PauseContent(first));
    } else if (std::strcmp(kind, "large") == 0) {
        WriteFileAtomically(path, LargeContent(first), IfUnchanged::Rewrite);
    } else {
        return false;
    }
    return true;
}

// Writes one content for the given time, counting the writes that fail instead of ending at the first.
int Repeat(const char* kind, const QString& path, bool first, qint64 milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    long writes = 0, failed = 0;
    while (!clock.hasExpired(milliseconds)) {
        ++writes;
        try {
            if (!Write(kind, path, first))
                return 2;
        } catch (const std::exception& error) {
            if (failed++ == 0)
                std::fprintf(stderr, "write_loop: %s\n", error.what());
        }
    }
    std::printf("%ld %ld\n", writes, failed);
    return failed == 0 ? 0 : 1;
}

bool ValidArguments(int argc, char** argv)
{
    if (argc == 6)
        return std::strcmp(argv[3], "repeat") == 0 && std::atoi(argv[5]) > 0;
    return argc == 5 && (std::strcmp(argv[3], "once") == 0 || std::strcmp(argv[3], "loop") == 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (!ValidArguments(argc, argv)) {
        std::fprintf(stderr, "usage: write_loop settings|news|pause|large PATH once|loop a|b\n"
                             "       write_loop settings|news|pause|large PATH repeat a|b MILLISECONDS\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    const bool startWithA = std::strcmp(argv[4], "a") == 0;
    if (argc == 6)
        return Repeat(argv[1], path, startWithA, std::atoi(argv[5]));
    try {
        if (std::strcmp(argv[3], "once") == 0)
            return Write(argv[1], path, startWithA) ? 0 : 2;
        // One byte on standard output as the writing begins: the test's kill delay counts from there.
        if (write(STDOUT_FILENO, "w", 1) != 1)
            return 1;
        for (bool first = startWithA;; first = !first) {
            if (!Write(argv[1], path, first))
                return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_loop: %s\n", error.what());
        return 1;
    }
}
