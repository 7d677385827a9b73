#pragma once

#include <QString>
#include <QStringList>

class Preferences;

// The four values read from the preferences store at the start of every download, and the choices
// the download bar offers for them: one list of valid values per type, shared by the bar and the
// engine, so both read a stored value the same way.
struct DownloadPrefs
{
    QString downloadType;    // "Audio" or "Video"
    QString downloadQuality; // "320k", "720", ...
    QString downloadFormat;  // "mp3", "mp4", ...
    QString downloadPath;    // the chosen save folder; the files go into its "QUOR" sub-folder

    bool isAudio() const { return downloadType == QLatin1String("Audio"); }
    // What a download of these choices asks for, as its Quality cell says it: "720p", "320k".
    QString qualityText() const { return isAudio() ? downloadQuality : downloadQuality + QLatin1Char('p'); }

    // The folder the files are written to: downloadPath joined with "QUOR".
    QString downloadFolder() const;

    // Reads the preferences. A type other than "Audio" or "Video" reads as "Audio"; a quality or
    // format that is not one of its type's choices (a video format "opus", an audio quality "720")
    // reads as that type's default; an absent or empty "downloadPath" as defaultDownloadPath().
    static DownloadPrefs fromPreferences(const Preferences &preferences);

    // How many downloads may run at once, read from "concurrentDownloads" each time a download could
    // start: a number below 1 reads as 1, above maxConcurrentDownloads as that; an absent value or
    // one that is not a whole number as 1.
    static constexpr int maxConcurrentDownloads = 4;
    static int concurrentDownloads(const Preferences &preferences);

    // The choices, in the order the bar lists them. The first type is the default one.
    static const QStringList &downloadTypes();                // "Audio", "Video"
    static const QStringList &audioQualities();               // "320k" ... "64k"
    static const QStringList &videoQualities();               // "2160" ... "144"
    static const QStringList &audioFormats();                 // "mp3", "aac", "opus"
    static const QStringList &videoFormats();                 // "mp4", "mkv"
    static const QStringList &qualities(const QString &type); // the audio ones unless type is "Video"
    static const QStringList &formats(const QString &type);   // likewise
    static QString defaultQuality(const QString &type);       // "320k" for audio, "720" for video
    static QString defaultFormat(const QString &type);        // "mp3" for audio, "mp4" for video

    // The given value when it is one of the type's choices, otherwise the type's default.
    static QString validType(const QString &type);
    static QString validQuality(const QString &type, const QString &quality);
    static QString validFormat(const QString &type, const QString &format);

    // The save folder when none is chosen: the user's Downloads folder, or the relative "Downloads"
    // (under the working folder) only when the system has none.
    static QString defaultDownloadPath();
};
