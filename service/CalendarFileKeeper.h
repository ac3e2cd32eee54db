// kalvora-pausefile's --ics FILE: keeps an iCalendar file of the week current beside the pause file,
// holding every event of the week in hand whose currency and impact are selected, whatever the
// period. Written after each fetch and when the selection changes, atomically, and only when an event
// changed; a failure that lasts is logged once. The desktop program never writes it, so it is never
// left to it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class Session;

class CalendarFileKeeper : public QObject
{
    Q_OBJECT
public:
    // session outlives the keeper; log takes one line of text.
    CalendarFileKeeper(Session& session, QString path, std::function<void(const QString&)> log,
                       QObject* parent = nullptr);

    // Writes the file now when there is a week in hand.
    void Write();
    // Whether the last write failed.
    bool Failing() const { return !FailureSaid.isEmpty(); }

private:
    Session& Run;
    QString Path;
    std::function<void(const QString&)> Log;
    QString FailureSaid; // the failure logged last, so that a lasting one is logged once
};
