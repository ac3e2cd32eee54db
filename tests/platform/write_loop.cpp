// Helper of the crash-safety test: rewrites one file through the program's own writer, alternating two
// whole contents, until it is killed. "write_loop KIND PATH loop a|b" loops, starting with that content;
// "write_loop KIND PATH once a|b" writes it once and ends, so the test learns the exact bytes each
// content has on disk. KIND is "settings" (Vorakal.ini), "news" (the news.xml cache) or "pause".
#include "pausefile/PauseFile.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "settings/Settings.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Settings that differ from each other in nearly every key; the long texts make the file a few KB.
SettingValues SettingsContent(bool first)
{
    SettingValues values;
    values.chkAutoStart = first;
    values.chkMinimize = !first;
    values.chkSave = first;
    values.chkPauseFile = !first;
    values.edPausefile = QStringLiteral("/home/trader/pause/") + QString(first ? 2600 : 1300, u'p');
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
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[3], "once") != 0 && std::strcmp(argv[3], "loop") != 0)) {
        std::fprintf(stderr, "usage: write_loop settings|news|pause PATH once|loop a|b\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    const bool startWithA = std::strcmp(argv[4], "a") == 0;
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
