// The GET over libcurl's easy interface; every handle is released on every path.
#include "platform/Http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw EHttpError("Unable to initialise the HTTP library");
        }
    });
}

struct BodySink
{
    QByteArray Body;
    qint64 MaxBytes = 0;
};

size_t WriteBody(char* data, size_t size, size_t count, void* userData)
{
    auto* sink = static_cast<BodySink*>(userData);
    const size_t bytes = size * count;
    // Returning less than was handed over aborts the transfer with CURLE_WRITE_ERROR.
    if (static_cast<qint64>(bytes) > sink->MaxBytes - sink->Body.size()) {
        return 0;
    }
    sink->Body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

// libcurl calls this at least once a second, also while no data arrives.
int CheckCancel(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(userData);
    return cancel->load() ? 1 : 0;
}

struct CurlDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

template <typename T> void SetOption(CURL* handle, CURLoption option, T value)
{
    if (curl_easy_setopt(handle, option, value) != CURLE_OK) {
        throw EHttpError("Unable to configure the HTTP request");
    }
}

} // namespace

HttpResponse HttpGet(const QString& url, const QString& userAgent, const HttpBounds& bounds,
                     const std::atomic<bool>* cancel)
{
    InitCurlOnce();
    // Declared before the handle so that everything the handle points to outlives it.
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray agentBytes = userAgent.toUtf8();
    BodySink sink;
    sink.MaxBytes = bounds.MaxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        throw EHttpError("Unable to create an HTTP request");
    }
    CURL* handle = curl.get();

    SetOption(handle, CURLOPT_URL, urlBytes.constData());
    SetOption(handle, CURLOPT_USERAGENT, agentBytes.constData());
    SetOption(handle, CURLOPT_HTTPGET, 1L);
    SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy, also none from the environment (http_proxy and the like): the program reads no
    // environment variables and the feed goes straight to its server.
    SetOption(handle, CURLOPT_PROXY, "");
    SetOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Time-outs must not raise signals: the program may have other threads (Qt's own).
    SetOption(handle, CURLOPT_NOSIGNAL, 1L);
    SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(bounds.ConnectTimeout.count()));
    SetOption(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(bounds.TotalTimeout.count()));
    // Refuses an announced oversized body before it arrives; the write callback catches the rest.
    SetOption(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bounds.MaxBodyBytes));
    SetOption(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
    SetOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    SetOption(handle, CURLOPT_ERRORBUFFER, errorText);
    if (cancel != nullptr) {
        SetOption(handle, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        SetOption(handle, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(cancel)));
        SetOption(handle, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        const char* detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED) {
            throw EHttpError("The answer is larger than " + std::to_string(bounds.MaxBodyBytes) + " bytes");
        }
        throw EHttpError(std::string("HTTP request failed: ") + detail);
    }
    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.Status);
    response.Body = std::move(sink.Body);
    return response;
}
