/*
 * Turns the engine's signals about downloads into desktop notices, one for a single video and one
 * summary for a playlist. Playlist videos wait in a set under their playlist's title from the
 * moment they are appended; an ending or a removal takes the id out, and the summary goes out once
 * the set is empty. Both paths end in show(), which decides whether the person needs telling, and
 * a click on the notice leads back to the window.
 */
#include "services/DownloadNotices.h"

#include "base/PreferenceKeys.h"
#include "base/Preferences.h"
#include "desktop/DesktopNotifier.h"
#include "download/DownloadManager.h"

#include <QWidget>

namespace {

QString playlistText(int completed, int failed)
{
    const int all = completed + failed;
    if (failed == 0)
        return all == 1 ? QStringLiteral("1 video downloaded") : QStringLiteral("All %1 videos downloaded").arg(all);
    if (completed == 0)
        return all == 1 ? QStringLiteral("The video failed") : QStringLiteral("All %1 videos failed").arg(all);
    // Three completed and one failed give "3 of 4 videos downloaded, 1 failed".
    return QStringLiteral("%1 of %2 videos downloaded, %3 failed").arg(completed).arg(all).arg(failed);
}

} // namespace

DownloadNotices::DownloadNotices(DownloadManager *manager, QWidget *window, MakeNotifier makeNotifier, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_window(window)
    , m_makeNotifier(std::move(makeNotifier))
{
    if (!m_makeNotifier)
        m_makeNotifier = [](QObject *owner) { return new DesktopNotifier(owner); };
    connect(manager, &DownloadManager::entriesAppended, this, &DownloadNotices::takeAppended);
    connect(manager, &DownloadManager::downloadEnded, this, &DownloadNotices::takeEnded);
    connect(manager, &DownloadManager::entryAboutToBeRemoved, this, &DownloadNotices::takeRemoved);
}

void DownloadNotices::takeAppended(int first, int count)
{
    if (!m_manager)
        return;
    const QList<DownloadEntry> &entries = m_manager->downloads();
    for (int index = first; index < first + count && index < entries.size(); ++index) {
        const DownloadEntry &entry = entries.at(index);
        // The [] makes the tally at a playlist's first video; later videos with the same title
        // join it, even from another batch.
        if (entry.isPlaylistVideo())
            m_playlists[entry.text(EntryKey::playlistTitle)].waiting.insert(entry.id());
    }
}

void DownloadNotices::takeEnded(const QString &id, bool succeeded)
{
    if (!m_manager)
        return;
    const int index = m_manager->indexOf(id);
    if (index < 0)
        return;
    const DownloadEntry &entry = m_manager->downloads().at(index);
    const QString playlist = entry.text(EntryKey::playlistTitle);
    // contains() comes first because [] would add an empty tally. remove() is true only for an id
    // still waiting, so a video that ends a second time is not counted twice and gets a notice of
    // its own below.
    if (entry.isPlaylistVideo() && m_playlists.contains(playlist) && m_playlists[playlist].waiting.remove(id)) {
        Playlist &tally = m_playlists[playlist];
        ++(succeeded ? tally.completed : tally.failed);
        // This may erase the playlist, after which the reference tally is no longer valid.
        endPlaylistIfDone(playlist);
        return;
    }
    // A single video, or a playlist's video from an earlier session.
    const QString reason = entry.failureReason();
    show({entry.text(EntryKey::title, QStringLiteral("Unknown")),
          succeeded
              ? QStringLiteral("Download completed")
              : (reason.isEmpty() ? QStringLiteral("Download failed") : QStringLiteral("Download failed: ") + reason)});
}

// Runs before the entry leaves the list, so the index still leads to its id and playlist title.
void DownloadNotices::takeRemoved(int index)
{
    if (!m_manager || index < 0 || index >= m_manager->downloads().size())
        return;
    const DownloadEntry &entry = m_manager->downloads().at(index);
    const QString playlist = entry.text(EntryKey::playlistTitle);
    if (!entry.isPlaylistVideo() || !m_playlists.contains(playlist))
        return;
    // A deleted video is no longer waited for; the others may all have ended already.
    if (m_playlists[playlist].waiting.remove(entry.id()))
        endPlaylistIfDone(playlist);
}

void DownloadNotices::endPlaylistIfDone(const QString &title)
{
    // A copy, because the entry is erased before its counts are read. With nothing completed or
    // failed, as when all its videos were deleted while waiting, the playlist ends without a
    // notice.
    const Playlist tally = m_playlists.value(title);
    if (!tally.waiting.isEmpty())
        return;
    m_playlists.remove(title);
    if (tally.completed + tally.failed > 0)
        show({title, playlistText(tally.completed, tally.failed)});
}

void DownloadNotices::show(const Notice &notice)
{
    // Turned off in the settings: read here, so a change counts from the next notice.
    if (Preferences::instance().text(PreferenceKeys::notifications) == QLatin1String("false"))
        return;
    // The person is looking at the window: its row says it already.
    if (m_window && m_window->isActiveWindow())
        return;
    if (!m_notifier) {
        m_notifier = m_makeNotifier(this);
        connect(m_notifier, &DesktopNotifier::activated, this, &DownloadNotices::bringWindowForward);
    }
    m_notifier->notify(notice.title, notice.text);
}

void DownloadNotices::bringWindowForward()
{
    if (!m_window)
        return;
    QWidget *window = m_window->window();
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
