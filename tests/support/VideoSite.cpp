/*
 * Publishes generated clips and their watch pages on a FixtureServer, and can put media links
 * behind numbered signatures that expire. addVideo() makes the files, registers the fixed routes
 * and stores a Page, which the request handler, the signing methods and the playlist builders then
 * look up by slug. An unknown slug is ignored by signLinks() and expireLinks(), so addVideo() has
 * to come first. The pages and their mutex are shared with the handler through shared pointers,
 * and each access to the pages is made with the mutex held.
 */
#include "VideoSite.h"

#include "Media.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrlQuery>

namespace testsupport {

VideoSite::VideoSite(FixtureServer &server)
    : m_server(server)
{
    const QString thumbnail = m_media.filePath(QStringLiteral("thumb.png"));
    if (makeImage(thumbnail, 64, 36))
        m_server.serveFile(QStringLiteral("/thumb.png"), thumbnail, "image/png");
    // "/watch?v=<slug>" answers with that slug's page, and so does "/watch/<slug>" of a page with
    // signed links; "/signed/..." serves their media.
    m_server.setHandler([lock = m_lock, pages = m_pages](const FixtureRequest &request) {
        // The lambda holds its own shared pointers to the lock and the pages instead of "this", so
        // both live as long as the handler does, even past the VideoSite.
        FixtureResponse response;
        QString slug = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("v"));
        // 7 is the length of "/watch/": "/watch/abc" gives "abc", just as "/watch?v=abc" does.
        if (request.path.startsWith("/watch/"))
            slug = QString::fromUtf8(request.path.mid(7));
        // Held until the answer is built, because signedMedia() and fetchPage() change the
        // counters in a Page. The mutex is not recursive, so neither of them may lock it again.
        QMutexLocker locker(lock.get());
        if (request.path.startsWith("/signed/"))
            return signedMedia(*pages, request);
        if ((request.path != "/watch" && !request.path.startsWith("/watch/")) || !pages->contains(slug)) {
            response.status = 404;
            response.contentType = "text/plain";
            response.body = "not found";
            return response;
        }
        response.contentType = "text/html; charset=utf-8";
        // fetchPage() needs a reference to the stored page, as it raises "issued" there. The
        // contains() check above keeps operator[] from inserting an empty page for an unknown
        // slug.
        response.body = fetchPage((*pages)[slug]);
        return response;
    });
}

QByteArray VideoSite::fetchPage(Page &page)
{
    if (!page.signedLinks)
        return page.html;
    // Raised before the link is built, so the first signature is 1: the first fetch names
    // "/signed/1/media/abc.mp4", the second "/signed/2/media/abc.mp4". Both work until
    // expireLinks() is called.
    ++page.issued;
    const QString media = page.baseUrl + QStringLiteral("/signed/%1").arg(page.issued) + page.mediaRoute;
    return videoPageHtml(page.title, page.thumbnailUrl, page.seconds, media);
}

FixtureResponse VideoSite::signedMedia(QHash<QString, Page> &pages, const FixtureRequest &request)
{
    // "/signed/<n><route>"
    const QString path = QString::fromUtf8(request.path);
    // 8 is the length of "/signed/". In "/signed/3/media/abc.mp4" the next slash is at 9, so the
    // signature is "3" and the route "/media/abc.mp4". Without that slash the route stays empty,
    // matches no file and ends in the 404 below.
    const qsizetype routeStart = path.indexOf(QLatin1Char('/'), 8);
    const int signature = path.mid(8, routeStart - 8).toInt();
    const QString route = routeStart < 0 ? QString() : path.mid(routeStart);
    FixtureResponse response;
    response.contentType = "text/plain";
    for (Page &page : pages) {
        if (!page.signedLinks || !page.files.contains(route))
            continue;
        // Valid signatures are expiredUpTo + 1 to issued: with 2 expired and 3 issued, only 3
        // passes. Text that is not a number becomes 0 and is refused, and a number not yet handed
        // out is refused and counted too.
        if (signature <= page.expiredUpTo || signature > page.issued) {
            ++page.refused;
            response.status = 410;
            response.body = "this link has expired";
            return response;
        }
        // A file that cannot be opened leaves the loop and is answered with the 404.
        QFile file(page.files.value(route));
        if (!file.open(QIODevice::ReadOnly))
            break;
        const QByteArray type = route.endsWith(QLatin1String(".mpd")) ? "application/dash+xml"
            : route.endsWith(QLatin1String(".mp4"))                   ? "video/mp4"
                                                                      : "video/iso.segment";
        return rangeResponse(request, file.readAll(), type);
    }
    response.status = 404;
    response.body = "not found";
    return response;
}

void VideoSite::signLinks(const QString &slug)
{
    // Only the fixed page route goes away; the plain "/media/" routes stay registered. The page at
    // "/watch?v=<slug>" changes as well, since fetchPage() checks the same flag.
    QMutexLocker locker(m_lock.get());
    if (!m_pages->contains(slug))
        return;
    // The handler answers the page from now on.
    m_server.removeRoute(QStringLiteral("/watch/") + slug);
    (*m_pages)[slug].signedLinks = true;
}

void VideoSite::expireLinks(const QString &slug)
{
    // Copying "issued" ends the signatures given out so far and no later ones: after two fetches 1
    // and 2 expire, and the next fetch hands out 3, which works. Before the first fetch this
    // changes nothing.
    QMutexLocker locker(m_lock.get());
    if (m_pages->contains(slug))
        (*m_pages)[slug].expiredUpTo = m_pages->value(slug).issued;
}

