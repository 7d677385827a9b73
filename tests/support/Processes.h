#pragma once

#include <QStringList>

namespace testsupport {

// Command lines of the running processes (other than this one) whose command line mentions the
// text, e.g. a test's own tools folder: yt-dlp and the ffmpeg it starts both name it.
QStringList processesMentioning(const QString &text);

} // namespace testsupport
