// Fetching the week's calendar: download, the news.xml cache kept beside the settings, the fallbacks
// when either fails, and the fetch timer's counting rule.
#pragma once

#include "news/NewsList.h"
#include "platform/DateTime.h"
#include "platform/Http.h"

#include <QString>
#include <functional>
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
    OldCalendar,   // an older week than the saved one (a stale cache in front of the server)
    NotStored,     // a calendar that could not be written to the cache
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
    // False when nothing was tried: a fetch was already under way, or the program is ending.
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

// Downloads feedUrl; a status-200 body that is this week's calendar (the calendar's root element, at
// least one usable event, not an older week than the saved one) replaces the cache file atomically
// and feedSource becomes Server. Otherwise the cache file is loaded (feedSource Local), read
// with the same size bound as a download; when there is none, PlaceholderItem(clock()) is appended
// to news and nothing else changes; when it cannot be read or loaded, nothing changes at all; nor
// when the application's exit ends the download. Download and cache failures are never reported
// (result says what happened); an error raised by the merge passes out. While the download waits,
// events are dispatched: a call made meanwhile (a timer, a second press) does nothing and answers
// a result with Attempted false.
FetchResult FetchAndProcessNews(const QString& feedUrl, const QString& dataFolder, NewsList& news,
                                FeedSource& feedSource, const std::function<TDateTime()>& clock,
                                const HttpBounds& bounds = {});

// True while FetchAndProcessNews waits for its download: the one guard against a fetch within a
// fetch, for every caller.
bool FetchUnderWay();

// The time the cache file at cachePath was written, in local time; nothing when there is none.
std::optional<TDateTime> CacheFileTime(const QString& cachePath);

// Why the download gave no week, as a clause for a log line or a status text ("server unreachable
// (connection refused)", "the server sent no calendar (status 503)", "the server sent last week's
// calendar"); empty when it gave one.
QString DownloadFailureText(const FetchResult& result);

// The fetch timer's minute tick: adds 1 to fetchTickCount; at 30 or more resets it to 0 and answers
// true (fetch now) only when the overlay is visible.
bool FetchTimerTick(int& fetchTickCount, bool overlayVisible);
