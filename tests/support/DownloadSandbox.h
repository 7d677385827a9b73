#pragma once

#include "TestEnvironment.h"
#include "download/DownloadManager.h"

#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

// A place for one engine test: a temporary folder with a tools folder linked to the system's
// yt-dlp, ffmpeg and ffprobe (or filled by `makeTools`, e.g. with makeFakeTools), and a save
// folder set as "downloadPath" (other preferences cleared).
class DownloadSandbox
{
    QTemporaryDir m_root; // first: the paths below are made from it

public:
    explicit DownloadSandbox(const std::function<bool(const QString &toolsFolder)> &makeTools = linkSystemTools);

    bool isReady() const { return m_ready; }
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    const QString tools;
    const QString save;

    // An engine over this sandbox's tools folder, with a short pause between downloads.
    std::unique_ptr<DownloadManager> makeManager(std::chrono::milliseconds pause = std::chrono::milliseconds(300),
                                                 std::function<void()> onUpdate = {}) const;
    // The files in the download folder (or a folder inside it), by name.
    QStringList savedFiles(const QString &folder = QString()) const;
    // The files that downloads left unfinished in their work folders inside the download folder
    // (or a folder inside it), by name.
    QStringList unfinishedFiles(const QString &folder = QString()) const;
    // The path of an unfinished file of that name, or empty when there is none.
    QString unfinishedPath(const QString &name, const QString &folder = QString()) const;

private:
    bool m_ready = false;
};

} // namespace testsupport
