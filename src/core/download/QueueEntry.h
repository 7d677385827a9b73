#pragma once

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
};
