/*
 * Gives an engine test its own temporary folder tree, builds engines over it and looks up what
 * their downloads left on disk. The constructor fills the tools folder and points the shared
 * preferences at the save folder. The lookups then read below QUOR in that folder, where .quor-*
 * folders hold unfinished files.
 */
#include "DownloadSandbox.h"

#include "FakeYtDlp.h"
#include "TestEnvironment.h"
#include "base/Preferences.h"

#include <QDir>
#include <QFileInfo>

namespace testsupport {

namespace {

DownloadSandbox::ToolMaker toolMaker(Tools tools)
{
    switch (tools) {
    case Tools::System:
        return linkSystemTools;
    case Tools::Fake:
        return [](const QString &folder) { return makeFakeTools(folder); };
    case Tools::None:
        break;
    }
    return [](const QString &folder) { return QDir().mkpath(folder); };
}

} // namespace

DownloadSandbox::DownloadSandbox(Tools tools)
    : DownloadSandbox(toolMaker(tools))
{
}

DownloadSandbox::DownloadSandbox(const ToolMaker &makeTools)
    : tools(m_root.filePath(QStringLiteral("tools")))
    , save(m_root.filePath(QStringLiteral("save")))
{
    // A failure is only recorded, so a test has to check isReady(); without a valid temporary
    // folder, makeTools is not run.
    m_ready = m_root.isValid() && makeTools(tools);
    // Clearing comes first, or it would wipe the downloadPath set next.
    Preferences::instance().clear();
    Preferences::instance().setText(QStringLiteral("downloadPath"), save);
}

std::unique_ptr<DownloadManager> DownloadSandbox::makeManager(EngineKnobs knobs) const
{
    DownloadManager::Options options;
    options.pauseBetweenDownloads = knobs.pause;
    options.clock = std::move(knobs.clock);
    options.toolsFolder = knobs.toolsFolder.isEmpty() ? tools : knobs.toolsFolder;
    return std::make_unique<DownloadManager>(std::move(knobs.onUpdate), options);
}

QStringList DownloadSandbox::savedFiles(const QString &folder) const
{
    return QDir(save + QStringLiteral("/QUOR/") + folder).entryList(QDir::Files, QDir::Name);
}

QStringList DownloadSandbox::unfinishedFiles(const QString &folder) const
{
    QStringList names;
    const QDir downloads(save + QStringLiteral("/QUOR/") + folder);
    // The leading dot hides these folders on Unix, so without QDir::Hidden they would be left out.
    for (const QString &work : downloads.entryList({QStringLiteral(".quor-*")}, QDir::Dirs | QDir::Hidden))
        names += QDir(downloads.filePath(work)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // Each folder's list is sorted only by itself: b from one and a from the next become a, b
    // here.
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
