#include "download/WorkFolder.h"

#include "base/QuorError.h"
#include "base/SafeFolderName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Pictures yt-dlp writes to embed them as cover art; they are not a result of their own.
bool isThumbnail(const QFileInfo &file)
{
    static const QStringList pictures = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("webp")};
    return pictures.contains(file.suffix().toLower());
}

QFileInfoList filesIn(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString safeIdPart(const QString &id)
{
    QString safe;
    safe.reserve(id.size());
    for (const QChar c : id) {
        const bool plain =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        safe.append(plain ? c : QLatin1Char('_'));
    }
    return safe.left(100);
}

// The name a finished file gets in the output folder: yt-dlp's, except that a hidden name (from a
// title of dots, or "../x") gets a "_" before it, and a Windows device name ("CON.mp3") the mark a
// folder of that name gets ("CON_.mp3"), so that the file shows and opens everywhere.
QString plainName(const QString &fileName)
{
    QString name = fileName.startsWith(QLatin1Char('.')) ? QLatin1Char('_') + fileName : fileName;
    // Windows takes the part before the first dot for the device.
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    if (safeFolderName(stem) == stem + QLatin1Char('_'))
        name.insert(stem.size(), QLatin1Char('_'));
    return name;
}

} // namespace

namespace WorkFolder {

QString pathFor(const QString &outputFolder, const QString &id)
{
    return QDir(outputFolder).filePath(QStringLiteral(".quor-") + safeIdPart(id));
}

bool isUnfinishedName(const QString &fileName)
{
    static const QRegularExpression unfinished(
        QStringLiteral("(\\.part(-Frag\\d+)?(\\.part)?|\\.ytdl|\\.temp(\\.[^.]+)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    return unfinished.match(fileName).hasMatch();
}

QString lookupAnswerPath(const QString &workFolder)
{
    return QDir(workFolder).filePath(QStringLiteral("lookup.temp.json"));
}

bool holdsMedia(const QString &workFolder)
{
    const QString answer = QFileInfo(lookupAnswerPath(workFolder)).fileName();
    for (const QFileInfo &file : filesIn(workFolder)) {
        const bool bookkeeping = file.fileName() == answer || isThumbnail(file)
            || file.suffix().compare(QLatin1String("ytdl"), Qt::CaseInsensitive) == 0;
        if (!bookkeeping && file.size() > 0)
            return true;
    }
    return false;
}

void clearInterruptedSteps(const QString &workFolder, bool audio, const QString &audioFormat)
{
    const QFileInfoList files = filesIn(workFolder);
    bool sourcePresent = false;
    for (const QFileInfo &file : files) {
        if (!isUnfinishedName(file.fileName()) && !isThumbnail(file)
            && file.suffix().compare(audioFormat, Qt::CaseInsensitive) != 0)
            sourcePresent = true;
    }
    for (const QFileInfo &file : files) {
        const bool stepOutput = file.completeBaseName().endsWith(QLatin1String(".temp"));
        const bool cutConversion =
            audio && sourcePresent && file.suffix().compare(audioFormat, Qt::CaseInsensitive) == 0;
        if (stepOutput || cutConversion)
            QFile::remove(file.filePath());
    }
}

QString freeName(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(fileName)))
        return fileName;
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}

QStringList moveFinishedFiles(const QString &workFolder, const QString &outputFolder)
{
    QStringList moved;
    for (const QFileInfo &file : filesIn(workFolder)) {
        if (isUnfinishedName(file.fileName()) || isThumbnail(file))
            continue;
        // A rename never replaces an existing file: when another one took the free name meanwhile,
        // the next free name is tried.
        const QString name = plainName(file.fileName());
        bool done = false;
        for (int attempt = 0; attempt < 100 && !done; ++attempt) {
            const QString target = QDir(outputFolder).filePath(freeName(outputFolder, name));
            done = QFile::rename(file.filePath(), target);
            if (done)
                moved.append(target);
        }
        if (!done)
            throw QuorError(QStringLiteral("%1 could not be moved into %2").arg(file.fileName(), outputFolder));
    }
    if (moved.isEmpty())
        throw QuorError(QStringLiteral("yt-dlp ended without writing a file"));
    remove(workFolder);
    return moved;
}

bool remove(const QString &workFolder)
{
    QDir dir(workFolder);
    return !dir.exists() || dir.removeRecursively();
}

} // namespace WorkFolder
