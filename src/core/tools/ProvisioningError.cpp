// Wording a provisioning failure for the person at the desk.

#include "tools/ProvisioningError.h"

#include "net/HttpTransfer.h"
#include "net/TrustedSource.h"
#include "net/VerifiedDownload.h"

#include <QUrl>

namespace {

// Starts with a space because it is appended directly after a finished sentence.
const QString CheckConnection = QStringLiteral(" Check your connection and retry.");

// The host of an address, or the address itself when it has none.
QString hostOf(const QString &url)
{
    const QString host = QUrl(url).host();
    return host.isEmpty() ? url : host;
}

// Each case joins the same opening to its own ending and passes the transfer's message on as the
// details. The host comes from the failure's address, so after redirects the person reads the
// server that failed and not the one first asked.
ProvisioningError fromTransfer(const QString &subject, const TransferFailed &failure)
{
    using Reason = ProvisioningError::Reason;
    const QString start = QStringLiteral("Could not download %1").arg(subject);
    const QString host = hostOf(failure.url());
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. Such a kind would meanwhile get the general sentence after the switch.
    switch (failure.kind()) {
    case TransferFailed::Kind::NoConnection:
        return {Reason::NoConnection, start + QStringLiteral(": no connection to %1.").arg(host) + CheckConnection,
                failure.message()};
    case TransferFailed::Kind::HostNotFound:
        return {Reason::HostNotFound,
                start + QStringLiteral(": the host %1 was not found.").arg(host) + CheckConnection, failure.message()};
    case TransferFailed::Kind::TimedOut:
        return {Reason::TimedOut, start + QStringLiteral(": %1 did not answer in time.").arg(host) + CheckConnection,
                failure.message()};
    case TransferFailed::Kind::HttpStatus:
        return {
            Reason::HttpStatus,
            start
                + QStringLiteral(": %1 answered with HTTP error %2. Retry in a while.").arg(host).arg(failure.status()),
            failure.message()};
    // Has its own sentence but no reason of its own: code that looks at reason() sees Other.
    case TransferFailed::Kind::TooManyRedirects:
        return {Reason::Other, start + QStringLiteral(": %1 redirected it too many times. Retry in a while.").arg(host),
                failure.message()};
    // Shares its reason with a connection that was never made; only the plain text tells the two
    // apart.
    case TransferFailed::Kind::BrokenOff:
        return {Reason::NoConnection,
                start + QStringLiteral(": the connection to %1 broke off before the end.").arg(host) + CheckConnection,
                failure.message()};
    case TransferFailed::Kind::Other:
        break;
    }
    return {Reason::Other, start + QStringLiteral(" from %1.").arg(host) + CheckConnection, failure.message()};
}

} // namespace

// The details become the base class's message, so code that handles this as a plain QuorError gets
// the full text and not the short one.
ProvisioningError::ProvisioningError(Reason reason, const QString &plainText, const QString &details)
    : QuorError(details)
    , m_reason(reason)
    , m_plainText(plainText)
{
}

// Sorts the error by its dynamic type. The pointer form of dynamic_cast gives null for another
// type instead of throwing, so each test simply falls through to the next, and an error that
// matches none gets the general wording at the end.
ProvisioningError ProvisioningError::whileFetching(const QString &tool, const std::exception &error)
{
    // Already worded by an inner step, so it is copied unchanged; wording it again would lose its
    // specific reason.
    if (const auto *classified = dynamic_cast<const ProvisioningError *>(&error))
        return *classified;
    const QString subject = tool.isEmpty() ? QStringLiteral("the tools") : tool;
    const QString details = errorText(error);
    if (const auto *transfer = dynamic_cast<const TransferFailed *>(&error))
        return fromTransfer(subject, *transfer);
    if (const auto *large = dynamic_cast<const AnswerTooLarge *>(&error))
        return {Reason::Other,
                QStringLiteral("Could not download %1: %2 sent far more than expected, so it was given up. Retry in "
                               "a while.")
                    .arg(subject, hostOf(large->url())),
                details};
    if (const auto *untrusted = dynamic_cast<const UntrustedSource *>(&error))
        return {Reason::Other,
                QStringLiteral("Could not download %1: %2 offers it over plain HTTP, which is not safe, so nothing was "
                               "fetched from there. Retry in a while.")
                    .arg(subject, hostOf(untrusted->url())),
                details};
    // This error carries a reason but no address member, so the sentence names only the tool; the
    // address remains in the details.
    if (const auto *digest = dynamic_cast<const DigestRefused *>(&error)) {
        if (digest->why() == DigestRefused::Why::Mismatch)
            return {Reason::DigestMismatch,
                    QStringLiteral("Could not download %1: the download did not match its published checksum, so it "
                                   "was not used. Retry in a while.")
                        .arg(subject),
                    details};
        return {Reason::NoTrustedDigest,
                QStringLiteral("Could not download %1: there was no published checksum to check it against, so it was "
                               "not used. Retry in a while.")
                    .arg(subject),
                details};
    }
    // Reached by errors without a type of their own here, such as an unreadable archive or a file
    // that cannot be written. The plain text can only point to the details.
    return {Reason::Other,
            QStringLiteral("Could not set up %1. The details say why; Retry once that is mended.").arg(subject),
            details};
}

ProvisioningError ProvisioningError::folderNotWritable(const QString &folder, const QString &details)
{
    // Names the folder and no single tool, since the tools share it.
    return {Reason::FolderNotWritable,
            QStringLiteral("Could not set up the tools: the tools folder %1 cannot be written. Make sure it can be "
                           "(its permissions, free space), then Retry.")
                .arg(folder),
            details};
}

ProvisioningError ProvisioningError::noFfmpeg(const QString &details)
{
    return {
        Reason::NoFfmpeg,
        QStringLiteral("Install ffmpeg with your package manager (for example: sudo apt install ffmpeg), then Retry."),
        details};
}
