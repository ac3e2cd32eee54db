// The overlay's news table: which texts go where, in which colour, computed without a screen.
#include "layout/NewsLayout.h"

#include "news/SelectedEvents.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int LeftMargin = 10;
constexpr int StatusTop = 10;
constexpr TDateTime DifferenceCutOffDays = 36525.0;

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

const QString Ellipsis = QStringLiteral("\u2026");

// The widths of the columns but the last (nothing follows it), measured on their sample texts.
std::array<int, ColumnCount - 1> ColumnWidths(const NewsLayoutInputs& inputs, const TextMetrics& metrics)
{
    const auto width = [&](const QString& sample) { return metrics.TextWidth(sample, false); };
    return {std::max({width(QStringLiteral("HIGH")), width(QStringLiteral("MEDIUM")),
                      width(QStringLiteral("LOW"))}),
            width(inputs.Display.DisplayDateFormat),
            width(QStringLiteral("00:00")),
            width(QString(38, QLatin1Char('X'))),
            width(QStringLiteral("XXX")),
            width(QStringLiteral("XXX.XX%"))};
}

// Left edges of the shown columns; -1 marks a hidden column.
std::array<int, ColumnCount> ColumnLefts(const Selections& selections, const NewsLayoutInputs& inputs,
                                         const std::array<int, ColumnCount - 1>& widths)
{
    const std::array<bool, ColumnCount> shown = {
        selections.DispImpact,   selections.DispDate,    true, true, selections.DispCurrency,
        selections.DispForecast, selections.DispPrevious};
    std::array<int, ColumnCount> lefts{};
    int x = LeftMargin;
    for (int c = 0; c < ColumnCount; ++c) {
        lefts[c] = shown[c] ? x : -1;
        if (shown[c] && c < ColumnCount - 1)
            x += widths[c] + inputs.Display.ColumnSpace;
    }
    return lefts;
}

