// The record of announced alarms: read, applied, written.
#include "session/AnnouncedAlarms.h"

#include "session/RecordFile.h"

namespace {

// Far more than a week of events for both alarms.
constexpr qint64 MaxRecordBytes = 1024 * 1024;

} // namespace

QString AnnouncedAlarmsPath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("alarms-announced.txt");
}

AnnouncedAlarms::AnnouncedAlarms(QString path) : Path(std::move(path))
{
}

AnnouncedAlarms::Entry AnnouncedAlarms::EntryOf(int alarmId, const TNewsItem& item)
{
    // The title as the merge matches events (trimmed, a-z upper-cased), on one line.
    return {alarmId, RecordMomentText(EventMoment(item)), OneLine(UpperAscii(TrimControls(item.Title)))};
}

void AnnouncedAlarms::Load()
{
    Entries.clear();
    for (const QList<QByteArray>& fields : ReadRecordFile(Path, MaxRecordBytes)) {
        TDateTime moment = 0;
        if (fields.size() != 3 || (fields[0] != "1" && fields[0] != "2") ||
            !ReadRecordMoment(fields[1], moment))
            continue;
        Entries.insert({fields[0].toInt(), QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2])});
    }
}

void AnnouncedAlarms::ApplyTo(NewsList& news) const
{
    if (Entries.empty())
        return;
    for (TNewsItem& item : news) {
        if (Entries.count(EntryOf(1, item)) != 0)
            item.AlarmTriggered = true;
        if (Entries.count(EntryOf(2, item)) != 0)
            item.AlarmTriggered2 = true;
    }
}

void AnnouncedAlarms::Record(int alarmId, const std::vector<TNewsItem>& events, TDateTime now)
{
    bool changed = false;
    for (const TNewsItem& item : events)
        changed = Entries.insert(EntryOf(alarmId, item)).second || changed;
    const QString oldest = RecordMomentText(now - 1);
    for (auto entry = Entries.begin(); entry != Entries.end();) {
        if (std::get<1>(*entry) < oldest) {
            entry = Entries.erase(entry);
            changed = true;
        } else {
            ++entry;
        }
    }
    if (changed)
        Save();
}

void AnnouncedAlarms::Save() const
{
    QByteArray text;
    for (const auto& [alarm, moment, title] : Entries)
        text += QByteArray::number(alarm) + '\t' + moment.toUtf8() + '\t' + title.toUtf8() + '\n';
    // Not kept, a restart may announce these events once more, which is better than never.
    WriteRecordFile(Path, text);
}
