#pragma once

// The isolated home that bench_startup and bench_idle start the two windows in, and the two
// windows themselves.

#include "FixtureServer.h"

#include <QByteArray>
#include <QString>

namespace processbench {

class ProbeHome
{
public:
    // The application as main() starts it, reporting its first frame (probe_app.cpp), and the bare
    // Qt Widgets window it is measured against (probe_bare.cpp).
    static QString appProbe();
    static QString bareProbe();

    // Makes the home the application finds on a usual start: yt-dlp, ffmpeg and ffprobe in its tools
    // folder (linked to the system's), so it opens the main window at once, and a download history of
    // `downloads` entries of the last 24 hours (Completed, Failed and Paused), written by the
    // engine's own encoder and store, whose thumbnails this process serves on 127.0.0.1. Call after
    // testsupport::isolateEnvironment(), prepareChildEnvironment() and the QCoreApplication
    // (named "quor") are made. False, with a line on standard error, when something is missing.
    bool prepare(int downloads);
    // Puts the history file back as prepare() wrote it (before each start of the application).
    void restoreHistory() const;
    // Where a probe's standard error goes: "<home>/<name>.log".
    QString errorFile(const QString &name) const;

private:
    testsupport::FixtureServer m_server;
    QByteArray m_history;
};

} // namespace processbench
