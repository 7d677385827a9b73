/*
 * Builds the files and the thumbnail server that a measured application start depends on.
 * prepare() links the tools, serves one generated picture, writes a synthetic history through the
 * engine's store, and keeps the resulting bytes in m_history. restoreHistory() later puts those
 * bytes back, so it needs a successful prepare() first. The thumbnail addresses in the history
 * point at m_server, so this object has to live as long as the windows that load them.
 */
#include "ProbeHome.h"

#include "Media.h"
#include "TestEnvironment.h"
#include "base/Platform.h"
#include "download/DownloadEntry.h"
#include "download/DownloadHistory.h"
#include "download/HistoryStore.h"

#include <QDateTime>
#include <QFile>
#include <QJsonValue>
#include <QTemporaryDir>

#include <cstdio>

namespace processbench {

QString ProbeHome::appProbe()
{
    return QStringLiteral(QUOR_PROBE_APP);
}

QString ProbeHome::bareProbe()
{
    return QStringLiteral(QUOR_PROBE_BARE);
}

bool ProbeHome::prepare(int downloads)
{
    const auto fail = [](const char *what) {
        std::fprintf(stderr, "cannot prepare the home: %s\n", what);
        return false;
    };
    if (!testsupport::linkSystemTools(Platform::toolsFolder()))
        return fail("yt-dlp, ffmpeg or ffprobe is missing from /usr/bin");

    // One small picture for every thumbnail address (each its own, as no two downloads share one).
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("thumbnail.jpg"));
    if (!pictures.isValid() || !testsupport::makeImage(picture, 320, 180))
        return fail("ffmpeg could not make a thumbnail");
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        return fail("the thumbnail cannot be read");
    const QByteArray jpeg = file.readAll();
    if (!m_server.start())
        return fail("no port on 127.0.0.1 for the thumbnails");
    // The handler holds its own reference to the picture's bytes, since it still answers after
    // prepare() has returned and the temporary folder is gone.
    m_server.setHandler([jpeg](const testsupport::FixtureRequest &request) {
        testsupport::FixtureResponse response;
        if (request.path.startsWith("/thumbnail/")) {
            response.contentType = "image/jpeg";
            response.body = jpeg;
        } else {
            response.status = 404;
        }
        return response;
    });

    // Oldest first, one a minute up to now: all within the 24 hours the application keeps.
    const QString closedSite = qEnvironmentVariable("QUOR_RELEASE_API_URL"); // nothing listens there
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<DownloadEntry> entries;
    entries.reserve(downloads);
    for (int i = 0; i < downloads; ++i) {
        DownloadEntry entry;
        // Ids are consecutive numbers that end just below the current time: with now = 1000 and 3
        // downloads they are 997, 998 and 999, so none repeats.
        const QString id = QString::number(now - downloads + i);
        entry.insert(QStringLiteral("id"), id);
        entry.insert(QStringLiteral("file"), QStringLiteral("A video of the benchmark, fairly long title %1").arg(i));
        entry.insert(
            QStringLiteral("duration"),
            QStringLiteral("%1:%2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i * 7 % 60, 2, 10, QLatin1Char('0')));
        entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
        // Of every five entries in a row three are Completed, one Failed and one Paused; only the
        // paused one carries a number as its progress (i = 99 gives 2).
        switch (i % 5) {
        case 3:
            entry.insert(QStringLiteral("status"), QStringLiteral("Failed"));
            entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
            break;
        case 4:
            entry.insert(QStringLiteral("status"), QStringLiteral("Paused"));
            entry.insert(QStringLiteral("progress"), double(i % 97));
            break;
        default:
            entry.insert(QStringLiteral("status"), QStringLiteral("Completed"));
            entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
        }
        entry.insert(QStringLiteral("thumbnail"), m_server.url(QStringLiteral("/thumbnail/%1.jpg").arg(i)));
        entry.insert(QStringLiteral("url"), closedSite + QStringLiteral("/watch?v=") + id);
        // With 3 downloads the entries are 3, 2 and 1 minutes old. The product is taken in 64
        // bits, as the milliseconds of a long list would overflow an int.
        entry.insert(QStringLiteral("timestamp"), QJsonValue(now - qint64(downloads - i) * 60'000));
        entries << entry;
    }
    HistoryStore &store = HistoryStore::instance();
    store.write(DownloadHistory::encode(entries, std::nullopt));
    // The file is read back next, so the store's pending writes have to be finished by now.
    store.waitForWrites();
    QFile written(store.filePath());
    if (!written.open(QIODevice::ReadOnly))
        return fail("the history was not written");
    m_history = written.readAll();
    const DownloadHistory::Restored restored = DownloadHistory::restore(QString::fromUtf8(m_history), now);
    // Reads the history with the same `now` it was made with; an entry dropped on loading would
    // make the benchmark measure a shorter list than asked for.
    if (restored.entries.size() != downloads || restored.error)
        return fail("the history does not load back whole");
    return true;
}

void ProbeHome::restoreHistory() const
{
    QFile file(HistoryStore::instance().filePath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(m_history);
}

QString ProbeHome::errorFile(const QString &name) const
{
    return testsupport::isolatedHome() + QLatin1Char('/') + name + QStringLiteral(".log");
}

} // namespace processbench
