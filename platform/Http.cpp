// One HTTP/1.1 GET over a Qt socket on the calling thread. The protocol is spoken here rather than
// through QNetworkAccessManager so that every part of the answer is bounded: Qt 6.4's HTTP stack
// reads a header of any length byte by byte on a thread of its own, and an abandoned request makes
// its manager wait up to 5 s for that thread at destruction.
#include "platform/Http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// What the socket may hold before it is read: a fast server cannot fill the memory meanwhile.
constexpr qint64 ReadBufferBytes = 256 * 1024;
// A status line and header fields far beyond any real server's (a few hundred bytes).
constexpr qsizetype MaxHeadBytes = 64 * 1024;
// A chunk's size line, extensions included.
constexpr qsizetype MaxChunkLineBytes = 1024;

std::string Seconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0, 'g', 3).toStdString() + " s";
}

// The end of the first line of text at or after from (the index past its line feed), or -1.
qsizetype LineEnd(const QByteArray& text, qsizetype from)
{
    const qsizetype at = text.indexOf('\n', from);
    return at < 0 ? -1 : at + 1;
}

QByteArray WithoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The status line and header fields of one answer.
struct Head
{
    int Status = 0;
    std::optional<qint64> ContentLength;
    bool Chunked = false;
    QByteArray ContentEncoding;
};

// Reads a head ending in an empty line; throws EHttpError when it is not HTTP.
Head ParseHead(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    const QByteArray statusLine = WithoutLineEnd(lines.value(0));
    // "HTTP/1.1 200 OK": the version, a blank, three digits.
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ')
        throw EHttpError("the server does not speak HTTP");
    bool ok = false;
    Head head;
    head.Status = statusLine.mid(9, 3).toInt(&ok);
    if (!ok || head.Status < 100 || head.Status > 999)
        throw EHttpError("the server does not speak HTTP");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = WithoutLineEnd(lines[i]);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || (head.ContentLength && *head.ContentLength != length))
                throw EHttpError("the server announced an impossible length");
            head.ContentLength = length;
        } else if (name == "transfer-encoding") {
            const QByteArray coding = value.toLower();
            if (coding != "chunked" && coding != "identity")
                throw EHttpError("the answer uses a transfer coding that is not understood (" +
                                 value.toStdString() + ")");
            head.Chunked = coding == "chunked";
        } else if (name == "content-encoding") {
            head.ContentEncoding = value.toLower();
        }
    }
    return head;
}

// One GET in flight: the socket's events drive it to an answer or a failure.
class Transfer
{
public:
    Transfer(const QUrl& address, const QString& userAgent, const HttpBounds& bounds)
        : Address(address), UserAgent(userAgent), Bounds(bounds)
    {
    }

    HttpResponse Run();

private:
    void Connect();
    void SendRequest();
    void Receive();
    void Closed();
    // Takes what the buffer holds; false once the answer is whole or has failed.
    bool ReadHead();
    bool ReadBody();
    bool ReadChunks();
    void AddBody(const char* data, qsizetype size);
    void Finish();
    void Fail(std::string why);

    QUrl Address;
    QString UserAgent;
    HttpBounds Bounds;
    std::unique_ptr<QTcpSocket> Socket;
    QEventLoop Wait;
    QTimer ConnectTimer;
    QTimer TotalTimer;

    enum class Stage
    {
        Head,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailer,
        Done
    };
    Stage At = Stage::Head;
    QByteArray Buffer;
    qsizetype HeadScanned = 0; // where the first line of the head not yet seen whole starts
    Head Answer;
    qint64 ChunkLeft = 0;
    QByteArray Body;
    bool Finished = false;
    std::string Failure;
};

