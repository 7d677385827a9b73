#pragma once

#include <QString>
#include <QStringList>

// How the media library finds what the download engine wrote: the download folder, the files
// lying directly in it (or in one playlist folder), and its playlist sub-folders.
// Listings are synchronous and in name order (compareNames()), whatever order the file system
// gives; they leave out what a download leaves behind while it runs (isDownloadDebris()) and the
// hidden folders (a name starting with "."), where the engine keeps each download's unfinished files.
namespace MediaScanner {

// The extensions of the audio and video screens (lower case, dot included).
const QStringList &audioExtensions();
const QStringList &videoExtensions();

// The preference "downloadPath"; when it is absent or empty, the engine's default save folder
// (DownloadPrefs::defaultDownloadPath(): the user's Downloads folder, or else "Downloads").
QString _loadDownloadPrefs();

// The download folder: the download path joined with "QUOR", as the download engine writes it.
// A relative path (the "Downloads" fallback) is relative to the working folder.
QString downloadFolder();

// Whether a file name is an unfinished piece of a download: "Title.mp4.part",
// "Title.f137.mp4.ytdl", "Title.temp.mp4", "Title.mp4.part-Frag3", "x.temp" (any letter case).
bool isDownloadDebris(const QString &fileName);

// The order of names in listings: the name before its extension first, then the extension; in
// both, letter case ignored and runs of digits compared as numbers ("Track 2" before "Track 10",
// "Song.mp3" before "Song 2.mp3"). Names equal in that sense fall back to fewer leading zeros
// first, then to a plain comparison, so the order never depends on the file system.
// Negative, zero or positive, like QString::compare.
int compareNames(const QString &a, const QString &b);

// The extension of a file name: from its last dot on, dot included, as written. Empty when the
// name has no dot or its only dot is its first character (".hidden").
QString extensionOf(const QString &fileName);

// The title made from a file's name: the last path component without its extension, with every
// "_" turned into a blank. "My_Song_Live.mp3" -> "My Song Live", "a.b.mp4" -> "a.b".
QString titleFromFileName(const QString &path);

// Full paths of the regular files lying directly in the folder (links followed to their
// targets), keeping only those whose lower-cased extension is in `extensions` unless it is
// empty, and never download debris. In name order. A folder that is missing or cannot be read
// gives an empty list.
QStringList listFiles(const QString &folder, const QStringList &extensions = {});

// Full paths of the folders lying directly in the folder (links followed), hidden ones left out.
// In name order.
QStringList listFolders(const QString &folder);

// The playing time as minutes and two-digit seconds; minutes do not roll over into hours:
// 65,000 ms -> "1:05", 3,725,000 ms -> "62:05". Negative -> "--:--".
QString formatPlayingTime(qint64 milliseconds);

} // namespace MediaScanner
