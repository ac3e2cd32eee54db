// One bounded, synchronous HTTP GET over libcurl: TLS with the system's certificates and full
// verification, no redirects followed, only http and https.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <stdexcept>

// Raised when no complete answer arrives: no connection, TLS failure, a bound exceeded.
class EHttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Limits of one request; exceeding any of them fails the request, so a slow or hostile server can
// neither freeze the program nor fill its memory.
struct HttpBounds
{
    std::chrono::milliseconds ConnectTimeout{10'000};
    std::chrono::milliseconds TotalTimeout{30'000}; // the whole request, connection included
    qint64 MaxBodyBytes = 32 * 1024 * 1024;
};

struct HttpResponse
{
    long Status = 0;
    QByteArray Body;
};

// GETs url with the given User-Agent and returns the status and the body, whatever the status
// (a 404 is an answer, not an error). Redirects are returned as they are, not followed.
// Throws EHttpError when the transfer fails or a bound is exceeded, or when cancel (if given)
// becomes true; a cancelled transfer ends within about a second. Safe to call on any thread.
HttpResponse HttpGet(const QString& url, const QString& userAgent, const HttpBounds& bounds = {},
                     const std::atomic<bool>* cancel = nullptr);
