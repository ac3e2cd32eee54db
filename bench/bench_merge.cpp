// Parse and merge of calendar feeds of growing size, next to a bare libxml2 parse and walk of the
// same bytes: the merge should cost little beyond the parse and grow linearly with the events.
#include "news/NewsMerge.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <map>

namespace {

// A week-shaped feed of n events in windows-1252, with a title holding the euro sign (byte 0x80)
// and one event in twenty that the merge skips (All Day or Tentative).
QByteArray GenerateFeed(int n)
{
    static const char* const titles[] = {"Retail Sales m/m",          "CPI y/y",
                                         "ECB President \x80 Speaks", "Unemployment Claims",
                                         "Flash Manufacturing PMI",   "GDP q/q"};
    static const char* const countries[] = {"USD", "EUR", "GBP", "JPY", "AUD", "CAD", "CHF", "NZD", "CNY"};
    static const char* const impacts[] = {"High", "Medium", "Low", "Holiday"};
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<weeklyevents>\n";
    xml.reserve(n * 330);
    for (int i = 0; i < n; ++i) {
        const int day = 14 + i % 7;
        const int hour = 1 + i % 12;
        QByteArray time = QByteArray::number(hour) + ":" + (i % 2 ? "30" : "00") + (i % 3 ? "pm" : "am");
        if (i % 20 == 7)
            time = i % 40 == 7 ? "All Day" : "Tentative";
        xml += "<event>\n<title>" + QByteArray(titles[i % 6]) + " " + QByteArray::number(i) +
               "</title>\n<country>" + countries[i % 9] + "</country>\n<date><![CDATA[01-" +
               QByteArray::number(day) + "-2024]]></date>\n<time><![CDATA[" + time +
               "]]></time>\n<impact><![CDATA[" + impacts[i % 4] + "]]></impact>\n<forecast><![CDATA[" +
               (i % 2 ? "0.3%" : "") + "]]></forecast>\n<previous><![CDATA[-0.1%]]></previous>\n" +
               "<url><![CDATA[https://calendar.example/event/" + QByteArray::number(i) +
               "]]></url>\n</event>\n";
    }
    return xml + "</weeklyevents>\n";
}

const QByteArray& Feed(int n)
{
    static std::map<int, QByteArray> feeds;
    auto found = feeds.find(n);
    if (found == feeds.end())
        found = feeds.emplace(n, GenerateFeed(n)).first;
    return found->second;
}

// A document of 100 000 events takes a few hundred megabytes of small blocks. Keeping freed memory
// in the process makes both benchmarks measure parsing rather than the kernel handing out fresh
// pages after each trim, which on a virtual machine costs more than the parse itself.
void KeepFreedMemory()
{
    static const bool once = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        return true;
    }();
    (void)once;
}

void PinZone()
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
}

// What the program does on each fetch: load the document and merge it into a list that already
// holds last fetch's events, one in ten of them with an alarm fired.
void BM_ParseAndMerge(benchmark::State& state)
{
    KeepFreedMemory();
    PinZone();
    const QByteArray& bytes = Feed(static_cast<int>(state.range(0)));
    NewsList list;
    ProcessXMLAndFillNewsList(LoadCalendar(bytes), list);
    for (int i = 0; i < list.Count(); i += 10)
        list.Item(i).AlarmTriggered = true;
    for (auto _ : state) {
        ProcessXMLAndFillNewsList(LoadCalendar(bytes), list);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

xmlDoc* BareParse(const QByteArray& bytes)
{
    return xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

// The merge alone, on a document read once: what carrying the flags over adds to a fetch.
void BM_MergeOnly(benchmark::State& state)
{
    KeepFreedMemory();
    PinZone();
    const CalendarDocument doc = LoadCalendar(Feed(static_cast<int>(state.range(0))));
    NewsList list;
    ProcessXMLAndFillNewsList(doc, list);
    for (int i = 0; i < list.Count(); i += 10)
        list.Item(i).AlarmTriggered = true;
    for (auto _ : state) {
        ProcessXMLAndFillNewsList(doc, list);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetComplexityN(state.range(0));
}

long WalkTree(const xmlNode* node)
{
    long sum = 0;
    for (; node; node = node->next) {
        if (node->content)
            sum += static_cast<long>(xmlStrlen(node->content));
        sum += WalkTree(node->children);
    }
    return sum;
}

// The floor: libxml2 alone turning the same bytes into a document and visiting every node.
void BM_BareLibxml2(benchmark::State& state)
{
    KeepFreedMemory();
    const QByteArray& bytes = Feed(static_cast<int>(state.range(0)));
    xmlFreeDoc(BareParse(bytes)); // the same warm-up as the merge benchmark's first fetch
    for (auto _ : state) {
        xmlDoc* doc = BareParse(bytes);
        benchmark::DoNotOptimize(WalkTree(xmlDocGetRootElement(doc)));
        xmlFreeDoc(doc);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

} // namespace

BENCHMARK(BM_BareLibxml2)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ParseAndMerge)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_MergeOnly)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
