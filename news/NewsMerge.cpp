// The feed merge: calendar events to news items in local time, alarm flags carried over by key.
#include "news/NewsMerge.h"

#include <QHash>
#include <array>
#include <optional>
#include <utility>

namespace {

struct Flags
{
    bool Alarm1 = false;
    bool Alarm2 = false;
};

// The flags of the last flagged item per key; unflagged items are not remembered.
QHash<QString, Flags> RememberFlags(const NewsList& list)
{
    QHash<QString, Flags> preserved;
    for (const TNewsItem& item : list) {
        if (item.AlarmTriggered || item.AlarmTriggered2)
            preserved.insert(PreservationKey(item), Flags{item.AlarmTriggered, item.AlarmTriggered2});
    }
    return preserved;
}

// The children the merge reads, in the order it reads them.
enum Child
{
    Title,
    Country,
    Impact,
    Forecast,
    Previous,
    Date,
    Time,
    ChildCount
};
constexpr std::array<const char*, ChildCount> ChildNames = {"title",    "country", "impact", "forecast",
                                                            "previous", "date",    "time"};

// The text of one child; empty when the event has no such child.
QString ChildText(const std::optional<XmlNode>& child)
{
    return child ? child->Text() : QString();
}

// The child's text trimmed and upper-cased (a-z), as country and impact are kept. Short ASCII
// texts are prepared on the stack so that only the result is allocated.
QString TrimmedUpperText(const std::optional<XmlNode>& child)
{
    const QByteArrayView utf8 = child ? child->TextUtf8() : QByteArrayView();
    char16_t buffer[32];
    if (utf8.size() > qsizetype(std::size(buffer)))
        return UpperAscii(TrimControls(QString::fromUtf8(utf8)));
    qsizetype first = 0, last = utf8.size();
    while (first < last && static_cast<unsigned char>(utf8[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(utf8[last - 1]) <= 32)
        --last;
    for (qsizetype i = first; i < last; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80)
            return UpperAscii(TrimControls(QString::fromUtf8(utf8)));
        buffer[i - first] = c >= 'a' && c <= 'z' ? char16_t(c - 32) : char16_t(c);
    }
    return QString(reinterpret_cast<const QChar*>(buffer), last - first);
}

// Calls read with the child's text as UTF-16. Short ASCII texts, which every date and time of a
// real feed is, are widened on the stack instead of in a new string.
template <class Read> bool ReadChild(const std::optional<XmlNode>& child, Read read)
{
    const QByteArrayView utf8 = child ? child->TextUtf8() : QByteArrayView();
    char16_t buffer[32];
    if (utf8.size() <= qsizetype(std::size(buffer))) {
        qsizetype i = 0;
        for (; i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80; ++i)
            buffer[i] = static_cast<char16_t>(utf8[i]);
        if (i == utf8.size())
            return read(QStringView(buffer, utf8.size()));
    }
    return read(QStringView(QString::fromUtf8(utf8)));
}

// "mm?dd?yyyy": month, day and year pieces, each read by TryStrToInt; the separators are not
// examined. Returns false for a text that does not read or for a date that does not exist.
bool ReadFeedDate(QStringView text, TDateTime& date)
{
    if (text.size() != 10)
        return false;
    int month = 0, day = 0, year = 0;
    if (!TryStrToInt(text.mid(0, 2), month) || !TryStrToInt(text.mid(3, 2), day) ||
        !TryStrToInt(text.mid(6, 4), year))
        return false;
    return TryEncodeDate(year, month, day, date);
}

// The item for one event element, or nothing when the event is not usable.
std::optional<TNewsItem> ReadEvent(const XmlNode& event)
{
    const auto children = event.FirstChildElements(ChildNames);
    TNewsItem item;
    TDateTime timeOfDay = 0;
    try {
        item.Title = ChildText(children[Title]);
        item.Country = TrimmedUpperText(children[Country]);
        item.Impact = TrimmedUpperText(children[Impact]);
        item.Forecast = ChildText(children[Forecast]);
        item.Previous = ChildText(children[Previous]);
        if (!ReadChild(children[Date], [&](QStringView text) { return ReadFeedDate(text, item.NewsDate); }))
            return std::nullopt;
        if (!ReadChild(children[Time], [&](QStringView text) { return TryStrToTime(text, timeOfDay); }))
            return std::nullopt;
    } catch (const EXmlError&) {
        return std::nullopt; // a child holding more than plain text: the event is unusable
    }
    item.NewsTime = CombineDateTime(item.NewsDate, timeOfDay);
    item.Utc = item.NewsTime;
    ConvertToLocalTime(item.NewsTime, item.NewsDate);
    return item;
}

// Writes the preservation key into key, reusing its buffer: the merge forms one key per event.
void WriteKey(const TNewsItem& item, QString& key)
{
    const QStringView title(item.Title);
    qsizetype first = 0, last = title.size();
    while (first < last && title[first].unicode() <= 32)
        ++first;
    while (last > first && title[last - 1].unicode() <= 32)
        --last;
    const std::array<char16_t, 10> date = IsoDateCharacters(DatePart(item.NewsDate));
    key.resize(last - first + 1 + qsizetype(date.size())); // keeps the buffer of the key before
    QChar* out = key.data();
    for (qsizetype i = first; i < last; ++i) {
        const char16_t c = title[i].unicode();
        *out++ = QChar(c >= u'a' && c <= u'z' ? c - 32 : c);
    }
    *out++ = QLatin1Char('|');
    for (const char16_t c : date)
        *out++ = QChar(c);
}

} // namespace

QString PreservationKey(const TNewsItem& item)
{
    QString key;
    WriteKey(item, key);
    return key;
}

void ConvertToLocalTime(TDateTime& itemDateTime, TDateTime& itemDate)
{
    itemDateTime = TimePart(itemDateTime);
    const TDateTime local = UtcToLocal(CombineDateTime(itemDate, itemDateTime));
    itemDate = DatePart(local);
    itemDateTime = TimePart(local);
}

CalendarDocument LoadCalendar(const QByteArray& bytes)
{
    CalendarDocument doc;
    doc.RootName = ReadXmlDocument(bytes, [&doc](const XmlNode& child) {
        if (!child.IsElementNamed("event"))
            return;
        if (std::optional<TNewsItem> item = ReadEvent(child))
            doc.Events.Append(std::move(*item));
    });
    return doc;
}

void ProcessXMLAndFillNewsList(CalendarDocument doc, NewsList& list)
{
    const QHash<QString, Flags> preserved = RememberFlags(list);
    if (!preserved.isEmpty()) {
        QString key;
        for (TNewsItem& item : doc.Events) {
            WriteKey(item, key);
            const auto found = preserved.constFind(key);
            if (found != preserved.cend()) {
                item.AlarmTriggered = found->Alarm1;
                item.AlarmTriggered2 = found->Alarm2;
            }
        }
    }
    list = std::move(doc.Events);
}
