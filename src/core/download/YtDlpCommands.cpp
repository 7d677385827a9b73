/*
 * Builds yt-dlp argument lists for looking an address up, listing a playlist, and downloading or
 * resuming. Each argument is an element of its own, so spaces in paths need no quoting. download()
 * and downloadFromInfo() share downloadOptions() and differ only in what they append, while
 * resume() keeps a separate list, so an option meant for every download has to be added in both
 * places. The progress and plan templates come from Progress, which also parses the step lines
 * that YtDlpRun reads back.
 */
#include "download/YtDlpCommands.h"

#include "download/DownloadPrefs.h"
#include "download/Progress.h"

namespace {

// A download's options: everything before what it downloads.
QStringList downloadOptions(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate)
{
    QStringList args;
    if (prefs.isAudio()) {
        // Embedding the cover makes yt-dlp write a picture beside the audio first, which is why
        // WorkFolder passes over pictures when it collects results.
        args << QStringLiteral("--extract-audio") << QStringLiteral("--audio-format") << prefs.downloadFormat
             << QStringLiteral("--audio-quality") << prefs.downloadQuality << QStringLiteral("--embed-thumbnail");
    } else {
        // The height is a sorting preference, not a filter: with "720" yt-dlp takes the tallest
        // video up to 720, or the smallest above it when there is none, so a choice always
        // remains. "bv+ba/b" then merges the best video and audio streams, or falls back to the
        // best single file that has both.
        args << QStringLiteral("-S") << QStringLiteral("height:%1,vcodec,abr").arg(prefs.downloadQuality)
             << QStringLiteral("-f") << QStringLiteral("bv+ba/b") << QStringLiteral("--merge-output-format")
             << prefs.downloadFormat;
    }
    // The user's own yt-dlp configuration is ignored because it could change names, folders or
    // output. "--quiet" silences ordinary messages and "--progress" brings the progress back;
    // "--newline" ends each update with a line break, which reading line by line depends on.
    args << QStringLiteral("--ffmpeg-location") << ffmpegPath << QStringLiteral("--embed-metadata")
         << QStringLiteral("--restrict-filenames") << QStringLiteral("--windows-filenames") << QStringLiteral("-o")
         << outputTemplate << QStringLiteral("--newline") << QStringLiteral("--ignore-errors")
         << QStringLiteral("--no-warnings") << QStringLiteral("--ignore-config") << QStringLiteral("--quiet")
         << QStringLiteral("--progress") << QStringLiteral("--progress-template") << Progress::reportTemplate()
         << QStringLiteral("--progress-template") << Progress::stepTemplate() << QStringLiteral("--print")
         << Progress::planTemplate() << QStringLiteral("--no-playlist");
    return args;
}

} // namespace

namespace YtDlpCommands {

QStringList metadata(const QString &url)
{
    // "-j" prints the description without downloading. "--no-playlist" keeps an address that names
    // both a video and a list to the video alone.
    return {QStringLiteral("-j"),
            QStringLiteral("--ignore-errors"),
            QStringLiteral("--no-warnings"),
            QStringLiteral("--ignore-config"),
            QStringLiteral("--quiet"),
            QStringLiteral("--no-playlist"),
            QStringLiteral("--"),
            url};
}

QStringList download(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                     const QString &url)
{
    QStringList args = downloadOptions(prefs, ffmpegPath, outputTemplate);
    args << QStringLiteral("--") << url;
    return args;
}

QStringList downloadFromInfo(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                             const QString &infoFile)
{
    QStringList args = downloadOptions(prefs, ffmpegPath, outputTemplate);
    // With "-" as the file, yt-dlp reads the description from standard input and waits until that
    // is closed.
    args << QStringLiteral("--load-info-json") << infoFile;
    return args;
}

QStringList resume(const DownloadPrefs &prefs, const QString &ffmpegPath, const QString &outputTemplate,
                   const QString &url)
{
    QStringList args;
    if (prefs.isAudio()) {
        args << QStringLiteral("--extract-audio") << QStringLiteral("--audio-format") << prefs.downloadFormat
             << QStringLiteral("--audio-quality") << prefs.downloadQuality;
    } else {
        const QString &f = prefs.downloadFormat;
        // yt-dlp tries the alternatives from left to right. For "mp4" and "720" the first is
        // "mp4[height<=720]+bestaudio"; the later ones drop the height limit and then the format
        // too, so that a video without a match is still fetched.
        args << QStringLiteral("-f")
             << QStringLiteral("%1[height<=%2]+bestaudio/%1+bestaudio/bestvideo+bestaudio/best")
                    .arg(f, prefs.downloadQuality);
    }
    // "--print title" and "--print thumbnail" on their own would make yt-dlp only simulate the
    // run; "--no-simulate" keeps it downloading. "--continue" picks up the partial files, which it
    // finds only if the output template is that of the earlier run.
    args << QStringLiteral("--ffmpeg-location") << ffmpegPath << QStringLiteral("--continue")
         << QStringLiteral("--embed-metadata") << QStringLiteral("--embed-thumbnail")
         << QStringLiteral("--restrict-filenames") << QStringLiteral("--windows-filenames") << QStringLiteral("-o")
         << outputTemplate << QStringLiteral("--newline") << QStringLiteral("--ignore-errors")
         << QStringLiteral("--no-warnings") << QStringLiteral("--ignore-config") << QStringLiteral("--no-simulate")
         << QStringLiteral("--quiet") << QStringLiteral("--progress") << QStringLiteral("--progress-template")
         << Progress::reportTemplate() << QStringLiteral("--progress-template") << Progress::stepTemplate()
         << QStringLiteral("--print") << Progress::planTemplate() << QStringLiteral("--print")
         << QStringLiteral("title") << QStringLiteral("--print") << QStringLiteral("thumbnail")
         << QStringLiteral("--no-playlist") << QStringLiteral("--") << url;
    return args;
}

QStringList playlistListing(const QString &url)
{
    // "--flat-playlist" lists the entries without looking each video up, and "-J" gives one object
    // for the whole list where "-j" would print one per entry. "--yes-playlist" reads an address
    // naming both a video and a list as the list.
    return {QStringLiteral("--flat-playlist"),
            QStringLiteral("-J"),
            QStringLiteral("--ignore-errors"),
            QStringLiteral("--no-warnings"),
            QStringLiteral("--ignore-config"),
            QStringLiteral("--quiet"),
            QStringLiteral("--yes-playlist"),
            QStringLiteral("--"),
            url};
}

} // namespace YtDlpCommands
