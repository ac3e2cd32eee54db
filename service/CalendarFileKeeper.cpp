// The service's calendar file, kept after every fetch and change of the selection.
#include "service/CalendarFileKeeper.h"

#include "pausefile/WeekCalendarFile.h"
#include "session/Session.h"
#include "settings/SettingsModel.h"

#include <QDir>

// Rewrites the calendar file whenever the session reports news or the selected countries or impact
// change; other settings do not trigger it. Both signals lead to Write, which picks the selected
// events and reports the outcome through the log callback.
CalendarFileKeeper::CalendarFileKeeper(Session& session, QString path,
                                       std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), Run(session), Path(std::move(path)), Log(std::move(log))
{
    connect(&Run, &Session::NewsChanged, this, &CalendarFileKeeper::Write);
    connect(&Run.Settings(), &SettingsModel::Changed, this, [this](const SettingValues& before) {
        const Selections& now = Run.Settings().Selected();
        if (before.Selected.Countries != now.Countries || before.Selected.Impact != now.Impact)
            Write();
    });
}

void CalendarFileKeeper::Write()
{
    // With no week or no news the existing file is left alone, and so is the remembered failure.
    if (!Run.HasWeek() || Run.News().Count() == 0)
        return;
    const std::vector<const TNewsItem*> events =
        SelectedCalendarEvents(Run.News(), Run.Settings().Selected(), Run.Now());
    try {
        if (WriteCalendarFile(Path, events, Run.Now()))
            Log(QStringLiteral("wrote %1 events to %2")
                    .arg(events.size())
                    .arg(QDir::toNativeSeparators(Path)));
        // Clearing this on success, even when nothing needed writing, lets the same failure be
        // logged again if it returns later.
        FailureSaid.clear();
    } catch (const ECalendarFileError& error) {
        const QString message = QString::fromUtf8(error.what());
        if (message != FailureSaid)
            Log(message);
        FailureSaid = message;
    }
}
