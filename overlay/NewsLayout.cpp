// The overlay's news table: which texts go where, in which colour, computed without a screen.
#include "overlay/NewsLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Turns a news list into draw operations, each a text with a position, colour and weight, for a
// painter to carry out. LayoutNews drives the work: it places the status line, fixes the column
// edges once, then walks the items in list order, filters them and adds one operation per shown
// cell. Text sizes come through TextMetrics and the time as an argument, so no state is kept
// between calls.
constexpr int LeftMargin = 10;
constexpr int StatusTop = 10;
constexpr TDateTime DifferenceCutOffDays = 36525.0;

// The order is both the left-to-right order on screen and the index into ColumnTitles, shown,
// widths and lefts; a new column needs its entry at the same place in each.
enum Column
{
    ColImpact,
    ColDay,
    ColTime,
    ColTitle,
    ColCurrency,
    ColForecast,
    ColPrevious,
    ColumnCount
};

const std::array<QString, ColumnCount> ColumnTitles = {
    QStringLiteral("Imp"), QStringLiteral("Day"),  QStringLiteral("Time"), QStringLiteral("Title"),
    QStringLiteral("Cur"), QStringLiteral("Forc"), QStringLiteral("Prev")};

// Left edges of the shown columns; -1 marks a hidden column.
std::array<int, ColumnCount> ColumnLefts(const Selections& selections, const NewsLayoutInputs& inputs,
                                         const TextMetrics& metrics)
{
    const auto width = [&](const QString& sample) { return metrics.TextWidth(sample, false); };
    const std::array<bool, ColumnCount> shown = {
        selections.DispImpact,   selections.DispDate,    true, true, selections.DispCurrency,
        selections.DispForecast, selections.DispPrevious};
    // The last column is not measured: nothing follows it.
    const std::array<int, ColumnCount - 1> widths = {
        std::max(
            {width(QStringLiteral("HIGH")), width(QStringLiteral("MEDIUM")), width(QStringLiteral("LOW"))}),
        width(inputs.DisplayDateFormat),
        width(QStringLiteral("00:00")),
        width(QString(38, QLatin1Char('X'))),
        width(QStringLiteral("XXX")),
        width(QStringLiteral("XXX.XX%"))};
    std::array<int, ColumnCount> lefts{};
    int x = LeftMargin;
    for (int c = 0; c < ColumnCount; ++c) {
        // A hidden column takes no room: with impact and day hidden, Time starts at 10 and Title
        // at 10 plus the width of "00:00" plus ColumnSpace.
        lefts[c] = shown[c] ? x : -1;
        // widths has no entry for the last column, so the bound keeps the index inside the array.
        if (shown[c] && c < ColumnCount - 1)
            x += widths[c] + inputs.ColumnSpace;
    }
    return lefts;
}

// currency indexes CurrencyCodes and must not be negative; LayoutNews drops rows without a match
// before it calls this.
QString CellText(Column column, const TNewsItem& item, int currency, const NewsLayoutInputs& inputs)
{
    switch (column) {
    case ColImpact:
        return item.Impact; // as stored: blanks and small letters are shown
    case ColDay:
        return FormatDisplayDate(inputs.DisplayDateFormat, item.NewsDate);
    case ColTime:
        return FormatHourMinute(item.NewsTime);
    case ColTitle:
        return OneLine(item.Title); // a title that holds a line break is still drawn on its row

    case ColCurrency:
        return QLatin1StringView(CurrencyCodes[currency]);
    case ColForecast:
        return item.Forecast;
    default:
        return item.Previous;
    }
}

// Being past outranks impact. An impact key other than HIGH or MEDIUM gets the low colour.
TColor RowColor(const NewsLayoutInputs& inputs, const QString& impactKey, TDateTime moment, TDateTime now)
{
    // Passed from more than two and a half minutes after the event's time.
    if (MinuteDifference(moment, now) < -2 && now > moment)
        return inputs.OldColor;
    if (impactKey == QLatin1StringView("HIGH"))
        return inputs.HighColor;
    if (impactKey == QLatin1StringView("MEDIUM"))
        return inputs.MediumColor;
    return inputs.LowColor;
}

} // namespace

