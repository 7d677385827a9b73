// Why the tools could not be put in place, in plain words and in full.
#pragma once

#include "base/QuorError.h"

#include <QString>

#include <exception>

// The failure of provisioning, in two texts. message() is the full text for the record: what the
// failing step said, addresses and digests included. plainText() is one or two sentences for the
// person at the desk: what failed and what to do ("Could not download yt-dlp: no connection to
// api.github.com. Check your connection and retry.").
class ProvisioningError : public QuorError
{
public:
    enum class Reason {
        NoConnection,      // the connection was refused or broke off, or there is no network
        HostNotFound,      // the host's name is unknown
        TimedOut,          // no answer, or no data, in time
        HttpStatus,        // the server answered with an HTTP error status
        DigestMismatch,    // the download did not match its published checksum
        NoTrustedDigest,   // there was no published checksum to check it against
        FolderNotWritable, // the tools folder cannot be created or written
        NoFfmpeg,          // neither an installed ffmpeg nor a trusted archive of one
        Other,
    };

    ProvisioningError(Reason reason, const QString &plainText, const QString &details);

    // The failure of fetching `tool` ("yt-dlp", "ffmpeg"; empty: the tools as a whole), worded
    // from the error that the failing step threw: a TransferFailed, an AnswerTooLarge and an
    // UntrustedSource name their host, a DigestRefused the checksum. A ProvisioningError stays as
    // it was.
    static ProvisioningError whileFetching(const QString &tool, const std::exception &error);
    // The tools folder cannot be created or written; `details` says what was refused.
    static ProvisioningError folderNotWritable(const QString &folder, const QString &details);
    // No ffmpeg and ffprobe are installed, and no archive of them is configured.
    static ProvisioningError noFfmpeg(const QString &details);

    Reason reason() const { return m_reason; }
    const QString &plainText() const { return m_plainText; }

private:
    Reason m_reason;
    QString m_plainText;
};
