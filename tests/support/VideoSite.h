#pragma once

#include "FixtureServer.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <QTemporaryDir>
#include <memory>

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

    // Makes the media links of the slug's page signed and short-lived, as many sites hand them out:
    // from now on each fetch of the page names its media under a new signature
    // ("/signed/<n>/media/..."; a manifest's segments too, being relative to it), and expireLinks()
    // ends every signature handed out so far: the media then answers "410 Gone" to them.
    void signLinks(const QString &slug);
    void expireLinks(const QString &slug);
    // The requests for the slug's media that came with an expired signature.
    int expiredRequests(const QString &slug) const;

    // The watch page of a slug as the video site's own address form: "<base>/watch?v=<slug>".
    QString watchUrl(const QString &slug) const;

    // A playlist answer of the playlist service for the given videos, in order. Each video's
    // "lengthText" is its page duration as "MM:SS"; a null title leaves "title" out.
    QByteArray playlistServiceAnswer(const QString &title, const QStringList &slugs, bool withTitle = true) const;

    // The same playlist as a feed that yt-dlp lists ("<base>/playlist?list=..."): served at "/playlist".
    void servePlaylistFeed(const QString &title, const QStringList &slugs);

private:
    struct Page
    {
        QString title;
        int seconds = 0;
        QByteArray html;
        // What signLinks() needs: the page's media route, the media files by route, the base URL.
        QString mediaRoute;
        QHash<QString, QString> files;
        QString baseUrl;
        QString thumbnailUrl;
        bool signedLinks = false;
        int issued = 0;      // signatures handed out: 1..issued
        int expiredUpTo = 0; // signatures up to this one have expired
        int refused = 0;     // requests with an expired signature
    };
    // The page as it is fetched now (a signed page hands out a new signature). Called locked.
    static QByteArray fetchPage(Page &page);
    // The answer to "/signed/<n><route>". Called locked.
    static FixtureResponse signedMedia(QHash<QString, Page> &pages, const FixtureRequest &request);
    FixtureServer &m_server;
    QTemporaryDir m_media;
    std::shared_ptr<QMutex> m_lock = std::make_shared<QMutex>();
    std::shared_ptr<QHash<QString, Page>> m_pages = std::make_shared<QHash<QString, Page>>();
};

} // namespace testsupport