QString CellText(Column column, const TNewsItem& item, int currency, const NewsLayoutInputs& inputs)
{
    switch (column) {
    case ColImpact:
        return item.Impact; // as stored: blanks and small letters are shown
    case ColDay:
        return FormatDisplayDate(inputs.Display.DisplayDateFormat, item.NewsDate);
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

// text, or its longest beginning that fits width with "…" after it.
QString Elided(const QString& text, int width, const TextMetrics& metrics)
{
    if (metrics.TextWidth(text, false) <= width)
        return text;
    qsizetype fits = 0;
    qsizetype tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (metrics.TextWidth(text.left(middle) + Ellipsis, false) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    if (fits > 0 && text[fits - 1].isHighSurrogate())
        --fits; // never half a character
    return text.left(fits) + Ellipsis;
}

// Passed from more than two and a half minutes after the event's time.
bool IsPassed(TDateTime moment, TDateTime now)
{
    return MinuteDifference(moment, now) < -2 && now > moment;
}

TColor RowColor(const NewsLayoutInputs& inputs, const QString& impactKey, TDateTime moment, TDateTime now)
{
    if (IsPassed(moment, now))
        return inputs.Display.OldColor;
    if (impactKey == QLatin1StringView("HIGH"))
        return inputs.Display.HighColor;
    if (impactKey == QLatin1StringView("MEDIUM"))
        return inputs.Display.MediumColor;
    return inputs.Display.LowColor;
}

// The rows a table of lines lines shows, in list order, and how many it leaves out before and after.
struct RowChoice
{
    std::vector<size_t> Shown;
    size_t Earlier = 0; // passed rows left out: the first line counts them
    size_t More = 0;    // rows left out at the end: the last line counts them
};

// Which rows to show when not all fit: passed rows give way first, so the events to come stay in
// view with as many of the latest passed ones as still fit. moments[i] and passed[i] describe row i.
RowChoice ChooseRows(const std::vector<TDateTime>& moments, const std::vector<bool>& passed, int lines)
{
    const size_t count = moments.size();
    RowChoice choice;
    const auto takeFirst = [&](size_t shown) {
        for (size_t r = 0; r < shown; ++r)
            choice.Shown.push_back(r);
    };
    if (count <= size_t(std::max(0, lines))) {
        takeFirst(count);
        return choice;
    }
    std::vector<size_t> past, upcoming;
    for (size_t r = 0; r < count; ++r)
        (passed[r] ? past : upcoming).push_back(r);
    // Without a passed row, or without room for a line besides the two counting ones, the first rows
    // stay and the last line counts the rest.
    if (past.empty() || lines < 3) {
        takeFirst(size_t(std::max(0, lines - 1)));
        choice.More = count - choice.Shown.size();
        return choice;
    }
    const size_t room = size_t(lines) - 1; // below the line that counts the earlier rows
    if (upcoming.size() <= room) {
        std::stable_sort(past.begin(), past.end(),
                         [&](size_t a, size_t b) { return moments[a] < moments[b]; });
        const size_t kept = room - upcoming.size();
        choice.Earlier = past.size() - kept;
        choice.Shown = upcoming;
        choice.Shown.insert(choice.Shown.end(), past.end() - std::ptrdiff_t(kept), past.end());
        std::sort(choice.Shown.begin(), choice.Shown.end());
    } else {
        choice.Earlier = past.size();
        choice.Shown.assign(upcoming.begin(), upcoming.begin() + std::ptrdiff_t(room - 1));
        choice.More = upcoming.size() - choice.Shown.size();
    }
    return choice;
}

} // namespace

std::int64_t MinuteDifference(TDateTime moment, TDateTime now)
{
    const TDateTime days = moment - now;
    if (std::abs(days) >= DifferenceCutOffDays)
        return 0;
    // Moments are whole milliseconds; rounding the difference to them first keeps a difference of
    // exactly two and a half minutes a half, whatever noise the day-count subtraction left.
    const std::int64_t ms = std::llround(days * MSecsPerDay);
    constexpr std::int64_t msPerMinute = 60000;
    std::int64_t minutes = ms / msPerMinute;
    std::int64_t rest = ms % msPerMinute;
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
    if (news.Count() == 0) {
        ops.push_back({QStringLiteral("No news items available."), LeftMargin, 30,
                       inputs.Display.StatusHeaderColor, false});
        return layout;
    }
    ops.push_back({inputs.LastUpdatedText, LeftMargin, StatusTop, inputs.Display.StatusHeaderColor, false});
    int y = metrics.TextHeight(inputs.LastUpdatedText, false) + 15;
    const int pitch = metrics.TextHeight(QStringLiteral("A"), false) + inputs.Display.RowSpace;
    const std::array<int, ColumnCount - 1> widths = ColumnWidths(inputs, metrics);
    const std::array<int, ColumnCount> lefts = ColumnLefts(selections, inputs, widths);

    const std::optional<DisplayPeriod> period = DisplayPeriodFor(selections.Filter, now);
    if (!period)
        return layout;

    if (selections.DispColumnHeader) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (lefts[c] >= 0)
                ops.push_back({ColumnTitles[c], lefts[c], y, inputs.Display.ColumnHeaderColor, true});
        }
        y += pitch + 5;
    }

    std::vector<std::pair<const TNewsItem*, int>> rows; // each selected item with its currency
    for (const TNewsItem* item : SelectedEvents(news, selections, *period, now))
        rows.emplace_back(item, MatchCurrency(selections, item->Country));

    // A title is cut where another column follows it, keeping the space between the two.
    const bool cutTitles =
        std::any_of(lefts.begin() + ColTitle + 1, lefts.end(), [](int left) { return left >= 0; });

    // The lines left in the window; when some rows do not fit, the first and the last line count
    // those left out.
    const int room = inputs.Height - y - metrics.TextHeight(QStringLiteral("A"), false);
    const int lines = pitch <= 0 ? int(rows.size()) : room < 0 ? 0 : room / pitch + 1;
    std::vector<TDateTime> moments;
    std::vector<bool> passed;
    for (const auto& row : rows) {
        moments.push_back(EventMoment(*row.first));
        passed.push_back(IsPassed(moments.back(), now));
    }
    const RowChoice choice = ChooseRows(moments, passed, lines);

    if (choice.Earlier > 0) {
        ops.push_back({Ellipsis + QStringLiteral(" %1 earlier").arg(choice.Earlier), LeftMargin, y,
                       inputs.Display.StatusHeaderColor, false});
        y += pitch;
    }
    for (const size_t r : choice.Shown) {
        const TNewsItem& item = *rows[r].first;
        const TColor color = RowColor(inputs, ImpactKey(item), moments[r], now);
        for (int c = 0; c < ColumnCount; ++c) {
            if (lefts[c] < 0)
                continue;
            QString text = CellText(static_cast<Column>(c), item, rows[r].second, inputs);
            if (c == ColTitle && cutTitles)
                text = Elided(text, widths[ColTitle], metrics);
            ops.push_back({text, lefts[c], y, color, false});
        }
        layout.Rows.push_back({int(rows[r].first - &news.Item(0)), y, pitch});
        y += pitch;
    }
    if (choice.More > 0 && lines > 0)
        ops.push_back({Ellipsis + QStringLiteral(" %1 more").arg(choice.More), LeftMargin, y,
                       inputs.Display.StatusHeaderColor, false});
    layout.PauseFilePeriod = period;
    return layout;
}
