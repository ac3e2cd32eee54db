// Feed retrieval: every download and cache failure turns into a fallback here, silently.
#include "news/FeedRetrieval.h"

#include "news/NewsItems.h"
#include "news/NewsMerge.h"
#include "platform/XmlDocument.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace {

class ECacheError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces the cache in one rename, so a reader never sees a half-written file and a failed write
// leaves the earlier copy whole. The explicit flush matters: commit() alone does not notice a write
// that fails while the buffer is flushed (a full disk) and would install the truncated file.
void WriteCache(const QString& path, const QByteArray& body)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.flush() ||
        !file.commit()) {
        throw ECacheError("Unable to write " + path.toStdString());
    }
}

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

// The GET on a worker thread while this thread keeps dispatching its events, so the windows stay
// responsive (repaint, keys, alarms) while a slow server is waited for. Without an event loop to
// keep (no application object, or called off its thread) it simply waits for the answer.
HttpResponse GetWithoutFreezing(const QString& feedUrl, const HttpBounds& bounds)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->thread() != QThread::currentThread())
        return HttpGet(feedUrl, QString::fromLatin1(FeedUserAgent), bounds);

    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    HttpResponse response;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            response = HttpGet(feedUrl, QString::fromLatin1(FeedUserAgent), bounds, &cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Only the worker's quit or the application's exit end this loop; after an exit the download
    // is abandoned so the program can end at once.
    loop.exec();
    if (!finished)
        cancel = true;
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return response;
}

// A document from the server, or null when the download fails. The body is stored only after it
// has loaded: the host answers over-eager clients with an HTML page, which must not replace a good
// cached week.
std::unique_ptr<XmlDocument> Download(const QString& feedUrl, const QString& cachePath,
                                      const HttpBounds& bounds)
{
    try {
        const HttpResponse response = GetWithoutFreezing(feedUrl, bounds);
        if (response.Status != 200) {
            return nullptr;
        }
        std::unique_ptr<XmlDocument> doc = XmlDocument::Load(response.Body);
        WriteCache(cachePath, response.Body);
        return doc;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<XmlDocument> LoadCache(const QString& cachePath)
{
    try {
        return XmlDocument::Load(ReadCache(cachePath));
    } catch (const std::exception&) {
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
    std::unique_ptr<XmlDocument> doc = Download(feedUrl, cachePath, bounds);
    if (doc) {
        feedSource = QStringLiteral("Server");
    } else if (QFileInfo(cachePath).isFile()) {
        doc = LoadCache(cachePath);
        if (!doc) {
            return {};
        }
        feedSource = QStringLiteral("Local");
    } else {
        // The clock is read now, after the download: a slow server must not date it back.
        news.Append(PlaceholderItem(clock()));
        return {};
    }
    ProcessXMLAndFillNewsList(*doc, news);
    return {true, news.Count() > 0};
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
