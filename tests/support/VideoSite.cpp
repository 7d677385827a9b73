#include "VideoSite.h"

#include "Media.h"

#include <QDir>
#include <QProcess>

namespace testsupport {

VideoSite::VideoSite(FixtureServer &server)
    : m_server(server)
{
    const QString thumbnail = m_media.filePath(QStringLiteral("thumb.png"));
    if (makeImage(thumbnail, 64, 36))
        m_server.serveFile(QStringLiteral("/thumb.png"), thumbnail, "image/png");
}

QString VideoSite::thumbnailUrl() const
{
    return m_server.url(QStringLiteral("/thumb.png"));
}

VideoSite::Video VideoSite::addVideo(const QString &slug, const QString &title, int pageSeconds, double mediaSeconds,
                                     qint64 bytesPerSecond, Delivery delivery)
{
    Video video;
    const QString mediaPath = m_media.filePath(slug + QStringLiteral(".mp4"));
    if (!QFileInfo::exists(mediaPath) && !makeVideo(mediaPath, mediaSeconds))
        return video;
    QString mediaRoute = QStringLiteral("/media/") + slug + QStringLiteral(".mp4");
    if (delivery == Delivery::SeparateStreams) {
        const QString folder = m_media.filePath(slug + QStringLiteral("-dash"));
        QDir().mkpath(folder);
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                      mediaPath, QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                      QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                      QStringLiteral("dash"), QDir(folder).filePath(QStringLiteral("clip.mpd"))});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return video;
        const QString routeFolder = QStringLiteral("/media/") + slug + QStringLiteral("-dash/");
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            m_server.serveFile(routeFolder + name, QDir(folder).filePath(name),
                               name.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment",
                               bytesPerSecond);
        }
        mediaRoute = routeFolder + QStringLiteral("clip.mpd");
    } else {
        m_server.serveFile(mediaRoute, mediaPath, "video/mp4", bytesPerSecond);
    }
    const QString pageRoute = QStringLiteral("/watch/") + slug;
    FixtureResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = videoPageHtml(title, thumbnailUrl(), pageSeconds, m_server.url(mediaRoute));
    m_server.setResponse(pageRoute, page);
    video.pageUrl = m_server.url(pageRoute);
    video.mediaUrl = m_server.url(mediaRoute);
    video.mediaPath = mediaPath;
    return video;
}

} // namespace testsupport
