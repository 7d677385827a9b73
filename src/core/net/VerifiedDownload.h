// A download that lands only once its SHA-256 matches the trusted digest.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class HttpTransfer;

// Downloads `url` to `destination`, accepting the content only when its SHA-256 equals
// `expectedSha256` (hexadecimal). The body streams into a temporary file beside the destination
// while its digest is computed, and that file replaces the destination only after the digest
// matched. A missing digest refuses the download before anything is fetched. On any failure the
// destination is left as it was (absent, or with its old content) and no temporary file remains;
// digest failures name the address. Throws QuorError.
QCoro::Task<> downloadVerified(HttpTransfer &transfer, QString url, QString destination, QString expectedSha256);
