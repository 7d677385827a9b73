// Playlists: one queued download per video of a playlist, listed by the playlist service or,
// without a service key, by yt-dlp itself.

#include "base/AppSettings.h"
#include "base/Console.h"
#include "download/DownloadManager.h"
#include "base/ProcessRun.h"
#include "base/QuorError.h"
#include "download/YtDlpCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <qcoro/qcoronetworkreply.h>

namespace {

// Turns a playlist id into one listed entry and one queued job per video. The videos come from the
// playlist service when a key is configured, otherwise from yt-dlp; both sources fill the same
// PlaylistDetails, so the code that builds entries does not depend on which one answered. Bad
// answers throw inside each source, which logs the reason and yields nothing. After the wait for
// either source, the engine is checked for being alive before its list and queue are touched.
QJsonObject parseObject(const QByteArray &body, const QString &what)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw QuorError(QStringLiteral("%1 is not JSON: %2").arg(what, error.errorString()));
    if (!document.isObject())
        throw QuorError(QStringLiteral("%1 is not a JSON object").arg(what));
    return document.object();
}

// Prefers the first element of "thumbnails" and reads the single "thumbnail" field only when that
// list is missing or empty. With neither, the result is an empty string.
QString firstThumbnail(const QJsonObject &video)
{
    const QJsonArray thumbnails = video.value(QStringLiteral("thumbnails")).toArray();
    if (!thumbnails.isEmpty())
        return thumbnails.first().toObject().value(QStringLiteral("url")).toString();
    return video.value(QStringLiteral("thumbnail")).toString();
}

} // namespace

