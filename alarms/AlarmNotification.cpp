// The alarm notification's texts, from the events the scan marked.
#include "alarms/AlarmNotification.h"

#include "news/NextEvent.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// "HIGH" as "High": the notification is read as a sentence.
QString ImpactWord(const TNewsItem& item)
{
    const QString key = ImpactKey(item);
    return key.isEmpty() ? key : key.left(1) + key.mid(1).toLower();
}

// The search starts from now, so the result is never earlier than now, and an empty list or one
// whose events have all passed gives now itself.
TDateTime Latest(const std::vector<TNewsItem>& events, TDateTime now)
{
    TDateTime latest = now;
    for (const TNewsItem& item : events)
        latest = std::max(latest, EventMoment(item));
    return latest;
}

} // namespace

QString AlarmNotificationSummary(int alarm, const std::vector<TNewsItem>& events, TDateTime now)
{
    // Seeded from the first event rather than from now: with now as the seed, the minimum could
    // never be later than now and a coming event would be lost. An empty list counts down from now
    // to now.
    TDateTime first = events.empty() ? now : EventMoment(events.front());
    for (const TNewsItem& item : events)
        first = std::min(first, EventMoment(item));
    const QString when = CountdownText(first, now);
    if (events.size() <= 1)
        return QStringLiteral("Alarm %1: %2").arg(alarm).arg(when);
    return QStringLiteral("Alarm %1: %2 events %3").arg(alarm).arg(events.size()).arg(when);
}

QString AlarmNotificationBody(const std::vector<TNewsItem>& events, TDateTime now)
{
    QStringList lines;
    for (const TNewsItem& item : events) {
        QStringList parts;
        for (const QString& field :
             {OneLine(item.Title).trimmed(), OneLine(item.Country).trimmed(), ImpactWord(item)})
            if (!field.isEmpty())
                parts << field;
        // The three texts go into a single arg() call, which fills all places at once. With
        // chained calls, a title containing "%2" would itself be filled in.
        lines << QStringLiteral("%1 at %2 (%3)")
                     .arg(parts.join(QStringLiteral(" · ")), FormatHourMinute(item.NewsTime),
                          CountdownText(EventMoment(item), now));
    }
    return lines.join(QLatin1Char('\n'));
}

qint64 AlarmNotificationMilliseconds(const std::vector<TNewsItem>& events, TDateTime now)
{
    // A TDateTime counts days, so the difference is scaled to milliseconds: an event 3 minutes
    // ahead gives 180,000, while one 20 seconds ahead gives 20,000 and is raised to 60,000.
    return std::max<qint64>(60'000, std::llround((Latest(events, now) - now) * MSecsPerDay));
}
