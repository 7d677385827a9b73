/*
 * Answers what can be done with one download, known here only by its id, and does it. The queries
 * look the entry up in the manager afresh, so an id that has left the list gives an empty answer
 * instead of a stale entry. fillMenu asks the same queries to decide what to offer, and its
 * actions call the same public methods that can be called without a menu.
 */
#include "widgets/RowActions.h"

#include "base/DetachedTask.h"
#include "desktop/FileLauncher.h"
#include "download/DownloadManager.h"
#include "download/RunPlan.h"
#include "widgets/utils.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

namespace {

// The pointer leads into the manager's list, so it is used at once and not kept across changes to
// that list; nullptr for an unknown id.
const DownloadEntry *entryOf(const DownloadManager *manager, const QString &id)
{
    const int index = manager->indexOf(id);
    return index < 0 ? nullptr : &manager->downloads().at(index);
}

} // namespace

RowActions::RowActions(DownloadManager *manager, FileLauncher files, QWidget *messages)
    : m_manager(manager)
    , m_files(std::move(files))
    , m_messages(messages)
{
}

QString RowActions::finishedFile(const QString &id) const
{
    const DownloadEntry *entry = entryOf(m_manager, id);
    if (!entry)
        return {};
    const QString path = entry->filePath();
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString RowActions::sourceOf(const QString &id) const
{
    const DownloadEntry *entry = entryOf(m_manager, id);
    return entry ? RunPlan::sourceAddress(entry->url(), entry->videoId()) : QString();
}

bool RowActions::canRetry(const QString &id) const
{
    const DownloadEntry *entry = entryOf(m_manager, id);
    return entry && (entry->status() == DownloadStatus::Failed || entry->status() == DownloadStatus::Cancelled);
}

void RowActions::open(const QString &id) const
{
    const QString path = finishedFile(id);
    // Checked again at the click, because the file can vanish after the menu enabled Open.
    if (path.isEmpty()) {
        showMessage(m_messages, QStringLiteral("The file is no longer there"));
        return;
    }
    if (!m_files.openFile(path))
        showMessage(m_messages, QStringLiteral("No program could open the file"));
}

void RowActions::showInFolder(const QString &id) const
{
    const QString path = finishedFile(id);
    if (path.isEmpty()) {
        showMessage(m_messages, QStringLiteral("The file is no longer there"));
        return;
    }
    m_files.showInFolder(path);
}

void RowActions::copyLink(const QString &id) const
{
    const QString address = sourceOf(id);
    if (address.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(address);
    showMessage(m_messages, QStringLiteral("Link copied"));
}

void RowActions::retry(const QString &id) const
{
    startDetached(m_manager->resumeDownload(id), QStringLiteral("Retry"));
}

void RowActions::remove(const QString &id) const
{
    m_manager->deleteDownload(id);
}

void RowActions::fillMenu(QMenu *menu, const QString &id, std::function<void()> removed) const
{
    const DownloadEntry *entry = entryOf(m_manager, id);
    // finishedFile looks only at the path and the disk, so the status is checked here too: an
    // unfinished download enables neither Open nor Show in folder.
    const bool hasFile = entry && entry->status() == DownloadStatus::Completed && !finishedFile(id).isEmpty();
    // The menu is the context of these connections, so they end with it. They hold `this`, so this
    // object has to outlive the menu.
    QAction *open = menu->addAction(QStringLiteral("Open"), menu, [this, id] { this->open(id); });
    open->setEnabled(hasFile);
    QAction *show = menu->addAction(QStringLiteral("Show in folder"), menu, [this, id] { showInFolder(id); });
    show->setEnabled(hasFile);
    QAction *copy = menu->addAction(QStringLiteral("Copy link"), menu, [this, id] { copyLink(id); });
    copy->setEnabled(!sourceOf(id).isEmpty());
    if (canRetry(id))
        menu->addAction(QStringLiteral("Retry"), menu, [this, id] { retry(id); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove from list"), menu, [this, id, removed = std::move(removed)] {
        remove(id);
        // An empty `removed` is allowed; calling one would throw.
        if (removed)
            removed();
    });
}