int VideoSite::expiredRequests(const QString &slug) const
{
    // An unknown slug reads a default Page and so gives 0.
    QMutexLocker locker(m_lock.get());
    return m_pages->value(slug).refused;
}

QString VideoSite::watchUrl(const QString &slug) const
{
    return m_server.url(QStringLiteral("/watch?v=") + slug);
}

QByteArray VideoSite::playlistServiceAnswer(const QString &title, const QStringList &slugs, bool withTitle) const
{
    QJsonArray contents;
    QMutexLocker locker(m_lock.get());
    for (const QString &slug : slugs) {
        const Page page = m_pages->value(slug);
        // 65 seconds become "01:05". Minutes are not carried into hours, so 3600 seconds become
        // "60:00". An unknown slug still gets an entry, with an empty title and "00:00".
        const QString length = QStringLiteral("%1:%2")
                                   .arg(page.seconds / 60, 2, 10, QLatin1Char('0'))
                                   .arg(page.seconds % 60, 2, 10, QLatin1Char('0'));
        contents.append(QJsonObject{{QStringLiteral("video"),
                                     QJsonObject{{QStringLiteral("videoId"), slug},
                                                 {QStringLiteral("title"), page.title},
                                                 {QStringLiteral("lengthText"), length},
                                                 {QStringLiteral("thumbnails"),
                                                  QJsonArray{QJsonObject{{QStringLiteral("url"), thumbnailUrl()},
                                                                         {QStringLiteral("width"), 64}}}}}}});
    }
    QJsonObject answer{{QStringLiteral("contents"), contents}};
    if (withTitle)
        answer.insert(QStringLiteral("title"), title);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

void VideoSite::servePlaylistFeed(const QString &title, const QStringList &slugs)
{
    QString feed = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
                                  "<channel><title>%1</title><link>%2</link><description>playlist</description>")
                       .arg(title.toHtmlEscaped(), m_server.baseUrl());
    // watchUrl() and thumbnailUrl() are called below with the lock held, so they must not take it
    // themselves.
    QMutexLocker locker(m_lock.get());
    for (const QString &slug : slugs) {
        const Page page = m_pages->value(slug);
        feed += QStringLiteral("<item><title>%1</title><link>%2</link><itunes:duration>%3</itunes:duration>"
                               "<itunes:image href=\"%4\"/></item>")
                    .arg(page.title.toHtmlEscaped(), watchUrl(slug).toHtmlEscaped())
                    .arg(page.seconds)
                    .arg(thumbnailUrl());
    }
    feed += QStringLiteral("</channel></rss>");
    FixtureResponse response;
    response.contentType = "application/rss+xml; charset=utf-8";
    response.body = feed.toUtf8();
    // The feed is a snapshot: videos added or changed later show up only after another call.
    m_server.setResponse(QStringLiteral("/playlist"), response);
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
    // An existing clip is reused, so adding a slug again with another mediaSeconds keeps the old
    // length.
    if (!QFileInfo::exists(mediaPath) && !makeVideo(mediaPath, mediaSeconds))
        return video;
    QString mediaRoute = QStringLiteral("/media/") + slug + QStringLiteral(".mp4");
    QHash<QString, QString> files;
    if (delivery == Delivery::SeparateStreams) {
        const QString folder = m_media.filePath(slug + QStringLiteral("-dash"));
        QDir().mkpath(folder);
        QProcess ffmpeg;
        // Both streams are copied without re-encoding. The DASH muxer writes clip.mpd and the
        // segments it refers to into the folder, which is why the loop below serves the whole
        // folder.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                      mediaPath, QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                      QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                      QStringLiteral("dash"), QDir(folder).filePath(QStringLiteral("clip.mpd"))});
        // Also false when ffmpeg does not start or needs more than 60 seconds. No route or Page
        // has been set up by then, so the caller just gets a Video with empty fields.
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return video;
        const QString routeFolder = QStringLiteral("/media/") + slug + QStringLiteral("-dash/");
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            m_server.serveFile(routeFolder + name, QDir(folder).filePath(name),
                               name.endsWith(QLatin1String(".mpd")) ? "application/dash+xml" : "video/iso.segment",
                               bytesPerSecond);
            // The same routes serve as keys for signedMedia(). A segment named relative to
            // "/signed/1/media/abc-dash/clip.mpd" keeps the "/signed/1" prefix and is found here
            // by the rest of its path.
            files.insert(routeFolder + name, QDir(folder).filePath(name));
        }
        mediaRoute = routeFolder + QStringLiteral("clip.mpd");
    } else {
        m_server.serveFile(mediaRoute, mediaPath, "video/mp4", bytesPerSecond);
        files.insert(mediaRoute, mediaPath);
    }
    const QString pageRoute = QStringLiteral("/watch/") + slug;
    FixtureResponse page;
    page.contentType = "text/html; charset=utf-8";
    page.body = videoPageHtml(title, thumbnailUrl(), pageSeconds, m_server.url(mediaRoute));
    m_server.setResponse(pageRoute, page);
    {
        QMutexLocker locker(m_lock.get());
        Page stored;
        stored.title = title;
        stored.seconds = pageSeconds;
        stored.html = page.body;
        stored.mediaRoute = mediaRoute;
        stored.files = files;
        stored.baseUrl = m_server.baseUrl();
        stored.thumbnailUrl = thumbnailUrl();
        // Replaces an earlier Page of the same slug, so adding it again also resets its signing
        // and its counters.
        m_pages->insert(slug, stored);
    }
    video.pageUrl = m_server.url(pageRoute);
    video.mediaUrl = m_server.url(mediaRoute);
    video.mediaPath = mediaPath;
    return video;
}

} // namespace testsupport
