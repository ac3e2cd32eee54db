// The iCalendar text of the week's events, and its atomic writer.
#include "pausefile/WeekCalendarFile.h"

#include "news/DisplayPeriod.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringList>

namespace {

// T and Z are quoted, so they are plain letters to Qt: writing needs a moment already in UTC, and
// reading yields a date and time whose zone the caller must set. The result has 16 characters, as
// in "20240507T123000Z".
constexpr char UtcFormat[] = "yyyyMMdd'T'HHmmss'Z'";
// Far more than any week's events; a larger file at the path is not one of ours.
constexpr qint64 MaxCalendarBytes = 16 * 1024 * 1024;
// Counted in bytes of UTF-8, without the CR LF.
constexpr qsizetype FoldOctets = 75;

QByteArray UtcText(const QDateTime& moment)
{
    return moment.toUTC().toString(QLatin1String(UtcFormat)).toLatin1();
}

// A TEXT value: backslash, semicolon, comma and line breaks escaped, other control characters blanks.
QString Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case ';':
            out += QLatin1String("\\;");
            break;
        case ',':
            out += QLatin1String("\\,");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        // Dropped, so that a CR LF in the text becomes one escaped line break and not two.
        case '\r':
            break;
        default:
            out += c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar(u' ') : c;
        }
    }
    return out;
}

// One content line, folded: no line longer than 75 octets, each continuation starting with a blank,
// and never a UTF-8 sequence cut in two.
void AppendLine(QByteArray& out, const QByteArray& line)
{
    // A line of 200 octets leaves as pieces of 75, 74 and 51: each continuation holds one octet
    // less because its leading blank counts towards the 75.
    qsizetype start = 0;
    qsizetype room = FoldOctets;
    while (line.size() - start > room) {
        qsizetype end = start + room;
        // The octet at end would open the next piece. While it is a UTF-8 continuation byte
        // (binary 10xxxxxx) the cut moves back, so the whole character goes to the next line.
        while (end > start && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        out += line.mid(start, end - start);
        out += "\r\n ";
        start = end;
        room = FoldOctets - 1;
    }
    out += line.mid(start);
    out += "\r\n";
}

void AppendText(QByteArray& out, const char* name, const QString& value)
{
    // Escaping comes before folding, since the added backslashes count towards the line's length.
    // Only text values pass through here; dates go straight to AppendLine.
    AppendLine(out, QByteArray(name) + ':' + Escaped(value).toUtf8());
}

QString Field(const QString& text)
{
    // Control characters are blanks by the time of the trim, so a field of nothing else becomes
    // empty and its callers leave it out.
    return OneLine(text).trimmed();
}

QString Summary(const TNewsItem& item)
{
    QStringList parts;
    for (const QString& field : {Field(item.Country), ImpactWord(item), Field(item.Title)})
        if (!field.isEmpty())
            parts << field;
    return parts.join(QStringLiteral(" · "));
}

QString Description(const TNewsItem& item)
{
    QStringList lines;
    if (const QString forecast = Field(item.Forecast); !forecast.isEmpty())
        lines << QStringLiteral("Forecast: ") + forecast;
    if (const QString previous = Field(item.Previous); !previous.isEmpty())
        lines << QStringLiteral("Previous: ") + previous;
    // This line break is still a real one; Escaped turns it into a backslash and an n, so the
    // description stays one content line.
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QDateTime UtcMoment(const TNewsItem& item)
{
    // Zero stands for no moment from the feed. Otherwise the parts are in UTC already and are
    // labelled so, without a shift.
    if (item.Utc != 0) {
        const DateParts p = DecodeDateTime(item.Utc);
        return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second), Qt::UTC);
    }
    const DateParts p = DecodeDateTime(EventMoment(item));
    // Without a zone Qt takes the parts as the computer's local time, so the result depends on its
    // time zone: 14:30 at UTC+2 becomes 12:30.
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second)).toUTC();
}

QString CalendarEventUid(const TNewsItem& item)
{
    // Impact, forecast and previous value stay out, so a change in them updates the event in the
    // calendar. A new title, moment or currency makes another event. Changing this composition
    // would change the UIDs of events already exported.
    const QByteArray identity = UpperAscii(TrimControls(item.Title)).toUtf8() + '|' +
                                UtcText(UtcMoment(item)) + '|' + TrimControls(item.Country).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(hash.left(32)) + QStringLiteral("@kalvora");
}

