// The one trust rule for addresses whose answer decides what else is trusted (a digest, the
// version file that names the installer's digest).
#pragma once

class QUrl;

// True for HTTPS to any host, and for plain HTTP to this machine only: "localhost" or a loopback
// address (127.0.0.0/8, ::1). Every other scheme, and plain HTTP to any other host, is refused.
bool isTrustedSource(const QUrl &url);
