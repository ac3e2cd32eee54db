// One-off alarms: "alarm me N minutes before" for one event, whatever its impact or currency,
// presented once like alarm 1 and then gone. Kept in the data folder in a file of their own
// (one-off-alarms.txt), one line each: "2024-12-17 14:30<TAB>5<TAB>USD<TAB>HIGH<TAB>CPI m/m", so they
// survive a restart; an alarm follows its event through a refetch by the event's identity within its
// day (the title trimmed and a-z upper-cased, the local date, the currency) and its time.
#pragma once

#include "news/NewsList.h"
#include "platform/DateTime.h"

#include <QString>
#include <vector>

struct OneOffAlarm
{
    TDateTime Moment = 0; // the event's local moment, whole minutes
    int LeadMinutes = 0;
    // The event as it was when the alarm was set, for the list and for an alarm whose event is not
    // in the week in hand.
    QString Country;
    QString Impact;
    QString Title;

    bool operator==(const OneOffAlarm&) const = default;
};

class OneOffAlarms
{
public:
    // The longest lead a one-off alarm takes, in minutes.
    static constexpr int MaxLeadMinutes = 240;

    // path: the file (in the data folder).
    explicit OneOffAlarms(QString path);

    // Reads the file; a line that cannot be read is passed over, a file that cannot be read is none,
    // and a second line for the same event is one alarm.
    void Load();
    // The alarms, earliest event first.
    const std::vector<OneOffAlarm>& Alarms() const { return List; }
    // Sets an alarm leadMinutes (clamped to 0 .. MaxLeadMinutes) before event, replacing one set for
    // the same event; forgets the alarms whose event has passed before now. Writes the file.
    void Set(const TNewsItem& event, int leadMinutes, TDateTime now);
    // Removes the alarm at index (of Alarms()); false when there is none. Writes the file.
    bool Remove(int index);
    // The events whose alarm is due at now (now lies between the event's moment less its lead and the
    // moment itself), as the week in hand has them (or as they were set, when the week does not hold
    // them); their alarms are gone from here on, and so are those whose event passed unannounced. An
    // event that moved to another time of its day in the week in hand is followed there. Writes the
    // file when that changed it.
    std::vector<TNewsItem> TakeDue(const NewsList& week, TDateTime now);
    // Follows each alarm to its event's time in week, which a refetch may have moved within its day,
    // so that the list and the week name the same moment. Writes the file and answers true when that
    // changed the list.
    bool Follow(const NewsList& week);

    // The event an alarm is for, as it was set.
    static TNewsItem EventOf(const OneOffAlarm& alarm);

private:
    // The event of week the alarm is for: the one of its identity at its time, else the only one of
    // its identity that day; -1 when the week holds none.
    static int FindEvent(const OneOffAlarm& alarm, const NewsList& week);
    // Moves the alarms to their events' times in week; true when one moved.
    bool Followed(const NewsList& week);
    // Orders the list by moment and keeps one alarm for each event (the first).
    void Tidy();
    void DropPassed(TDateTime now);
    void Save() const;

    QString Path;
    std::vector<OneOffAlarm> List;
};
