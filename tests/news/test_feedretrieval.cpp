// The fetch against a real HTTP server on 127.0.0.1 and a real cache file in a temporary folder:
// every way the download and the cache can go, which week may replace the saved one, and the fetch
// timer's rule.
#include "BuildSettings.h"
#include "news/FeedRetrieval.h"
#include "platform/TerminationSignals.h"
#include "platform/XmlDocument.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>

namespace {

// Served goes out as the fresh week and Older as the stale or saved one. Their titles do not
// overlap, three in Served and one in Older, so the titles in the list after a fetch tell which
// document was merged.
const QByteArray Served = TestData("feed-served.xml");
// Must stay above Oldest, which copies it while the constants are initialised: within one source
// file that happens in the order of definition.
const QByteArray Older = TestData("feed-served-older.xml");
const QByteArray HtmlPage = "<!DOCTYPE html>\n<html><head><title>Too Many Requests</title></head>"
                            "<body><p>Please slow down.</p></body></html>\n";
const QByteArray NotXml = "this is not a calendar";
// Parses as XML, so a test for well-formedness alone would let it through. The cases that send it
// need the elements themselves to be looked at.
const QByteArray Xhtml =
    "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Hi"
    "</title></head><body><p>Maintenance</p></body></html>\n";
// The right root element with nothing in it. It is refused for another reason than a web page is:
// "the server sent an empty calendar" instead of "the answer is not a calendar".
const QByteArray EmptyCalendar = "<weeklyevents/>";
// The week before Older: a stale cache in front of the server hands it out.
const QByteArray Oldest = QByteArray(Older).replace("01-11-2024", "01-04-2024");
// The served week: its "All Day" bank holiday has no clock time, so the merge skips it.
const QStringList ServedTitles = {"Retail Sales", "ECB President Speaks", "CPI m/m"};
const QStringList OlderTitles = {"Unemployment Claims"};
// The title of the item that a fetch appends when the download gives no week and there is no
// news.xml either. A news.xml that exists but cannot be read adds no such item.
const QString Placeholder = QStringLiteral("Local file missing. Wait for server.");
// The title of an item put into the list before a fetch. It is gone after a merge, which shows
// that a week replaces the list, and it is still there when nothing could be merged.
const QString Earlier = QStringLiteral("Earlier item");
constexpr FeedSource SourceBefore = FeedSource::None;
constexpr const char* FeedPath = "/ff_calendar_thisweek.xml";
// A TDateTime counts days, so the fraction .5 is noon. The status line's "at 12:00" and the
// placeholder's time one minute later both come from this value.
constexpr TDateTime Clock = 45306.5; // 15 January 2024, noon

// The served week with a comment of padding bytes before its events.
QByteArray Padded(qsizetype padding)
{
    // The padding goes into an XML comment ahead of the root element, so the document grows by
    // padding + 8 bytes while its events stay those of Served. The filler must not contain two
    // hyphens in a row, which XML forbids inside a comment.
    QByteArray body = Served;
    body.insert(body.indexOf("<weeklyevents>"), "<!--" + QByteArray(padding, 'x') + "-->\n");
    return body;
}

QByteArray Oversized()
{
    // 102400 bytes of padding against the 65536 that TestBounds allows. Whoever raises
    // MaxBodyBytes there must keep this above it, or the cases for a body that is too large
    // receive an ordinary week.
    return Padded(100 * 1024);
}

HttpBounds TestBounds()
{
    // Two expected texts are built from these numbers: "no complete answer within 1 s" from the
    // total timeout and "larger than 65536 bytes" from 64 * 1024. Change them together. The total
    // timeout is also what each case with a silent server has to wait.
    HttpBounds bounds;
    bounds.ConnectTimeout = std::chrono::milliseconds(1000);
    bounds.TotalTimeout = std::chrono::milliseconds(1000);
    bounds.MaxBodyBytes = 64 * 1024;
    return bounds;
}

// Keeps the list's order, so comparing the result with an expected list checks the sequence and
// the number of items as well as the titles.
QStringList Titles(const NewsList& news)
{
    QStringList titles;
    for (const TNewsItem& item : news) {
        titles << item.Title;
    }
    return titles;
}

TNewsItem EarlierItem()
{
    TNewsItem item;
    item.Title = Earlier;
    return item;
}

// Chooses the address a case fetches from. Only Status reaches the handler that uses the case's
// status and body; for the other kinds those two fields have no effect on the answer.
enum class Answer
{
    Status,   // the given status and body
    Redirect, // a 302 to a path that would serve the feed
    Refused,  // nobody listens
    Silent,   // connection accepted, never answered
};

class FeedRetrievalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs without its
        // folder.
        ASSERT_TRUE(Dir.isValid());
        News.Append(EarlierItem());
        // The handler reads Status and Body when a request arrives, so Respond can change the
        // answer between two fetches without registering the path again. httplib calls it on a
        // thread of its own, which is why Requests is atomic.
        Server.Server.Get(FeedPath, [this](const httplib::Request& req, httplib::Response& res) {
            RequestAgent = req.get_header_value("User-Agent");
            ++Requests;
            res.status = Status;
            res.set_content(Body.toStdString(), "text/xml");
        });
        // The target, /moved.xml, serves a good week on purpose. A client that followed the
        // redirect would end up with ServedTitles from the server, and the case expecting the
        // saved week would fail.
        Server.Server.Get("/redirect.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/moved.xml");
        });
        Server.Server.Get("/moved.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Served.toStdString(), "text/xml");
        });
    }

    QString CachePath() const { return Dir.filePath(QStringLiteral("news.xml")); }
    // Opening with WriteOnly empties an existing file, and the file is closed on return, so the
    // bytes are on disk before a fetch reads them. A failed ASSERT leaves only this function; the
    // calling test goes on with its failure recorded.
    void WriteCache(const QByteArray& bytes) const
    {
        QFile file(CachePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Takes effect for the requests that follow and stays until the next call, so several fetches
    // in a row get the same answer.
    void Respond(int status, const QByteArray& body)
    {
        Status = status;
        Body = body;
    }

    FetchResult Fetch(const QString& url) { return FetchInto(url, Dir.path(), TestBounds()); }
    FetchResult Fetch() { return Fetch(Server.Url(FeedPath)); }
    // One whole fetch: started, and waited for until it has ended.
    FetchResult FetchInto(
        const QString& url, const QString& folder, const HttpBounds& bounds,
        std::function<TDateTime()> clock = [] { return Clock; })
    {
        FeedStore store;
        store.DataFolder = folder;
        store.MaxSavedBytes = bounds.MaxBodyBytes;
        FeedFetch fetch(url, bounds, store, News, Source, std::move(clock));
        std::optional<FetchResult> ended;
        QObject::connect(&fetch, &FeedFetch::Ended, [&ended](const FetchResult& result) { ended = result; });
        fetch.Start();
        EXPECT_TRUE(WaitUntil([&ended] { return ended.has_value(); }, 90'000)) << "the fetch never ended";
        return ended.value_or(FetchResult{});
    }

    QTemporaryDir Dir;
    NewsList News;
    FeedSource Source = SourceBefore;
    int Status = 200;
    QByteArray Body;
    std::string RequestAgent;
    std::atomic<int> Requests = 0;
    // Last, so it stops before the values its handlers read are destroyed.
    LocalHttpServer Server;
};

TEST_F(FeedRetrievalTest, EachOutcomeOfDownloadAndCache)
{
    struct Case
    {
        const char* Name;
        Answer Kind;
        int Status;
        QByteArray Body;
        std::optional<QByteArray> Cache; // news.xml before the fetch, if any
        // Expected:
        QStringList List;
        FeedSource Source;
        std::optional<QByteArray> CacheAfter;
        bool Merged;
    };
    const QStringList unchanged = {Earlier};
    const QStringList withPlaceholder = {Earlier, Placeholder};
    const Case cases[] = {
        {"200 feed, no cache",
         Answer::Status,
         200,
         Served,
         {},
         ServedTitles,
         FeedSource::Server,
         Served,
         true},
        {"200 feed replaces the cache", Answer::Status, 200, Served, Older, ServedTitles, FeedSource::Server,
         Served, true},
        {"200 feed replaces a broken cache", Answer::Status, 200, Served, NotXml, ServedTitles,
         FeedSource::Server, Served, true},
        // Only this week's calendar replaces the saved week.
        {"200 without events keeps the cache", Answer::Status, 200, "<weeklyevents><Event/></weeklyevents>",
         Older, OlderTitles, FeedSource::Local, Older, true},
        {"200 empty calendar keeps the cache", Answer::Status, 200, EmptyCalendar, Older, OlderTitles,
         FeedSource::Local, Older, true},
        {"200 well-formed XHTML keeps the cache", Answer::Status, 200, Xhtml, Older, OlderTitles,
         FeedSource::Local, Older, true},
        {"200 last week's calendar keeps the cache", Answer::Status, 200, Older, Served, ServedTitles,
         FeedSource::Local, Served, true},
        // Last week's calendar is no week to show, even when nothing is saved.
        {"200 last week's calendar, no cache",
         Answer::Status,
         200,
         Older,
         {},
         withPlaceholder,
         SourceBefore,
         {},
         false},
        {"200 empty calendar, no cache",
         Answer::Status,
         200,
         EmptyCalendar,
         {},
         withPlaceholder,
         SourceBefore,
         {},
         false},
        // Only 200 counts, even when another status comes with a good document.
        {"404 loads the cache", Answer::Status, 404, Served, Older, OlderTitles, FeedSource::Local, Older,
         true},
        {"201 loads the cache", Answer::Status, 201, Served, Older, OlderTitles, FeedSource::Local, Older,
         true},
        {"500 loads the cache", Answer::Status, 500, Served, Older, OlderTitles, FeedSource::Local, Older,
         true},
        {"redirect is not followed",
         Answer::Redirect,
         302,
         {},
         Older,
         OlderTitles,
         FeedSource::Local,
         Older,
         true},
        {"refused loads the cache",
         Answer::Refused,
         0,
         {},
         Older,
         OlderTitles,
         FeedSource::Local,
         Older,
         true},
        {"no answer loads the cache",
         Answer::Silent,
         0,
         {},
         Older,
         OlderTitles,
         FeedSource::Local,
         Older,
         true},
        {"oversized body loads the cache", Answer::Status, 200, Oversized(), Older, OlderTitles,
         FeedSource::Local, Older, true},
        {"200 HTML page keeps the cache", Answer::Status, 200, HtmlPage, Older, OlderTitles,
         FeedSource::Local, Older, true},
        {"200 empty body keeps the cache", Answer::Status, 200, "", Older, OlderTitles, FeedSource::Local,
         Older, true},
        {"200 HTML page, no cache",
         Answer::Status,
         200,
         HtmlPage,
         {},
         withPlaceholder,
         SourceBefore,
         {},
         false},
        {"404, no cache", Answer::Status, 404, HtmlPage, {}, withPlaceholder, SourceBefore, {}, false},
        {"refused, no cache", Answer::Refused, 0, {}, {}, withPlaceholder, SourceBefore, {}, false},
        {"404, cache not XML", Answer::Status, 404, HtmlPage, NotXml, unchanged, SourceBefore, NotXml, false},
        {"200 HTML, cache not XML", Answer::Status, 200, HtmlPage, NotXml, unchanged, SourceBefore, NotXml,
         false},
        {"refused, empty cache file",
         Answer::Refused,
         0,
         {},
         QByteArray(),
         unchanged,
         SourceBefore,
         QByteArray(),
         false},
    };
    SilentServer silent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(CachePath());
        if (c.Cache) {
            WriteCache(*c.Cache);
        }
        News.Clear();
        News.Append(EarlierItem());
        Source = SourceBefore;
        Respond(c.Status, c.Body);
        QString url = Server.Url(FeedPath);
        if (c.Kind == Answer::Redirect) {
            url = Server.Url("/redirect.xml");
        } else if (c.Kind == Answer::Refused) {
            url =
                QStringLiteral("http://127.0.0.1:%1%2").arg(RefusedPort()).arg(QString::fromLatin1(FeedPath));
        } else if (c.Kind == Answer::Silent) {
            url = silent.Url(FeedPath);
        }

        const FetchResult result = Fetch(url);

        EXPECT_EQ(Titles(News), c.List);
        EXPECT_EQ(Source, c.Source);
        EXPECT_EQ(result.Merged, c.Merged);
        EXPECT_EQ(result.HasItems, c.Merged && !c.List.isEmpty());
        EXPECT_EQ(QFile::exists(CachePath()), c.CacheAfter.has_value());
        if (c.CacheAfter) {
            EXPECT_EQ(ReadFile(CachePath()), *c.CacheAfter); // byte for byte
        }
        // Nothing but news.xml is left in the folder (no temporary file of a failed write).
        EXPECT_LE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

// The fresh week is shown and written to the pause file even when it cannot be stored: the disk is
// the cache's business, not the trader's.
TEST_F(FeedRetrievalTest, AWeekThatCannotBeStoredIsUsedAllTheSame)
{
    WriteCache(Older);
    Respond(200, Served);
    // A file size limit makes writing the new cache fail even for a privileged user.
    const FetchResult result = [this] {
        const FileSizeLimit limit(64);
        return Fetch();
    }();

    EXPECT_EQ(Requests, 1);
    EXPECT_TRUE(result.HasItems);
    EXPECT_EQ(Titles(News), ServedTitles);
    EXPECT_EQ(Source, FeedSource::Server);
    EXPECT_EQ(result.Failure, DownloadFailureKind::None);
    EXPECT_FALSE(result.NotStored.isEmpty());
    EXPECT_EQ(ReadFile(CachePath()), Older);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"news.xml"});
}

// Why a download gave no week, in words a person reads in the status bar or the service's log.
TEST_F(FeedRetrievalTest, AFailedDownloadSaysWhy)
{
    struct Case
    {
        const char* Name;
        Answer Kind;
        int Status;
        QByteArray Body;
        QString Reason; // empty: the download gave a week
    };
    const Case cases[] = {
        {"a week", Answer::Status, 200, Served, {}},
        {"another status", Answer::Status, 404, Served, QStringLiteral("status 404")},
        {"a redirect", Answer::Redirect, 0, {}, QStringLiteral("status 302")},
        {"nobody listens", Answer::Refused, 0, {}, QStringLiteral("connection refused")},
        {"no answer", Answer::Silent, 0, {}, QStringLiteral("no complete answer within 1 s")},
        {"too large", Answer::Status, 200, Oversized(),
         QStringLiteral("the answer is larger than 65536 bytes")},
        {"an HTML page", Answer::Status, 200, HtmlPage, QStringLiteral("the answer is not a calendar")},
        {"a well-formed page", Answer::Status, 200, Xhtml, QStringLiteral("the answer is not a calendar")},
        {"an empty calendar", Answer::Status, 200, EmptyCalendar,
         QStringLiteral("the server sent an empty calendar")},
        {"no usable event", Answer::Status, 200,
         "<weeklyevents><event><title>CPI</title></event></weeklyevents>",
         QStringLiteral("the server sent an empty calendar")},
        {"last week", Answer::Status, 200, Older, QStringLiteral("the server sent last week's calendar")},
        {"an older week", Answer::Status, 200, Oldest,
         QStringLiteral("the server sent an old calendar (the week of 31.12.2023)")},
        {"a later week", Answer::Status, 200, QByteArray(Served).replace("01-1", "01-2"),
         QStringLiteral("the server sent the calendar of a later week (the week of 21.01.2024)")},
    };
    WriteCache(Older);
    SilentServer silent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Respond(c.Status, c.Body);
        QString url = Server.Url(FeedPath);
        if (c.Kind == Answer::Redirect)
            url = Server.Url("/redirect.xml");
        else if (c.Kind == Answer::Refused)
            url =
                QStringLiteral("http://127.0.0.1:%1%2").arg(RefusedPort()).arg(QString::fromLatin1(FeedPath));
        else if (c.Kind == Answer::Silent)
            url = silent.Url(FeedPath);
        EXPECT_EQ(Fetch(url).DownloadFailure, c.Reason);
    }
}

// The status bar's line after each kind of fetch. The saved week's time is its file's time.
TEST_F(FeedRetrievalTest, TheStatusLineSaysWhatTheFetchGave)
{
    enum class Cache
    {
        None,
        Saved,
        Broken,
    };
    struct Case
    {
        const char* Name;
        Answer Kind;
        int Status;
        QByteArray Body;
        Cache Before;
        bool Unwritable;
        QString Line;
    };
    const Case cases[] = {
        {"a week", Answer::Status, 200, Served, Cache::Saved, false,
         QStringLiteral("Updated from the server at 12:00 (3 events)")},
        {"an empty week", Answer::Status, 200, "<weeklyevents></weeklyevents>", Cache::None, false,
         QStringLiteral("The server sent an empty calendar and no saved week yet")},
        {"an older week", Answer::Status, 200, Older, Cache::Saved, false,
         QStringLiteral("The server sent last week's calendar; showing the saved week from 14.01. 09:30")},
        {"unreachable, saved week",
         Answer::Refused,
         0,
         {},
         Cache::Saved,
         false,
         QStringLiteral("Server unreachable (connection refused); showing the saved week from 14.01. 09:30")},
        {"unreachable, nothing saved",
         Answer::Refused,
         0,
         {},
         Cache::None,
         false,
         QStringLiteral("Server unreachable (connection refused) and no saved week yet")},
        {"unreachable, saved week broken",
         Answer::Refused,
         0,
         {},
         Cache::Broken,
         false,
         QStringLiteral("Server unreachable (connection refused); the saved week cannot be read")},
        {"another status", Answer::Status, 503, Served, Cache::Saved, false,
         QStringLiteral(
             "The server sent no calendar (status 503); showing the saved week from 14.01. 09:30")},
        {"an HTML page", Answer::Status, 200, HtmlPage, Cache::None, false,
         QStringLiteral("The server sent no calendar (the answer is not a calendar) and no saved week yet")},
    };
    const std::map<std::string, QString> Summaries = {
        {"a week", QStringLiteral("Updated from the server at 12:00 (3 events)")},
        {"an empty week", QStringLiteral("Empty calendar and no saved week yet")},
        {"an older week", QStringLiteral("Old calendar: showing the week saved 14.01. 09:30")},
        {"unreachable, saved week", QStringLiteral("Offline: showing the week saved 14.01. 09:30")},
        {"unreachable, nothing saved", QStringLiteral("Offline and no saved week yet")},
        {"unreachable, saved week broken", QStringLiteral("Offline; the saved week cannot be read")},
        {"another status", QStringLiteral("No calendar: showing the week saved 14.01. 09:30")},
        {"an HTML page", QStringLiteral("No calendar and no saved week yet")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(CachePath());
        News.Clear();
        News.Append(EarlierItem());
        if (c.Before != Cache::None) {
            WriteCache(c.Before == Cache::Saved ? Older : NotXml);
            QFile cache(CachePath());
            ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
            ASSERT_TRUE(cache.setFileTime(QDateTime(QDate(2024, 1, 14), QTime(9, 30)),
                                          QFileDevice::FileModificationTime));
        }
        Respond(c.Status, c.Body);
        const QString url = c.Kind == Answer::Refused ? QStringLiteral("http://127.0.0.1:%1%2")
                                                            .arg(RefusedPort())
                                                            .arg(QString::fromLatin1(FeedPath))
                                                      : Server.Url(FeedPath);
        const FetchResult result = Fetch(url);
        EXPECT_EQ(FetchStatusText(result, News.Count(), Clock), c.Line);
        // The status bar's own text: the key fact first.
        EXPECT_EQ(FetchStatusSummary(result, News.Count(), Clock), Summaries.at(c.Name));
    }
}

TEST_F(FeedRetrievalTest, TheStatusLineSaysWhenTheWeekCouldNotBeStored)
{
    WriteCache(Older);
    Respond(200, Served);
    const FetchResult result = [this] {
        const FileSizeLimit limit(64);
        return Fetch();
    }();
    const QString line = FetchStatusText(result, News.Count(), Clock);
    EXPECT_TRUE(line.startsWith(QStringLiteral(
        "Updated from the server at 12:00 (3 events); the week could not be stored in news.xml: ")))
        << line.toStdString();
    EXPECT_EQ(FetchStatusSummary(result, News.Count(), Clock),
              QStringLiteral("Updated at 12:00 (3 events), not saved to disk"));
}

// The clock is read when the download has ended: a slow server does not date the placeholder back.
TEST_F(FeedRetrievalTest, ThePlaceholderIsDatedWhenTheDownloadEnded)
{
    SilentServer silent;
    QElapsedTimer elapsed;
    elapsed.start();
    const FetchResult result = FetchInto(silent.Url(FeedPath), Dir.path(), TestBounds(),
                                         [&] { return Clock + elapsed.elapsed() / MSecsPerDay; });
    EXPECT_FALSE(result.Merged);
    ASSERT_EQ(Titles(News), (QStringList{Earlier, Placeholder}));
    const TDateTime placeholderClock = News.Item(1).NewsTime - 1 / MinutesPerDay;
    EXPECT_GE(std::llround((placeholderClock - TimePart(Clock)) * MSecsPerDay), 900)
        << "dated before the download ended";
}

// Destroying a fetch under way abandons its download: its connection is closed at once, nothing is
// merged, nothing appended.
TEST_F(FeedRetrievalTest, AnAbandonedFetchChangesNothing)
{
    SilentServer silent;
    bool ended = false;
    QElapsedTimer sinceStart;
    {
        FeedStore store;
        store.DataFolder = Dir.path();
        FeedFetch fetch(silent.Url(FeedPath), TestBounds(), store, News, Source, [] { return Clock; });
        QObject::connect(&fetch, &FeedFetch::Ended, [&ended] { ended = true; });
        fetch.Start();
        sinceStart.start();
        ASSERT_TRUE(WaitUntil([&] { return silent.WaitingClients() == 1; }))
            << "the download is not under way";
    }
    EXPECT_FALSE(ended);
    // Well within the bound, where a transfer left behind would still hold it.
    EXPECT_TRUE(WaitUntil([&] { return silent.ClientClosed(); }, 500))
        << "the download's connection stays open";
    // No late report needs time to show: until the bound of the fetch's own timers (coarse ones fire
    // up to 5 % late) has passed since it started.
    const qint64 bound = TestBounds().TotalTimeout.count() * 105 / 100;
    WaitUntil([&] { return sinceStart.elapsed() > bound; }, int(bound) + 1000);
    EXPECT_FALSE(ended);
    EXPECT_EQ(Titles(News), QStringList{Earlier});
}

TEST(FetchStatus, NothingIsSaidWhenNothingWasTried)
{
    // A default result stands for no attempt, and the line stays empty even though the list is
    // said to hold 3 items.
    EXPECT_EQ(FetchStatusText(FetchResult{}, 3, Clock), QString());
}

// What a document may cost is bounded whatever the server sends or the disk holds: a download of
// 32 MiB of empty elements, and a saved week larger than a download may be.
TEST_F(FeedRetrievalTest, HugeDocumentsCostBoundedMemory)
{
    WriteCache(Older);
    Respond(200, "<weeklyevents>" + QByteArray("<e/>").repeated(8 * 1024 * 1024 - 8) + "</weeklyevents>");
    HttpBounds bounds;
    bounds.TotalTimeout = std::chrono::seconds(60);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const FetchResult result = FetchInto(Server.Url(FeedPath), Dir.path(), bounds);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(result.DownloadFailure, QStringLiteral("the answer is not a calendar"));
    EXPECT_EQ(Titles(News), OlderTitles);
    EXPECT_EQ(ReadFile(CachePath()), Older);
    // The body is held twice at most (the server's copy is outside the bound); a tree of it would
    // take gigabytes.
    if (PeakMemoryIsMeasurable) {
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024);
    }

    // A saved week larger than a download may be is not read at all.
    WriteCache(Padded(100 * 1024));
    Respond(503, "");
    const FetchResult fallback = Fetch();
    EXPECT_TRUE(fallback.HaveSavedWeek);
    EXPECT_FALSE(fallback.Merged);
    EXPECT_EQ(FetchStatusText(fallback, 0, Clock).section(QLatin1Char(';'), 1),
              QStringLiteral(" the saved week cannot be read"));
}

// The served week in UTF-16, as a server could send it: with a byte order mark, declared so.
QByteArray ServedInUtf16()
{
    const QString text =
        QString::fromLatin1(Served).replace(QStringLiteral("windows-1252"), QStringLiteral("UTF-16"));
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// A calendar in an encoding no calendar comes in is no calendar: the saved week is used and kept.
TEST_F(FeedRetrievalTest, AWeekInAnotherEncodingIsNoCalendar)
{
    struct Case
    {
        const char* Name;
        QByteArray Body;
    };
    const Case cases[] = {
        {"UTF-7", QByteArray(Served).replace("windows-1252", "UTF-7")},
        {"IBM037 declared", QByteArray(Served).replace("windows-1252", "IBM037")},
        {"Shift_JIS", QByteArray(Served).replace("windows-1252", "Shift_JIS")},
        {"UTF-32", QByteArray("\0\0\0<\0\0\0?\0\0\0x\0\0\0m\0\0\0l", 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteCache(Older);
        News = NewsList();
        Respond(200, c.Body);
        const FetchResult result = Fetch();
        EXPECT_EQ(result.Failure, DownloadFailureKind::NoCalendar);
        EXPECT_EQ(result.DownloadFailure, QStringLiteral("the answer is not a calendar"));
        EXPECT_EQ(Titles(News), OlderTitles);
        EXPECT_EQ(Source, FeedSource::Local);
        EXPECT_EQ(ReadFile(CachePath()), Older);
    }
    // UTF-16 is one a calendar comes in.
    Respond(200, ServedInUtf16());
    EXPECT_TRUE(Fetch().HasItems);
    EXPECT_EQ(Titles(News), ServedTitles);
    EXPECT_EQ(ReadFile(CachePath()), ServedInUtf16());
}

// Takes a download of this week's calendar after a termination signal: 0 when the reading is
// abandoned and passes out with the list, the source and the saved week as they were.
int TakeDownloadWhileTerminated()
{
    QTemporaryDir dir;
    FeedStore store;
    store.DataFolder = dir.path();
    {
        QFile cache(NewsCachePath(dir.path()));
        if (!cache.open(QIODevice::WriteOnly) || cache.write(Older) != Older.size())
            return 1;
    }
    NewsList news;
    news.Append(EarlierItem());
    FeedSource source = SourceBefore;
    CallOnTerminationSignal(*QCoreApplication::instance(), [] {});
    std::raise(SIGTERM);
    try {
        TakeDownload(DownloadOutcome{HttpResponse{200, Served}, {}}, store, news, source, Clock);
    } catch (const EXmlAbandoned&) {
        const bool unchanged = Titles(news) == QStringList{Earlier} && source == SourceBefore &&
                               ReadFile(NewsCachePath(dir.path())) == Older;
        return unchanged ? 0 : 2;
    }
    return 3;
}

// A download read while the program is asked to end is not the server's fault: nothing changes,
// and the program ends as asked.
TEST(FeedRetrievalDeathTest, AReadingAbandonedForTheProgramsEndChangesNothing)
{
    EXPECT_EXIT(std::_Exit(TakeDownloadWhileTerminated()), testing::ExitedWithCode(0), "");
}

TEST_F(FeedRetrievalTest, PlaceholdersPileUpUntilAFetchSucceeds)
{
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1%2").arg(RefusedPort()).arg(QString::fromLatin1(FeedPath));
    // Neither failed fetch finds a news.xml, and none is created, so each appends its own
    // placeholder behind the items already there.
    Fetch(unreachable);
    Fetch(unreachable);
    ASSERT_EQ(Titles(News), (QStringList{Earlier, Placeholder, Placeholder}));
    // Index 0 is still the earlier item, so 1 is the first placeholder. The reference is used only
    // before the next fetch, which replaces the items.
    const TNewsItem& placeholder = News.Item(1);
    EXPECT_EQ(placeholder.Impact, "HIGH");
    EXPECT_EQ(placeholder.Country, "USD");
    // Times are in days, so this is one minute after the fetch's clock: 12:01 for a fetch at noon.
    EXPECT_DOUBLE_EQ(placeholder.NewsTime, Clock + 1 / MinutesPerDay);
    EXPECT_EQ(Source, SourceBefore);

    Respond(200, Served);
    // One good week clears the earlier item and both placeholders together.
    EXPECT_TRUE(Fetch().HasItems);
    EXPECT_EQ(Titles(News), ServedTitles);
    EXPECT_EQ(Source, FeedSource::Server);
}

TEST_F(FeedRetrievalTest, AlarmFlagsSurviveARefetchOfTheSameFeed)
{
    Respond(200, Served);
    Fetch();
    ASSERT_EQ(Titles(News), ServedTitles);
    // A different flag on each of two items, with the one between left untouched. The checks below
    // would notice flags that were lost, swapped with each other or moved to a neighbouring item.
    News.Item(0).AlarmTriggered = true;
    News.Item(2).AlarmTriggered2 = true;

    Fetch();
    ASSERT_EQ(Titles(News), ServedTitles);
    EXPECT_TRUE(News.Item(0).AlarmTriggered);
    EXPECT_FALSE(News.Item(0).AlarmTriggered2);
    EXPECT_FALSE(News.Item(1).AlarmTriggered || News.Item(1).AlarmTriggered2);
    EXPECT_TRUE(News.Item(2).AlarmTriggered2);

    // The same holds when the second load comes from the cache.
    Respond(503, "");
    // The first fetch stored Served in news.xml, so the fallback loads the same events again and
    // the flags have to be matched to them once more.
    Fetch();
    EXPECT_EQ(Source, FeedSource::Local);
    EXPECT_TRUE(News.Item(0).AlarmTriggered);
    EXPECT_TRUE(News.Item(2).AlarmTriggered2);
}

TEST_F(FeedRetrievalTest, RequestsTheFeedPathWithTheBrowserUserAgent)
{
    Respond(200, Served);
    Fetch();
    // A single fetch means a single request, with no second attempt behind it.
    EXPECT_EQ(Requests, 1);
    EXPECT_EQ(RequestAgent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/91.0.4472.124 Safari/537.36");
}

TEST(FeedAddress, IsTheBuildSettingAndNamesTheWeeklyFeed)
{
    EXPECT_EQ(DefaultFeedUrl(), QStringLiteral(KALVORA_FEED_URL));
    const QUrl url(DefaultFeedUrl());
    EXPECT_TRUE(url.isValid());
    // The tests' own server answers on this same path, so they ask for what the built program asks
    // for.
    EXPECT_EQ(url.path(), FeedPath);
}

TEST(NewsCachePath, AddsASeparatorOnlyWhenMissing)
{
    // With and without the final slash the result must be the same path, never one with a doubled
    // or missing separator.
    EXPECT_EQ(NewsCachePath("/home/u/Documents/Kalvora/"), "/home/u/Documents/Kalvora/news.xml");
    EXPECT_EQ(NewsCachePath("/home/u/Documents/Kalvora"), "/home/u/Documents/Kalvora/news.xml");
}

TEST(FetchTimerTick, FetchesEveryThirtiethMinuteWhileTheOverlayIsVisible)
{
    struct Case
    {
        const char* Name;
        int StartCount;
        // A plain function pointer, so the lambdas in the rows cannot capture anything; they
        // decide from the tick number alone.
        bool (*Visible)(int tick); // tick counts from 1
        std::vector<int> FetchTicks;
    };
    // The last row shows that the count is compared with "at least 30": starting at 45, the first
    // tick makes it 46, fetches and begins again from zero, so the next fetches come at 31 and 61.
    // A test for exactly 30 would never fetch there.
    const Case cases[] = {
        {"always visible", 0, [](int) { return true; }, {30, 60, 90}},
        {"never visible", 0, [](int) { return false; }, {}},
        // A thirtieth tick that finds the overlay hidden resets the count: the next chance is 30
        // minutes later, not at the next visible tick.
        {"hidden at the 30th", 0, [](int tick) { return tick != 30; }, {60, 90}},
        {"count already past 30", 45, [](int) { return true; }, {1, 31, 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A copy that FetchTimerTick advances and resets. It has to live across all ticks of a
        // row, since it is the only state the rule keeps between calls.
        int count = c.StartCount;
        std::vector<int> fetched;
        // Ninety ticks cover three full periods, enough to see that counting starts afresh after a
        // fetch and after a missed one.
        for (int tick = 1; tick <= 90; ++tick) {
            if (FetchTimerTick(count, c.Visible(tick))) {
                fetched.push_back(tick);
            }
        }
        EXPECT_EQ(fetched, c.FetchTicks);
    }
}

} // namespace
