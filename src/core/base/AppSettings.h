#pragma once

#include <QString>

// Built-in settings. Each can be overridden by an environment variable, read at the moment of use,
// so tests can point the application at servers on 127.0.0.1.
namespace AppSettings {

// Base URL of the video site ("https://www.youtube.com"); watch pages live at <base>/watch?v=<id>.
QString videoSiteUrl();        // QUOR_VIDEO_SITE_URL
QString playlistServiceHost(); // QUOR_PLAYLIST_SERVICE_HOST
QString playlistServiceUrl();  // QUOR_PLAYLIST_SERVICE_URL, default "https://" + host
QString playlistServiceKey();  // QUOR_PLAYLIST_SERVICE_KEY, empty when not configured (a secret)
QString releaseApiUrl();       // QUOR_RELEASE_API_URL
QString ffmpegArchiveUrl();    // QUOR_FFMPEG_ARCHIVE_URL, empty on Linux when not configured
QString ffmpegArchiveSha256(); // QUOR_FFMPEG_ARCHIVE_SHA256, empty when none is pinned
QString updateServerUrl();     // QUOR_UPDATE_SERVER_URL, empty when not configured
QString supportUrl();          // QUOR_SUPPORT_URL, the "Buy Me Quors" page; empty when not configured

} // namespace AppSettings
