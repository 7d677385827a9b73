#pragma once

#include <QString>

class Preferences;

// The four values read from the preferences store at the start of every download.
struct DownloadPrefs
{
    QString downloadType;    // "Audio" or "Video"
    QString downloadQuality; // "320k", "720", ...
    QString downloadFormat;  // "mp3", "mp4", ...
    QString downloadPath;    // the chosen save folder; the files go into its "QUOR" sub-folder

    bool isAudio() const { return downloadType == QLatin1String("Audio"); }

    // The folder the files are written to: downloadPath joined with "QUOR".
    QString downloadFolder() const;

    static DownloadPrefs fromPreferences(const Preferences &preferences);
};
