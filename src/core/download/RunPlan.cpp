#include "download/RunPlan.h"

#include "base/AppSettings.h"
#include "base/Platform.h"
#include "base/QuorError.h"
#include "base/SafeFolderName.h"
#include "base/ToolsFolder.h"
#include "download/YtDlpCommands.h"

#include <QDir>
#include <QUrl>

std::optional<RunPlan> RunPlan::make(Kind kind, const QString &toolsFolder, const DownloadPrefs &prefs,
                                     const QString &address, const std::optional<QString> &playlistTitle,
                                     const QString &firstFolder)
{
    RunPlan plan;
    plan.outputFolder = firstFolder;
    if (plan.outputFolder.isEmpty()) {
        const QString folder = prefs.downloadFolder();
        if (kind == Kind::First && !QDir().mkpath(folder))
            throw QuorError(QStringLiteral("The download folder %1 could not be created").arg(folder));
        plan.outputFolder = outputFolderFor(folder, playlistTitle);
    }
    const QString ffmpeg = Platform::toolPath(toolsFolder, Platform::Tool::Ffmpeg);
    const QString outputTemplate = RunPlan::outputTemplate(plan.outputFolder);
    if (kind == Kind::Resume) {
        // A resume runs what is there: a missing ffmpeg is yt-dlp's to report, and the run fails.
        plan.ytDlp = Platform::toolPath(toolsFolder, Platform::Tool::YtDlp);
        plan.arguments = YtDlpCommands::resume(prefs, ffmpeg, outputTemplate, address);
        return plan;
    }
    const std::optional<QString> ytDlp = ToolsFolder::find(toolsFolder, Platform::Tool::YtDlp);
    if (!ytDlp || !ToolsFolder::find(toolsFolder, Platform::Tool::Ffmpeg))
        return std::nullopt;
    plan.ytDlp = *ytDlp;
    plan.arguments = YtDlpCommands::download(prefs, ffmpeg, outputTemplate, address);
    return plan;
}

QString RunPlan::outputFolderFor(const QString &downloadFolder, const std::optional<QString> &playlistTitle)
{
    const QString playlistFolder = playlistTitle ? safeFolderName(*playlistTitle) : QString();
    return playlistFolder.isEmpty() ? downloadFolder : QDir(downloadFolder).filePath(playlistFolder);
}

QString RunPlan::outputTemplate(const QString &outputFolder)
{
    return escapeOutputTemplate(outputFolder) + QStringLiteral("/%(title)s.%(ext)s");
}

QString RunPlan::sourceAddress(const QString &url, const QString &videoId)
{
    if (!url.isEmpty())
        return url;
    if (!videoId.isEmpty())
        return AppSettings::videoSiteUrl() + QStringLiteral("/watch?v=")
            + QString::fromUtf8(QUrl::toPercentEncoding(videoId));
    return QString();
}