std::int64_t MinuteDifference(TDateTime moment, TDateTime now)
{
    const TDateTime days = moment - now;
    // Zero is not below -2, so RowColor does not treat a moment this far back as passed. The
    // cut-off also keeps the product below well inside 64 bits.
    if (std::abs(days) >= DifferenceCutOffDays)
        return 0;
    // Moments are whole milliseconds; rounding the difference to them first keeps a difference of
    // exactly two and a half minutes a half, whatever noise the day-count subtraction left.
    const std::int64_t ms = std::llround(days * MSecsPerDay);
    constexpr std::int64_t msPerMinute = 60000;
    std::int64_t minutes = ms / msPerMinute;
    std::int64_t rest = ms % msPerMinute;
    // Division truncates toward zero, so a negative rest is turned into a floor first. For -150000
    // ms, -2 rest -30000 becomes -3 rest 30000; that half then goes from odd -3 up to even -2.
    if (rest < 0) {
        rest += msPerMinute;
        --minutes;
    }
    // Halves go to the even neighbour.
    if (2 * rest > msPerMinute || (2 * rest == msPerMinute && minutes % 2 != 0))
        ++minutes;
    return minutes;
}

NewsLayout LayoutNews(const NewsList& news, const Selections& selections, const NewsLayoutInputs& inputs,
                      const TextMetrics& metrics, TDateTime now)
{
    NewsLayout layout;
    layout.CurrentTime = now;
    auto& ops = layout.Ops;
    // This return leaves PauseFilePeriod empty, so a paint of an empty list writes no pause file.
    if (news.Count() == 0) {
        ops.push_back(
            {QStringLiteral("No news items available."), LeftMargin, 30, inputs.StatusHeaderColor, false});
        return layout;
    }
    ops.push_back({inputs.LastUpdatedText, LeftMargin, StatusTop, inputs.StatusHeaderColor, false});
    // Rows start 5 pixels below the status line: with a text height of 20 it covers 10 to 30, and
    // y is 35.
    int y = metrics.TextHeight(inputs.LastUpdatedText, false) + 15;
    const int pitch = metrics.TextHeight(QStringLiteral("A"), false) + inputs.RowSpace;
    const std::array<int, ColumnCount> lefts = ColumnLefts(selections, inputs, metrics);

    const std::optional<DisplayPeriod> period = DisplayPeriodFor(selections.Filter, now);
    if (!period)
        return layout;

    if (selections.DispColumnHeader) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (lefts[c] >= 0)
                ops.push_back({ColumnTitles[c], lefts[c], y, inputs.ColumnHeaderColor, true});
        }
        y += pitch + 5;
    }

    for (const TNewsItem& item : news) {
        const TDateTime moment = EventMoment(item);
        // Both ends of the period count as inside it.
        if (!IsPlausibleMoment(moment, now) || moment < period->StartTime || moment > period->EndTime)
            continue;
        const int currency = MatchCurrency(selections, item.Country);
        // Matching and colouring use this key, while the cell shows the stored impact text.
        const QString impactKey = ImpactKey(item);
        if (currency < 0 || !MatchImpact(selections, impactKey))
            continue;
        const TColor color = RowColor(inputs, impactKey, moment, now);
        for (int c = 0; c < ColumnCount; ++c) {
            if (lefts[c] >= 0)
                ops.push_back(
                    {CellText(static_cast<Column>(c), item, currency, inputs), lefts[c], y, color, false});
        }
        // Only a drawn row moves y on, so filtered items leave no gaps.
        y += pitch;
    }
    // Set even when the filters left no rows: the paint then still writes the pause file for this
    // period.
    layout.PauseFilePeriod = period;
    return layout;
}
