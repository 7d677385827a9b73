#include "services/AppContext.h"

#include <QFileDialog>

AppContext::AppContext()
    : AppContext(Options{})
{
}

AppContext::AppContext(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_engine(new DownloadManager({}, m_options.engine, this))
    , m_updates(new UpdateManager(m_options.hooks.update, this))
    , m_files(m_options.hooks.files)
    , m_thumbnails(new ThumbnailCache(m_options.thumbnailFolder.isEmpty() ? ThumbnailCache::defaultFolder()
                                                                          : m_options.thumbnailFolder,
                                      ThumbnailCache::defaultKeptFiles, this))
    , m_pickFolder(m_options.hooks.pickFolder ? m_options.hooks.pickFolder : &AppContext::desktopPickFolder)
{
}

// The services that watch the window go before the engine they watch.
AppContext::~AppContext()
{
    delete m_toolUpdates.data();
    delete m_notices.data();
}

void AppContext::attachWindow(QWidget *window)
{
    delete m_toolUpdates.data();
    delete m_notices.data();
    // yt-dlp is checked a little after the window shows, and swapped only while no download runs.
    m_toolUpdates = new ToolUpdates(m_engine, window, m_options.toolUpdates, this);
    // Downloads that end while the window is in the background tell the desktop.
    m_notices = new DownloadNotices(m_engine, window, m_options.hooks.makeNotifier, this);
    if (m_options.checkForUpdate)
        m_updates->checkForUpdate();
}

std::optional<QString> AppContext::desktopPickFolder(QWidget *parent, const QString &startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Save To"), startFolder);
    return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}
