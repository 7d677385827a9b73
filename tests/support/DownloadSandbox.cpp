/*
 * Builds the temporary world of one engine test and looks at what the engine left in it. The
 * constructor fills the tools folder and points the shared preferences at the save folder, so it
 * has to run before an engine is made. The listing methods then read the disk afresh at each call,
 * under "QUOR" in the save folder.
 */
#include "DownloadSandbox.h"

#include "TestEnvironment.h"
#include "base/Preferences.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

DownloadSandbox::DownloadSandbox(const std::function<bool(const QString &toolsFolder)> &makeTools)
    : tools(m_root.filePath(QStringLiteral("tools")))
    , save(m_root.filePath(QStringLiteral("save")))
{
    // An invalid root skips `makeTools`, and either failure leaves isReady() false. The
    // preferences are replaced all the same.
    m_ready = m_root.isValid() && makeTools(tools);
    Preferences::instance().clear();
    Preferences::instance().setText(QStringLiteral("downloadPath"), save);
}

std::unique_ptr<DownloadManager> DownloadSandbox::makeManager(std::chrono::milliseconds pause,
                                                              std::function<void()> onUpdate) const
{
    DownloadManager::Options options;
    options.pauseBetweenDownloads = pause;
    options.toolsFolder = tools;
    return std::make_unique<DownloadManager>(std::move(onUpdate), options);
}

QStringList DownloadSandbox::savedFiles(const QString &folder) const
{
    return QDir(save + QStringLiteral("/QUOR/") + folder).entryList(QDir::Files, QDir::Name);
}

QStringList DownloadSandbox::unfinishedFiles(const QString &folder) const
{
    QStringList names;
    const QDir downloads(save + QStringLiteral("/QUOR/") + folder);
    // Names that start with a dot count as hidden on Unix, so without QDir::Hidden no work folder
    // would be found.
    for (const QString &work : downloads.entryList({QStringLiteral(".quor-*")}, QDir::Dirs | QDir::Hidden))
        names += QDir(downloads.filePath(work)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // Each work folder's list is sorted only in itself: "b" from one and "a", "c" from the next
    // become "a", "b", "c" here.
    names.sort();
    return names;
}

QString DownloadSandbox::unfinishedPath(const QString &name, const QString &folder) const
{
    const QDir downloads(save + QStringLiteral("/QUOR/") + folder);
    for (const QString &work : downloads.entryList({QStringLiteral(".quor-*")}, QDir::Dirs | QDir::Hidden)) {
        if (const QString path = downloads.filePath(work + QLatin1Char('/') + name); QFileInfo::exists(path))
            return path;
    }
    return QString();
}

} // namespace testsupport
