// The one trust rule: HTTPS, or plain HTTP on loopback only.

#include "net/TrustedSource.h"

#include <QUrl>

#include <utility>

namespace {

// Whether a host, as QUrl gives it, is an IPv4 address in 127.0.0.0/8. QUrl writes every form of
// an IPv4 address ("127.1", "0x7f.0.0.1", "2130706433") as four decimal numbers; a name that only
// looks like one ("127.0.0.256", "127.0.0.1.") stays as it was written.
bool isLoopbackIpv4(QStringView host)
{
    const QList<QStringView> parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        bool number = false;
        if (part.isEmpty() || part.toUInt(&number) > 255 || !number)
            return false;
    }
    return parts.first() == QLatin1String("127");
}

} // namespace

bool isTrustedSource(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // QUrl writes IPv6 addresses in their shortest form: loopback is "::1", or an IPv4 loopback
    // address mapped into IPv6 ("::ffff:127.0.0.1").
    const QString host = url.host();
    const QLatin1String mapped("::ffff:");
    return host == QLatin1String("localhost") || host == QLatin1String("::1")
        || isLoopbackIpv4(host.startsWith(mapped) ? QStringView(host).mid(mapped.size()) : QStringView(host));
}

UntrustedSource::UntrustedSource(QString url)
    : QuorError(QStringLiteral("%1 would not come over HTTPS, so nothing was fetched from it.").arg(url))
    , m_url(std::move(url))
{
}

void requireTrustedSource(const QString &url)
{
    // Malformed text parses strictly to an empty URL, whose missing scheme is refused.
    if (!isTrustedSource(QUrl(url, QUrl::StrictMode)))
        throw UntrustedSource(url);
}
