// Whose certificate a download accepts: the host-name rules on their own, then real TLS servers on
// 127.0.0.1 with certificates from a certificate authority made for the test and trusted by it alone.
#include "platform/Http.h"
#include "platform/HttpHostName.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <string>
#include <vector>

namespace {

// An accepted certificate gives an empty reason, so each case needs only a yes or no here; the
// wording is checked in the next test.
TEST(CertificateHostMismatch, TakesOnlyTheAlternativeNamesOfTheHostsKind)
{
    struct Case
    {
        const char* Host;
        QStringList Dns;
        QStringList Ip;
        const char* CommonName;
        bool Accepted;
    };
    // Case and one final dot on either side do not matter. A star counts only as the whole first
    // label and stands for exactly one label, so *.example.org covers feed.example.org but neither
    // example.org nor a.feed.example.org, and *.org is refused. Addresses are compared by value,
    // so ::1 matches its long form. An address written as a DNS name does not count for an
    // address, and the common name counts for nothing.
    const Case cases[] = {
        {"feed.example.org", {"feed.example.org"}, {}, "", true},
        {"feed.example.org", {"other.example.org", "FEED.Example.ORG"}, {}, "", true},
        {"feed.example.org.", {"feed.example.org"}, {}, "", true},
        {"feed.example.org", {"feed.example.org."}, {}, "", true},
        {"feed.example.org", {"*.example.org"}, {}, "", true},
        {"example.org", {"*.example.org"}, {}, "", false},
        {"a.feed.example.org", {"*.example.org"}, {}, "", false},
        {"feed.example.org", {"f*.example.org"}, {}, "", false},
        {"feed.example.org", {"*.*.org"}, {}, "", false},
        {"example.org", {"*.org"}, {}, "", false},
        {"feed.example.org", {"example.org"}, {}, "", false},
        {"localhost", {"nothing.example"}, {}, "localhost", false},
        {"localhost", {}, {}, "localhost", false},
        {"localhost", {}, {"127.0.0.1"}, "localhost", false},
        {"127.0.0.1", {}, {"127.0.0.1"}, "", true},
        {"::1", {}, {"0:0:0:0:0:0:0:1"}, "", true},
        {"127.0.0.1", {"127.0.0.1"}, {}, "127.0.0.1", false},
        {"127.0.0.1", {"*.0.0.1"}, {"127.0.0.2"}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Host) + " against " + c.Dns.join(',').toStdString() + " / " +
                     c.Ip.join(',').toStdString());
        const QString reason = CertificateHostMismatch(QString::fromLatin1(c.Host),
                                                       {c.Dns, c.Ip, QString::fromLatin1(c.CommonName)});
        // On a mismatch the reason is printed; it is empty when a certificate was accepted that
        // should have been refused.
        EXPECT_EQ(reason.isEmpty(), c.Accepted) << reason.toStdString();
    }
}

TEST(CertificateHostMismatch, SaysWhatTheCertificateIsFor)
{
    // The common name goes unmentioned as long as there are alternative names to show.
    EXPECT_EQ(CertificateHostMismatch(QStringLiteral("localhost"), {{"nothing.example"}, {}, "localhost"}),
              QStringLiteral("the server's certificate is for nothing.example, not localhost"));
    EXPECT_EQ(
        CertificateHostMismatch(QStringLiteral("localhost"), {{}, {}, "localhost"}),
        QStringLiteral("the server's certificate names no host in its alternative names (its common name "
                       "localhost does not count), so it is not for localhost"));
    // The text comes from the server, so the line feed is shown as "?" and the list is cut: of
    // five names the first three are written out and the others become "2 more".
    EXPECT_EQ(CertificateHostMismatch(QStringLiteral("localhost"), {{"a\nb", "c", "d", "e", "f"}, {}, ""}),
              QStringLiteral("the server's certificate is for a?b, c, d, 2 more, not localhost"));
}

