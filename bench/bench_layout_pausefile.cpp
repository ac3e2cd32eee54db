// The overlay table layout and the pause-file text over large news lists; both should grow linearly.
#include "layout/NewsLayout.h"
#include "pausefile/PauseFile.h"
#include "platform/Windows1252.h"

#include <benchmark/benchmark.h>

namespace {

class FixedMetrics : public TextMetrics
{
public:
    // Width depends on the character count alone, so no font is consulted and the timings leave
    // out text shaping: ten characters give 80, or 90 in bold.
    int TextWidth(const QString& text, bool bold) const override
    {
        return static_cast<int>(text.size()) * (bold ? 9 : 8);
    }
    int TextHeight(const QString&, bool) const override { return 16; }
};

// A fixed day and clock time give every run the same lists and the same display period.
const TDateTime Today = EncodeDate(2026, 3, 5);
const TDateTime Noon = Today + EncodeTime(12, 0, 0, 0);

// A week-like mix: most items today and tomorrow, some other currencies, impacts and days.
NewsList MakeNews(int count)
{
    static const char* countries[] = {"USD", "EUR", "GBP", "JPY"};
    static const char* impacts[] = {"High", "MEDIUM", "LOW", "Holiday"};
    NewsList news;
    for (int i = 0; i < count; ++i) {
        TNewsItem item;
        // The offset runs from -1 to 3, so the dates cycle from 4 to 8 March and the list is not
        // in date order.
        item.NewsDate = Today + (i % 5) - 1;
        item.NewsTime = EncodeTime(i % 24, (i * 7) % 60, 0, 0);
        item.Country = QString::fromLatin1(countries[i % 4]);
        // Dividing by 4 first moves the impact on only after all four countries have had it,
        // giving 16 pairs; plain i % 4 would tie USD to High. Item 5 is EUR with MEDIUM.
        item.Impact = QString::fromLatin1(impacts[(i / 4) % 4]);
        item.Title = QStringLiteral("Industrial Production m/m, Revised %1").arg(i);
        item.Forecast = QStringLiteral("0.3%");
        item.Previous = QStringLiteral("-0.1%");
        news.Append(std::move(item));
    }
    return news;
}

Selections WideSelections()
{
    Selections s;
    s.Countries.fill(true);
    s.Filter = 2;
    return s;
}

void BM_LayoutNews(benchmark::State& state)
{
    // Built before the timed loop, so generating the items is not measured.
    const NewsList news = MakeNews(static_cast<int>(state.range(0)));
    const Selections selections = WideSelections();
    const NewsLayoutInputs inputs;
    const FixedMetrics metrics;
    for (auto _ : state)
        benchmark::DoNotOptimize(LayoutNews(news, selections, inputs, metrics, Noon));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayoutNews)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_PauseFileText(benchmark::State& state)
{
    const NewsList news = MakeNews(static_cast<int>(state.range(0)));
    const Selections selections = WideSelections();
    // Dereferenced unchecked: the Filter set in WideSelections must be one that yields a period.
    const DisplayPeriod period = *DisplayPeriodFor(selections.Filter, Noon);
    for (auto _ : state) {
        const QString text =
            PauseFileText(PauseFileLines(news, selections, period.StartTime, period.EndTime, Noon));
        // The encoding is timed along with choosing the lines and joining them.
        benchmark::DoNotOptimize(EncodeWindows1252(text));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PauseFileText)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
