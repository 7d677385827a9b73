// Finding and linking the yt-dlp, ffmpeg and ffprobe that the system installed.

#include "tools/SystemTools.h"

#include "base/Platform.h"
#include "base/QuorError.h"
#include "base/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace SystemTools {

namespace {

QString findOne(const QString &name, const QStringList &folders, const QString &excludedFolder)
{
    QStringList searched = folders;
    if (searched.isEmpty())
        searched = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // Canonical paths resolve symbolic links and "..", so the excluded folder is recognised even
    // when PATH spells it another way. A folder that does not exist has an empty canonical path,
    // and then nothing is excluded.
    const QString excluded = QFileInfo(excludedFolder).canonicalFilePath();
    searched.removeIf([&excluded](const QString &folder) {
        return !excluded.isEmpty() && QFileInfo(folder).canonicalFilePath() == excluded;
    });
    // findExecutable() searches PATH by itself when it is given an empty list, which would bring
    // back the folder just taken out.
    if (searched.isEmpty())
        return QString();
    const QString found = QStandardPaths::findExecutable(name, searched);
    return found.isEmpty() ? QString() : QFileInfo(found).absoluteFilePath();
}

} // namespace

std::optional<Found> find(const QStringList &folders, const QString &excludedFolder)
{
#if defined(Q_OS_LINUX)
    Found found;
    found.ffmpeg = findOne(Platform::toolFileName(Platform::Tool::Ffmpeg), folders, excludedFolder);
    found.ffprobe = findOne(Platform::toolFileName(Platform::Tool::Ffprobe), folders, excludedFolder);
    // One of the two alone is of no use to the callers, so the pair counts as missing. yt-dlp is
    // looked up afterwards and its path may stay empty.
    if (found.ffmpeg.isEmpty() || found.ffprobe.isEmpty())
        return std::nullopt;
    found.ytDlp = findOne(Platform::toolFileName(Platform::Tool::YtDlp), folders, excludedFolder);
    return found;
#else
    Q_UNUSED(folders);
    Q_UNUSED(excludedFolder);
    return std::nullopt;
#endif
}

void link(const QString &target, const QString &linkPath)
{
    // Made under a fresh name beside the destination, then moved over it in one step.
    const QFileInfo destination(linkPath);
    const QString fresh =
        destination.absolutePath() + QStringLiteral("/.") + destination.fileName() + QStringLiteral(".link");
    // QFile::link() fails when its name is already taken, so a link left by an interrupted run has
    // to go first.
    QFile::remove(fresh);
    if (!QFile::link(target, fresh))
        throw QuorError(QStringLiteral("Cannot create file %1: it could not be linked to %2").arg(linkPath, target));
    try {
        // Until this step the old entry at the destination is untouched; if it fails, only the
        // fresh link has to be removed.
        replaceFile(fresh, linkPath);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
}

} // namespace SystemTools
