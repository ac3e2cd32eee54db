// The Alarms page's list of one-off alarms, each with its event and lead, and a button that removes
// the one selected. Built with the page, when it is first shown.
#pragma once

#include <QWidget>

class QFont;
class QListWidget;
class QPushButton;
class Session;

class OneOffAlarmsSection : public QWidget
{
    Q_OBJECT
public:
    // session outlives the section.
    OneOffAlarmsSection(Session& session, QWidget* parent = nullptr);

    // The list anew from the session's one-off alarms.
    void ShowAlarms();

    // The room above the section on its page, and the room the section and that gap take in font.
    static constexpr int Gap = 10;
    static int RoomBelow(const QFont& font);

private:
    Session& Run;
    QListWidget* List = nullptr;
    QPushButton* RemoveButton = nullptr;
};
