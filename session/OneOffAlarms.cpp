// The one-off alarms: set, followed through refetches, taken when due, kept in their file.
#include "session/OneOffAlarms.h"

#include "news/WeekTable.h"
#include "session/RecordFile.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// Far more alarms than anyone sets in a week.
constexpr qint64 MaxFileBytes = 1024 * 1024;
// Rounds to the nearest minute instead of cutting off: 14:30 is 870/1440 of a day, and a double a
// hair below that would otherwise become 14:29.
TDateTime WholeMinute(TDateTime moment)
{
    return std::round(moment * MinutesPerDay) / MinutesPerDay;
}

// Compares whole minute counts, because the same time reached through different arithmetic can
// differ in a double's last bits.
bool SameMinute(TDateTime a, TDateTime b)
{
    return std::llround(a * MinutesPerDay) == std::llround(b * MinutesPerDay);
}

// What names an alarm's event: its minute and its identity within the day. Two alarms of one key
// are one alarm.
QString EventKey(const OneOffAlarm& alarm)
{
    // The minute is part of the key, so events of one title and currency at 10:00 and 14:00 of a
    // day can each have an alarm. The lead is not, so a new lead for the same event replaces the
    // old one.
    return QString::number(std::llround(alarm.Moment * MinutesPerDay)) + QLatin1Char('|') +
           DayEventIdentity(OneOffAlarms::EventOf(alarm));
}

// A field on one line of the file: no tab, no line break.
QByteArray FileField(const QString& text)
{
    return OneLine(text).toUtf8();
}

} // namespace

OneOffAlarms::OneOffAlarms(QString path) : Path(std::move(path))
{
}

TNewsItem OneOffAlarms::EventOf(const OneOffAlarm& alarm)
{
    TNewsItem item;
    item.NewsDate = DatePart(alarm.Moment);
    item.NewsTime = TimePart(alarm.Moment);
    item.Country = alarm.Country;
    item.Impact = alarm.Impact;
    item.Title = alarm.Title;
    return item;
}

void OneOffAlarms::Load()
{
    List.clear();
    for (const QList<QByteArray>& fields : ReadRecordFile(Path, MaxFileBytes)) {
        // Also drops the empty piece after the last line break, which splits into a single field.
        if (fields.size() != 5)
            continue;
        TDateTime moment = 0;
        bool leadRead = false;
        const int lead = fields[1].toInt(&leadRead);
        // A lead out of range loses the whole line here, whereas Set clamps it.
        if (!ReadRecordMoment(fields[0], moment) || !leadRead || lead < 0 || lead > MaxLeadMinutes)
            continue;
        List.push_back({moment, lead, QString::fromUtf8(fields[2]), QString::fromUtf8(fields[3]),
                        QString::fromUtf8(fields[4])});
    }
    Tidy();
}

void OneOffAlarms::Tidy()
{
    // Stable, so of two lines for the same event the one earlier in the file stays first and its
    // lead is the one kept.
    std::stable_sort(List.begin(), List.end(),
                     [](const OneOffAlarm& a, const OneOffAlarm& b) { return a.Moment < b.Moment; });
    QSet<QString> seen;
    std::erase_if(List, [&seen](const OneOffAlarm& alarm) {
        const QString key = EventKey(alarm);
        if (seen.contains(key))
            return true;
        seen.insert(key);
        return false;
    });
}

void OneOffAlarms::Save() const
{
    QByteArray text;
    for (const OneOffAlarm& alarm : List)
        text += RecordMomentText(alarm.Moment).toUtf8() + '\t' + QByteArray::number(alarm.LeadMinutes) +
                '\t' + FileField(alarm.Country) + '\t' + FileField(alarm.Impact) + '\t' +
                FileField(alarm.Title) + '\n';
    // Not kept, the alarms in hand still come in this run; a restart would not know them.
    WriteRecordFile(Path, text);
}

