// The one trust rule for addresses whose answer decides what else is trusted (a digest, the
// version file that names the installer's digest), and for every program fetched.
#pragma once

#include "base/QuorError.h"

#include <QString>

class QUrl;

// True for HTTPS to any host, and for plain HTTP to this machine only: "localhost" or a loopback
// address (127.0.0.0/8, ::1). Every other scheme, and plain HTTP to any other host, is refused.
bool isTrustedSource(const QUrl &url);

// The error of an address that the trust rule refuses (a QuorError naming the address): nothing
// was fetched from it.
class UntrustedSource : public QuorError
{
public:
    explicit UntrustedSource(QString url);
    const QString &url() const { return m_url; }

private:
    QString m_url;
};

// Throws UntrustedSource unless the address (as text, the way it is fetched) is a trusted source.
void requireTrustedSource(const QString &url);