QCoro::Task<std::optional<DownloadManager::PlaylistDetails>> DownloadManager::_fetchPlaylistDetails(QString playlistId)
{
    try {
        QUrl url(AppSettings::playlistServiceUrl() + QStringLiteral("/playlist"));
        QUrlQuery query;
        // Encoded first so that a character such as & stays part of the id: "a&b" is sent as
        // "a%26b" and does not begin a second parameter.
        query.addQueryItem(QStringLiteral("id"), QString::fromUtf8(QUrl::toPercentEncoding(playlistId)));
        url.setQuery(query);
        QNetworkRequest request(url);
        request.setRawHeader("x-rapidapi-host", AppSettings::playlistServiceHost().toUtf8());
        request.setRawHeader("x-rapidapi-key", AppSettings::playlistServiceKey().toUtf8());
        // Qt takes this limit as whole milliseconds in an int: the default of 30 seconds becomes
        // 30000.
        request.setTransferTimeout(static_cast<int>(_options.serviceTimeLimit.count()));

        // Declared before the reply so that it is destroyed after it: the manager is the reply's
        // parent and would otherwise delete an object the unique_ptr still owns.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // The engine may be gone when this wait ends, so nothing below uses its members.
        co_await qCoro(reply.get()).waitForFinished();

        // Without an HTTP answer, as after a refused connection or a timeout, the attribute is
        // empty and toInt() gives 0; the reply's own error text then tells the reason.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0)
            throw QuorError(reply->errorString());
        if (status < 200 || status > 299)
            throw QuorError(QStringLiteral("the playlist service answered with status %1").arg(status));
        // Another success code, such as 204, yields nothing without a console line here, while 404
        // has already thrown above and is logged.
        if (status != 200)
            co_return std::nullopt;

        const QJsonObject answer = parseObject(reply->readAll(), QStringLiteral("The playlist service's answer"));
        // A missing list counts as a failure, so it cannot pass for a playlist with no videos.
        if (!answer.value(QStringLiteral("contents")).isArray())
            throw QuorError(QStringLiteral("the playlist service's answer has no \"contents\" list"));
        PlaylistDetails details;
        details.title = answer.value(QStringLiteral("title"));
        for (const QJsonValue &item : answer.value(QStringLiteral("contents")).toArray()) {
            // One element without a video object discards the whole answer, unlike the yt-dlp
            // listing, which skips such elements.
            const QJsonValue video = item.toObject().value(QStringLiteral("video"));
            if (!video.isObject())
                throw QuorError(QStringLiteral("an element of the playlist has no \"video\" object"));
            const QJsonObject object = video.toObject();
            // Title and length stay raw JSON values that may be undefined; _addPlaylistDownload()
            // turns those into null. The address stays empty, so these videos are known by their
            // id alone.
            details.videos.append(PlaylistVideo{object.value(QStringLiteral("videoId")).toString(),
                                                object.value(QStringLiteral("title")),
                                                object.value(QStringLiteral("lengthText")), firstThumbnail(object),
                                                QString()});
        }
        co_return details;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error fetching playlist details: ") + errorText(error));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<DownloadManager::PlaylistDetails>> DownloadManager::_listPlaylist(QString playlistId)
{
    const auto timeLimit = _options.metadataTimeLimit; // the engine may be gone after a wait
    try {
        const std::optional<QString> ytDlp = co_await _findYtDlp();
        if (!ytDlp)
            co_return std::nullopt;
        const QString address = AppSettings::videoSiteUrl() + QStringLiteral("/playlist?list=")
                              + QString::fromUtf8(QUrl::toPercentEncoding(playlistId));
        const ProcessResult result =
            co_await runToCompletion(*ytDlp, YtDlpCommands::playlistListing(address), timeLimit);
        // The exit code means nothing after a crash, so the crash flag is tested as well.
        if (result.crashed || result.exitCode != 0) {
            throw QuorError(QStringLiteral("yt-dlp exited with code %1: %2")
                                .arg(result.exitCode)
                                .arg(QString::fromLocal8Bit(result.standardError).trimmed()));
        }
        const QJsonObject listing = parseObject(result.standardOutput, QStringLiteral("yt-dlp's playlist listing"));
        PlaylistDetails details;
        details.title = listing.value(QStringLiteral("title"));
        // A missing "entries" list reads as an empty array, which gives a playlist without videos
        // and not a failure.
        for (const QJsonValue &item : listing.value(QStringLiteral("entries")).toArray()) {
            if (!item.isObject())
                continue; // an unavailable video
            const QJsonObject video = item.toObject();
            // yt-dlp gives a number of seconds: 245 is shown as "04:05" and 3725 as "01:02:05". A
            // value that is not a number becomes "--:--".
            const QJsonValue duration = video.value(QStringLiteral("duration"));
            details.videos.append(PlaylistVideo{video.value(QStringLiteral("id")).toString(),
                                                video.value(QStringLiteral("title")),
                                                duration.isDouble() ? QJsonValue(_formatDuration(duration))
                                                                    : QJsonValue(QStringLiteral("--:--")),
                                                firstThumbnail(video), video.value(QStringLiteral("url")).toString()});
        }
        co_return details;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error fetching playlist details: ") + errorText(error));
        co_return std::nullopt;
    }
}

QCoro::Task<> DownloadManager::_addPlaylistDownload(QString playlistId)
{
    QPointer<DownloadManager> self(this);
    std::optional<PlaylistDetails> details;
    // The key alone decides the source; a failed service request is not tried again with yt-dlp.
    if (AppSettings::playlistServiceKey().isEmpty())
        details = co_await _listPlaylist(playlistId);
    else
        details = co_await _fetchPlaylistDetails(playlistId);
    if (!self)
        co_return;
    if (!details) {
        consoleLine(QStringLiteral("Failed to fetch playlist details."));
        co_return;
    }
    const QJsonValue playlistTitle = details->title.isUndefined() ? QJsonValue(QJsonValue::Null) : details->title;
    // Only a title that is a string is handed on for the folder; the entry itself keeps the JSON
    // value, null included.
    const std::optional<QString> folderTitle =
        playlistTitle.isString() ? std::optional<QString>(playlistTitle.toString()) : std::nullopt;
    for (const PlaylistVideo &video : details->videos) {
        // The video id is added at the end, so a video with id "abc" gets a download id ending in
        // "_abc". The entry and its job must carry this same id, as the two are matched by it.
        QString id = _makeId();
        if (!video.videoId.isEmpty())
            id += QLatin1Char('_') + video.videoId;
        DownloadEntry entry;
        entry.insert(QStringLiteral("id"), id);
        // Set even when the title is absent, because resumeDownload() turns away an entry without
        // this field.
        entry.insert(QStringLiteral("file"), video.title.isUndefined() ? QJsonValue(QJsonValue::Null) : video.title);
        entry.insert(QStringLiteral("duration"),
                     video.duration.isUndefined() ? QJsonValue(QJsonValue::Null) : video.duration);
        entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
        entry.insert(QStringLiteral("status"), QStringLiteral("Queued"));
        entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("thumbnail"), video.thumbnail);
        entry.insert(QStringLiteral("playlistTitle"), playlistTitle);
        // Id and address are stored only when known; resumeDownload() reads both to work out where
        // to download from.
        if (!video.videoId.isEmpty())
            entry.insert(QStringLiteral("videoId"), video.videoId);
        if (!video.url.isEmpty())
            entry.insert(QStringLiteral("url"), video.url);
        // The entry is listed before its job is queued, so a queued job has a row from the start.
        _appendEntry(entry);
        _downloadQueue.append(QueueEntry{id, video.url, video.videoId, folderTitle});
        // Called once per video, after both the row and the job exist, so an observer sees them
        // together.
        if (onUpdate)
            onUpdate();
    }
}