void OneOffAlarms::Set(const TNewsItem& event, int leadMinutes, TDateTime now)
{
    OneOffAlarm alarm{WholeMinute(EventMoment(event)), std::clamp(leadMinutes, 0, MaxLeadMinutes),
                      TrimControls(event.Country), TrimControls(event.Impact), TrimControls(event.Title)};
    const QString key = EventKey(alarm);
    // Must come before the search for the place: erasing from the vector would invalidate that
    // iterator.
    std::erase_if(List, [&key](const OneOffAlarm& other) { return EventKey(other) == key; });
    const auto place =
        std::upper_bound(List.begin(), List.end(), alarm,
                         [](const OneOffAlarm& a, const OneOffAlarm& b) { return a.Moment < b.Moment; });
    List.insert(place, std::move(alarm));
    // Runs after the insertion, so an alarm set for an event already past is dropped at once.
    DropPassed(now);
    Save();
}

bool OneOffAlarms::Remove(int index)
{
    if (index < 0 || index >= int(List.size()))
        return false;
    List.erase(List.begin() + index);
    Save();
    return true;
}

void OneOffAlarms::DropPassed(TDateTime now)
{
    // An event exactly at now is kept, in step with TakeDue, whose window includes the event's own
    // moment.
    std::erase_if(List, [now](const OneOffAlarm& alarm) { return alarm.Moment < now; });
}

// The exact minute wins. Failing that, an alarm for 12:00 follows a single event of its identity
// to 14:00, but with candidates at 10:00 and 14:00 it gets -1, since nothing tells which one it
// meant.
int OneOffAlarms::FindEvent(const OneOffAlarm& alarm, const NewsList& week)
{
    const QString key = DayEventIdentity(EventOf(alarm));
    int only = -1;
    int count = 0;
    for (int i = 0; i < week.Count(); ++i) {
        const TNewsItem& item = week.Item(i);
        if (DayEventIdentity(item) != key)
            continue;
        if (SameMinute(EventMoment(item), alarm.Moment))
            return i;
        only = i;
        ++count;
    }
    return count == 1 ? only : -1;
}

// Changes the list in memory only; Follow and TakeDue do the saving, so TakeDue writes once for
// moves and removals together.
bool OneOffAlarms::Followed(const NewsList& week)
{
    bool moved = false;
    for (OneOffAlarm& alarm : List)
        if (const int found = FindEvent(alarm, week); found >= 0) {
            const TDateTime moment = EventMoment(week.Item(found));
            if (!SameMinute(moment, alarm.Moment)) {
                alarm.Moment = WholeMinute(moment); // the event moved within its day
                moved = true;
            }
        }
    // A move can break the order that Set's search relies on, and can bring two alarms onto one
    // event, which then become one.
    if (moved)
        Tidy();
    return moved;
}

bool OneOffAlarms::Follow(const NewsList& week)
{
    if (!Followed(week))
        return false;
    Save();
    return true;
}

// With an event at 14:30 and a lead of 5, the alarm stays in the list at 14:20, is returned from
// 14:25 through 14:30, and at 14:31 is dropped without being returned.
std::vector<TNewsItem> OneOffAlarms::TakeDue(const NewsList& week, TDateTime now)
{
    bool changed = Followed(week);
    std::vector<TNewsItem> due;
    for (auto alarm = List.begin(); alarm != List.end();) {
        const int found = FindEvent(*alarm, week);
        // A copy either way, so it outlives the erased alarm and can be moved into due.
        TNewsItem event = found >= 0 ? week.Item(found) : EventOf(*alarm);
        const TDateTime moment = EventMoment(event);
        const bool inWindow = moment - alarm->LeadMinutes / MinutesPerDay <= now && now <= moment;
        if (!inWindow && now <= moment) {
            ++alarm;
            continue;
        }
        if (inWindow)
            due.push_back(std::move(event));
        alarm = List.erase(alarm);
        changed = true;
    }
    // Saved before the events are handed back, so a restart after a successful write does not
    // present them again.
    if (changed)
        Save();
    return due;
}
