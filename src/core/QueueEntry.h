#pragma once

#include <QString>

#include <optional>

// One pending job of the download queue: a single address ("url"), or a playlist video
// ("videoId", with the playlist's title when it has one).
struct QueueEntry
{
    QString id;
    QString url;
    QString videoId;
    std::optional<QString> playlistTitle;

    bool isPlaylistVideo() const { return !videoId.isEmpty(); }
};
