// The one-off alarms' list on the Alarms page.
#include "mainwindow/OneOffAlarmsSection.h"

#include "mainwindow/EventActions.h"
#include "session/Session.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Three alarms in view.
int ListHeight(const QFont& font, int frameWidth)
{
    // With a font 15 pixels high and a 1 pixel frame this is 45 + 2 + 6 = 53.
    return 3 * QFontMetrics(font).height() + 2 * frameWidth + 6;
}

} // namespace

// Static, so a page can reserve the room before a section exists; it therefore assumes the wider
// frame. A font 15 pixels high gives 10 + 45 + 4 + 6 = 65.
int OneOffAlarmsSection::RoomBelow(const QFont& font)
{
    // A list's frame is 1 pixel in the program's style, 2 at most elsewhere.
    return Gap + ListHeight(font, 2);
}

OneOffAlarmsSection::OneOffAlarmsSection(Session& session, QWidget* parent) : QWidget(parent), Run(session)
{
    setObjectName(QStringLiteral("oneOffAlarmsSection"));
    auto* caption = new QLabel(QStringLiteral("One-off alarms"), this);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("oneOffAlarmList"));
    List->setToolTip(QStringLiteral("Set from an event's menu on the Week page or on the overlay's row "
                                    "(right click); each comes once, like alarm 1."));
    RemoveButton = new QPushButton(QStringLiteral("Remove"), this);
    RemoveButton->setObjectName(QStringLiteral("removeOneOffAlarmButton"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(caption);
    buttons->addWidget(RemoveButton);
    buttons->addStretch();
    // Three alarms in view, the list as wide as the page; more scroll.
    List->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    List->setFixedHeight(ListHeight(List->font(), List->frameWidth()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(List, 1);

    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        // Rows stand in the order of the session's list, so a row is also the alarm's index. The
        // check against the list's size keeps out the placeholder row, which has no alarm behind
        // it.
        if (List->currentRow() >= 0 && List->currentRow() < int(Run.OneOffAlarmList().size()))
            Run.RemoveOneOffAlarm(List->currentRow());
    });
    connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
        RemoveButton->setEnabled(row >= 0 && row < int(Run.OneOffAlarmList().size()));
    });
    // Connected before the first ShowAlarms, so later changes in the session rebuild the rows by
    // the same path.
    connect(&Run, &Session::OneOffAlarmsChanged, this, &OneOffAlarmsSection::ShowAlarms);
    ShowAlarms();
}

void OneOffAlarmsSection::ShowAlarms()
{
    // Read before clear(), which resets the current row to -1.
    const int row = List->currentRow();
    List->clear();
    for (const OneOffAlarm& alarm : Run.OneOffAlarmList())
        List->addItem(QStringLiteral("%1 · %2 min before")
                          .arg(EventActionsText(OneOffAlarms::EventOf(alarm)))
                          .arg(alarm.LeadMinutes));
    if (List->count() == 0) {
        auto* none = new QListWidgetItem(QStringLiteral("None set: right-click an event on the Week page or "
                                                        "the overlay"),
                                         List);
        // No flags: the hint can be neither selected nor taken for an alarm.
        none->setFlags(Qt::NoItemFlags);
    } else {
        // Keeps the selection near its old place: after the last of three alarms goes, row 2
        // becomes 1. With none selected before, the first row is taken.
        List->setCurrentRow(std::min(std::max(row, 0), List->count() - 1));
    }
    // Set outright, because an empty list at the first call changes no current row and so would
    // leave the new button enabled.
    RemoveButton->setEnabled(!Run.OneOffAlarmList().empty());
}
