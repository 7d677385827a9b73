/*
 * Builds the first state of a row in the downloads list, either from a looked-up link or from one
 * playlist video. Both functions fill the same base keys, with "progress" null, and differ in
 * their status, fallbacks and extra keys. They only return the entry; storing it is up to the
 * caller.
 */
#include "download/NewEntries.h"

namespace {

const QString placeholderThumbnail = QStringLiteral("assets/images/thumb_placeholder.png");

// A member that was absent from the listing reads as undefined, which JSON cannot hold. Null keeps
// the key in the entry with no value.
QJsonValue nullIfUndefined(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

} // namespace

namespace NewEntries {

DownloadEntry forLink(const QString &id, const QString &url, const std::optional<LinkMetadata> &metadata)
{
    DownloadEntry entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("file"), metadata ? metadata->title : QStringLiteral("Unknown"));
    entry.insert(QStringLiteral("duration"), metadata ? metadata->duration : QStringLiteral("--:--"));
    entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
    entry.insert(QStringLiteral("status"), QStringLiteral("Starting..."));
    entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
    // The placeholder stands in when there is no lookup result; a result's own thumbnail is used
    // even when it is empty.
    entry.insert(QStringLiteral("thumbnail"), metadata ? metadata->thumbnailUrl : placeholderThumbnail);
    entry.insert(QStringLiteral("url"), url);
    return entry;
}

DownloadEntry forPlaylistVideo(const QString &id, const PlaylistVideo &video, const QJsonValue &playlistTitle)
{
    DownloadEntry entry;
    entry.insert(QStringLiteral("id"), id);
    entry.insert(QStringLiteral("file"), nullIfUndefined(video.title));
    entry.insert(QStringLiteral("duration"), nullIfUndefined(video.duration));
    entry.insert(QStringLiteral("quality"), QStringLiteral("N/A"));
    entry.insert(QStringLiteral("status"), QStringLiteral("Queued"));
    entry.insert(QStringLiteral("progress"), QJsonValue(QJsonValue::Null));
    entry.insert(QStringLiteral("thumbnail"), video.thumbnail);
    entry.insert(QStringLiteral("playlistTitle"), playlistTitle);
    // These two keys are left out when empty, so a key that is present has a usable value.
    if (!video.videoId.isEmpty())
        entry.insert(QStringLiteral("videoId"), video.videoId);
    if (!video.url.isEmpty())
        entry.insert(QStringLiteral("url"), video.url);
    return entry;
}

} // namespace NewEntries
