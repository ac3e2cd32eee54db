// The tray icon's tooltip: the next selected event and how long until it.
#include "news/NextEvent.h"

#include <QStringList>
#include <cmath>

// Finds the earliest selected event not yet past in one pass over the list, which need not be
// sorted, and words it as a line with a countdown. NextEventText hands the same now to both
// helpers, so the countdown it asks for is never negative. The pointer returned here points into
// the list and must not outlive a change to it.
const TNewsItem* NextSelectedEvent(const NewsList& news, const Selections& selections, TDateTime now)
{
    const TNewsItem* next = nullptr;
    for (const TNewsItem& item : news) {
        const TDateTime moment = EventMoment(item);
        // With equal moments the item earlier in the list stays, because >= skips the later one.
        if (moment < now || (next != nullptr && moment >= EventMoment(*next)))
            continue;
        if (!IsSelectedEvent(selections, item))
            continue;
        next = &item;
    }
    return next;
}

QString CountdownText(TDateTime moment, TDateTime now)
{
    // Whole minutes, rounded down: "in 42 min" until 41 minutes and a few seconds remain.
    const auto minutes = static_cast<long long>(std::floor((moment - now) * 24 * 60 + 1e-6));
    if (minutes < 1)
        return QStringLiteral("in less than a minute");
    if (minutes < 60)
        return QStringLiteral("in %1 min").arg(minutes);
    if (minutes < 24 * 60)
        return QStringLiteral("in %1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // Leftover minutes are dropped: 3150 minutes are 2 days and 270 minutes, giving "in 2 d 4 h".
    return QStringLiteral("in %1 d %2 h").arg(minutes / (24 * 60)).arg(minutes % (24 * 60) / 60);
}

QString NextEventText(const NewsList& news, const Selections& selections, TDateTime now)
{
    if (news.Count() == 0)
        return QStringLiteral("No calendar yet");
    const TNewsItem* next = NextSelectedEvent(news, selections, now);
    if (next == nullptr)
        return QStringLiteral("No selected event ahead");
    QStringList parts;
    for (const QString& field : {next->Title, next->Country, ImpactWord(*next)}) {
        // trimmed reaches only the ends, so OneLine must replace line breaks inside the field.
        const QString text = OneLine(field).trimmed();
        if (!text.isEmpty())
            parts << text;
    }
    parts << CountdownText(EventMoment(*next), now);
    return parts.join(QStringLiteral(" · "));
}
