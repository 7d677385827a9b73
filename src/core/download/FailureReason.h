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

} // namespace FailureReason
