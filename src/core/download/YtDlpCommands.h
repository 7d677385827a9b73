#pragma once

#include <QStringList>

struct DownloadPrefs;

// The yt-dlp command lines. Each ends with the end-of-options marker "--" and then the address,
// so an address is never read as an option, whatever it starts with.
namespace YtDlpCommands {

// Looks an address up: one JSON object on standard output.
QStringList metadata(const QString &url);

// Downloads an address with the current preferences, printing progress one line at a time.
QStringList download(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                     const QString &url);

// Continues an earlier download of the same address into the same file.
QStringList resume(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                   const QString &url);

// Lists a playlist without downloading it: one JSON object with its title and entries.
QStringList playlistListing(const QString &url);

} // namespace YtDlpCommands
