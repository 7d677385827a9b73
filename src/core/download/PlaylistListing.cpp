/*
 * Fetches a playlist's listing over HTTP or by running yt-dlp and turns either answer into the
 * same PlaylistDetails. Each fetching coroutine builds its request, awaits the answer, checks the
 * status or exit code, and only then hands the bytes to its reader. The readers throw on an answer
 * they cannot use; since they run inside the coroutine's try block, their errors take the same way
 * out as transport errors, through reportFailure().
 */
#include "download/PlaylistListing.h"

#include "base/AppSettings.h"
#include "base/Console.h"
#include "base/Json.h"
#include "base/ProcessRun.h"
#include "base/QuorError.h"
#include "download/MetadataLookup.h"
#include "download/YtDlpCommands.h"
#include "net/HttpTransfer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A playlist of thousands of videos is a few megabytes; anything far bigger is not an answer.
constexpr qint64 maxServiceAnswerBytes = 64LL * 1024 * 1024;

// Only the first element of the "thumbnails" list is looked at: if it has no "url", the result is
// empty and the single "thumbnail" member is not tried. Qt's conversions give empty values for
// missing or wrongly typed members, so nothing here throws.
QString firstThumbnail(const QJsonObject &video)
{
    const QJsonArray thumbnails = video.value(QStringLiteral("thumbnails")).toArray();
    if (!thumbnails.isEmpty())
        return thumbnails.first().toObject().value(QStringLiteral("url")).toString();
    return video.value(QStringLiteral("thumbnail")).toString();
}

// Must be called from within a catch block's reach of the exception; the same reason text goes to
// the console and to the caller, so the two cannot differ.
Failure reportFailure(const std::exception &error)
{
    const QString reason = errorText(error);
    consoleLine(QStringLiteral("Error fetching playlist details: ") + reason);
    return Failure{reason};
}

} // namespace

namespace PlaylistListing {

// The parameters are taken by value because a coroutine outlives the call that starts it:
// references to the caller's temporaries could dangle after the first co_await.
QCoro::Task<Result<PlaylistDetails>> fromService(QString playlistId, std::chrono::milliseconds stallLimit)
{
    try {
        QUrl url(AppSettings::playlistServiceUrl() + QStringLiteral("/playlist"));
        QUrlQuery query;
        // Encoded before it goes into the query, so that a delimiter in the id stays part of the
        // value: "a&b" is sent as "a%26b" and does not start a second parameter.
        query.addQueryItem(QStringLiteral("id"), QString::fromUtf8(QUrl::toPercentEncoding(playlistId)));
        url.setQuery(query);
        const HttpTransfer::Headers headers{{"x-rapidapi-host", AppSettings::playlistServiceHost().toUtf8()},
                                            {"x-rapidapi-key", AppSettings::playlistServiceKey().toUtf8()}};
        HttpTransfer transfer({.stallTimeout = stallLimit, .maxBytes = maxServiceAnswerBytes});
        const HttpTransfer::Answer answer = co_await transfer.fetchAnyStatus(url.toString(QUrl::FullyEncoded), headers);
        // Checked before the body is parsed, so a 404 is reported by its status and not as a
        // malformed listing.
        if (answer.status != 200)
            throw QuorError(QStringLiteral("the playlist service answered with status %1").arg(answer.status));
        co_return readServiceAnswer(answer.body);
    } catch (const std::exception &error) {
        co_return reportFailure(error);
    }
}

QCoro::Task<Result<PlaylistDetails>> fromYtDlp(QString ytDlp, QString playlistId, std::chrono::milliseconds timeLimit)
{
    try {
        const QString address = AppSettings::videoSiteUrl() + QStringLiteral("/playlist?list=")
            + QString::fromUtf8(QUrl::toPercentEncoding(playlistId));
        const ProcessResult result =
            co_await runToCompletion(ytDlp, YtDlpCommands::playlistListing(address), timeLimit);
        // A crashed run counts as failed whatever its exit code says, and its output is dropped
        // even if part of a listing was printed.
        if (result.crashed || result.exitCode != 0) {
            // The error text is inserted last: a later arg() would take a "%1" inside it for a
            // placeholder.
            throw QuorError(QStringLiteral("yt-dlp exited with code %1: %2")
                                .arg(result.exitCode)
                                .arg(QString::fromLocal8Bit(result.standardError).trimmed()));
        }
        co_return readYtDlpListing(result.standardOutput);
    } catch (const std::exception &error) {
        co_return reportFailure(error);
    }
}

// All or nothing: one element without a "video" object throws, and the videos read before it are
// discarded.
PlaylistDetails readServiceAnswer(const QByteArray &answer)
{
    const QJsonObject object = Json::parseObject(answer, QStringLiteral("The playlist service's answer"));
    // toArray() turns a missing or wrongly typed member into an empty array, so without this check
    // such an answer would pass for a playlist with no videos.
    if (!object.value(QStringLiteral("contents")).isArray())
        throw QuorError(QStringLiteral("the playlist service's answer has no \"contents\" list"));
    PlaylistDetails details;
    details.title = object.value(QStringLiteral("title"));
    for (const QJsonValue &item : object.value(QStringLiteral("contents")).toArray()) {
        const QJsonValue video = item.toObject().value(QStringLiteral("video"));
        if (!video.isObject())
            throw QuorError(QStringLiteral("an element of the playlist has no \"video\" object"));
        const QJsonObject fields = video.toObject();
        // The values are matched to PlaylistVideo's fields by position, so reordering that struct
        // changes what lands where. "lengthText" is taken as it stands for the display text.
        details.videos.append(
            PlaylistVideo{fields.value(QStringLiteral("videoId")).toString(), fields.value(QStringLiteral("title")),
                          fields.value(QStringLiteral("lengthText")), firstThumbnail(fields), QString()});
    }
    return details;
}

// More lenient than the service's reader: elements that are not objects are skipped, and the
// remaining videos keep their order.
PlaylistDetails readYtDlpListing(const QByteArray &listing)
{
    const QJsonObject object = Json::parseObject(listing, QStringLiteral("yt-dlp's playlist listing"));
    PlaylistDetails details;
    details.title = object.value(QStringLiteral("title"));
    for (const QJsonValue &item : object.value(QStringLiteral("entries")).toArray()) {
        if (!item.isObject())
            continue; // an unavailable video
        const QJsonObject video = item.toObject();
        const QJsonValue duration = video.value(QStringLiteral("duration"));
        // yt-dlp gives the duration as a number of seconds, which becomes display text here: 245
        // gives "04:05". Null, absent or any other type gives "--:--".
        details.videos.append(PlaylistVideo{video.value(QStringLiteral("id")).toString(),
                                            video.value(QStringLiteral("title")),
                                            duration.isDouble() ? QJsonValue(MetadataLookup::formatDuration(duration))
                                                                : QJsonValue(QStringLiteral("--:--")),
                                            firstThumbnail(video), video.value(QStringLiteral("url")).toString()});
    }
    return details;
}

} // namespace PlaylistListing
