// Fetching the week's calendar: the download, the news.xml cache kept beside the settings, the
// fallbacks when either fails, and what the program says about it.
#pragma once

#include "news/NewsList.h"
#include "platform/DateTime.h"
#include "platform/Http.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The request's User-Agent; the feed host serves ordinary browsers.
inline constexpr char FeedUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                        "(KHTML, like Gecko) Chrome/91.0.4472.124 Safari/537.36";

// The feed address the program was built with (the build setting KALVORA_FEED_URL).
QString DefaultFeedUrl();

// dataFolder joined with "news.xml"; a separator is added only when the folder lacks one.
QString NewsCachePath(const QString& dataFolder);

// Why a download gave no week.
enum class DownloadFailureKind
{
    None,          // it gave one
    Unreachable,   // no complete answer (no network, no host, refused, timed out, too large)
    NoCalendar,    // an answer other than a calendar (a status other than 200, an HTML page)
    EmptyCalendar, // a calendar with no usable event
    OldCalendar,   // an older week than this one, or than the saved one (a stale cache in front of
                   // the server)
    LaterCalendar, // a week after this one
    OutOfMemory,   // the answer could not be read for want of memory
};

// Where the week in the list came from: nothing merged yet, the server, or the saved copy. The
// overlay's status line names the last two "Server" and "Local".
enum class FeedSource
{
    None,
    Server,
    Local,
};
QString FeedSourceName(FeedSource source);

struct FetchResult
{
    // False when nothing was tried.
    bool Attempted = false;
    // A document (downloaded or cached) was merged into the list.
    bool Merged = false;
    // A document was merged and left items in the list: there is a week to show. False when nothing
    // was merged (a placeholder appended is no week).
    bool HasItems = false;
    DownloadFailureKind Failure = DownloadFailureKind::None;
    // Why the download gave no week, for a person ("could not resolve host example.org", "status
    // 404", "the answer is not a calendar", "the server sent an empty calendar"); empty when it gave
    // one.
    QString DownloadFailure;
    // The downloaded week is in the list but could not be stored as news.xml, and why ("No space
    // left on device"); empty when it was stored or nothing was downloaded.
    QString NotStored;
    // After a failed download: whether a saved week (the cache file) exists, and when it was written.
    bool HaveSavedWeek = false;
    TDateTime SavedWeekWritten = 0;
};

// What the status bar says after a fetch, key fact first and short enough for the status bar:
// "Updated from the server at 14:02 (154 events)", "Offline: showing the week saved 14.12. 09:00",
// "Empty calendar and no saved week yet"; the whole story is FetchStatusText's. Empty when nothing
// was attempted.
QString FetchStatusSummary(const FetchResult& result, int eventCount, TDateTime now);

// The whole story of a fetch, for the status bar's tooltip, at now with eventCount events in the
// list: "Updated from the server at 14:02 (154 events)", "Server unreachable (could not resolve host
// example.org); showing the saved week from 14.12. 09:00", "Server unreachable (connection refused)
// and no saved week yet". Empty when nothing was attempted.
QString FetchStatusText(const FetchResult& result, int eventCount, TDateTime now);

// What a finished download gave: the server's answer (any status), or why there was none.
struct DownloadOutcome
{
    std::optional<HttpResponse> Answer;
    QString Failure; // without an answer: "connection refused", "no complete answer within 30 s"
};

// Where the fetch keeps the saved week, and what it does when there is no week at all.
struct FeedStore
{
    QString DataFolder;
    qint64 MaxSavedBytes = HttpBounds{}.MaxBodyBytes; // the saved week is read within the download's bound
    // With neither a download nor a saved week, the desktop program shows a placeholder event; the
    // service keeps its list as it is.
    bool PlaceholderWhenNoWeek = true;
};

// Takes a finished download into news. A status-200 body that is this week's calendar (the
// calendar's root element, at least one usable event, a week that is this week's at now and not
// older than a saved week that is this week's too) is merged and feedSource becomes Server; it
// replaces the cache file atomically, and when it cannot be stored the list has it all the same
// (result.NotStored says why). Otherwise the cache file is merged (feedSource Local); when there is
// none, a placeholder is appended if the store asks for it and nothing else changes; when it cannot
// be read or loaded, nothing changes at all. Download and cache failures are never raised (result
// says what happened); out of memory while reading the answer changes nothing at all. An
// EXmlAbandoned (the program is ending) passes out with the list unchanged.
FetchResult TakeDownload(const DownloadOutcome& outcome, const FeedStore& store, NewsList& news,
                         FeedSource& feedSource, TDateTime now);

// Takes the saved week (the cache file) into news without a download, as a start that shows the
// overlay of the last run does: merged and feedSource Local when it can be read, nothing changed
// otherwise (result.Merged says which); a reading abandoned because the program is ending counts as
// one that cannot be read.
FetchResult TakeSavedWeek(const FeedStore& store, NewsList& news, FeedSource& feedSource);

// One fetch of the calendar: the download runs in the event loop, and Ended reports its result once
// it has been taken into the list (TakeDownload) at the clock's reading after the download. The list
// and the source must outlive the fetch; nothing is changed before the download ends. Destroying the
// fetch abandons the download and changes nothing. A reading abandoned because the program is ending
// (EXmlAbandoned) ends the fetch without a report, as destroying it does. An error raised while the
// download is taken (by the clock, say) ends the fetch with a result of nothing attempted, and then
// passes on.
class FeedFetch : public QObject
{
    Q_OBJECT
public:
    FeedFetch(QString feedUrl, HttpBounds bounds, FeedStore store, NewsList& news, FeedSource& feedSource,
              std::function<TDateTime()> clock, QObject* parent = nullptr);
    ~FeedFetch() override;

    // Starts the download; returns at once.
    void Start();

signals:
    void Ended(const FetchResult& result);

private:
    void Take(const DownloadOutcome& outcome);

    QString FeedUrl;
    HttpBounds Bounds;
    FeedStore Store;
    NewsList& News;
    FeedSource& Source;
    std::function<TDateTime()> Clock;
    std::unique_ptr<HttpTransfer> Transfer;
};

// The time the cache file at cachePath was written, in local time; nothing when there is none.
std::optional<TDateTime> CacheFileTime(const QString& cachePath);

// Why the download gave no week, as a clause for a log line or a status text ("server unreachable
// (connection refused)", "the server sent no calendar (status 503)", "the server sent last week's
// calendar"); empty when it gave one.
QString DownloadFailureText(const FetchResult& result);

// The fetch timer's minute tick: adds 1 to fetchTickCount; at 30 or more resets it to 0 and answers
// true (fetch now) only when refetching is wanted (the desktop program: while the overlay is shown).
bool FetchTimerTick(int& fetchTickCount, bool refetchWanted);
