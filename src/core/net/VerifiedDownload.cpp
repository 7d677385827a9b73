// A download that lands only once its SHA-256 matches the trusted digest.

#include "net/VerifiedDownload.h"

#include "base/QuorError.h"
#include "base/ReplaceFile.h"
#include "net/DigestText.h"
#include "net/HttpTransfer.h"
#include "net/TrustedSource.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryFile>

// Streams one HTTP body into a hidden temporary file and a running SHA-256 at once, and gives the
// file its real name only after the digests agree. The address and the expected digest are settled
// before the transfer starts. Every refusal leaves as an exception, and the temporary file's
// destructor then deletes the partial download.
QCoro::Task<> downloadVerified(HttpTransfer &transfer, QString url, QString destination, QString expectedSha256)
{
    // A program comes over HTTPS (or from this machine), never in the clear from elsewhere.
    requireTrustedSource(url);
    const QString expected = DigestText::sha256(expectedSha256);
    if (expected.isEmpty())
        throw DigestRefused(
            QStringLiteral("There is no trusted SHA-256 digest for %1, so it was not downloaded.").arg(url),
            DigestRefused::Why::NoTrustedDigest);

    const QFileInfo target(destination);
    // For "/t/yt-dlp" this makes a name like "/t/.yt-dlp.Ab12Cd.part": in the same folder, so the
    // final move need not cross file systems.
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        throw QuorError(QStringLiteral("Cannot create file %1: %2").arg(part.fileTemplate(), part.errorString()));

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Named first: see README, Conventions (coroutines).
    const HttpTransfer::Sink store = [&part, &hash](const QByteArray &piece) {
        // A short write counts as a failure, so the digest never covers bytes that the file lacks.
        if (part.write(piece) != piece.size())
            throw QuorError(QStringLiteral("Cannot write file %1: %2").arg(part.fileName(), part.errorString()));
        hash.addData(piece);
    };
    co_await transfer.get(url, store);

    // toHex() writes lower-case digits and the comparison is exact, so `expected` must be lower
    // case too.
    const QString received = QString::fromLatin1(hash.result().toHex());
    if (received != expected)
        throw DigestRefused(QStringLiteral("The download from %1 does not match its trusted SHA-256 digest "
                                           "(expected %2, received %3), so it was not kept.")
                                .arg(url, expected, received),
                            DigestRefused::Why::Mismatch);
    // Writes are buffered, so a full disk may show only here; it has to surface before the old
    // file is replaced.
    if (!part.flush())
        throw QuorError(QStringLiteral("Cannot write file %1: %2").arg(part.fileName(), part.errorString()));
    part.close();
    replaceFile(part.fileName(), destination);
    // Switched off only after the move: if replaceFile() throws, the destructor still deletes the
    // temporary file.
    part.setAutoRemove(false);
}
