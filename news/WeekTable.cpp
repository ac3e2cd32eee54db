// The Week page's rows, the next event and the page's captions, from the list and the clock.
#include "news/WeekTable.h"

#include "news/DisplayPeriod.h"
#include "news/NewsMerge.h"
#include "news/NextEvent.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace {

// Turns the event list into the table's rows and puts the page's captions into words. WeekRows
// filters and sorts first, then fills the cells in one pass, since day breaks and the next event
// depend on the final order. NextRowIndex and NextRowText rely on the mark that pass leaves
// instead of comparing times again, so their answer is as old as the rows. Nothing is kept between
// calls.
QString DayMonth(TDateTime moment)
{
    const DateParts p = DecodeDateTime(moment);
    return QStringLiteral("%1.%2.").arg(p.Day, 2, 10, QLatin1Char('0')).arg(p.Month, 2, 10, QLatin1Char('0'));
}

QString Cell(const QString& text)
{
    return OneLine(text).trimmed();
}

} // namespace

QString DayEventIdentity(const TNewsItem& item)
{
    return PreservationKey(item) + QLatin1Char('|') + UpperAscii(TrimControls(item.Country));
}

QString EventIdentity(const TNewsItem& item)
{
    // Builds on DayEventIdentity, so an event moved to another time within its day keeps that
    // identity but gets a new one here.
    return DayEventIdentity(item) + QLatin1Char('|') + FormatHourMinute(item.NewsTime);
}

QString WeekdayText(TDateTime moment)
{
    static const char* const Names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const DateParts p = DecodeDateTime(moment);
    // QDate counts Monday as 1 to Sunday as 7, hence the minus 1 below. An invalid date gives 0,
    // so moment must decode to a real date.
    const int weekday = QDate(p.Year, p.Month, p.Day).dayOfWeek();
    return QString::fromLatin1(Names[weekday - 1]) + QLatin1Char(' ') + DayMonth(moment);
}

std::vector<WeekRow> WeekRows(const NewsList& news, const Selections& selections, WeekChoice choice,
                              const QString& titleFilter, TDateTime now)
{
    // Trimmed before the test for empty, so a filter of blanks lets every title through.
    const QString filter = titleFilter.trimmed();
    std::vector<WeekRow> rows;
    for (int i = 0; i < news.Count(); ++i) {
        const TNewsItem& item = news.Item(i);
        const TDateTime moment = EventMoment(item);
        if (!IsPlausibleMoment(moment, now))
            continue;
        if (choice == WeekChoice::Selected && !IsSelectedEvent(selections, item))
            continue;
        if (!filter.isEmpty() && !item.Title.contains(filter, Qt::CaseInsensitive))
            continue;
        WeekRow row;
        // Sorting moves the rows, so the index is what leads back to the event; it holds only
        // while the list stays unchanged.
        row.Item = i;
        row.Moment = moment;
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const WeekRow& a, const WeekRow& b) { return a.Moment < b.Moment; });
    bool nextMarked = false;
    for (size_t r = 0; r < rows.size(); ++r) {
        WeekRow& row = rows[r];
        const TNewsItem& item = news.Item(row.Item);
        // The previous row is enough to find a day break because the rows are already sorted.
        const bool newDay = r == 0 || DatePart(rows[r - 1].Moment) != DatePart(row.Moment);
        // Counts days that have rows, not calendar days: rows on Tue, Tue and Thu get 0, 0 and 1.
        row.DayNumber = r == 0 ? 0 : rows[r - 1].DayNumber + (newDay ? 1 : 0);
        if (newDay)
            row.Day = WeekdayText(row.Moment);
        row.Identity = EventIdentity(item);
        row.Time = FormatHourMinute(row.Moment);
        row.Currency = Cell(item.Country);
        row.Impact = ImpactWord(item);
        row.Title = Cell(item.Title);
        row.Forecast = Cell(item.Forecast);
        row.Previous = Cell(item.Previous);
        // An event exactly at now has not passed and can still be the next one.
        row.Passed = row.Moment < now;
        // When several coming events share a moment, only the first in list order is marked.
        row.Next = !row.Passed && !nextMarked;
        nextMarked = nextMarked || row.Next;
    }
    return rows;
}

int NextRowIndex(const std::vector<WeekRow>& rows)
{
    const auto next = std::find_if(rows.begin(), rows.end(), [](const WeekRow& row) { return row.Next; });
    return next == rows.end() ? -1 : int(next - rows.begin());
}

QString NextRowText(const std::vector<WeekRow>& rows, TDateTime now)
{
    const int next = NextRowIndex(rows);
    if (next < 0)
        return QStringLiteral("No event ahead in this table");
    const WeekRow& row = rows[size_t(next)];
    QStringList parts;
    for (const QString& field : {row.Title, row.Currency, row.Impact})
        if (!field.isEmpty())
            parts << field;
    // The plus binds tighter than <<, so day and time form one part and the countdown another.
    parts << WeekdayText(row.Moment) + QLatin1Char(' ') + row.Time << CountdownText(row.Moment, now);
    return QStringLiteral("Next: ") + parts.join(QStringLiteral(" · "));
}

QString TimeZoneText(const QString& abbreviation, int offsetSeconds)
{
    // The sign is written separately, as dividing would lose it for offsets under an hour. For
    // -12600 seconds, 210 minutes give "UTC-3:30".
    const int minutes = std::abs(offsetSeconds) / 60;
    QString offset =
        QStringLiteral("UTC") + QLatin1Char(offsetSeconds < 0 ? '-' : '+') + QString::number(minutes / 60);
    if (minutes % 60 != 0)
        offset += QStringLiteral(":%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
    const QString name = abbreviation.trimmed();
    // A zone without a name of its own is called by its offset ("+0530"), and UTC by its name alone.
    if (name == QLatin1String("UTC") || (name.isEmpty() && minutes == 0))
        return QStringLiteral("times in UTC");
    // The test for empty must come first, because front() needs at least one character.
    if (name.isEmpty() || !name.front().isLetter())
        return QStringLiteral("times in ") + offset;
    return QStringLiteral("times in %1, %2").arg(name, offset);
}

QString LocalTimeZoneText(TDateTime now)
{
    const DateParts p = DecodeDateTime(now);
    // Without a zone given, QDateTime takes local time, so name and offset are those in force at
    // now, daylight saving included.
    const QDateTime local(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second));
    return TimeZoneText(local.timeZoneAbbreviation(), local.offsetFromUtc());
}

QString WeekSourceText(FeedSource source, std::optional<TDateTime> when, TDateTime now)
{
    if (source == FeedSource::None)
        return QStringLiteral("no week yet");
    if (source == FeedSource::Local)
        return when ? QStringLiteral("saved ") + DayMonth(*when) + QLatin1Char(' ') + FormatHourMinute(*when)
                    : QStringLiteral("the saved week");
    if (!when)
        return QStringLiteral("from the server");
    // Compares calendar days, not elapsed hours: a fetch at 23:50 is shown with its date from
    // midnight on.
    if (DatePart(*when) == DatePart(now))
        return QStringLiteral("from the server at ") + FormatHourMinute(*when);
    return QStringLiteral("from the server on %1 at %2").arg(DayMonth(*when), FormatHourMinute(*when));
}
