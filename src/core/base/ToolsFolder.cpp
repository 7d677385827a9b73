/*
 * Checks by file presence alone whether the external tools are in place; nothing is started to
 * test them. find() reports a missing tool on the console, while isComplete() stays silent and
 * stops at the first gap.
 */
#include "base/ToolsFolder.h"

#include "base/Console.h"

#include <QFileInfo>

namespace {

QString displayName(Platform::Tool tool)
{
    switch (tool) {
    case Platform::Tool::YtDlp:
        return QStringLiteral("yt-dlp");
    case Platform::Tool::Ffmpeg:
        return QStringLiteral("ffmpeg");
    case Platform::Tool::Ffprobe:
        // Shares the final return, which gives the function a value on every path without a
        // default case.
        break;
    }
    return QStringLiteral("ffprobe");
}

bool isPresent(const QString &path)
{
    // False for a folder of that name as well as for a missing path.
    return QFileInfo(path).isFile();
}

} // namespace

namespace ToolsFolder {

std::optional<QString> find(const QString &toolsFolder, Platform::Tool tool)
{
    const QString path = Platform::toolPath(toolsFolder, tool);
    if (isPresent(path))
        return path;
    consoleLine(displayName(tool) + QStringLiteral(" not found at ") + path);
    return std::nullopt;
}

bool isComplete(const QString &toolsFolder)
{
    for (const Platform::Tool tool : {Platform::Tool::YtDlp, Platform::Tool::Ffmpeg, Platform::Tool::Ffprobe}) {
        if (!isPresent(Platform::toolPath(toolsFolder, tool)))
            return false;
    }
    return true;
}

} // namespace ToolsFolder
