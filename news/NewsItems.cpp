// The placeholder item and the diagnostic command's test items.
#include "news/NewsItems.h"

#include <array>

namespace {

TNewsItem MakeItem(const char* title, const char* impact, const char* country, const char* forecast,
                   TDateTime now, double offsetMinutes)
{
    TNewsItem item;
    item.Impact = QString::fromLatin1(impact);
    // The date comes from now alone, without the offset. At 23:58 an offset of 6 gives a NewsTime
    // of 00:04 the next day while NewsDate stays today.
    item.NewsDate = DatePart(now);
    item.NewsTime = now + offsetMinutes / MinutesPerDay; // kept whole: only its time of day counts
    item.Country = QString::fromLatin1(country);
    item.Title = QString::fromLatin1(title);
    item.Forecast = QString::fromLatin1(forecast);
    return item;
}

// Plain pointers to literals let the table be a compile-time constant; MakeItem converts them with
// fromLatin1, so new texts must stay within Latin-1.
struct TestItemRow
{
    const char* Title;
    const char* Impact;
    const char* Country;
    const char* Forecast;
    double OffsetMinutes;
};

// A negative offset lies in the past: the first row is already five minutes old when made. The two
// rows at 6 differ only by the time between their clock readings.
constexpr std::array<TestItemRow, 7> TestItemRows = {{
    {"Building Permits", "Low", "USD", "", -5},
    {"FOMC Member Ombrek Speaks", "Low", "USD", "", 6},
    {"Empire State Manufacturing Index", "Medium", "JPY", "-1.1", 6},
    {"FOMC Meeting Minutes", "High", "JPY", "", 8},
    {"FOMC Member Trudevan Speaks", "Low", "USD", "", 9},
    {"Natural Gas Storage", "Low", "USD", "", 10},
    {"Existing Home Sales", "Medium", "USD", "", 15},
}};

} // namespace

TNewsItem PlaceholderItem(TDateTime now)
{
    return MakeItem("Local file missing. Wait for server.", "HIGH", "USD", "", now, 1);
}

std::vector<TNewsItem> TestItems(const std::function<TDateTime()>& clock)
{
    std::vector<TNewsItem> items;
    items.reserve(TestItemRows.size());
    for (const TestItemRow& row : TestItemRows)
        items.push_back(
            MakeItem(row.Title, row.Impact, row.Country, row.Forecast, clock(), row.OffsetMinutes));
    return items;
}
