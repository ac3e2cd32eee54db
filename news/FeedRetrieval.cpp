// Feed retrieval: every download and cache failure turns into a fallback here, silently.
#include "news/FeedRetrieval.h"

#include "BuildSettings.h"
#include "news/CalendarWeek.h"
#include "news/NewsItems.h"
#include "news/NewsMerge.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/XmlDocument.h"

#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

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
            } catch (const std::bad_alloc&) {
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

// Why a well-formed download is not this week's calendar, with the words for it; None when it is.
// A calendar of another week than now's is refused whatever is saved; one older than a saved week
// that is this week's too is a stale cache in front of the server. A saved week of another week
// vetoes nothing.
DownloadFailureKind RejectionOf(const CalendarDocument& doc, SavedWeek& saved, TDateTime now, QString& why)
{
    if (doc.RootName != QLatin1String(CalendarRootName)) {
        why = QStringLiteral("the answer is not a calendar");
        return DownloadFailureKind::NoCalendar;
    }
    if (doc.Events.Count() == 0) {
        why = QStringLiteral("the server sent an empty calendar");
        return DownloadFailureKind::EmptyCalendar;
    }
    const TDateTime week = CalendarWeekStart(doc.Events);
    const TDateTime thisWeek = WeekStartOf(now);
    if (!IsCurrentWeek(week, now)) {
        if (week > thisWeek) {
            why = QStringLiteral("the server sent the calendar of a later week (the week of %1)")
                      .arg(WeekName(week));
            return DownloadFailureKind::LaterCalendar;
        }
        why = week == thisWeek - 7
                  ? QStringLiteral("the server sent last week's calendar")
                  : QStringLiteral("the server sent an old calendar (the week of %1)").arg(WeekName(week));
        return DownloadFailureKind::OldCalendar;
    }
    const std::optional<CalendarDocument>& kept = saved.Document();
    if (kept && kept->Events.Count() > 0) {
        const TDateTime savedWeek = CalendarWeekStart(kept->Events);
        if (IsCurrentWeek(savedWeek, now) && week < savedWeek) {
            why = QStringLiteral("the server sent last week's calendar");
            return DownloadFailureKind::OldCalendar;
        }
    }
    return DownloadFailureKind::None;
}

// The week from the server, or nothing when the download gave none: only this week's calendar,
// since the host answers over-eager clients with an HTML page and a cache in front of it may hand out
// another week, neither of which may replace a good saved week.
std::optional<CalendarDocument> Download(const DownloadOutcome& outcome, SavedWeek& saved, TDateTime now,
                                         FetchResult& result)
{
    QString& failure = result.DownloadFailure;
    DownloadFailureKind& kind = result.Failure;
    if (!outcome.Answer) {
        failure = outcome.Failure;
        kind = DownloadFailureKind::Unreachable;
        return std::nullopt;
    }
    if (outcome.Answer->Status != 200) {
        failure = QStringLiteral("status %1").arg(outcome.Answer->Status);
        kind = DownloadFailureKind::NoCalendar;
        return std::nullopt;
    }
    std::optional<CalendarDocument> doc;
    try {
        doc = LoadCalendar(outcome.Answer->Body);
    } catch (const EXmlAbandoned&) {
        throw; // the program is ending: not the server's fault, and nothing is to change
    } catch (const EXmlError&) {
        failure = QStringLiteral("the answer is not a calendar");
        kind = DownloadFailureKind::NoCalendar;
        return std::nullopt;
    }
    kind = RejectionOf(*doc, saved, now, failure);
    if (kind != DownloadFailureKind::None)
        return std::nullopt;
    return doc;
}

// Stores the server's week once it is in the list, so that memory running out on the way leaves the
// saved week as it was. It is rewritten even when unchanged: its time is the time of the download. A
// week that cannot be stored is used all the same: the table and the pause file want the fresh week
// more than the disk.
void Store(const QByteArray& body, const QString& cachePath, FetchResult& result)
{
    try {
        WriteFileAtomically(cachePath, body, IfUnchanged::Rewrite);
    } catch (const EAtomicWriteError& error) {
        result.NotStored = error.Reason();
    }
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

FetchResult TakeDownload(const DownloadOutcome& outcome, const FeedStore& store, NewsList& news,
                         FeedSource& feedSource, TDateTime now)
{
    const QString cachePath = NewsCachePath(store.DataFolder);
    SavedWeek saved(cachePath, store.MaxSavedBytes);
    FetchResult result;
    result.Attempted = true;
    std::optional<CalendarDocument> doc;
    try {
        doc = Download(outcome, saved, now, result);
        if (doc) {
            // The merge changes the list only once it has all it needs.
            ProcessXMLAndFillNewsList(std::move(*doc), news);
            feedSource = FeedSource::Server;
            result.Merged = true;
            result.HasItems = news.Count() > 0;
            Store(outcome.Answer->Body, cachePath, result);
            return result;
        }
    } catch (const std::bad_alloc&) {
        // Whatever was read is given back; the saved week and the list stay as they were.
        result.Failure = DownloadFailureKind::OutOfMemory;
        result.DownloadFailure = QStringLiteral("not enough memory to read the server's answer");
        return result;
    }
    if (const std::optional<TDateTime> written = CacheFileTime(cachePath)) {
        result.HaveSavedWeek = true;
        result.SavedWeekWritten = *written;
        doc = saved.Take();
        if (!doc)
            return result;
        feedSource = FeedSource::Local;
    } else {
        if (store.PlaceholderWhenNoWeek)
            news.Append(PlaceholderItem(now));
        return result;
    }
    ProcessXMLAndFillNewsList(std::move(*doc), news);
    result.Merged = true;
    result.HasItems = news.Count() > 0;
    return result;
}

FetchResult TakeSavedWeek(const FeedStore& store, NewsList& news, FeedSource& feedSource)
{
    const QString cachePath = NewsCachePath(store.DataFolder);
    SavedWeek saved(cachePath, store.MaxSavedBytes);
    FetchResult result;
    const std::optional<TDateTime> written = CacheFileTime(cachePath);
    if (!written)
        return result;
    result.HaveSavedWeek = true;
    result.SavedWeekWritten = *written;
    std::optional<CalendarDocument> doc = saved.Take();
    if (!doc)
        return result;
    ProcessXMLAndFillNewsList(std::move(*doc), news);
    feedSource = FeedSource::Local;
    result.Merged = true;
    result.HasItems = news.Count() > 0;
    return result;
}

FeedFetch::FeedFetch(QString feedUrl, HttpBounds bounds, FeedStore store, NewsList& news,
                     FeedSource& feedSource, std::function<TDateTime()> clock, QObject* parent)
    : QObject(parent), FeedUrl(std::move(feedUrl)), Bounds(bounds), Store(std::move(store)), News(news),
      Source(feedSource), Clock(std::move(clock))
{
}

FeedFetch::~FeedFetch() = default;

void FeedFetch::Start()
{
    Transfer = std::make_unique<HttpTransfer>(FeedUrl, QString::fromLatin1(FeedUserAgent), Bounds);
    connect(Transfer.get(), &HttpTransfer::Finished, this, [this](const HttpResponse& answer) {
        Take(DownloadOutcome{answer, {}});
    });
    connect(Transfer.get(), &HttpTransfer::Failed, this, [this](const QString& why) {
        Take(DownloadOutcome{std::nullopt, why});
    });
    Transfer->Start();
}

void FeedFetch::Take(const DownloadOutcome& outcome)
{
    FetchResult result;
    try {
        // The clock is read now, after the download: a slow server must not date it back.
        result = TakeDownload(outcome, Store, News, Source, Clock());
    } catch (const EXmlAbandoned&) {
        // The program is ending: like a fetch destroyed, this one reports nothing and changed nothing.
        return;
    } catch (...) {
        // The fetch has ended all the same, having changed nothing; the error goes on to the caller.
        emit Ended(FetchResult{});
        throw;
    }
    emit Ended(result);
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
        if (!result.NotStored.isEmpty())
            return QStringLiteral("Updated at %1 (%2 %3), not saved to disk")
                .arg(FormatHourMinute(now))
                .arg(eventCount)
                .arg(eventCount == 1 ? QStringLiteral("event") : QStringLiteral("events"));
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
    case DownloadFailureKind::LaterCalendar:
        cause = QStringLiteral("Later calendar");
        break;
    case DownloadFailureKind::OutOfMemory:
        return QStringLiteral("Out of memory: the week in hand is kept");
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
    if (result.Failure == DownloadFailureKind::None) {
        QString text = QStringLiteral("Updated from the server at %1 (%2 %3)")
                           .arg(FormatHourMinute(now))
                           .arg(eventCount)
                           .arg(eventCount == 1 ? QStringLiteral("event") : QStringLiteral("events"));
        if (!result.NotStored.isEmpty())
            text += QStringLiteral("; the week could not be stored in news.xml: ") + result.NotStored;
        return text;
    }
    QString failure = DownloadFailureText(result);
    failure[0] = failure[0].toUpper();
    if (result.Failure == DownloadFailureKind::OutOfMemory)
        return failure + QStringLiteral("; the week in hand is kept");
    if (!result.HaveSavedWeek)
        return failure + QStringLiteral(" and no saved week yet");
    if (!result.Merged)
        return failure + QStringLiteral("; the saved week cannot be read");
    return failure + QStringLiteral("; showing the saved week from %1 %2")
                         .arg(FormatDisplayDate(QStringLiteral("DD.MM."), result.SavedWeekWritten),
                              FormatHourMinute(result.SavedWeekWritten));
}

bool FetchTimerTick(int& fetchTickCount, bool refetchWanted)
{
    ++fetchTickCount;
    if (fetchTickCount < 30) {
        return false;
    }
    fetchTickCount = 0;
    return refetchWanted;
}
