// The feed merge: calendar events to news items in local time, alarm flags carried over by key.
#include "news/NewsMerge.h"

#include <QHash>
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

// The text of the event's first child element of that name; empty when there is none.
QString ChildText(const XmlNode& event, const char* name)
{
    const std::optional<XmlNode> child = event.FirstChildElement(name);
    return child ? child->Text() : QString();
}

// "mm?dd?yyyy": month, day and year pieces, each read by TryStrToInt; the separators are not
// examined. Returns false for a text that does not read or for a date that does not exist.
bool ReadFeedDate(const QString& text, TDateTime& date)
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
    TNewsItem item;
    TDateTime timeOfDay = 0;
    try {
        item.Title = ChildText(event, "title");
        item.Country = UpperAscii(TrimControls(ChildText(event, "country")));
        item.Impact = UpperAscii(TrimControls(ChildText(event, "impact")));
        item.Forecast = ChildText(event, "forecast");
        item.Previous = ChildText(event, "previous");
        if (!ReadFeedDate(ChildText(event, "date"), item.NewsDate))
            return std::nullopt;
        if (!TryStrToTime(ChildText(event, "time"), timeOfDay))
            return std::nullopt;
    } catch (const EXmlError&) {
        return std::nullopt; // a child holding more than plain text: the event is unusable
    }
    item.NewsTime = item.NewsDate + timeOfDay;
    ConvertToLocalTime(item.NewsTime, item.NewsDate);
    return item;
}

} // namespace

QString PreservationKey(const TNewsItem& item)
{
    return TrimControls(UpperAscii(item.Title)) + QLatin1Char('|') + FormatIsoDate(DatePart(item.NewsDate));
}

void ConvertToLocalTime(TDateTime& itemDateTime, TDateTime& itemDate)
{
    itemDateTime = TimePart(itemDateTime);
    const TDateTime local = UtcToLocal(itemDate + itemDateTime);
    itemDate = DatePart(local);
    itemDateTime = TimePart(local);
}

void ProcessXMLAndFillNewsList(const XmlDocument& doc, NewsList& list)
{
    const QHash<QString, Flags> preserved = RememberFlags(list);

    // Built aside and swapped in at the end, so no reader ever sees a half-built list.
    NewsList fresh;
    for (const XmlNode& child : doc.Root().ChildNodes()) {
        if (!child.IsElementNamed("event"))
            continue;
        std::optional<TNewsItem> item = ReadEvent(child);
        if (!item)
            continue;
        if (!preserved.isEmpty()) {
            const auto found = preserved.constFind(PreservationKey(*item));
            if (found != preserved.cend()) {
                item->AlarmTriggered = found->Alarm1;
                item->AlarmTriggered2 = found->Alarm2;
            }
        }
        fresh.Append(std::move(*item));
    }
    list = std::move(fresh);
}
