// The one trust rule: HTTPS, or plain HTTP on loopback only.

#include "net/TrustedSource.h"

#include <QHostAddress>
#include <QUrl>

bool isTrustedSource(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}