// The PEM text of what an OpenSSL call made.
template <typename Write> QByteArray Pem(Write write)
{
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    // BIO_get_mem_data hands out a pointer into the BIO's own buffer, so the bytes are copied into
    // pem before BIO_free releases them.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

// A certificate and its private key as text, the form in which they pass from OpenSSL, which makes
// them, to the Qt classes of TlsServer.
struct Credentials
{
    QByteArray Certificate; // PEM
    QByteArray Key;         // PEM
};

// A certificate authority of the test's own: it issues server certificates with the names asked for.
class TestAuthority
{
public:
    // The authority signs itself: its certificate is passed as both subject and issuer. Without
    // CA:TRUE and keyCertSign a client would not accept it as the issuer of other certificates.
    TestAuthority() : Key(EVP_EC_gen("P-256")), Certificate(X509_new())
    {
        Fill(Certificate, Certificate, Key, "Kalvora Test Authority",
             {"basicConstraints=critical,CA:TRUE", "keyUsage=critical,keyCertSign,cRLSign"});
    }
    ~TestAuthority()
    {
        X509_free(Certificate);
        EVP_PKEY_free(Key);
    }
    // The class owns two raw OpenSSL objects, and a copy would free them a second time.
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The certificate alone, without the key: this is what a client is given as an extra
    // authority.
    QByteArray CertificatePem() const
    {
        return Pem([&](BIO* bio) { PEM_write_bio_X509(bio, Certificate); });
    }

    // A server certificate with the given common name and alternative names ("DNS:localhost",
    // "IP:127.0.0.1", comma-separated; none when empty).
    Credentials Issue(const char* commonName, const std::string& alternativeNames) const
    {
        // Each server certificate gets a key pair of its own; the authority's key is used only for
        // signing.
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        std::vector<std::string> extensions = {"basicConstraints=CA:FALSE", "extendedKeyUsage=serverAuth"};
        // With no names the extension is left out altogether, which is how the case with only a
        // common name gets its certificate.
        if (!alternativeNames.empty())
            extensions.push_back("subjectAltName=" + alternativeNames);
        Fill(certificate, Certificate, key, commonName, extensions);
        // Both texts are complete before the OpenSSL objects are freed below.
        Credentials credentials{Pem([&](BIO* bio) { PEM_write_bio_X509(bio, certificate); }),
                                Pem([&](BIO* bio) {
                                    // No cipher and no passphrase, so the key is written
                                    // unencrypted and QSslKey can read it without asking for one.
                                    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
                                })};
        X509_free(certificate);
        EVP_PKEY_free(key);
        return credentials;
    }

private:
    // Makes certificate (for key, named commonName) signed by issuer with the authority's key.
    void Fill(X509* certificate, X509* issuer, EVP_PKEY* key, const char* commonName,
              const std::vector<std::string>& extensions) const
    {
        // Shared by all authorities in the process. They all bear the same name, and a certificate
        // is identified by its issuer and serial number together, so a count per object would
        // produce duplicates.
        static long serial = 1;
        // The version field counts from zero: 2 means version 3, the first that can carry
        // extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
        // Valid from an hour ago until an hour from now, so the certificate is already in force
        // when it is used.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        // For the authority itself issuer and certificate are the same object, so its subject has
        // to be set before it is copied here.
        X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        for (const std::string& line : extensions) {
            // Split at the first equals sign only: "basicConstraints=critical,CA:TRUE" becomes the
            // name basicConstraints and the value "critical,CA:TRUE".
            const size_t equals = line.find('=');
            X509_EXTENSION* extension = X509V3_EXT_nconf(nullptr, &context, line.substr(0, equals).c_str(),
                                                         line.substr(equals + 1).c_str());
            // X509_add_ext stores a copy, so the extension made here still has to be freed. The -1
            // appends it at the end.
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // Has to come last, since the signature covers everything set above. It uses the
        // authority's Key, not the parameter key, which is the one being certified.
        X509_sign(certificate, Key, EVP_sha256());
    }

    // Both are owned and freed by the destructor. Key is declared first and so is initialised
    // first, in the order the constructor lists them.
    EVP_PKEY* Key;
    X509* Certificate;
};

// A TLS server on 127.0.0.1 on the test's own event loop: each connection gets the credentials, and
// a request that arrives gets a short answer.
class TlsServer : public QTcpServer
{
public:
    explicit TlsServer(const Credentials& credentials)
        : Certificate(credentials.Certificate), Key(credentials.Key, QSsl::Ec)
    {
        // No port is given, so the system picks a free one, which Url() reads back with
        // serverPort(). Listening can fail, hence the isListening() checks in the tests.
        listen(QHostAddress::LocalHost);
    }

    // The host is a parameter because the client judges the certificate against the name in the
    // address, and the same server can be reached as localhost or as 127.0.0.1.
    QString Url(const char* host) const
    {
        return QStringLiteral("https://%1:%2/feed.xml").arg(QLatin1String(host)).arg(serverPort());
    }

    // Gathered over all connections of this server and never cleared, so a test that needs a fresh
    // view makes a new server.
    QByteArray Received; // what any client sent once the connection was encrypted
    bool Closed = false; // a client's connection has ended

protected:
    // Replaces the default of QTcpServer, which would make a plain QTcpSocket. The socket is a
    // child of the server and goes with it at the latest.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Certificate and key must be in place before startServerEncryption(), as the handshake
        // presents them.
        socket->setLocalCertificate(Certificate);
        socket->setPrivateKey(Key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            Received += socket->readAll();
            // A request can arrive in several pieces, so the answer waits for the empty line that
            // ends its head.
            if (Received.contains("\r\n\r\n")) {
                // The announced 15 bytes are exactly the length of <weeklyevents/>.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n<weeklyevents/>");
                // Closes only after the pending bytes are written, so the answer is not cut off.
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            // Picks up bytes that came in together with the close, so that an empty Received after
            // Closed really means nothing was sent.
            Received += socket->readAll();
            Closed = true;
            // The socket is still emitting its signal here, so it is deleted later from the event
            // loop and not on the spot.
            socket->deleteLater();
        });
        socket->startServerEncryption();
    }

private:
    QSslCertificate Certificate;
    QSslKey Key;
};

// How a download ended. Over separates "not yet" from a failure, since both have a status of 0.
struct Outcome
{
    bool Over = false;
    long Status = 0;
    QString Reason;
};

Outcome Fetch(const QString& url, const QByteArray& authorities)
{
    HttpBounds bounds;
    // Both bounds are well under the 10 seconds waited below, so a stuck transfer reports its own
    // timeout before the wait gives up.
    bounds.ConnectTimeout = std::chrono::milliseconds(5000);
    bounds.TotalTimeout = std::chrono::milliseconds(5000);
    bounds.ExtraCertificateAuthorities = authorities;
    HttpTransfer transfer(url, QStringLiteral("KalvoraTest/1.0"), bounds);
    Outcome outcome;
    QObject::connect(&transfer, &HttpTransfer::Finished, [&](const HttpResponse& response) {
        outcome = {true, response.Status, {}};
    });
    QObject::connect(&transfer, &HttpTransfer::Failed, [&](const QString& reason) {
        outcome = {true, 0, reason};
    });
    transfer.Start();
    // The server lives on this same event loop, so the wait must keep events running for both ends
    // of the connection.
    EXPECT_TRUE(WaitUntil([&] { return outcome.Over; }, 10000));
    return outcome;
}

// The names are judged once the connection is encrypted and before anything is asked: a refused
// server never sees the request.
TEST(HttpTransferTls, AcceptsOnlyACertificateWhoseAlternativeNamesNameTheHost)
{
    const TestAuthority authority;
    struct Case
    {
        const char* Name;
        const char* CommonName;
        std::string AlternativeNames;
        const char* Host;
        const char* Refusal; // nullptr: accepted
    };
    const Case cases[] = {
        {"the common name does not count beside other names", "localhost", "DNS:nothing.example", "localhost",
         "TLS: the server's certificate is for nothing.example, not localhost"},
        {"the host among the alternative names", "Feed server", "DNS:nothing.example,DNS:localhost",
         "localhost", nullptr},
        // Every public authority has put the names in the alternative names for years; a name only in
        // the common name is a certificate made by hand, which the download refuses.
        {"only a common name", "localhost", "", "localhost",
         "TLS: the server's certificate names no host in its alternative names (its common name localhost "
         "does not count), so it is not for localhost"},
        {"an address among the alternative names", "Feed server", "IP:127.0.0.1", "127.0.0.1", nullptr},
        {"an address written as a host name", "127.0.0.1", "DNS:127.0.0.1", "127.0.0.1",
         "TLS: the server's certificate names no IP address, so it is not for 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new server for each case, so that Received and Closed start out empty.
        TlsServer server(authority.Issue(c.CommonName, c.AlternativeNames));
        ASSERT_TRUE(server.isListening());
        const Outcome outcome = Fetch(server.Url(c.Host), authority.CertificatePem());
        if (c.Refusal == nullptr) {
            EXPECT_EQ(outcome.Status, 200) << outcome.Reason.toStdString();
            EXPECT_TRUE(server.Received.startsWith("GET /feed.xml HTTP/1.1\r\n"));
        } else {
            EXPECT_EQ(outcome.Reason.toStdString(), c.Refusal);
            // The server must first have seen the end of the connection. Looking at Received
            // earlier could pass merely because a request had not arrived yet.
            EXPECT_TRUE(WaitUntil([&] { return server.Closed; }));
            EXPECT_TRUE(server.Received.isEmpty()) << "the request was sent";
        }
    }
}

TEST(HttpTransferTls, TrustsTheTestAuthorityOnlyWhenGiven)
{
    const TestAuthority authority;
    // The name on this certificate is right, so only its unknown issuer can be the cause of a
    // refusal.
    TlsServer server(authority.Issue("localhost", "DNS:localhost"));
    ASSERT_TRUE(server.isListening());
    const Outcome untrusted = Fetch(server.Url("localhost"), {});
    EXPECT_EQ(untrusted.Status, 0);
    // Only the one word is looked for here, while the reason for unreadable authorities below is
    // compared in full.
    EXPECT_NE(untrusted.Reason.indexOf(QLatin1String("certificate")), -1) << untrusted.Reason.toStdString();
    EXPECT_TRUE(server.Received.isEmpty());

    // Text that holds no certificate ends the transfer with a reason of its own; it is not treated
    // as if no extra authority had been given.
    const Outcome unreadable = Fetch(server.Url("localhost"), "not a certificate");
    EXPECT_EQ(unreadable.Reason, QStringLiteral("TLS: the extra certificate authorities could not be read"));
}

} // namespace
