// One bounded HTTP/1.1 GET: TLS with the system's certificates and full verification, no redirects
// followed, only http and https, no proxy, no compression.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <stdexcept>

// Raised when no complete answer arrives: no connection, TLS failure, a bound exceeded, the wait
// ended by the application's exit. what() is a short reason for a person ("could not resolve host
// example.org", "connection refused", "no complete answer within 30 s").
class EHttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The wait for the answer was ended by the application's exit; the download was abandoned.
class EHttpCancelled : public EHttpError
{
public:
    using EHttpError::EHttpError;
};

// Limits of one request; exceeding any of them fails the request, so a slow or hostile server can
// neither freeze the program nor fill its memory.
struct HttpBounds
{
    std::chrono::milliseconds ConnectTimeout{10'000}; // until the request is sent (TLS included)
    std::chrono::milliseconds TotalTimeout{30'000};   // the whole request, connection included
    qint64 MaxBodyBytes = 32 * 1024 * 1024;           // the status line and header: 64 KiB
};

struct HttpResponse
{
    long Status = 0;
    QByteArray Body;
};

// GETs url with the given User-Agent and returns the status and the body, whatever the status
// (a 404 is an answer, not an error). Redirects are returned as they are, not followed.
// Waits for the answer in a local event loop, so the calling thread keeps dispatching its events
// (timers, input, paint) meanwhile; needs the application object. Throws EHttpError when the
// transfer fails or a bound is exceeded, and EHttpCancelled when QCoreApplication::exit() ends the
// wait (also when it was called before): the download is then abandoned at once.
HttpResponse HttpGet(const QString& url, const QString& userAgent, const HttpBounds& bounds = {});
