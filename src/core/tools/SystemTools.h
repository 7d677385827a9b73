// yt-dlp, ffmpeg and ffprobe as the system installed them.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// yt-dlp, ffmpeg and ffprobe as the system's package manager installed them. Only Linux uses them:
// there the tools folder links to the installed ffmpeg and ffprobe instead of unpacking a
// downloaded build, and to all three installed programs when the person chooses them over
// fetched ones (when the fetch failed).
namespace SystemTools {

struct Found
{
    QString ffmpeg;
    QString ffprobe;
    QString ytDlp; // empty when yt-dlp is not installed
};

// ffmpeg and ffprobe when both are found in `folders` (PATH when the list is empty), as absolute
// paths, with yt-dlp when it is found there too. Nothing when ffmpeg or ffprobe is missing, and
// always nothing where the platform does not use system tools. A program found in
// `excludedFolder` (the tools folder itself) does not count.
std::optional<Found> find(const QStringList &folders, const QString &excludedFolder);

// Makes `linkPath` a symbolic link to `target`, replacing whatever is at `linkPath` (a file or an
// earlier link; never written through). Throws QuorError.
void link(const QString &target, const QString &linkPath);

} // namespace SystemTools
