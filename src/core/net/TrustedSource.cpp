// The one trust rule: HTTPS, or plain HTTP on loopback only.

#include "net/TrustedSource.h"

#include <QHostAddress>
#include <QUrl>

#include <utility>

// Decides by scheme first and looks at the host only for plain HTTP, comparing text without any
// name lookup; the throwing form applies the same rule to an address given as text.
bool isTrustedSource(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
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
