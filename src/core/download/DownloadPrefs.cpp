#include "download/DownloadPrefs.h"

#include "base/Preferences.h"

#include <QDir>

QString DownloadPrefs::downloadFolder() const
{
    return QDir(downloadPath).filePath(QStringLiteral("QUOR"));
}

DownloadPrefs DownloadPrefs::fromPreferences(const Preferences &preferences)
{
    DownloadPrefs prefs;
    prefs.downloadType = preferences.text(QStringLiteral("downloadType"), QStringLiteral("Audio"));
    if (prefs.isAudio()) {
        prefs.downloadQuality = preferences.text(QStringLiteral("audioQuality"), QStringLiteral("320kbps"));
        prefs.downloadFormat = preferences.text(QStringLiteral("audioFormat"), QStringLiteral("mp3"));
    } else {
        prefs.downloadQuality = preferences.text(QStringLiteral("videoQuality"), QStringLiteral("720"));
        prefs.downloadFormat = preferences.text(QStringLiteral("videoFormat"), QStringLiteral("mp4"));
    }
    prefs.downloadPath = preferences.text(QStringLiteral("downloadPath"), QStringLiteral("Downloads"));
    return prefs;
}
