#pragma once

#include "base/Result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// One video of a listed playlist.
struct PlaylistVideo
{
    QString videoId; // empty when the listing gives none
    QJsonValue title;
    QJsonValue duration; // display text
    QString thumbnail;
    QString url; // the address the listing gives; empty for the playlist service
};

// A listed playlist: its title (a string, or null when it has none) and its videos in order.
struct PlaylistDetails
{
    QJsonValue title;
    QList<PlaylistVideo> videos;
};

// Lists the videos of a playlist, by the playlist service (when a key is configured) or by yt-dlp.
// Each yields the failure's reason on any failure, and the console says it too; the service key
// never appears in either.
namespace PlaylistListing {

QCoro::Task<Result<PlaylistDetails>> fromService(QString playlistId, std::chrono::milliseconds stallLimit);
QCoro::Task<Result<PlaylistDetails>> fromYtDlp(QString ytDlp, QString playlistId, std::chrono::milliseconds timeLimit);

// The readers of the two answers. Throw QuorError when the answer does not have the expected shape.
PlaylistDetails readServiceAnswer(const QByteArray &answer);
PlaylistDetails readYtDlpListing(const QByteArray &listing);

} // namespace PlaylistListing
