// What the alarms have announced, kept in the data folder so that a restart does not announce an
// event again while it is still ahead. One line per alarm and event: "1<TAB>2026-12-16 14:30<TAB>CPI
// M/M". A record that is lost or damaged costs at most one repeated alarm, never a missed one: a line
// that cannot be read is passed over, and a file that cannot be written leaves the alarms as they are.
#pragma once

#include "news/NewsList.h"
#include "platform/DateTime.h"

#include <QString>
#include <set>
#include <tuple>
#include <vector>

// The record's file in a data folder (which ends with a separator).
QString AnnouncedAlarmsPath(const QString& dataFolder);

class AnnouncedAlarms
{
public:
    // path: the record's file (in the data folder).
    explicit AnnouncedAlarms(QString path);

    // Reads the record; what cannot be read is no record.
    void Load();
    // Marks in news the events the record holds as announced by their alarm.
    void ApplyTo(NewsList& news) const;
    // Records events as announced by alarm alarmId (1 or 2), forgets the events that passed more
    // than a day before now, and writes the file when that changed it.
    void Record(int alarmId, const std::vector<TNewsItem>& events, TDateTime now);

private:
    // (alarm, "yyyy-mm-dd hh:mm", title as the merge matches it)
    using Entry = std::tuple<int, QString, QString>;
    static Entry EntryOf(int alarmId, const TNewsItem& item);
    void Save() const;

    QString Path;
    std::set<Entry> Entries;
};
