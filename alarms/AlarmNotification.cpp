// The alarm notification's texts, from the events the scan marked.
#include "alarms/AlarmNotification.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Both summaries go through one helper that reduces the events to their earliest and latest
// moments, while the body writes them out one by one. The display time runs to the latest moment,
// searched from now upward so the difference is never negative. No state is kept between calls.
TDateTime Latest(const std::vector<TNewsItem>& events, TDateTime now)
{
    TDateTime latest = now;
    for (const TNewsItem& item : events)
        latest = std::max(latest, EventMoment(item));
    return latest;
}

} // namespace

namespace {

// "<caption>: at 14:30", "<caption>: 2 events at 14:30", "<caption>: 3 events from 14:29".
QString Summary(const QString& caption, const std::vector<TNewsItem>& events)
{
    // Must come before front(), which is undefined on an empty vector.
    if (events.empty())
        return caption;
    TDateTime first = EventMoment(events.front());
    TDateTime last = first;
    // The list need not be sorted by time.
    for (const TNewsItem& item : events) {
        first = std::min(first, EventMoment(item));
        last = std::max(last, EventMoment(item));
    }
    if (events.size() == 1)
        return QStringLiteral("%1: at %2").arg(caption, FormatHourMinute(first));
    // The formatted texts are compared, not the moments: 14:30:10 and 14:30:50 both read "at
    // 14:30".
    return QStringLiteral("%1: %2 events %3 %4")
        .arg(caption)
        .arg(events.size())
        .arg(FormatHourMinute(first) == FormatHourMinute(last) ? QStringLiteral("at")
                                                               : QStringLiteral("from"),
             FormatHourMinute(first));
}

} // namespace

QString AlarmNotificationSummary(int alarm, const std::vector<TNewsItem>& events)
{
    return Summary(QStringLiteral("Alarm %1").arg(alarm), events);
}

QString OneOffNotificationSummary(const std::vector<TNewsItem>& events)
{
    return Summary(QStringLiteral("Alarm"), events);
}

QString AlarmNotificationBody(const std::vector<TNewsItem>& events)
{
    QStringList lines;
    for (const TNewsItem& item : events) {
        QStringList parts;
        for (const QString& field :
             {OneLine(item.Title).trimmed(), OneLine(item.Country).trimmed(), ImpactWord(item)})
            if (!field.isEmpty())
                parts << field;
        // Both values go in with one arg call, so a "%2" inside a title stays as text.
        lines << QStringLiteral("%1 at %2")
                     .arg(parts.join(QStringLiteral(" · ")), FormatHourMinute(item.NewsTime));
    }
    return lines.join(QLatin1Char('\n'));
}

qint64 AlarmNotificationMilliseconds(const std::vector<TNewsItem>& events, TDateTime now)
{
    // The difference is in days: three minutes ahead gives 180000, while twenty seconds ahead or
    // no events gives 60000.
    return std::max<qint64>(60'000, std::llround((Latest(events, now) - now) * MSecsPerDay));
}
