/*
 * Ends the setup with a QuorError naming the folder that must hold the tools.
 */
#include "ToolProvisioner.h"

#include "QuorError.h"

#include <QDir>

ToolProvisioner::ToolProvisioner(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<> ToolProvisioner::_setupExecutables(QString toolsFolder, QString ytDlpPath)
{
    Q_UNUSED(ytDlpPath);
    throw QuorError(QStringLiteral("yt-dlp, ffmpeg and ffprobe must be in %1, and this version cannot fetch them yet.")
                        .arg(QDir::toNativeSeparators(toolsFolder)));
    // Makes this function a coroutine, so the error surfaces when the task is awaited.
    co_return;
}
