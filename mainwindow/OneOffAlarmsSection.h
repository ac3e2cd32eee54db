// The Alarms page's list of one-off alarms, each with its event and lead, and a button that removes
// the one selected. Built when the page is first shown.
#pragma once

#include <QRect>
#include <QWidget>

class QListWidget;
class QPushButton;
class QTabWidget;
class Session;

class OneOffAlarmsSection : public QWidget
{
    Q_OBJECT
public:
    // session outlives the section.
    OneOffAlarmsSection(Session& session, QWidget* parent = nullptr);

    // The list anew from the session's one-off alarms.
    void ShowAlarms();

private:
    Session& Run;
    QListWidget* List = nullptr;
    QPushButton* RemoveButton = nullptr;
};

// Puts the section on page at area (pixels) when page is first shown in pages.
void AddOneOffAlarmsSection(QTabWidget* pages, QWidget* page, const QRect& area, Session& session);
