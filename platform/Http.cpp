// The GET over QNetworkAccessManager on the calling thread, with the bounds kept by timers and by
// reading the body as it arrives.
#include "platform/Http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

// The body is taken from the reply in pieces of at most this size, so the reply never holds more.
constexpr qint64 ReadBufferBytes = 256 * 1024;

QNetworkRequest MakeRequest(const QUrl& address, const QString& userAgent)
{
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Only for https: the TLS back end and its libraries are loaded on first use, and a plain
    // http feed needs neither.
    if (address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer); // the system's certificates, the host name checked
        request.setSslConfiguration(tls);
    }
    return request;
}

// An error that comes from the server's status (404, 500...) still carries an answer; the others
// (no connection, TLS, a cut-short body, the protocol) leave none.
bool IsAnAnswer(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// A short reason, for a person reading a status bar or a log.
std::string FailureReason(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::HostNotFoundError:
        return "could not resolve host " + reply.url().host().toStdString();
    case QNetworkReply::ConnectionRefusedError:
        return "connection refused";
    case QNetworkReply::RemoteHostClosedError:
        return "the server closed the connection";
    case QNetworkReply::SslHandshakeFailedError:
        return "TLS: " + reply.errorString().toStdString();
    default:
        return reply.errorString().toStdString();
    }
}

std::string Seconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0, 'g', 3).toStdString() + " s";
}

} // namespace

HttpResponse HttpGet(const QString& url, const QString& userAgent, const HttpBounds& bounds)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw EHttpError("only http and https addresses can be fetched: " + url.toStdString());
    if (QCoreApplication::instance() == nullptr)
        throw EHttpError("an HTTP request needs the application object");

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy); // the feed goes straight to its server
    std::unique_ptr<QNetworkReply> reply(manager.get(MakeRequest(address, userAgent)));
    reply->setReadBufferSize(ReadBufferBytes);

    QByteArray body;
    std::string failure;
    const auto fail = [&](std::string why) {
        if (failure.empty())
            failure = std::move(why);
        reply->abort();
    };
    const std::string tooLarge =
        "the answer is larger than " + std::to_string(bounds.MaxBodyBytes) + " bytes";

    QEventLoop wait;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout,
                     [&] { fail("no connection within " + Seconds(bounds.ConnectTimeout)); });
    QTimer totalTimer;
    totalTimer.setSingleShot(true);
    QObject::connect(&totalTimer, &QTimer::timeout,
                     [&] { fail("no complete answer within " + Seconds(bounds.TotalTimeout)); });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        // An announced oversized body is refused before it arrives.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > bounds.MaxBodyBytes)
            fail(tooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        body += reply->readAll();
        if (body.size() > bounds.MaxBodyBytes)
            fail(tooLarge);
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
    connectTimer.start(bounds.ConnectTimeout);
    totalTimer.start(bounds.TotalTimeout);

    if (!reply->isFinished())
        wait.exec();
    // Only the application's exit ends the wait before the reply has finished.
    if (!reply->isFinished()) {
        reply->abort();
        throw EHttpCancelled("the download was abandoned: the program is ending");
    }
    if (!failure.empty())
        throw EHttpError(failure);
    body += reply->readAll();
    if (body.size() > bounds.MaxBodyBytes)
        throw EHttpError(tooLarge);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!IsAnAnswer(reply->error()) || !status.isValid())
        throw EHttpError(FailureReason(*reply));
    return {status.toInt(), body};
}
