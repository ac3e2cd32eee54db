// One HTTP/1.1 GET over a Qt socket on the calling thread. The protocol is spoken here rather than
// through QNetworkAccessManager so that every part of the answer is bounded: Qt 6.4's HTTP stack
// reads a header of any length byte by byte on a thread of its own, and an abandoned request makes
// its manager wait up to 5 s for that thread at destruction. The answer is read by
// HttpResponseParser; this file keeps the connection, its timing and TLS.
#include "platform/Http.h"

#include "platform/HttpHostName.h"
#include "platform/HttpResponseParser.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <new>
#include <optional>

namespace {

// What the socket may hold before it is read: a fast server cannot fill the memory meanwhile.
constexpr qint64 ReadBufferBytes = 256 * 1024;

QString Seconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count() / 1000.0, 'g', 3) + QStringLiteral(" s");
}

// The address when it can be fetched: http or https with a host.
std::optional<QUrl> FetchableAddress(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return address;
}

QString NotFetchable(const QString& url)
{
    return QStringLiteral("only http and https addresses can be fetched: ") + url;
}

CertificateNames NamesOf(const QSslCertificate& certificate)
{
    CertificateNames names;
    const auto alternatives = certificate.subjectAlternativeNames();
    names.DnsNames = alternatives.values(QSsl::DnsEntry);
    names.IpAddresses = alternatives.values(QSsl::IpAddressEntry);
    names.CommonName = certificate.subjectInfo(QSslCertificate::CommonName).value(0);
    return names;
}

} // namespace

// The socket, its timers and the parser of one transfer. It reports its outcome once, through
// Concluded, possibly from inside Open or a socket's signal; the transfer passes it on later.
class HttpConnection
{
public:
    HttpConnection(const HttpBounds& bounds, std::function<void()> concluded)
        : Bounds(bounds), Parser(bounds.MaxBodyBytes), Concluded(std::move(concluded))
    {
    }
    ~HttpConnection() { Close(); }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void Open(const QString& url, const QString& userAgent);

    std::optional<HttpResponse> Response;
    QString Failure;

private:
    void OpenSocket(bool tls);
    void Encrypted();
    void SendRequest();
    void Receive();
    void Closed();
    void Conclude();
    void Fail(const QString& why);
    void Close();

    HttpBounds Bounds;
    QUrl Address;
    QString UserAgent;
    std::unique_ptr<QTcpSocket> Socket;
    QTimer ConnectTimer;
    QTimer TotalTimer;
    HttpResponseParser Parser;
    std::function<void()> Concluded;
    bool Over = false;
};

void HttpConnection::Open(const QString& url, const QString& userAgent)
{
    const std::optional<QUrl> address = FetchableAddress(url);
    if (!address) {
        Fail(NotFetchable(url));
        return;
    }
    Address = *address;
    UserAgent = userAgent;
    const bool tls = Address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    ConnectTimer.setSingleShot(true);
    QObject::connect(&ConnectTimer, &QTimer::timeout, [this] {
        Fail(QStringLiteral("no connection within ") + Seconds(Bounds.ConnectTimeout));
    });
    TotalTimer.setSingleShot(true);
    QObject::connect(&TotalTimer, &QTimer::timeout, [this] {
        Fail(QStringLiteral("no complete answer within ") + Seconds(Bounds.TotalTimeout));
    });
    ConnectTimer.start(Bounds.ConnectTimeout);
    TotalTimer.start(Bounds.TotalTimeout);
    OpenSocket(tls);
}

