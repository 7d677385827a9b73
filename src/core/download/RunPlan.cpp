/*
 * Turns a download's preferences, id and address into the program, arguments and folders of one
 * yt-dlp run. make() settles the output folder first, because the work folder's path is built on
 * it and the output template on the work folder's; the arguments come last, since they need the
 * template. loadingAnswer() then works on a copy of a finished plan and changes only the answer
 * and the arguments. Nothing is started here.
 */
#include "download/RunPlan.h"

#include "base/AppSettings.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "base/SafeFolderName.h"
#include "base/ToolsFolder.h"
#include "download/WorkFolder.h"
#include "download/YtDlpCommands.h"

#include <QDir>
#include <QUrl>

RunPlan RunPlan::make(Kind kind, const QString &id, const QString &toolsFolder, const DownloadPrefs &prefs,
                      const QString &address, const std::optional<QString> &playlistTitle, const QString &firstFolder)
{
    RunPlan plan;
    plan.audio = prefs.isAudio();
    plan.format = prefs.downloadFormat;
    plan.outputFolder = firstFolder;
    if (plan.outputFolder.isEmpty()) {
        const QString folder = prefs.downloadFolder();
        // mkpath also succeeds when the folder is already there. The playlist's folder inside it
        // is not made here.
        if (kind == Kind::First && !QDir().mkpath(folder))
            throw QuorError(QStringLiteral("The download folder %1 could not be created").arg(folder));
        plan.outputFolder = outputFolderFor(folder, playlistTitle);
    }
    const QString ffmpeg = Platform::toolPath(toolsFolder, Platform::Tool::Ffmpeg);
    plan.workFolder = WorkFolder::pathFor(plan.outputFolder, id);
    // The variable hides the static function of the same name, so the call has to be qualified.
    const QString outputTemplate = RunPlan::outputTemplate(plan.workFolder);
    if (kind == Kind::Resume) {
        // A resume runs what is there: a missing ffmpeg is yt-dlp's to report, and the run fails.
        plan.ytDlp = Platform::toolPath(toolsFolder, Platform::Tool::YtDlp);
        plan.arguments = YtDlpCommands::resume(prefs, ffmpeg, outputTemplate, address);
        return plan;
    }
    const std::optional<QString> ytDlp = ToolsFolder::find(toolsFolder, Platform::Tool::YtDlp);
    if (!ytDlp)
        throw QuorError(QStringLiteral("yt-dlp is missing from the tools folder"));
    if (!ToolsFolder::find(toolsFolder, Platform::Tool::Ffmpeg))
        throw QuorError(QStringLiteral("ffmpeg is missing from the tools folder"));
    plan.ytDlp = *ytDlp;
    plan.arguments = YtDlpCommands::download(prefs, ffmpeg, outputTemplate, address);
    return plan;
}

RunPlan RunPlan::loadingAnswer(const QByteArray &answer, const DownloadPrefs &prefs, const QString &toolsFolder,
                               AnswerBy by) const
{
    // The audio flag and the format stay those of the first plan while the arguments are built
    // from `prefs`, so pass the preferences the plan was made with.
    RunPlan plan = *this;
    plan.lookupAnswer = answer;
    plan.arguments = YtDlpCommands::downloadFromInfo(
        prefs, Platform::toolPath(toolsFolder, Platform::Tool::Ffmpeg), outputTemplate(workFolder),
        by == AnswerBy::Input ? QStringLiteral("-") : WorkFolder::lookupAnswerPath(workFolder));
    return plan;
}

QString RunPlan::outputFolderFor(const QString &downloadFolder, const std::optional<QString> &playlistTitle)
{
    // A title that leaves no usable folder name counts as no playlist: the files go straight into
    // the download folder.
    const QString playlistFolder = playlistTitle ? safeFolderName(*playlistTitle) : QString();
    return playlistFolder.isEmpty() ? downloadFolder : QDir(downloadFolder).filePath(playlistFolder);
}

QString RunPlan::outputTemplate(const QString &outputFolder)
{
    // Only the folder is escaped: the title and extension fields must reach yt-dlp intact to be
    // filled in.
    return escapeOutputTemplate(outputFolder) + QStringLiteral("/%(title)s.%(ext)s");
}

QString RunPlan::sourceAddress(const QString &url, const QString &videoId)
{
    if (!url.isEmpty())
        return url;
    // The id is encoded so that it stays one query value: "a&b" becomes "a%26b" and cannot start a
    // second parameter.
    if (!videoId.isEmpty())
        return AppSettings::videoSiteUrl() + QStringLiteral("/watch?v=")
            + QString::fromUtf8(QUrl::toPercentEncoding(videoId));
    return QString();
}
