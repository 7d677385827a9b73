#pragma once

#include "download/DownloadEntry.h"
#include "download/MetadataLookup.h"
#include "download/PlaylistListing.h"

#include <optional>

// The entries that new downloads start with in the downloads list. Each keeps the choices it was
// added with, and its Quality cell says what it asks for ("720p", "320k").
namespace NewEntries {

// A single address, "Starting...", described by its lookup; fallbacks when the lookup found nothing.
DownloadEntry forLink(const QString &id, const QString &url, const std::optional<LinkMetadata> &metadata,
                      const DownloadPrefs &choices);

// One video of a playlist, "Queued", remembering the playlist's title (or null).
DownloadEntry forPlaylistVideo(const QString &id, const PlaylistVideo &video, const QJsonValue &playlistTitle,
                               const DownloadPrefs &choices);

} // namespace NewEntries
