// Feed retrieval: every download and cache failure turns into a fallback here, silently.
#include "news/FeedRetrieval.h"

#include "BuildSettings.h"
#include "news/NewsItems.h"
#include "news/NewsMerge.h"
#include "platform/AtomicFile.h"
#include "platform/XmlDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <memory>

namespace {

class ECacheError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QByteArray ReadCache(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ECacheError("Unable to read " + path.toStdString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw ECacheError("Unable to read " + path.toStdString());
    }
    return bytes;
}

// A document from the server, or null when the download fails. The body is stored only after it
// has loaded: the host answers over-eager clients with an HTML page, which must not replace a good
// cached week. The cache is rewritten even when unchanged: its time is the time of the download.
std::unique_ptr<XmlDocument> Download(const QString& feedUrl, const QString& cachePath,
                                      const HttpBounds& bounds, FetchResult& result)
{
    QString& failure = result.DownloadFailure;
    DownloadFailureKind& kind = result.Failure;
    try {
        const HttpResponse response = HttpGet(feedUrl, QString::fromLatin1(FeedUserAgent), bounds);
        if (response.Status != 200) {
            failure = QStringLiteral("status %1").arg(response.Status);
            kind = DownloadFailureKind::NoCalendar;
            return nullptr;
        }
        std::unique_ptr<XmlDocument> doc = XmlDocument::Load(response.Body);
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
    return nullptr;
}

std::unique_ptr<XmlDocument> LoadCache(const QString& cachePath)
{
    try {
        return XmlDocument::Load(ReadCache(cachePath));
    } catch (const ECacheError&) {
        return nullptr;
    } catch (const EXmlError&) {
        return nullptr;
    }
}

} // namespace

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
                                QString& feedSource, const std::function<TDateTime()>& clock,
                                const HttpBounds& bounds)
{
    // Events are dispatched while the download runs, so a fetch timer tick or a second press of
    // the fetch button can arrive meanwhile: the fetch under way serves for it.
    static bool fetching = false;
    if (fetching)
        return {};
    fetching = true;
    const auto done = qScopeGuard([] { fetching = false; });

    const QString cachePath = NewsCachePath(dataFolder);
    FetchResult result;
    std::unique_ptr<XmlDocument> doc;
    try {
        doc = Download(feedUrl, cachePath, bounds, result);
    } catch (const EHttpCancelled&) {
        return {}; // the program is ending: the list stays as it was
    }
    result.Attempted = true;
    const QFileInfo cache(cachePath);
    if (doc) {
        feedSource = QStringLiteral("Server");
    } else if (cache.isFile()) {
        result.HaveSavedWeek = true;
        const QDateTime written = cache.lastModified();
        result.SavedWeekWritten = UnixTimeToLocal(written.toSecsSinceEpoch(), written.time().msec());
        doc = LoadCache(cachePath);
        if (!doc) {
            return result;
        }
        feedSource = QStringLiteral("Local");
    } else {
        // The clock is read now, after the download: a slow server must not date it back.
        news.Append(PlaceholderItem(clock()));
        return result;
    }
    ProcessXMLAndFillNewsList(*doc, news);
    result.Merged = true;
    result.ShowOverlay = news.Count() > 0;
    return result;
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
    QString failure;
    switch (result.Failure) {
    case DownloadFailureKind::Unreachable:
        failure = QStringLiteral("Server unreachable (%1)").arg(result.DownloadFailure);
        break;
    case DownloadFailureKind::NoCalendar:
        failure = QStringLiteral("The server sent no calendar (%1)").arg(result.DownloadFailure);
        break;
    default: // the reason is a sentence of its own: "the week could not be stored: ..."
        failure = result.DownloadFailure;
        if (!failure.isEmpty())
            failure[0] = failure[0].toUpper();
        break;
    }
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
