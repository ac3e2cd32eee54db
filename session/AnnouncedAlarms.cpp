// The record of announced alarms: read, applied, written.
#include "session/AnnouncedAlarms.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QDateTime>

namespace {

// Far more than a week of events for both alarms.
constexpr qint64 MaxRecordBytes = 1024 * 1024;
constexpr char MomentFormat[] = "yyyy-MM-dd HH:mm";

QString MomentText(TDateTime moment)
{
    const DateParts p = DecodeDateTime(moment);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute))
        .toString(QLatin1String(MomentFormat));
}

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
    return {alarmId, MomentText(EventMoment(item)), OneLine(UpperAscii(TrimControls(item.Title)))};
}

void AnnouncedAlarms::Load()
{
    Entries.clear();
    std::optional<QByteArray> bytes;
    try {
        bytes = ReadRegularFile(Path, MaxRecordBytes);
    } catch (const EFileReadError&) {
        return;
    }
    if (!bytes)
        return;
    for (const QByteArray& line : bytes->split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3 || (fields[0] != "1" && fields[0] != "2"))
            continue;
        const QString moment = QString::fromUtf8(fields[1]);
        if (!QDateTime::fromString(moment, QLatin1String(MomentFormat)).isValid())
            continue;
        Entries.insert({fields[0].toInt(), moment, QString::fromUtf8(fields[2])});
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
    const QString oldest = MomentText(now - 1);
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
    try {
        WriteFileAtomically(Path, text, IfUnchanged::Skip);
    } catch (const EAtomicWriteError&) {
        // Not kept: a restart may announce these events once more, which is better than never.
    }
}
