// The program's own start-up (settings, both windows, style, first show), ended as soon as its
// windows are on the screen: whole-process timings of this against MinimalWindow give the start-up
// cost. Every run is a first start in a scratch home folder of its own, so the measurement touches
// no real settings.
//   probe_startup          no saved week: ends when the main window is shown
//   probe_startup --week   a saved week of 150 events and Autostart: ends when the main window and
//                          the overlay with the week are shown
//   --report (last)        prints what the start used (see QuitWhenShown.h)
#include "QuitWhenShown.h"
#include "app/StartUp.h"
#include "bench/support/GeneratedWeek.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

namespace {

bool WithWeek = false;

void Install()
{
    InstallQuitWhenShown(WithWeek ? 2 : 1);
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)

int main(int argc, char* argv[])
{
    const bool report = TakeReportOption(argc, argv);
    WithWeek = argc > 1 && std::strcmp(argv[1], "--week") == 0;
    QTemporaryDir home;
    if (!home.isValid())
        return 3;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (WithWeek) {
        const QString data = home.filePath(QStringLiteral("Documents/Kalvora"));
        if (!QDir().mkpath(data) ||
            !WriteFile(data + QStringLiteral("/news.xml"), GeneratedWeek(150, QDate::currentDate())) ||
            !WriteFile(data + u'/' + QLatin1StringView(SettingsFileName), "[Settings]\r\nchkAutoStart=1\r\n"))
            return 3;
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    // A refused address: the start-up fetch fails at once and the saved week is shown.
    const int status = RunKalvora(argc, argv, QStringLiteral("http://127.0.0.1:9/ff_calendar_thisweek.xml"));
    if (report)
        PrintReport();
    return status;
}
