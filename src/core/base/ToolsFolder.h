#pragma once

#include "base/Platform.h"

#include <QString>

#include <optional>

// Whether the tools that the application runs are in its tools folder.
namespace ToolsFolder {

// The tool's full path when its file is there. Otherwise nothing, and the console says
// "<tool> not found at <path>".
std::optional<QString> find(const QString &toolsFolder, Platform::Tool tool);

// True when yt-dlp, ffmpeg and ffprobe are all there.
bool isComplete(const QString &toolsFolder);

} // namespace ToolsFolder
