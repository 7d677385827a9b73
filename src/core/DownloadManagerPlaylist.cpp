// Playlists: one queued download per video of a playlist.

#include "Console.h"
#include "DownloadManager.h"

QCoro::Task<> DownloadManager::_addPlaylistDownload(QString playlistId)
{
    Q_UNUSED(playlistId);
    consoleLine(QStringLiteral("Failed to fetch playlist details."));
    co_return;
}
