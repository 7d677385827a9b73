#pragma once

#include <QString>
#include <QStringList>

// How the media library finds what the download engine wrote: the download folder, the files
// lying directly in it (or in one playlist folder), and its playlist sub-folders.
// Listings are synchronous and never sorted: entries come in the order the file system gives them.
namespace MediaScanner {

// The extensions of the audio and video screens (lower case, dot included).
const QStringList &audioExtensions();
const QStringList &videoExtensions();

// The preference "downloadPath", or "Downloads" when it is absent.
QString _loadDownloadPrefs();

// The download folder: the download path joined with "QUOR", as the download engine writes it.
// A relative path (the "Downloads" fallback) is relative to the working folder.
QString downloadFolder();

// The extension of a file name: from its last dot on, dot included, as written. Empty when the
// name has no dot or its only dot is its first character (".hidden").
QString extensionOf(const QString &fileName);

// The title made from a file's name: the last path component without its extension, with every
// "_" turned into a blank. "My_Song_Live.mp3" -> "My Song Live", "a.b.mp4" -> "a.b".
QString titleFromFileName(const QString &path);

// Full paths of the regular files lying directly in the folder (links followed to their
// targets), keeping only those whose lower-cased extension is in `extensions` unless it is
// empty. A folder that is missing or cannot be read gives an empty list.
QStringList listFiles(const QString &folder, const QStringList &extensions = {});

// Full paths of the folders lying directly in the folder (links followed), hidden ones included.
QStringList listFolders(const QString &folder);

// The playing time as minutes and two-digit seconds; minutes do not roll over into hours:
// 65,000 ms -> "1:05", 3,725,000 ms -> "62:05". Negative -> "--:--".
QString formatPlayingTime(qint64 milliseconds);

} // namespace MediaScanner
