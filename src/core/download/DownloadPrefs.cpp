#include "download/DownloadPrefs.h"

#include "base/PreferenceKeys.h"
#include "base/Preferences.h"

#include <QDir>

QString DownloadPrefs::downloadFolder() const
{
    return QDir(downloadPath).filePath(QStringLiteral("QUOR"));
}

DownloadPrefs DownloadPrefs::fromPreferences(const Preferences &preferences)
{
    DownloadPrefs prefs;
    prefs.downloadType = preferences.text(PreferenceKeys::downloadType, QStringLiteral("Audio"));
    if (prefs.isAudio()) {
        prefs.downloadQuality = preferences.text(PreferenceKeys::audioQuality, QStringLiteral("320k"));
        prefs.downloadFormat = preferences.text(PreferenceKeys::audioFormat, QStringLiteral("mp3"));
    } else {
        prefs.downloadQuality = preferences.text(PreferenceKeys::videoQuality, QStringLiteral("720"));
        prefs.downloadFormat = preferences.text(PreferenceKeys::videoFormat, QStringLiteral("mp4"));
    }
    prefs.downloadPath = preferences.text(PreferenceKeys::downloadPath, QStringLiteral("Downloads"));
    return prefs;
}
