// One bounded HTTP/1.1 GET: TLS with the system's certificates and full verification, no redirects
// followed, only http and https, no proxy, no compression. HttpTransfer reports by signal; nothing
// waits for it in a loop of its own.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

// Limits of one request; exceeding any of them fails the request, so a slow or hostile server can
// neither freeze the program nor fill its memory.
struct HttpBounds
{
    std::chrono::milliseconds ConnectTimeout{10'000}; // until the request is sent (TLS included)
    std::chrono::milliseconds TotalTimeout{30'000};   // the whole request, connection included
    qint64 MaxBodyBytes = 32 * 1024 * 1024;           // the status line and header: 64 KiB
    // Certificate authorities (PEM) trusted besides the system's, for a server of one's own such as
    // a test's; empty for the feed.
    QByteArray ExtraCertificateAuthorities;
};

struct HttpResponse
{
    long Status = 0;
    QByteArray Body;
};

class HttpConnection;

// One GET that runs on the event loop of the thread that made it and reports by signal. Start()
// returns at once; later, from the event loop, exactly one of Finished or Failed is emitted (a
// receiver may delete the transfer there). Abort() or destruction ends the transfer at any time,
// with no signal after. The answer's status does not matter (a 404 is an answer, not a failure);
// redirects are returned as they are, not followed.
class HttpTransfer : public QObject
{
    Q_OBJECT
public:
    HttpTransfer(const QString& url, const QString& userAgent, const HttpBounds& bounds = {},
                 QObject* parent = nullptr);
    ~HttpTransfer() override;

    // Begins the transfer; once per object (a second call, or a call after Abort(), does nothing).
    void Start();
    // Ends the transfer: the connection is closed and neither signal is emitted after this call.
    void Abort();

signals:
    void Finished(const HttpResponse& response);
    // reason is a short text for a person ("connection refused", "no complete answer within 30 s").
    void Failed(const QString& reason);

private:
    void Report();

    QString Url;
    QString UserAgent;
    HttpBounds Bounds;
    std::unique_ptr<HttpConnection> Connection;
    bool Started = false;
    bool Ended = false; // reported or aborted: nothing more is emitted
};
