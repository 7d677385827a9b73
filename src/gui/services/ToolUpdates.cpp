// The main window's side of keeping yt-dlp current: when to check, what to show.

#include "services/ToolUpdates.h"

#include "base/Console.h"
#include "base/DetachedTask.h"
#include "base/Platform.h"
#include "download/DownloadManager.h"
#include "tools/ToolVersions.h"
#include "widgets/utils.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

const QString checkDoing = QStringLiteral("The yt-dlp update check");

// The check's result reaches the console inside the updater; here it is only awaited.
QCoro::Task<> runCheck(QCoro::Task<YtDlpUpdater::Result> check)
{
    co_await std::move(check);
}

} // namespace

ToolUpdates::ToolUpdates(DownloadManager *manager, QWidget *window, QObject *parent)
    : ToolUpdates(manager, window, Options(), parent)
{
}

ToolUpdates::ToolUpdates(DownloadManager *manager, QWidget *window, Options options, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_window(window)
    , m_checkDelay(options.checkDelay)
    , m_toolsFolder(options.updater.toolsFolder)
    , m_versionTimeLimit(options.updater.versionTimeLimit)
{
    if (!options.updater.isEngineIdle) {
        options.updater.isEngineIdle = [engine = m_manager] { return !engine || engine->isIdle(); };
    }
    m_updater = new YtDlpUpdater(std::move(options.updater), this);
    if (manager) {
        connect(manager, &DownloadManager::idle, m_updater, &YtDlpUpdater::engineIdle);
        connect(manager, &DownloadManager::ytDlpMayBeOutdated, this,
                [this] { startDetached(runCheck(m_updater->checkAfterFailure()), checkDoing); });
    }
    connect(m_updater, &YtDlpUpdater::updated, this, [this](const QString &version) {
        showMessage(m_window, QStringLiteral("yt-dlp updated to %1").arg(version));
    });
    if (window) {
        window->installEventFilter(this);
        if (window->isVisible())
            scheduleStart();
    }
}

bool ToolUpdates::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show)
        scheduleStart();
    return QObject::eventFilter(watched, event);
}

void ToolUpdates::scheduleStart()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // A while after the window shows, so that no tool (yt-dlp starts a whole Python) competes with
    // the start of the application: first the versions for the log, then the update check.
    QTimer::singleShot(m_checkDelay, this, [this] { startDetached(logVersionsThenCheck(), checkDoing); });
}

QCoro::Task<> ToolUpdates::logVersionsThenCheck()
{
    QPointer<ToolUpdates> self(this);
    const QString toolsFolder = m_toolsFolder.isEmpty() ? Platform::toolsFolder() : m_toolsFolder;
    const ToolVersions::Installed versions = co_await ToolVersions::installed(toolsFolder, m_versionTimeLimit);
    consoleLine(ToolVersions::describe(versions));
    if (!self)
        co_return;
    co_await runCheck(m_updater->checkIfDue());
}