HttpResponse Transfer::Run()
{
    const bool tls = Address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (tls) {
        auto socket = std::make_unique<QSslSocket>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer); // the system's certificates, the host name checked
        socket->setSslConfiguration(config);
        QObject::connect(socket.get(), &QSslSocket::encrypted, [this] { SendRequest(); });
        QObject::connect(socket.get(), &QSslSocket::sslErrors, [this](const QList<QSslError>& errors) {
            QStringList texts;
            for (const QSslError& error : errors)
                texts << error.errorString();
            Fail("TLS: " + texts.join(QStringLiteral("; ")).toStdString());
        });
        Socket = std::move(socket);
    } else {
        Socket = std::make_unique<QTcpSocket>();
        QObject::connect(Socket.get(), &QTcpSocket::connected, [this] { SendRequest(); });
    }
    Socket->setProxy(QNetworkProxy::NoProxy); // the feed goes straight to its server
    Socket->setReadBufferSize(ReadBufferBytes);
    QObject::connect(Socket.get(), &QTcpSocket::readyRead, [this] { Receive(); });
    QObject::connect(Socket.get(), &QTcpSocket::disconnected, [this] { Closed(); });
    QObject::connect(Socket.get(), &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
        switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            Closed();
            break;
        case QAbstractSocket::HostNotFoundError:
            Fail("could not resolve host " + Address.host().toStdString());
            break;
        case QAbstractSocket::ConnectionRefusedError:
            Fail("connection refused");
            break;
        case QAbstractSocket::SslHandshakeFailedError:
            Fail("TLS: " + Socket->errorString().toStdString());
            break;
        default:
            Fail(Socket->errorString().toStdString());
            break;
        }
    });
    ConnectTimer.setSingleShot(true);
    QObject::connect(&ConnectTimer, &QTimer::timeout,
                     [this] { Fail("no connection within " + Seconds(Bounds.ConnectTimeout)); });
    TotalTimer.setSingleShot(true);
    QObject::connect(&TotalTimer, &QTimer::timeout,
                     [this] { Fail("no complete answer within " + Seconds(Bounds.TotalTimeout)); });
    ConnectTimer.start(Bounds.ConnectTimeout);
    TotalTimer.start(Bounds.TotalTimeout);

    const quint16 port = quint16(Address.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket*>(Socket.get())->connectToHostEncrypted(Address.host(), port);
    else
        Socket->connectToHost(Address.host(), port);

    if (!Finished && Failure.empty())
        Wait.exec();
    // Nothing lingers, whatever the outcome; the close is no longer news.
    Socket->disconnect();
    Socket->abort();
    if (!Failure.empty())
        throw EHttpError(Failure);
    // Only the application's exit ends the wait before the answer is whole.
    if (!Finished)
        throw EHttpCancelled("the download was abandoned: the program is ending");
    return {Answer.Status, Body};
}

void Transfer::SendRequest()
{
    ConnectTimer.stop();
    QByteArray host = Address.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (Address.port() != -1)
        host += ':' + QByteArray::number(Address.port());
    QByteArray target = Address.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (Address.hasQuery())
        target += '?' + Address.query(QUrl::FullyEncoded).toLatin1();
    // No compression is asked for: the feed is small, and a compressed body could expand past the
    // size bound only after it has been taken.
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                               "\r\nUser-Agent: " + UserAgent.toUtf8() +
                               "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    Socket->write(request);
}

void Transfer::Receive()
{
    Buffer += Socket->readAll();
    bool more = true;
    while (more && !Finished && Failure.empty()) {
        if (At == Stage::Head)
            more = ReadHead();
        else if (At == Stage::Body)
            more = ReadBody();
        else
            more = ReadChunks();
    }
}

bool Transfer::ReadHead()
{
    // The head ends with an empty line; either line ending is taken. The lines already looked at
    // are not looked at again when more arrives.
    qsizetype end = -1;
    for (qsizetype next; (next = LineEnd(Buffer, HeadScanned)) > 0; HeadScanned = next) {
        const qsizetype length = next - HeadScanned;
        if (length == 1 || (length == 2 && Buffer[HeadScanned] == '\r')) {
            end = next;
            break;
        }
    }
    if (end < 0) {
        if (Buffer.size() > MaxHeadBytes)
            Fail("the server's header is larger than " + std::to_string(MaxHeadBytes) + " bytes");
        return false;
    }
    if (end > MaxHeadBytes) {
        Fail("the server's header is larger than " + std::to_string(MaxHeadBytes) + " bytes");
        return false;
    }
    try {
        Answer = ParseHead(Buffer.left(end));
    } catch (const EHttpError& error) {
        Fail(error.what());
        return false;
    }
    Buffer.remove(0, end);
    HeadScanned = 0;
    if (Answer.Status >= 100 && Answer.Status < 200) {
        if (Answer.Status == 101) {
            Fail("the server switched protocols");
            return false;
        }
        return true; // an interim answer ("100 Continue"): the real one follows
    }
    if (!Answer.ContentEncoding.isEmpty() && Answer.ContentEncoding != "identity") {
        Fail("the answer is compressed (" + Answer.ContentEncoding.toStdString() +
             "), which was not asked for");
        return false;
    }
    if (Answer.Status == 204 || Answer.Status == 304) {
        Finish();
        return false;
    }
    if (Answer.Chunked) {
        At = Stage::ChunkSize;
    } else {
        if (Answer.ContentLength && *Answer.ContentLength > Bounds.MaxBodyBytes) {
            Fail("the answer is larger than " + std::to_string(Bounds.MaxBodyBytes) + " bytes");
            return false;
        }
        At = Stage::Body;
    }
    return true;
}

