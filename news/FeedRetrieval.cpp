// Feed retrieval: every download and cache failure turns into a fallback here, silently.
#include "news/FeedRetrieval.h"

#include "news/NewsItems.h"
#include "news/NewsMerge.h"
#include "platform/XmlDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <memory>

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

// A document from the server, or null when the download fails. The body is stored only after it
// has loaded: the host answers over-eager clients with an HTML page, which must not replace a good
// cached week.
std::unique_ptr<XmlDocument> Download(const QString& feedUrl, const QString& cachePath,
                                      const HttpBounds& bounds)
{
    try {
        const HttpResponse response = HttpGet(feedUrl, QString::fromLatin1(FeedUserAgent), bounds);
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
                                QString& feedSource, TDateTime now, const HttpBounds& bounds)
{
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
        news.Append(PlaceholderItem(now));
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
