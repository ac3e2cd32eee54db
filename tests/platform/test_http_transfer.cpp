// HttpTransfer against real servers on 127.0.0.1: one signal per transfer, always from the event
// loop, for every outcome and every bound; none after Abort() or destruction.
#include "platform/Http.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono;

const QString Agent = QStringLiteral("KalvoraTest/1.0");

// The two limits differ so that the reason tells which one ended a transfer: 0.3 s for the
// connection, 0.6 s for the whole answer. Tests that compare those texts depend on these numbers.
HttpBounds ShortBounds()
{
    HttpBounds bounds;
    bounds.ConnectTimeout = milliseconds(300);
    bounds.TotalTimeout = milliseconds(600);
    return bounds;
}

// What one transfer emitted.
struct Signals
{
    // Counters and not flags, so that a signal emitted twice shows as 2.
    int Finished = 0;
    int Failed = 0;
    HttpResponse Response;
    QString Reason;

    int Count() const { return Finished + Failed; }
};

// The lambdas keep a reference to seen, so it has to exist whenever the transfer can still emit.
// They have to be connected before Start() to miss nothing.
void Observe(HttpTransfer& transfer, Signals& seen)
{
    QObject::connect(&transfer, &HttpTransfer::Finished, [&seen](const HttpResponse& response) {
        ++seen.Finished;
        // Copied, because the test looks at the answer long after the signal has returned.
        seen.Response = response;
    });
    QObject::connect(&transfer, &HttpTransfer::Failed, [&seen](const QString& reason) {
        ++seen.Failed;
        seen.Reason = reason;
    });
}

// Starts a transfer, checks that Start() emitted nothing, and waits for its signal; then lets every
// event already posted run, so that a second signal would be seen.
Signals RunTransfer(const QString& url, const HttpBounds& bounds = ShortBounds())
{
    HttpTransfer transfer(url, Agent, bounds);
    Signals seen;
    Observe(transfer, seen);
    transfer.Start();
    // Holds for addresses that are refused at once as well: the caller must be able to finish its
    // own setup after Start() before it hears of an outcome.
    EXPECT_EQ(seen.Count(), 0) << "a signal from inside Start()";
    EXPECT_TRUE(WaitUntil([&] { return seen.Count() > 0; }, 5000));
    // The wait ends at the first signal. These two calls give a second one its chance before the
    // count is checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.Count(), 1);
    return seen;
}

// A raw server's part that takes the request without answering, then waits until the client hangs up.
struct HangUpWatch
{
    // Atomic because the handler blocks in read() and so cannot share the thread of the test that
    // polls these flags.
    std::atomic<bool> Asked = false;
    std::atomic<bool> HungUp = false;

    // The handler refers to this object, so the watch must outlive the server that runs it; the
    // test declares it first for that reason.
    std::function<void(int)> Listen()
    {
        return [this](int fd) {
            // Set on entering the handler, before any byte of the request is read.
            Asked = true;
            char c = 0;
            // read() returns 0 once the client has closed and -1 on an error, and either ends the
            // loop.
            while (read(fd, &c, 1) > 0) {
            }
            HungUp = true;
        };
    }
};