bool Transfer::ReadBody()
{
    if (Answer.ContentLength) {
        const qint64 wanted = *Answer.ContentLength - Body.size();
        const qsizetype take = qsizetype(std::min<qint64>(wanted, Buffer.size()));
        AddBody(Buffer.constData(), take);
        Buffer.remove(0, take);
        if (Body.size() == *Answer.ContentLength)
            Finish();
    } else {
        AddBody(Buffer.constData(), Buffer.size()); // until the server closes the connection
        Buffer.clear();
    }
    return false;
}

bool Transfer::ReadChunks()
{
    if (At == Stage::ChunkData) {
        const qsizetype take = qsizetype(std::min<qint64>(ChunkLeft, Buffer.size()));
        AddBody(Buffer.constData(), take);
        Buffer.remove(0, take);
        ChunkLeft -= take;
        if (ChunkLeft > 0 || !Failure.empty())
            return false;
        At = Stage::ChunkEnd;
        return true;
    }
    const qsizetype end = LineEnd(Buffer, 0);
    if (end < 0 || end > MaxChunkLineBytes) {
        if (Buffer.size() > MaxChunkLineBytes || end > MaxChunkLineBytes)
            Fail("the server sent a malformed chunk");
        return false;
    }
    QByteArray line = WithoutLineEnd(Buffer.left(end));
    Buffer.remove(0, end);
    switch (At) {
    case Stage::ChunkSize: {
        const qsizetype extension = line.indexOf(';');
        if (extension >= 0)
            line.truncate(extension);
        bool ok = false;
        ChunkLeft = line.trimmed().toLongLong(&ok, 16);
        if (!ok || ChunkLeft < 0) {
            Fail("the server sent a malformed chunk");
            return false;
        }
        if (Body.size() + ChunkLeft > Bounds.MaxBodyBytes) {
            Fail("the answer is larger than " + std::to_string(Bounds.MaxBodyBytes) + " bytes");
            return false;
        }
        At = ChunkLeft == 0 ? Stage::Trailer : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkEnd:
        if (!line.isEmpty()) {
            Fail("the server sent a malformed chunk");
            return false;
        }
        At = Stage::ChunkSize;
        return true;
    default: // the trailer's fields, up to an empty line
        if (line.isEmpty())
            Finish();
        return !Finished;
    }
}

void Transfer::AddBody(const char* data, qsizetype size)
{
    if (Body.size() + size > Bounds.MaxBodyBytes) {
        Fail("the answer is larger than " + std::to_string(Bounds.MaxBodyBytes) + " bytes");
        return;
    }
    Body.append(data, size);
}

void Transfer::Closed()
{
    if (Finished || !Failure.empty())
        return;
    Receive(); // what arrived with the close
    if (Finished || !Failure.empty())
        return;
    if (At == Stage::Body && !Answer.ContentLength)
        Finish(); // the close ends a body of unannounced length
    else
        Fail(At == Stage::Head ? "the server closed the connection" : "the answer was cut short");
}

void Transfer::Finish()
{
    At = Stage::Done;
    Finished = true;
    Wait.quit();
}

void Transfer::Fail(std::string why)
{
    if (Finished || !Failure.empty())
        return;
    Failure = std::move(why);
    Wait.quit();
}

} // namespace

HttpResponse HttpGet(const QString& url, const QString& userAgent, const HttpBounds& bounds)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw EHttpError("only http and https addresses can be fetched: " + url.toStdString());
    if (QCoreApplication::instance() == nullptr)
        throw EHttpError("an HTTP request needs the application object");
    Transfer transfer(address, userAgent, bounds);
    return transfer.Run();
}
