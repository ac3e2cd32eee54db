// One GET against real servers on 127.0.0.1: answers of any status, the request it sends, the
// bounds, and what it refuses to do (follow redirects, leave http/https, trust a bad certificate).
#include "platform/Http.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <optional>
#include <thread>

namespace {

// Drives HttpTransfer through real sockets and checks what comes back. HttpGet turns the
// signal-based transfer into one call: an HttpResponse is returned, a reported failure becomes
// EHttpError, and a transfer that reports neither becomes std::logic_error. The tests start a
// server of their own or name an address with no usable answer, then judge the result by status,
// body, error text or elapsed time. ShortBounds limits how long a failing case can take. Handlers
// that capture by reference run while the test waits, so what they capture has to outlive the
// server.
const QString Agent = QStringLiteral("KalvoraTest/1.0 (exact agent)");

// A transfer that failed, and why.
class EHttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One whole transfer, waited for in the test: the answer, or EHttpError with the reason.
HttpResponse HttpGet(const QString& url, const QString& userAgent, const HttpBounds& bounds = {})
{
    HttpTransfer transfer(url, userAgent, bounds);
    std::optional<HttpResponse> answer;
    std::optional<QString> failure;
    // Both signals are connected before Start, so a result reported while Start is still running
    // is not lost.
    QObject::connect(&transfer, &HttpTransfer::Finished,
                     [&](const HttpResponse& response) { answer = response; });
    QObject::connect(&transfer, &HttpTransfer::Failed, [&](const QString& reason) { failure = reason; });
    transfer.Start();
    // The wait outlasts the transfer's own bound by ten seconds: with ShortBounds it is 1000 +
    // 10000 = 11000 ms. A transfer that keeps its bound therefore reports first, and running out
    // here means that it reported nothing at all.
    const int within = int(bounds.TotalTimeout.count()) + 10'000;
    // std::logic_error is not a base of EHttpError, so a test that expects EHttpError still fails
    // when the transfer hangs.
    if (!WaitUntil([&] { return answer || failure; }, within))
        throw std::logic_error("the transfer reported nothing");
    if (failure)
        throw EHttpError(failure->toStdString());
    // The wait ended with at least one of the two set, and failure is empty here, so answer holds
    // a value.
    return *answer;
}

// Both times are one second; the remaining bounds keep their defaults, and a test that needs
// another size bound changes its own copy.
HttpBounds ShortBounds()
{
    HttpBounds bounds;
    bounds.ConnectTimeout = std::chrono::milliseconds(1000);
    bounds.TotalTimeout = std::chrono::milliseconds(1000);
    return bounds;
}

TEST(HttpGet, ReturnsStatusAndBodyOfEveryAnswer)
{
    struct Case
    {
        int Status;
        std::string Body;
    };
    // 404 and 500 count as answers, not failures: HttpGet must return them with their body instead
    // of throwing. 204 covers an answer without a body.
    const Case cases[] = {{200, "<weeklyevents/>"}, {404, "not here"}, {500, "broken"}, {204, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        LocalHttpServer server;
        server.Server.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.Status;
            res.set_content(c.Body, "text/xml");
        });
        const HttpResponse response = HttpGet(server.Url("/feed.xml"), Agent, ShortBounds());
        EXPECT_EQ(response.Status, c.Status);
        EXPECT_EQ(response.Body.toStdString(), c.Body);
    }
}

TEST(HttpGet, SendsTheUserAgentToThePathOfTheAddress)
{
    LocalHttpServer server;
    std::string path, agent;
    // The pattern matches any path, so a wrongly built request still reaches the handler and shows
    // up in the comparison below, rather than as a bare 404.
    server.Server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        path = req.path;
        agent = req.get_header_value("User-Agent");
        res.set_content("ok", "text/plain");
    });
    HttpGet(server.Url("/ff_calendar_thisweek.xml"), Agent, ShortBounds());
    EXPECT_EQ(path, "/ff_calendar_thisweek.xml");
    EXPECT_EQ(agent, Agent.toStdString());
}

