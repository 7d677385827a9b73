#include "library/MediaScanner.h"

#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "download/DownloadPrefs.h"

#include <QDirIterator>
#include <QFileInfo>

namespace MediaScanner {

namespace {

QStringList listEntries(const QString &folder, QDir::Filters filters)
{
    QStringList paths;
    if (folder.isEmpty())
        return paths;
    const QString base = QFileInfo(folder).absoluteFilePath();
    QDirIterator entries(base, filters | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext())
        paths.append(entries.next());
    return paths;
}

} // namespace

const QStringList &audioExtensions()
{
    static const QStringList extensions{QStringLiteral(".mp3"),  QStringLiteral(".wav"), QStringLiteral(".m4a"),
                                        QStringLiteral(".flac"), QStringLiteral(".aac"), QStringLiteral(".opus")};
    return extensions;
}

const QStringList &videoExtensions()
{
    static const QStringList extensions{QStringLiteral(".mp4"), QStringLiteral(".mkv"), QStringLiteral(".avi"),
                                        QStringLiteral(".mov"), QStringLiteral(".webm")};
    return extensions;
}

QString _loadDownloadPrefs()
{
    return Preferences::instance().text(PreferenceKeys::downloadPath, QStringLiteral("Downloads"));
}

QString downloadFolder()
{
    // The same joining as the download engine's, so both always mean the same folder.
    DownloadPrefs prefs;
    prefs.downloadPath = _loadDownloadPrefs();
    return prefs.downloadFolder();
}

QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot) : QString();
}

QString titleFromFileName(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
#ifdef Q_OS_WIN
    name = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    name.chop(extensionOf(name).size());
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

QStringList listFiles(const QString &folder, const QStringList &extensions)
{
    QStringList files = listEntries(folder, QDir::Files);
    if (!extensions.isEmpty()) {
        files.removeIf([&extensions](const QString &path) {
            const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
            return !extensions.contains(extensionOf(name).toLower());
        });
    }
    return files;
}

QStringList listFolders(const QString &folder)
{
    return listEntries(folder, QDir::Dirs);
}

QString formatPlayingTime(qint64 milliseconds)
{
    if (milliseconds < 0)
        return QStringLiteral("--:--");
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace MediaScanner
