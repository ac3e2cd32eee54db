// Host names compare without regard to case and to a final dot. A wildcard stands for exactly one
// whole label at the left ("*.example.org" covers "www.example.org", not "example.org" nor
// "a.b.example.org"), and only above a name of two labels or more, so "*.org" covers nothing.
#include "platform/HttpHostName.h"

#include <QHostAddress>

namespace {

QString Canonical(QString name)
{
    name = name.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

bool NameCovers(const QString& pattern, const QString& host)
{
    if (pattern.isEmpty())
        return false;
    if (!pattern.startsWith(u"*."))
        return !pattern.contains(u'*') && pattern == host;
    const QString parent = pattern.mid(2);
    const qsizetype dot = host.indexOf(u'.');
    return parent.contains(u'.') && !parent.contains(u'*') && dot > 0 && host.mid(dot + 1) == parent;
}

// Certificate names quoted in a reason: printable ASCII, a few of them, each short.
QString Listed(const QStringList& names)
{
    constexpr qsizetype shown = 3;
    QStringList quoted;
    for (const QString& name : names.mid(0, shown)) {
        QString text;
        for (const QChar c : name.left(80))
            text += c.unicode() >= 0x20 && c.unicode() < 0x7F ? c : QChar(u'?');
        quoted << text;
    }
    if (names.size() > shown)
        quoted << QStringLiteral("%1 more").arg(names.size() - shown);
    return quoted.join(QStringLiteral(", "));
}

} // namespace

QString CertificateHostMismatch(const QString& host, const CertificateNames& names)
{
    const QHostAddress address(host);
    if (!address.isNull()) {
        for (const QString& ip : names.IpAddresses)
            if (QHostAddress(ip).isEqual(address))
                return {};
        if (names.IpAddresses.isEmpty())
            return QStringLiteral("the server's certificate names no IP address, so it is not for %1")
                .arg(host);
        return QStringLiteral("the server's certificate is for %1, not %2")
            .arg(Listed(names.IpAddresses), host);
    }
    const QString wanted = Canonical(host);
    for (const QString& name : names.DnsNames)
        if (NameCovers(Canonical(name), wanted))
            return {};
    if (!names.DnsNames.isEmpty())
        return QStringLiteral("the server's certificate is for %1, not %2").arg(Listed(names.DnsNames), host);
    // A name only in the common name is not taken: what a certificate is for belongs in its
    // alternative names, which every public authority has filled in for years.
    if (!names.CommonName.isEmpty())
        return QStringLiteral("the server's certificate names no host in its alternative names (its common "
                              "name %1 does not count), so it is not for %2")
            .arg(Listed({names.CommonName}), host);
    return QStringLiteral("the server's certificate names no host, so it is not for %1").arg(host);
}