TEST(HttpGet, TakesNoProxyFromTheEnvironment)
{
    LocalHttpServer server;
    server.Server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("direct", "text/plain");
    });
    // A client that obeyed these variables would send its request to this port instead of the
    // server and could not come back with the body "direct".
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(RefusedPort());
    for (const char* name : {"http_proxy", "ALL_PROXY", "all_proxy"})
        setenv(name, deadProxy.c_str(), 1);
    // The variables must be set before the transfer is made and stay set until it ends, or the
    // test would prove nothing.
    const HttpResponse response = HttpGet(server.Url("/feed.xml"), Agent, ShortBounds());
    for (const char* name : {"http_proxy", "ALL_PROXY", "all_proxy"})
        unsetenv(name);
    EXPECT_EQ(response.Body.toStdString(), "direct");
}

TEST(HttpGet, ReturnsARedirectWithoutFollowingIt)
{
    LocalHttpServer server;
    // Atomic because the handler writes it on the server's thread while the test reads it on its
    // own.
    std::atomic<bool> targetRequested = false;
    server.Server.Get("/old.xml",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new.xml"); });
    server.Server.Get("/new.xml", [&](const httplib::Request&, httplib::Response& res) {
        targetRequested = true;
        res.set_content("<weeklyevents/>", "text/xml");
    });
    const HttpResponse response = HttpGet(server.Url("/old.xml"), Agent, ShortBounds());
    // A client that followed the redirect would return the 200 of /new.xml and set the flag.
    EXPECT_EQ(response.Status, 302);
    EXPECT_FALSE(targetRequested);
}

TEST(HttpGet, FailsWhenNoAnswerComes)
{
    SilentServer silent;
    const QString cases[] = {
        QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(RefusedPort()),
        silent.Url("/feed.xml"),
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_THROW(HttpGet(url, Agent, ShortBounds()), EHttpError);
    }
}

TEST(HttpGet, FailsWhenTheBodyIsCutShort)
{
    LocalHttpServer server;
    server.Server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        // Announces 1000 bytes, sends 14, then closes the connection.
        res.set_content_provider(1000, "text/xml", [](size_t offset, size_t, httplib::DataSink& sink) {
            // The first call has offset 0 and sends the 14 bytes. The next call comes with offset
            // 14 and returns false, which makes httplib give up the answer with 986 bytes still
            // owed.
            if (offset == 0) {
                sink.write("<weeklyevents>", 14);
                return true;
            }
            return false;
        });
    });
    EXPECT_THROW(HttpGet(server.Url("/feed.xml"), Agent, ShortBounds()), EHttpError);
}

TEST(HttpGet, RefusesBodiesOverTheSizeBound)
{
    struct Case
    {
        const char* Name;
        bool Chunked; // without a length announced, only the received bytes tell
        size_t Size;
        bool Accepted;
    };
    constexpr size_t bound = 4096;
    // The bound is inclusive: 4096 bytes pass and 4097 fail, whether the length is announced or
    // only found by counting.
    const Case cases[] = {
        {"announced, at the bound", false, bound, true},
        {"announced, one byte over", false, bound + 1, false},
        {"chunked, at the bound", true, bound, true},
        {"chunked, one byte over", true, bound + 1, false},
        {"chunked, far over", true, 64 * bound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The body outlives the server: its thread may still be sending when the client gives up.
        const std::string body(c.Size, 'x');
        LocalHttpServer server;
        server.Server.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            if (!c.Chunked) {
                res.set_content(body, "text/xml");
                return;
            }
            // httplib calls this provider after the handler has returned, so it may refer only to
            // what lives longer than the handler, here body.
            res.set_chunked_content_provider("text/xml", [&](size_t offset, httplib::DataSink& sink) {
                // Pieces are at most 1000 bytes: a body of 4096 goes out as four pieces of 1000
                // and one of 96.
                const size_t piece = std::min<size_t>(1000, body.size() - offset);
                if (piece > 0 && !sink.write(body.data() + offset, piece)) {
                    return false;
                }
                // done() is called together with the last piece and ends the chunked body; without
                // it httplib would go on asking for data.
                if (offset + piece == body.size()) {
                    sink.done();
                }
                return true;
            });
        });
        HttpBounds bounds = ShortBounds();
        bounds.MaxBodyBytes = bound;
        if (c.Accepted) {
            EXPECT_EQ(HttpGet(server.Url("/feed.xml"), Agent, bounds).Body.size(), qsizetype(c.Size));
        } else {
            EXPECT_THROW(HttpGet(server.Url("/feed.xml"), Agent, bounds), EHttpError);
        }
    }
}

