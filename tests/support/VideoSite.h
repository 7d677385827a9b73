#pragma once

#include "FixtureServer.h"

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A small video site on a FixtureServer: watch pages that yt-dlp's generic extractor reads
// (title, duration, thumbnail from JSON-LD) and real media made by ffmpeg behind them.
class VideoSite
{
public:
    explicit VideoSite(FixtureServer &server);

    struct Video
    {
        QString pageUrl;
        QString mediaUrl;
        QString mediaPath;
    };

    // How the page offers its media.
    enum class Delivery {
        SingleFile,      // one mp4 with video and audio
        SeparateStreams, // a DASH manifest with a video and an audio stream, which yt-dlp merges
    };

    // Adds the page "/watch/<slug>" for a clip of mediaSeconds; the page states pageSeconds.
    // bytesPerSecond > 0 makes the media arrive slowly. Returns an invalid Video on failure.
    Video addVideo(const QString &slug, const QString &title, int pageSeconds = 65, double mediaSeconds = 2,
                   qint64 bytesPerSecond = 0, Delivery delivery = Delivery::SingleFile);

    QString thumbnailUrl() const;

private:
    FixtureServer &m_server;
    QTemporaryDir m_media;
};

} // namespace testsupport
