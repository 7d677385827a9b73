#pragma once

#include "download/DownloadPrefs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What one run of yt-dlp for a download needs, worked out when it starts: the program, its
// arguments, the folder the finished files go to and the download's private work folder, where
// yt-dlp writes (see WorkFolder). A first run takes the folder from the preferences (and the
// playlist's title); a resume continues in the folders of the first run.
struct RunPlan
{
    enum class Kind { First, Resume };

    QString ytDlp;
    QStringList arguments;
    QString outputFolder;
    QString workFolder;
    bool audio = false;
    QString format;
    // A first run that loads its lookup's answer: the answer, which the run writes to
    // WorkFolder::lookupAnswerPath before yt-dlp starts. Empty for a run of the address.
    QByteArray lookupAnswer;

    // The plan of the download with the id. For a first run the download folder is created; a
    // resume with an empty `firstFolder` goes where a first run would go now.
    // Throws QuorError when the download folder cannot be created, or for a first run when yt-dlp
    // or ffmpeg is not in the tools folder.
    static RunPlan make(Kind kind, const QString &id, const QString &toolsFolder, const DownloadPrefs &prefs,
                        const QString &address, const std::optional<QString> &playlistTitle,
                        const QString &firstFolder = QString());

    // The same first run, loading the lookup's answer instead of fetching the address: the arguments
    // of YtDlpCommands::downloadFromInfo, all else as it is.
    // The answer reaches yt-dlp as a file in the work folder, or on its standard input (a yt-dlp
    // started before the answer was there, which waits for it).
    enum class AnswerBy { File, Input };
    RunPlan loadingAnswer(const QByteArray &answer, const DownloadPrefs &prefs, const QString &toolsFolder,
                          AnswerBy by = AnswerBy::File) const;

    // Where a download's files go: the download folder, or the playlist's folder directly inside it.
    static QString outputFolderFor(const QString &downloadFolder, const std::optional<QString> &playlistTitle);
    // The yt-dlp output template for a folder (the work folder of a run).
    static QString outputTemplate(const QString &outputFolder);
    // The address a download is fetched from: its "url", or the video site's watch page of its "videoId".
    static QString sourceAddress(const QString &url, const QString &videoId);
};
