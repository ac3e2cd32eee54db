// Feed retrieval: every download and cache failure turns into a fallback here, silently.
#include "news/FeedRetrieval.h"

#include "BuildSettings.h"
#include "news/NewsItems.h"
#include "news/NewsMerge.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/XmlDocument.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <optional>

namespace {

bool Fetching = false; // FetchAndProcessNews waits for its download

// The saved week (the cache file), read at most once per fetch and only when it is needed.
class SavedWeek
{
public:
    SavedWeek(QString path, qint64 maxBytes) : Path(std::move(path)), MaxBytes(maxBytes) {}

    // The file's events, or nothing when there is no file or it cannot be read or loaded.
    const std::optional<CalendarDocument>& Document()
    {
        if (!Read) {
            Read = true;
            try {
                if (const std::optional<QByteArray> bytes = ReadRegularFile(Path, MaxBytes))
                    Doc = LoadCalendar(*bytes);
            } catch (const EFileReadError&) {
            } catch (const EXmlError&) {
            }
        }
        return Doc;
    }
    std::optional<CalendarDocument> Take()
    {
        Document();
        return std::move(Doc);
    }

private:
    QString Path;
    qint64 MaxBytes;
    bool Read = false;
    std::optional<CalendarDocument> Doc;
};

TDateTime Earliest(const NewsList& events)
{
    TDateTime earliest = EventMoment(events.Item(0));
    for (const TNewsItem& item : events)
        earliest = std::min(earliest, EventMoment(item));
    return earliest;
}

TDateTime Latest(const NewsList& events)
{
    TDateTime latest = EventMoment(events.Item(0));
    for (const TNewsItem& item : events)
        latest = std::max(latest, EventMoment(item));
    return latest;
}

// Why a well-formed download is not this week's calendar, or None when it is. An older week is one
// whose every event comes before every event of the saved week (a stale cache in front of the
// server); a week that lost a few events is still this week.
DownloadFailureKind RejectionOf(const CalendarDocument& doc, SavedWeek& saved)
{
    if (doc.RootName != QLatin1String(CalendarRootName))
        return DownloadFailureKind::NoCalendar;
    if (doc.Events.Count() == 0)
        return DownloadFailureKind::EmptyCalendar;
    const std::optional<CalendarDocument>& week = saved.Document();
    if (week && week->Events.Count() > 0 && Latest(doc.Events) < Earliest(week->Events))
        return DownloadFailureKind::OldCalendar;
    return DownloadFailureKind::None;
}

// The week from the server, or nothing when the download fails. The body is stored only when it is
// this week's calendar: the host answers over-eager clients with an HTML page, and a cache in front
// of it may hand out an old week, neither of which may replace a good saved week. The cache is
// rewritten even when unchanged: its time is the time of the download.
std::optional<CalendarDocument> Download(const QString& feedUrl, const QString& cachePath, SavedWeek& saved,
                                         const HttpBounds& bounds, FetchResult& result)
{
    QString& failure = result.DownloadFailure;
    DownloadFailureKind& kind = result.Failure;
    try {
        HttpResponse response = HttpGet(feedUrl, QString::fromLatin1(FeedUserAgent), bounds);
        if (response.Status != 200) {
            failure = QStringLiteral("status %1").arg(response.Status);
            kind = DownloadFailureKind::NoCalendar;
            return std::nullopt;
        }
        CalendarDocument doc = LoadCalendar(response.Body);
        kind = RejectionOf(doc, saved);
        if (kind != DownloadFailureKind::None) {
            failure = kind == DownloadFailureKind::NoCalendar ? QStringLiteral("the answer is not a calendar")
                      : kind == DownloadFailureKind::EmptyCalendar
                          ? QStringLiteral("the server sent an empty calendar")
                          : QStringLiteral("the server sent last week's calendar");
            return std::nullopt;
        }
        WriteFileAtomically(cachePath, response.Body, IfUnchanged::Rewrite);
        return doc;
    } catch (const EHttpCancelled&) {
        throw; // the program is ending: nothing more is done
    } catch (const EHttpError& error) {
        failure = QString::fromStdString(error.what());
        kind = DownloadFailureKind::Unreachable;
    } catch (const EXmlError&) {
        failure = QStringLiteral("the answer is not a calendar");
        kind = DownloadFailureKind::NoCalendar;
    } catch (const EAtomicWriteError& error) {
        failure = QStringLiteral("the week could not be stored: ") + error.Reason();
        kind = DownloadFailureKind::NotStored;
    }
    return std::nullopt;
}

} // namespace

QString FeedSourceName(FeedSource source)
{
    switch (source) {
    case FeedSource::Server:
        return QStringLiteral("Server");
    case FeedSource::Local:
        return QStringLiteral("Local");
    default:
        return {};
    }
}

QString DefaultFeedUrl()
{
    return QStringLiteral(KALVORA_FEED_URL);
}

