// The one-off alarms' list on the Alarms page.
#include "mainwindow/OneOffAlarmsSection.h"

#include "mainwindow/EventActions.h"
#include "session/Session.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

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
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(List, 1);

    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        if (List->currentRow() >= 0 && List->currentRow() < int(Run.OneOffAlarmList().size()))
            Run.RemoveOneOffAlarm(List->currentRow());
    });
    connect(List, &QListWidget::currentRowChanged, this, [this](int row) {
        RemoveButton->setEnabled(row >= 0 && row < int(Run.OneOffAlarmList().size()));
    });
    connect(&Run, &Session::OneOffAlarmsChanged, this, &OneOffAlarmsSection::ShowAlarms);
    ShowAlarms();
}

void OneOffAlarmsSection::ShowAlarms()
{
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
        none->setFlags(Qt::NoItemFlags);
    } else {
        List->setCurrentRow(std::min(std::max(row, 0), List->count() - 1));
    }
    RemoveButton->setEnabled(!Run.OneOffAlarmList().empty());
}

void AddOneOffAlarmsSection(QTabWidget* pages, QWidget* page, const QRect& area, Session& session)
{
    QObject::connect(pages, &QTabWidget::currentChanged, page, [pages, page, area, &session](int) {
        if (pages->currentWidget() != page || page->findChild<OneOffAlarmsSection*>())
            return;
        auto* section = new OneOffAlarmsSection(session, page);
        section->setGeometry(area);
        section->show();
    });
}
