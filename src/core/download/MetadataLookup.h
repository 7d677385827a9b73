#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// What the lookup of a link yields: the video's title, picture, playing time and a little more.
struct LinkMetadata
{
    QString title;
    QString thumbnailUrl;
    QString duration; // display text, "--:--" when unknown
    QString description;
    QString uploader;
    // yt-dlp's answer as it printed it (in UTF-8, as yt-dlp reads it back), when the answer lists
    // the media: yt-dlp can then download from it without reading the address again. Empty
    // otherwise. Not part of toJson(): it stays with the queued download, never on the entry or in
    // the history.
    QByteArray answer;

    QJsonObject toJson() const;
};

// Looks a link up with yt-dlp (its JSON description of the address) before it is downloaded.
namespace MetadataLookup {

// Runs yt-dlp's lookup. Nothing when yt-dlp fails or does not answer with a JSON object; the
// console says why.
QCoro::Task<std::optional<LinkMetadata>> run(QString ytDlp, QString url, std::chrono::milliseconds timeLimit);

// Reads yt-dlp's answer; members that are absent get fallbacks. Throws QuorError when the answer
// is not a JSON object.
LinkMetadata read(const QByteArray &answer);

// "01:02:05", "04:05" or "--:--" for a value that is not a number of seconds.
QString formatDuration(const QJsonValue &seconds);

} // namespace MetadataLookup
