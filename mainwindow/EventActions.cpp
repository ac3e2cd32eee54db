// The event's menu and the lead time's dialog.
#include "mainwindow/EventActions.h"

#include "news/WeekTable.h"
#include "session/Session.h"
#include "settings/SettingsModel.h"

#include <QInputDialog>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <cmath>

// Empty parts are left out, so no separator is doubled: without a country the text reads "CPI m/m
// · High · Tue 17.12. 14:30". Day and time are added unconditionally.
QString EventActionsText(const TNewsItem& event)
{
    QStringList parts;
    for (const QString& field :
         {OneLine(event.Title).trimmed(), OneLine(event.Country).trimmed(), ImpactWord(event)})
        if (!field.isEmpty())
            parts << field;
    parts << WeekdayText(EventMoment(event)) + QLatin1Char(' ') + FormatHourMinute(event.NewsTime);
    return parts.join(QStringLiteral(" · "));
}

std::optional<int> ChooseLeadInDialog(const QString& eventText, int suggested)
{
    QInputDialog dialog;
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(QStringLiteral("Alarm me"));
    dialog.setLabelText(QStringLiteral("Minutes before %1:").arg(eventText));
    dialog.setInputMode(QInputDialog::IntInput);
    // The range comes before the value: the dialog starts with a maximum of 99, so a suggested 120
    // set first would be cut to 99.
    dialog.setIntRange(1, OneOffAlarms::MaxLeadMinutes);
    dialog.setIntValue(suggested);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.intValue();
}

namespace {

// The index of the one-off alarm set for event, or -1.
int AlarmFor(const Session& session, const TNewsItem& event)
{
    // Events are matched by identity, not by address, so a copy of the event finds its alarm too.
    // The index holds only until the list changes.
    const QString identity = EventIdentity(event);
    const std::vector<OneOffAlarm>& alarms = session.OneOffAlarmList();
    for (size_t i = 0; i < alarms.size(); ++i)
        if (EventIdentity(OneOffAlarms::EventOf(alarms[i])) == identity)
            return int(i);
    return -1;
}

} // namespace

void OpenEventActions(QWidget* parent, Session& session, const TNewsItem& event, const QPoint& globalPos,
                      const LeadChooser& chooser)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("eventActions"));
    // The menu hides before the picked action's triggered goes out, so it is deleted later, from
    // the event loop; deleting it here would take the action away before its handler ran.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // Read once, so the entry's label and the minutes the chooser suggests agree even if the
    // setting changes meanwhile.
    const int lead = session.Settings().Display().Alarm1LeadMinutes;
    QAction* alarm = menu->addAction(QStringLiteral("Alarm me %1 minutes before…").arg(lead));
    alarm->setObjectName(QStringLiteral("alarmMeAction"));
    // The menu goes when it closes: what its entries do holds copies, and the question waits until
    // the menu is gone.
    QObject::connect(alarm, &QAction::triggered, &session, [&session, event, lead, chooser] {
        // With session as the context object, the pending question is dropped if the session is
        // destroyed first.
        QTimer::singleShot(0, &session, [&session, event, lead, chooser] {
            if (const std::optional<int> minutes = chooser(EventActionsText(event), lead))
                session.SetOneOffAlarm(event, *minutes);
        });
    });
    if (const int set = AlarmFor(session, event); set >= 0) {
        QAction* remove = menu->addAction(QStringLiteral("Remove its alarm (%1 minutes before)")
                                              .arg(session.OneOffAlarmList()[size_t(set)].LeadMinutes));
        remove->setObjectName(QStringLiteral("removeAlarmAction"));
        // The index is looked up anew at the click: the list may have changed while the menu was
        // open, and the old index could then remove another event's alarm.
        QObject::connect(remove, &QAction::triggered, &session, [&session, event] {
            if (const int index = AlarmFor(session, event); index >= 0)
                session.RemoveOneOffAlarm(index);
        });
    }
    menu->popup(globalPos);
}
