#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One pending job of the download queue. A single address carries its "url"; a playlist video
// carries its "videoId" (its address is then the video site's watch page) or the "url" its
// playlist listing gave, and the playlist's title when the playlist has one.
struct QueueEntry
{
    QString id;
    QString url;
    QString videoId;
    std::optional<QString> playlistTitle;
    // A single address whose lookup named its media: yt-dlp's answer (LinkMetadata::answer) and
    // when it came (milliseconds since 1970, the engine's clock). The download loads it instead of
    // the address while it is fresh.
    QByteArray lookupAnswer{};
    qint64 lookedUpAt = 0;
};