// Answers no HTTP library would send: each fails at once, or at the total bound exactly, however
// fast or slowly the server talks.
TEST(HttpGet, BoundsEveryPartOfAHostileAnswer)
{
    using namespace std::chrono;
    struct Case
    {
        const char* Name;
        // Gets the accepted connection and plays the whole server side on it.
        std::function<void(int fd)> Speak;
        const char* Error;
    };
    // Builds a speaker that sends start once and then piece over and over, until Say returns
    // false.
    const auto endless = [](const std::string& start, const std::string& piece, milliseconds pause) {
        // Captures by copy, because the returned function is called long after the parameters of
        // endless are gone.
        return [=](int fd) {
            if (!RawServer::Say(fd, start))
                return;
            while (RawServer::Say(fd, piece))
                std::this_thread::sleep_for(pause);
        };
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // The sizes decide which bound is hit. In the first case the 17-byte status line, 7 bytes of
    // field name and one piece of 65536 already exceed the header limit. The trickling cases send
    // one byte per 5 ms, about 200 in a second, far below both 65536 and 100000, so only the total
    // time can end them.
    const Case cases[] = {
        {"an endless header line, fast", endless(ok + "X-Pad: ", std::string(64 * 1024, 'a'), {}),
         "the server's header is larger than 65536 bytes"},
        {"endless header fields", endless(ok, "X-Pad: a\r\n", {}),
         "the server's header is larger than 65536 bytes"},
        {"a header line trickling in", endless(ok + "X-Pad: ", "a", milliseconds(5)),
         "no complete answer within 1 s"},
        {"a body trickling in", endless(ok + "Content-Length: 100000\r\n\r\n", "a", milliseconds(5)),
         "no complete answer within 1 s"},
        {"an endless chunk size line",
         endless(ok + "Transfer-Encoding: chunked\r\n\r\n", std::string(4096, '1'), {}),
         "the server sent a malformed chunk"},
        {"a compressed body",
         [&](int fd) { RawServer::Say(fd, ok + "Content-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc"); },
         "the answer is compressed (gzip), which was not asked for"},
        {"no HTTP at all", [](int fd) { RawServer::Say(fd, "SSH-2.0-OpenSSH_9.2\r\n\r\n"); },
         "the server does not speak HTTP"},
        {"a closed connection", [](int) {}, "the server closed the connection"},
        {"a body cut short", [&](int fd) { RawServer::Say(fd, ok + "Content-Length: 10\r\n\r\nabc"); },
         "the answer was cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawServer server(c.Speak);
        const auto start = steady_clock::now();
        try {
            HttpGet(server.Url("/feed.xml"), Agent, ShortBounds());
            ADD_FAILURE() << "no error";
        } catch (const EHttpError& error) {
            // The exact text is compared, so a case that fails for another reason than its own
            // does not pass.
            EXPECT_STREQ(error.what(), c.Error);
        }
        // One second of total bound plus 300 ms of slack. HttpGet itself would wait 11 seconds, so
        // this is the check that holds the transfer to its bound.
        EXPECT_LT(steady_clock::now() - start, milliseconds(1300));
    }
}

TEST(HttpGet, ReadsEveryWellFormedShapeOfAnAnswer)
{
    struct Case
    {
        const char* Name;
        std::string Answer;
        int Status;
        const char* Body;
    };
    // The chunked case shows what must be dropped: "3;x=y" gives a size of 3 and the bytes abc,
    // "2" gives de, 0 ends the body and the trailer "T: 1" is no part of it, leaving "abcde". The
    // HTTP/1.0 answer has no length, so the close marks its end.
    const Case cases[] = {
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok"},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok"},
        {"until the close", "HTTP/1.0 200 OK\r\n\r\nall of it", 200, "all of it"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
         200, "abcde"},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RawServer server([&](int fd) { RawServer::Say(fd, c.Answer); });
        const HttpResponse response = HttpGet(server.Url("/feed.xml"), Agent, ShortBounds());
        EXPECT_EQ(response.Status, c.Status);
        EXPECT_EQ(response.Body, QByteArray(c.Body));
    }
}

TEST(HttpGet, RefusesSchemesOtherThanHttpAndHttps)
{
    QTemporaryDir dir;
    const QString cases[] = {
        QStringLiteral("file://") + dir.path() + QStringLiteral("/feed.xml"),
        QStringLiteral("ftp://127.0.0.1:%1/feed.xml").arg(RefusedPort()),
        QStringLiteral("gopher://127.0.0.1/feed.xml"),
    };
    QFile file(dir.filePath(QStringLiteral("feed.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<weeklyevents/>");
    file.close();
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_THROW(HttpGet(url, Agent, ShortBounds()), EHttpError);
    }
}

// A certificate for 127.0.0.1 signed by nobody the system trusts.
struct SelfSignedCertificate
{
    SelfSignedCertificate()
    {
        Key = EVP_RSA_gen(2048);
        Cert = X509_new();
        // The field counts from zero, so 2 stands for X.509 version 3.
        X509_set_version(Cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
        // Valid from an hour ago until an hour from now, so the dates give no reason to reject it.
        X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Cert), 3600);
        X509_set_pubkey(Cert, Key);
        // This name still belongs to Cert: it is edited in place and must not be freed.
        X509_NAME* name = X509_get_subject_name(Cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Subject and issuer are the same name, and the signature below is made with the
        // certificate's own key: that makes it self-signed.
        X509_set_issuer_name(Cert, name);
        // Signing comes last, because the signature covers the fields set above.
        X509_sign(Cert, Key, EVP_sha256());
    }
    // X509_set_pubkey takes its own reference to the key, so both objects are released here.
    ~SelfSignedCertificate()
    {
        X509_free(Cert);
        EVP_PKEY_free(Key);
    }
    EVP_PKEY* Key = nullptr;
    X509* Cert = nullptr;
};

TEST(HttpGet, RejectsAServerCertificateThatIsNotTrusted)
{
    // Declared before the server, so the certificate and key are destroyed after it.
    SelfSignedCertificate certificate;
    httplib::SSLServer server(certificate.Cert, certificate.Key);
    ASSERT_TRUE(server.is_valid());
    server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<weeklyevents/>", "text/xml");
    });
    // Binding before the thread starts makes the port known for the address below.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    // Waits for the server to run, so that the request finds it accepting and stop() below has a
    // running server to end.
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    const QString url = QStringLiteral("https://127.0.0.1:%1/feed.xml").arg(port);
    try {
        HttpGet(url, Agent, ShortBounds());
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const EHttpError& error) {
        // A refused connection would also be an EHttpError, so the reason must mention the
        // certificate.
        EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
    }
    // stop() makes listen_after_bind return; without it join would wait forever, and a thread
    // destroyed unjoined ends the program.
    server.stop();
    thread.join();
}

} // namespace