QString NewsCachePath(const QString& dataFolder)
{
    if (dataFolder.isEmpty() || dataFolder.endsWith(QLatin1Char('/'))) {
        return dataFolder + QStringLiteral("news.xml");
    }
    return dataFolder + QStringLiteral("/news.xml");
}

FetchResult FetchAndProcessNews(const QString& feedUrl, const QString& dataFolder, NewsList& news,
                                FeedSource& feedSource, const std::function<TDateTime()>& clock,
                                const HttpBounds& bounds)
{
    // Events are dispatched while the download runs, so a fetch timer tick or a second press of
    // the fetch button can arrive meanwhile: the fetch under way serves for it.
    if (Fetching)
        return {};
    Fetching = true;
    const auto done = qScopeGuard([] { Fetching = false; });

    const QString cachePath = NewsCachePath(dataFolder);
    SavedWeek saved(cachePath, bounds.MaxBodyBytes);
    FetchResult result;
    std::optional<CalendarDocument> doc;
    try {
        doc = Download(feedUrl, cachePath, saved, bounds, result);
    } catch (const EHttpCancelled&) {
        return {}; // the program is ending: the list stays as it was
    }
    result.Attempted = true;
    if (doc) {
        feedSource = FeedSource::Server;
    } else if (const std::optional<TDateTime> written = CacheFileTime(cachePath)) {
        result.HaveSavedWeek = true;
        result.SavedWeekWritten = *written;
        doc = saved.Take();
        if (!doc)
            return result;
        feedSource = FeedSource::Local;
    } else {
        // The clock is read now, after the download: a slow server must not date it back.
        news.Append(PlaceholderItem(clock()));
        return result;
    }
    ProcessXMLAndFillNewsList(std::move(*doc), news);
    result.Merged = true;
    result.HasItems = news.Count() > 0;
    return result;
}

bool FetchUnderWay()
{
    return Fetching;
}

std::optional<TDateTime> CacheFileTime(const QString& cachePath)
{
    const QFileInfo cache(cachePath);
    if (!cache.exists())
        return std::nullopt;
    const QDateTime written = cache.lastModified();
    return UnixTimeToLocal(written.toSecsSinceEpoch(), written.time().msec());
}

QString DownloadFailureText(const FetchResult& result)
{
    switch (result.Failure) {
    case DownloadFailureKind::None:
        return {};
    case DownloadFailureKind::Unreachable:
        return QStringLiteral("server unreachable (%1)").arg(result.DownloadFailure);
    case DownloadFailureKind::NoCalendar:
        return QStringLiteral("the server sent no calendar (%1)").arg(result.DownloadFailure);
    default: // the reason is a clause of its own: "the server sent an empty calendar"
        return result.DownloadFailure;
    }
}

QString FetchStatusSummary(const FetchResult& result, int eventCount, TDateTime now)
{
    if (!result.Attempted)
        return {};
    QString cause;
    switch (result.Failure) {
    case DownloadFailureKind::None:
        return FetchStatusText(result, eventCount, now);
    case DownloadFailureKind::Unreachable:
        cause = QStringLiteral("Offline");
        break;
    case DownloadFailureKind::NoCalendar:
        cause = QStringLiteral("No calendar");
        break;
    case DownloadFailureKind::EmptyCalendar:
        cause = QStringLiteral("Empty calendar");
        break;
    case DownloadFailureKind::OldCalendar:
        cause = QStringLiteral("Old calendar");
        break;
    case DownloadFailureKind::NotStored:
        cause = QStringLiteral("Not stored");
        break;
    }
    if (!result.HaveSavedWeek)
        return cause + QStringLiteral(" and no saved week yet");
    if (!result.Merged)
        return cause + QStringLiteral("; the saved week cannot be read");
    return cause + QStringLiteral(": showing the week saved %1 %2")
                       .arg(FormatDisplayDate(QStringLiteral("DD.MM."), result.SavedWeekWritten),
                            FormatHourMinute(result.SavedWeekWritten));
}

QString FetchStatusText(const FetchResult& result, int eventCount, TDateTime now)
{
    if (!result.Attempted)
        return {};
    if (result.Failure == DownloadFailureKind::None)
        return QStringLiteral("Updated from the server at %1 (%2 %3)")
            .arg(FormatHourMinute(now))
            .arg(eventCount)
            .arg(eventCount == 1 ? QStringLiteral("event") : QStringLiteral("events"));
    QString failure = DownloadFailureText(result);
    failure[0] = failure[0].toUpper();
    if (!result.HaveSavedWeek)
        return failure + QStringLiteral(" and no saved week yet");
    if (!result.Merged)
        return failure + QStringLiteral("; the saved week cannot be read");
    return failure + QStringLiteral("; showing the saved week from %1 %2")
                         .arg(FormatDisplayDate(QStringLiteral("DD.MM."), result.SavedWeekWritten),
                              FormatHourMinute(result.SavedWeekWritten));
}

bool FetchTimerTick(int& fetchTickCount, bool overlayVisible)
{
    ++fetchTickCount;
    if (fetchTickCount < 30) {
        return false;
    }
    fetchTickCount = 0;
    return overlayVisible;
}
