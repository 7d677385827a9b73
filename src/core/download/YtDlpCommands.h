#pragma once

#include <QStringList>

struct DownloadPrefs;

// The yt-dlp command lines. Each that names an address ends with the end-of-options marker "--" and
// then the address, so an address is never read as an option, whatever it starts with.
namespace YtDlpCommands {

// Looks an address up: one JSON object on standard output.
QStringList metadata(const QString &url);

// Downloads an address with the current preferences, printing progress one line at a time.
QStringList download(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                     const QString &url);

// The same download from a lookup's answer instead of the address: yt-dlp loads the description
// from the file (--load-info-json, in place of "-- <address>") and fetches only the media it names,
// with the same format choice, file names and steps as download().
QStringList downloadFromInfo(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                             const QString &infoFile);

// Continues an earlier download of the same address into the same file.
QStringList resume(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                   const QString &url);

// Lists a playlist without downloading it: one JSON object with its title and entries.
QStringList playlistListing(const QString &url);

} // namespace YtDlpCommands
