#pragma once

#include <QString>

// Why a download failed, in one sentence a person can read in a tooltip.
namespace FailureReason {

// The reason in one of yt-dlp's "ERROR:" lines, without the marker, the extractor's name, the
// video id, the Python cause and the request to report a bug; cut after its first sentence.
// Empty when the line says nothing.
QString fromErrorLine(const QString &line);

// Whether a line of yt-dlp's standard error is an error report.
bool isErrorLine(const QString &line);

// Whether yt-dlp's error line is of the kind that a newer yt-dlp often fixes: the site changed
// under its extractor ("Unable to extract ...", an extractor error, "Sign in to confirm ...").
// An address or a format that yt-dlp does not support ("Unsupported URL") is not one of them.
bool suggestsNewerYtDlp(const QString &line);

// The reason followed by " A newer yt-dlp may fix this." (after a full stop where the reason ends
// without a sentence mark), for a failure that suggestsNewerYtDlp().
QString withNewerYtDlpHint(const QString &reason);

} // namespace FailureReason
