/*
 * Turns stored preferences into download settings, replacing a type, quality or format that is not
 * offered with a default. The type is settled first, because it selects both the preference keys
 * to read and the lists and defaults that quality and format are checked against. The lists are
 * static locals returned by reference, so the checks here and callers share one copy. Replaced
 * values are not written back to the preferences.
 */
#include "download/DownloadPrefs.h"

#include "base/Platform.h"
#include "base/PreferenceKeys.h"
#include "base/Preferences.h"

#include <QDir>

#include <algorithm>

namespace {

// Exact, case-sensitive match: "video" is not a video type, so the functions that branch on this
// treat it as audio.
bool isVideo(const QString &type)
{
    return type == QLatin1String("Video");
}

} // namespace

QString DownloadPrefs::downloadFolder() const
{
    // Only builds the path; the folder is not created here.
    return QDir(downloadPath).filePath(QStringLiteral("QUOR"));
}

DownloadPrefs DownloadPrefs::fromPreferences(const Preferences &preferences)
{
    DownloadPrefs prefs;
    // Must be set before the branch below, since isAudio() reads this field.
    prefs.downloadType = validType(preferences.text(PreferenceKeys::downloadType, QString()));
    if (prefs.isAudio()) {
        // An unlisted value takes the default, not the nearest choice: "256k" becomes "320k", not
        // "192k".
        prefs.downloadQuality =
            validQuality(prefs.downloadType, preferences.text(PreferenceKeys::audioQuality, QString()));
        prefs.downloadFormat =
            validFormat(prefs.downloadType, preferences.text(PreferenceKeys::audioFormat, QString()));
    } else {
        prefs.downloadQuality =
            validQuality(prefs.downloadType, preferences.text(PreferenceKeys::videoQuality, QString()));
        prefs.downloadFormat =
            validFormat(prefs.downloadType, preferences.text(PreferenceKeys::videoFormat, QString()));
    }
    prefs.downloadPath = preferences.text(PreferenceKeys::downloadPath, QString());
    if (prefs.downloadPath.isEmpty())
        prefs.downloadPath = defaultDownloadPath();
    return prefs;
}

int DownloadPrefs::concurrentDownloads(const Preferences &preferences)
{
    const std::optional<qint64> stored = preferences.integer(PreferenceKeys::concurrentDownloads);
    if (!stored)
        return 1;
    // Clamped while still 64 bits wide: 4294967298 gives 4, whereas narrowing it to int first
    // would give 2.
    return static_cast<int>(std::clamp<qint64>(*stored, 1, maxConcurrentDownloads));
}

const QStringList &DownloadPrefs::downloadTypes()
{
    // validType() falls back to the first entry, so the list must not be empty, and "Audio" in
    // front matches how qualities() and formats() treat an unknown type.
    static const QStringList types{QStringLiteral("Audio"), QStringLiteral("Video")};
    return types;
}

const QStringList &DownloadPrefs::audioQualities()
{
    static const QStringList qualities{QStringLiteral("320k"), QStringLiteral("192k"), QStringLiteral("128k"),
                                       QStringLiteral("64k")};
    return qualities;
}

const QStringList &DownloadPrefs::videoQualities()
{
    static const QStringList qualities{QStringLiteral("2160"), QStringLiteral("1440"), QStringLiteral("1080"),
                                       QStringLiteral("720"),  QStringLiteral("480"),  QStringLiteral("360"),
                                       QStringLiteral("240"),  QStringLiteral("144")};
    return qualities;
}

const QStringList &DownloadPrefs::audioFormats()
{
    static const QStringList formats{QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("opus")};
    return formats;
}

const QStringList &DownloadPrefs::videoFormats()
{
    static const QStringList formats{QStringLiteral("mp4"), QStringLiteral("mkv")};
    return formats;
}

const QStringList &DownloadPrefs::qualities(const QString &type)
{
    return isVideo(type) ? videoQualities() : audioQualities();
}

const QStringList &DownloadPrefs::formats(const QString &type)
{
    return isVideo(type) ? videoFormats() : audioFormats();
}

QString DownloadPrefs::defaultQuality(const QString &type)
{
    // Must stay one of the type's listed qualities, because validQuality() returns it unchecked.
    return isVideo(type) ? QStringLiteral("720") : QStringLiteral("320k");
}

QString DownloadPrefs::defaultFormat(const QString &type)
{
    return isVideo(type) ? QStringLiteral("mp4") : QStringLiteral("mp3");
}

QString DownloadPrefs::validType(const QString &type)
{
    return downloadTypes().contains(type) ? type : downloadTypes().first();
}

QString DownloadPrefs::validQuality(const QString &type, const QString &quality)
{
    return qualities(type).contains(quality) ? quality : defaultQuality(type);
}

QString DownloadPrefs::validFormat(const QString &type, const QString &format)
{
    return formats(type).contains(format) ? format : defaultFormat(type);
}

QString DownloadPrefs::defaultDownloadPath()
{
    return Platform::downloadsFolderPath().value_or(QStringLiteral("Downloads"));
}
