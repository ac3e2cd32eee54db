// Whether a server's certificate is for the host that was asked for, by the rules for TLS clients:
// a host name is matched against the certificate's DNS alternative names only, an IP address
// against its IP alternative names only; the subject's common name never counts.
#pragma once

#include <QString>
#include <QStringList>

// The names a certificate is for, as read from it.
struct CertificateNames
{
    QStringList DnsNames;    // subject alternative names of type DNS ("example.org", "*.example.org")
    QStringList IpAddresses; // subject alternative names of type IP, as text ("127.0.0.1", "::1")
    QString CommonName;      // the subject's common name: named in the reason, never matched
};

// Empty when the certificate is for host (a host name in ASCII form, or an IP address, as in the
// address that was fetched), else a short reason for a person.
QString CertificateHostMismatch(const QString& host, const CertificateNames& names);
