// Fuzzes the feed merge: any bytes loaded as a calendar and merged into a list that holds items whose
// alarms have fired. The list must stay as it was or be wholly replaced, and no fired alarm may be lost.
#include "news/NewsMerge.h"

#include <QHash>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

namespace {

void Check(bool property)
{
    if (!property)
        __builtin_trap();
}

TNewsItem OldItem(const char* title, int year, int month, int day, double hours, bool alarm1, bool alarm2)
{
    TNewsItem item;
    item.Title = QString::fromUtf8(title);
    item.NewsDate = EncodeDate(year, month, day);
    item.NewsTime = hours / 24;
    item.Country = QStringLiteral("USD");
    item.Impact = QStringLiteral("HIGH");
    item.AlarmTriggered = alarm1;
    item.AlarmTriggered2 = alarm2;
    return item;
}

// The list before a refetch: events of the seed feeds, some whose alarms fired, one key flagged twice
// (the later flags count) and unflagged items that must not clear those flags.
NewsList OldList()
{
    NewsList list;
    list.Append(OldItem("Retail Sales", 2024, 1, 15, 13.5, true, false));
    list.Append(OldItem(" retail sales ", 2024, 1, 15, 13.5, false, true));
    list.Append(OldItem("Retail Sales", 2024, 1, 15, 13.5, false, false));
    list.Append(OldItem("ECB President \u20ac Speaks", 2024, 1, 15, 8.5, true, true));
    list.Append(OldItem("ECB President Speaks", 2024, 1, 16, 9, false, true));
    list.Append(OldItem("CPI m/m", 2024, 1, 17, 7, true, false));
    list.Append(OldItem("Unemployment Claims", 2024, 1, 11, 13.5, true, true));
    list.Append(OldItem("Bank Holiday", 2024, 1, 17, 0, false, false));
    return list;
}

bool SameItem(const TNewsItem& a, const TNewsItem& b)
{
    return a.Impact == b.Impact && a.NewsDate == b.NewsDate && a.NewsTime == b.NewsTime &&
           a.Country == b.Country && a.Title == b.Title && a.Forecast == b.Forecast &&
           a.Previous == b.Previous && a.AlarmTriggered == b.AlarmTriggered &&
           a.AlarmTriggered2 == b.AlarmTriggered2;
}

bool SameList(const NewsList& a, const NewsList& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (!SameItem(a.Item(i), b.Item(i)))
            return false;
    return true;
}

// Country and impact as the merge keeps them: nothing to trim, no letter a-z left.
bool IsKeyText(const QString& text)
{
    return text == UpperAscii(TrimControls(text));
}

// The event as the merge should read it, over the document's plain accessors: the feed's date is
// "MM-DD-YYYY" (any separators), its time a clock time; unusable events give nothing.
std::optional<TNewsItem> ExpectedItem(const XmlNode& event)
{
    const auto text = [&](const char* name) {
        const std::optional<XmlNode> child = event.FirstChildElement(name);
        return child ? child->Text() : QString();
    };
    TNewsItem item;
    QString date, time;
    try {
        item.Title = text("title");
        item.Country = UpperAscii(TrimControls(text("country")));
        item.Impact = UpperAscii(TrimControls(text("impact")));
        item.Forecast = text("forecast");
        item.Previous = text("previous");
        date = text("date");
        time = text("time");
    } catch (const EXmlError&) {
        return std::nullopt;
    }
    int month = 0, day = 0, year = 0;
    TDateTime timeOfDay = 0;
    if (date.size() != 10 || !TryStrToInt(QStringView(date).mid(0, 2), month) ||
        !TryStrToInt(QStringView(date).mid(3, 2), day) || !TryStrToInt(QStringView(date).mid(6, 4), year) ||
        !TryEncodeDate(year, month, day, item.NewsDate) || !TryStrToTime(time, timeOfDay))
        return std::nullopt;
    item.NewsTime = CombineDateTime(item.NewsDate, timeOfDay);
    item.Utc = item.NewsTime;
    ConvertToLocalTime(item.NewsTime, item.NewsDate);
    return item;
}

std::vector<TNewsItem> ExpectedItems(const QByteArray& bytes)
{
    std::vector<TNewsItem> items;
    ReadXmlDocument(bytes, [&items](const XmlNode& child) {
        if (!child.IsElementNamed("event"))
            return;
        if (std::optional<TNewsItem> item = ExpectedItem(child))
            items.push_back(*item);
    });
    return items;
}

struct Flags
{
    bool Alarm1 = false;
    bool Alarm2 = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Local time is UTC, so a run gives the same result on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const NewsList old = OldList();
    QHash<QString, Flags> lastFlags;
    for (const TNewsItem& item : old)
        if (item.AlarmTriggered || item.AlarmTriggered2)
            lastFlags.insert(PreservationKey(item), Flags{item.AlarmTriggered, item.AlarmTriggered2});

    NewsList list = old;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        ProcessXMLAndFillNewsList(LoadCalendar(bytes), list);
    } catch (const std::exception&) {
        Check(SameList(list, old));
        return 0;
    }

    // The whole new list: one item per usable event, in document order.
    const std::vector<TNewsItem> expected = ExpectedItems(bytes);
    Check(list.Count() == int(expected.size()));
    for (int i = 0; i < list.Count(); ++i) {
        const TNewsItem& item = list.Item(i);
        const TNewsItem& want = expected[size_t(i)];
        Check(item.Title == want.Title && item.Country == want.Country && item.Impact == want.Impact &&
              item.Forecast == want.Forecast && item.Previous == want.Previous);
        Check(item.NewsDate == want.NewsDate && item.NewsTime == want.NewsTime && item.Utc == want.Utc);

        Check(IsKeyText(item.Country) && IsKeyText(item.Impact));
        Check(std::isfinite(item.NewsDate) && item.NewsDate == DatePart(item.NewsDate));
        Check(item.NewsTime >= 0 && item.NewsTime < 1);

        // A fired alarm stays fired for the event that replaces it; no other item is flagged.
        const auto found = lastFlags.constFind(PreservationKey(item));
        if (found == lastFlags.cend()) {
            Check(!item.AlarmTriggered && !item.AlarmTriggered2);
        } else {
            Check(item.AlarmTriggered || !found->Alarm1);
            Check(item.AlarmTriggered2 || !found->Alarm2);
        }
    }
    return 0;
}