void HttpConnection::OpenSocket(bool tls)
{
    if (tls) {
        auto socket = std::make_unique<QSslSocket>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer); // the system's certificates, the host name checked
        if (!Bounds.ExtraCertificateAuthorities.isEmpty()) {
            const QList<QSslCertificate> extra =
                QSslCertificate::fromData(Bounds.ExtraCertificateAuthorities, QSsl::Pem);
            if (extra.isEmpty()) {
                Fail(QStringLiteral("TLS: the extra certificate authorities could not be read"));
                return;
            }
            config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        }
        socket->setSslConfiguration(config);
        QObject::connect(socket.get(), &QSslSocket::encrypted, [this] { Encrypted(); });
        QObject::connect(socket.get(), &QSslSocket::sslErrors, [this](const QList<QSslError>& errors) {
            QStringList texts;
            for (const QSslError& error : errors)
                texts << error.errorString();
            Fail(QStringLiteral("TLS: ") + texts.join(QStringLiteral("; ")));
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
            Fail(QStringLiteral("could not resolve host ") + Address.host());
            break;
        case QAbstractSocket::ConnectionRefusedError:
            Fail(QStringLiteral("connection refused"));
            break;
        case QAbstractSocket::SslHandshakeFailedError:
            Fail(QStringLiteral("TLS: ") + Socket->errorString());
            break;
        default:
            Fail(Socket->errorString());
            break;
        }
    });
    const quint16 port = quint16(Address.port(tls ? 443 : 80));
    if (tls)
        static_cast<QSslSocket*>(Socket.get())->connectToHostEncrypted(Address.host(), port);
    else
        Socket->connectToHost(Address.host(), port);
}

void HttpConnection::Encrypted()
{
    // Qt's own check of the host name also takes the certificate's common name, which a
    // certificate with alternative names must not be judged by: the request waits for this one.
    const QSslCertificate certificate = static_cast<QSslSocket*>(Socket.get())->peerCertificate();
    const QString mismatch = certificate.isNull() ? QStringLiteral("the server sent no certificate")
                                                  : CertificateHostMismatch(Address.host(QUrl::FullyEncoded),
                                                                            NamesOf(certificate));
    if (!mismatch.isEmpty()) {
        Fail(QStringLiteral("TLS: ") + mismatch);
        return;
    }
    SendRequest();
}

void HttpConnection::SendRequest()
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

void HttpConnection::Receive()
{
    if (Over)
        return;
    try {
        if (Parser.Feed(Socket->readAll()) != HttpResponseParser::Outcome::NeedMore)
            Conclude();
    } catch (const std::bad_alloc&) {
        // Out of memory is a failed download like any other, never an abort of the program.
        Fail(QStringLiteral("not enough memory for the answer"));
    }
}

void HttpConnection::Closed()
{
    if (Over)
        return;
    Receive(); // what arrived with the close
    if (!Over) {
        Parser.Close();
        Conclude();
    }
}

void HttpConnection::Conclude()
{
    if (Parser.Result() == HttpResponseParser::Outcome::Done)
        Response = HttpResponse{Parser.Status(), Parser.Body()};
    else
        Failure = Parser.Failure();
    Over = true;
    Close();
    Concluded();
}

void HttpConnection::Fail(const QString& why)
{
    if (Over)
        return;
    Failure = why;
    Over = true;
    Close();
    Concluded();
}

void HttpConnection::Close()
{
    ConnectTimer.stop();
    TotalTimer.stop();
    // Nothing more is heard from the socket; it is closed when the connection is destroyed, which
    // never happens inside one of its own signals.
    if (Socket)
        Socket->disconnect();
}

HttpTransfer::HttpTransfer(const QString& url, const QString& userAgent, const HttpBounds& bounds,
                           QObject* parent)
    : QObject(parent), Url(url), UserAgent(userAgent), Bounds(bounds)
{
}

HttpTransfer::~HttpTransfer()
{
    Abort();
}

void HttpTransfer::Start()
{
    if (Started || Ended)
        return;
    Started = true;
    // The outcome may be known at once (an address that cannot be fetched) or come inside a socket's
    // signal: either way it is reported later, from the event loop.
    Connection = std::make_unique<HttpConnection>(
        Bounds, [this] { QMetaObject::invokeMethod(this, &HttpTransfer::Report, Qt::QueuedConnection); });
    Connection->Open(Url, UserAgent);
}

void HttpTransfer::Abort()
{
    Ended = true;
    Connection.reset();
}

void HttpTransfer::Report()
{
    if (Ended || !Connection)
        return;
    Ended = true;
    const std::unique_ptr<HttpConnection> connection = std::move(Connection);
    // The transfer may be deleted by a receiver: nothing of it is touched after the signal.
    if (connection->Response)
        emit Finished(*connection->Response);
    else
        emit Failed(connection->Failure);
}