// The result points at the items of news, so the list must outlive it unchanged.
std::vector<const TNewsItem*> SelectedCalendarEvents(const NewsList& news, const Selections& selections,
                                                     TDateTime now)
{
    std::vector<const TNewsItem*> events;
    for (const TNewsItem& item : news)
        if (IsPlausibleMoment(EventMoment(item), now) && IsSelectedEvent(selections, item))
            events.push_back(&item);
    return events;
}

QByteArray CalendarText(const std::vector<const TNewsItem*>& events, const QDateTime& stamp)
{
    QByteArray out;
    out.reserve(qsizetype(events.size()) * 320 + 160);
    AppendLine(out, "BEGIN:VCALENDAR");
    AppendLine(out, "VERSION:2.0");
    AppendLine(out, "PRODID:-//Kalvora//Kalvora week//EN");
    AppendLine(out, "CALSCALE:GREGORIAN");
    AppendLine(out, "X-WR-CALNAME:Kalvora week");
    const QByteArray stampText = UtcText(stamp);
    QHash<QString, int> seen;
    for (const TNewsItem* item : events) {
        const QDateTime start = UtcMoment(*item);
        QString uid = CalendarEventUid(*item);
        // The count before the increment is 0 for the first event of a UID, which keeps it as it
        // is; the second finds 1 and gets "-2" before the "@". The numbers follow list order.
        if (const int times = seen[uid]++; times > 0)
            uid.insert(uid.indexOf(QLatin1Char('@')), QStringLiteral("-%1").arg(times + 1));
        AppendLine(out, "BEGIN:VEVENT");
        AppendText(out, "UID", uid);
        AppendLine(out, "DTSTAMP:" + stampText);
        AppendLine(out, "DTSTART:" + UtcText(start));
        AppendLine(out, "DTEND:" + UtcText(start.addSecs(CalendarEventMinutes * 60)));
        AppendText(out, "SUMMARY", Summary(*item));
        if (const QString description = Description(*item); !description.isEmpty())
            AppendText(out, "DESCRIPTION", description);
        AppendLine(out, "TRANSP:TRANSPARENT");
        AppendLine(out, "END:VEVENT");
    }
    AppendLine(out, "END:VCALENDAR");
    return out;
}

std::optional<QDateTime> CalendarStamp(const QByteArray& text)
{
    // The leading CR LF ties the match to the start of a line. A title that contains "DTSTAMP:"
    // cannot match, since its line breaks are escaped and folded lines start with a blank.
    const qsizetype at = text.indexOf("\r\nDTSTAMP:");
    if (at < 0)
        return std::nullopt;
    // Skips the ten characters of the search text: CR, LF and "DTSTAMP:".
    const qsizetype from = at + 10;
    const QDateTime stamp =
        QDateTime::fromString(QString::fromLatin1(text.mid(from, 16)), QLatin1String(UtcFormat));
    if (!stamp.isValid())
        return std::nullopt;
    // Relabels the parsed date and time as UTC without converting them; otherwise UtcText would
    // shift them by the local offset and the comparison in WriteCalendarFile would fail.
    return QDateTime(stamp.date(), stamp.time(), Qt::UTC);
}

bool WriteCalendarFile(const QString& path, const std::vector<const TNewsItem*>& events, TDateTime now)
{
    std::optional<QByteArray> before;
    try {
        before = ReadRegularFile(path, MaxCalendarBytes);
    } catch (const EFileReadError&) {
        // Not ours to keep: the write below says what is wrong with the path.
    }
    if (before) {
        // The events are rendered under the old file's stamp, so any difference lies in the
        // events. One stamp is enough because CalendarText gives every event the same one. A
        // calendar without events has no stamp and gets past this test, but its text is then the
        // same at any time and IfUnchanged::Skip below leaves the file alone.
        if (const std::optional<QDateTime> stamp = CalendarStamp(*before);
            stamp && CalendarText(events, *stamp) == *before)
            return false;
    }
    const DateParts p = DecodeDateTime(now);
    // Local time, as now is; CalendarText converts it to UTC.
    const QDateTime stamp = QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second));
    try {
        return WriteFileAtomically(path, CalendarText(events, stamp), IfUnchanged::Skip);
    } catch (const EAtomicWriteError& error) {
        throw ECalendarFileError("Cannot write file \"" + path.toStdString() + "\". " +
                                 error.Reason().toStdString());
    }
}