TEST(HttpTransfer, ReportsEachOutcomeOnceFromTheEventLoop)
{
    LocalHttpServer server;
    server.Server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<weeklyevents/>", "text/xml");
    });
    server.Server.Get("/gone.xml", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    RawServer notHttp([](int fd) { RawServer::Say(fd, "SSH-2.0-OpenSSH_9.2\r\n"); });
    struct Case
    {
        QString Url;
        long Status; // 0: a failure
        QString BodyOrReason;
    };
    // A 404 is still a complete answer and arrives as Finished with its body. Failed is for
    // transfers without a usable answer: a refused port, a server that talks something else, an
    // unsupported scheme, or an address without a host.
    const Case cases[] = {
        {server.Url("/feed.xml"), 200, QStringLiteral("<weeklyevents/>")},
        {server.Url("/gone.xml"), 404, QStringLiteral("not here")},
        {QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(RefusedPort()), 0,
         QStringLiteral("connection refused")},
        {notHttp.Url("/feed.xml"), 0, QStringLiteral("the server does not speak HTTP")},
        {QStringLiteral("gopher://127.0.0.1/feed.xml"), 0,
         QStringLiteral("only http and https addresses can be fetched: gopher://127.0.0.1/feed.xml")},
        {QStringLiteral("http:///feed.xml"), 0,
         QStringLiteral("only http and https addresses can be fetched: http:///feed.xml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        const Signals seen = RunTransfer(c.Url);
        if (c.Status != 0) {
            // ASSERT, since the response below means nothing unless Finished came.
            ASSERT_EQ(seen.Finished, 1);
            EXPECT_EQ(seen.Response.Status, c.Status);
            EXPECT_EQ(QString::fromUtf8(seen.Response.Body), c.BodyOrReason);
        } else {
            ASSERT_EQ(seen.Failed, 1);
            EXPECT_EQ(seen.Reason, c.BodyOrReason);
        }
    }
}

TEST(HttpTransfer, EndsAtEachBoundWithItsReason)
{
    // Makes a handler that says start once and then repeats piece until the client is gone. Both
    // strings are captured by copy, because the handler runs after this call has returned.
    const auto endless = [](const std::string& start, const std::string& piece) {
        return [=](int fd) {
            if (!RawServer::Say(fd, start))
                return;
            // Single bytes are paced at 5 ms, so the 1000 announced by trickle would take at least
            // 5 seconds and the time bound strikes first. Longer pieces are sent without a pause,
            // so that they reach a size bound before the time runs out.
            while (RawServer::Say(fd, piece))
                std::this_thread::sleep_for(milliseconds(piece.size() == 1 ? 5 : 0));
        };
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    SilentServer silent;
    RawServer trickle(endless(ok + "Content-Length: 1000\r\n\r\n", "a"));
    RawServer endlessHead(endless(ok, "X-Pad: a\r\n"));
    // Digits without a line end: the size line never finishes, so the parser has to give up on its
    // length alone.
    RawServer endlessChunkLine(endless(ok + "Transfer-Encoding: chunked\r\n\r\n", std::string(4096, '1')));
    RawServer endlessBody(endless(ok + "\r\n", std::string(4096, 'x')));
    // Well-formed chunks, as 1000 in hexadecimal is the 4096 bytes that follow. Only their sum
    // breaks the bound.
    RawServer endlessChunks(
        endless(ok + "Transfer-Encoding: chunked\r\n\r\n", "1000\r\n" + std::string(4096, 'x') + "\r\n"));
    // Announces more than the 65536 bytes allowed and sends no body, so the refusal must come from
    // the head alone.
    RawServer announced([&](int fd) { RawServer::Say(fd, ok + "Content-Length: 70000\r\n\r\n"); });
    RawServer compressed(
        [&](int fd) { RawServer::Say(fd, ok + "Content-Encoding: br\r\nContent-Length: 1\r\n\r\nx"); });
    struct Case
    {
        const char* Name;
        QString Url;
        QString Reason;
    };
    const QString bodyTooLarge = QStringLiteral("the answer is larger than 65536 bytes");
    const Case cases[] = {
        // The kernel completes the connection; the TLS handshake never does.
        {"connection", QStringLiteral("https://127.0.0.1:%1/feed.xml").arg(silent.Port),
         QStringLiteral("no connection within 0.3 s")},
        {"whole answer, nothing said", silent.Url("/feed.xml"),
         QStringLiteral("no complete answer within 0.6 s")},
        {"whole answer, a trickle", trickle.Url("/feed.xml"),
         QStringLiteral("no complete answer within 0.6 s")},
        {"header", endlessHead.Url("/feed.xml"),
         QStringLiteral("the server's header is larger than 65536 bytes")},
        {"chunk size line", endlessChunkLine.Url("/feed.xml"),
         QStringLiteral("the server sent a malformed chunk")},
        {"body until the close", endlessBody.Url("/feed.xml"), bodyTooLarge},
        {"body in chunks", endlessChunks.Url("/feed.xml"), bodyTooLarge},
        {"body by length", announced.Url("/feed.xml"), bodyTooLarge},
        {"no compression", compressed.Url("/feed.xml"),
         QStringLiteral("the answer is compressed (br), which was not asked for")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HttpBounds bounds = ShortBounds();
        // 64 * 1024 is the 65536 that bodyTooLarge names; the two have to change together.
        bounds.MaxBodyBytes = 64 * 1024;
        const auto start = steady_clock::now();
        const Signals seen = RunTransfer(c.Url, bounds);
        EXPECT_EQ(seen.Failed, 1);
        EXPECT_EQ(seen.Reason, c.Reason);
        // The slowest case should end after 0.6 s. The margin allows for a busy machine and still
        // shows that the bound ended the transfer, not the 5 seconds RunTransfer would wait.
        EXPECT_LT(steady_clock::now() - start, milliseconds(2000));
    }
}

// Abort() and destruction close the connection at once and silence the transfer, also when its
// outcome is already known and waiting to be reported.
TEST(HttpTransfer, NothingIsEmittedAfterAbortOrDestruction)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "aborted");
        HangUpWatch watch;
        RawServer server(watch.Listen());
        // Held by pointer, so that it can be destroyed in the middle of the transfer.
        auto transfer = std::make_unique<HttpTransfer>(server.Url("/feed.xml"), Agent, ShortBounds());
        Signals seen;
        Observe(*transfer, seen);
        transfer->Start();
        // There must be an open connection before the transfer is stopped, or the check for its
        // closing would prove nothing.
        ASSERT_TRUE(WaitUntil([&] { return watch.Asked.load(); }));
        // A transfer alike, started later and left to run: once its bound has ended it, the aborted
        // one's would have too.
        HttpTransfer witness(server.Url("/feed.xml"), Agent, ShortBounds());
        Signals witnessed;
        Observe(witness, witnessed);
        witness.Start();
        if (destroy)
            transfer.reset();
        else
            transfer->Abort();
        EXPECT_TRUE(WaitUntil([&] { return watch.HungUp.load(); }, 2000)) << "the connection stayed open";
        EXPECT_TRUE(WaitUntil([&] { return witnessed.Count() > 0; }, 5000));
        // Delivers what may still be queued for the stopped transfer before its signals are
        // counted.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(seen.Count(), 0);
    }

    // The scheme is refused without any network, so the outcome exists as soon as Start() returns
    // and only its report is pending. Abort() has to withdraw that report as well.
    HttpTransfer known(QStringLiteral("gopher://127.0.0.1/feed.xml"), Agent);
    Signals seen;
    Observe(known, seen);
    known.Start();
    known.Abort();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.Count(), 0);
}

// The usual way to be done with a transfer is to delete it in the slot that takes its outcome.
TEST(HttpTransfer, MayBeDeletedByTheReceiverOfItsSignal)
{
    LocalHttpServer server;
    server.Server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<weeklyevents/>", "text/xml");
    });
    // One address ends in Finished and the other in Failed, so both signals are tried with a
    // receiver that deletes the sender.
    for (const QString& url :
         {server.Url("/feed.xml"), QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(RefusedPort())}) {
        SCOPED_TRACE(url.toStdString());
        // A bare pointer, because the slot that takes the outcome is the one that deletes it.
        auto* transfer = new HttpTransfer(url, Agent, ShortBounds());
        bool deleted = false;
        QObject::connect(transfer, &QObject::destroyed, [&] { deleted = true; });
        // Deletes at once and not through deleteLater(), so the transfer may not touch its own
        // members after emitting.
        QObject::connect(transfer, &HttpTransfer::Finished, [transfer] { delete transfer; });
        QObject::connect(transfer, &HttpTransfer::Failed, [transfer] { delete transfer; });
        transfer->Start();
        EXPECT_TRUE(WaitUntil([&] { return deleted; }, 5000));
    }
}

} // namespace
