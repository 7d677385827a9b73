// A download that lands only once its SHA-256 matches the trusted digest.
#pragma once

#include "base/QuorError.h"

#include <QString>
#include <qcoro/qcorotask.h>

class HttpTransfer;

// The error of a download refused for its digest (a QuorError naming the address): no trusted
// digest was given, or the content did not match it.
class DigestRefused : public QuorError
{
public:
    enum class Why { NoTrustedDigest, Mismatch };

    DigestRefused(const QString &message, Why why)
        : QuorError(message)
        , m_why(why)
    {
    }
    Why why() const { return m_why; }

private:
    Why m_why;
};

// Downloads `url` to `destination`, accepting the content only when its SHA-256 equals
// `expectedSha256` (hexadecimal). The body streams into a temporary file beside the destination
// while its digest is computed, and that file replaces the destination only after the digest
// matched. A missing digest, and an address that the trust rule refuses (TrustedSource.h), refuse
// the download before anything is fetched. On any failure the destination is left as it was
// (absent, or with its old content) and no temporary file remains; digest failures name the
// address. Throws DigestRefused for the digest, UntrustedSource for the address, else QuorError
// (TransferFailed for the transfer).
QCoro::Task<> downloadVerified(HttpTransfer &transfer, QString url, QString destination, QString expectedSha256);
