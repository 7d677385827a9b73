/*
 * Builds the entry a new download starts with, either from the lookup of a single link or from one
 * video of a listed playlist. Both builders fill a fresh DownloadEntry, take the quality text and
 * the kept choices from the same DownloadPrefs, and return the entry by value, so nothing is
 * shared between calls.
 */
#include "download/NewEntries.h"

namespace {

const QString placeholderThumbnail = QStringLiteral("assets/images/thumb_placeholder.png");

// QJsonObject::value() gives Undefined for an absent member, and QJsonObject::insert() takes
// Undefined as a removal. Turning it into null gives the entry an explicit "no value" instead.
QJsonValue nullIfUndefined(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

} // namespace

namespace NewEntries {

DownloadEntry forLink(const QString &id, const QString &url, const std::optional<LinkMetadata> &metadata,
                      const DownloadPrefs &choices)
{
    DownloadEntry entry;
    entry.insert(EntryKey::id, id);
    entry.insert(EntryKey::title, metadata ? metadata->title : QStringLiteral("Unknown"));
    entry.insert(EntryKey::duration, metadata ? metadata->duration : QStringLiteral("--:--"));
    entry.insert(EntryKey::quality, choices.qualityText());
    entry.setStatus(DownloadStatus::Starting);
    entry.insert(EntryKey::progress, QJsonValue(QJsonValue::Null));
    entry.insert(EntryKey::thumbnail, metadata ? metadata->thumbnailUrl : placeholderThumbnail);
    entry.insert(EntryKey::url, url);
    entry.setChoices(choices);
    return entry;
}

DownloadEntry forPlaylistVideo(const QString &id, const PlaylistVideo &video, const QJsonValue &playlistTitle,
                               const DownloadPrefs &choices)
{
    DownloadEntry entry;
    entry.insert(EntryKey::id, id);
    entry.insert(EntryKey::title, nullIfUndefined(video.title));
    entry.insert(EntryKey::duration, nullIfUndefined(video.duration));
    entry.insert(EntryKey::quality, choices.qualityText());
    entry.setStatus(DownloadStatus::Queued);
    entry.insert(EntryKey::progress, QJsonValue(QJsonValue::Null));
    entry.insert(EntryKey::thumbnail, video.thumbnail);
    entry.insert(EntryKey::playlistTitle, playlistTitle);
    // An empty id or address leaves its key out of the entry. A video listed by the playlist
    // service has no address, so it gets no url here.
    if (!video.videoId.isEmpty())
        entry.insert(EntryKey::videoId, video.videoId);
    if (!video.url.isEmpty())
        entry.insert(EntryKey::url, video.url);
    entry.setChoices(choices);
    return entry;
}

} // namespace NewEntries
