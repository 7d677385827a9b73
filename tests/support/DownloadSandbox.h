#pragma once

#include "TestEnvironment.h"
#include "download/DownloadManager.h"

#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

// The knobs of an engine that tests vary; everything else is the product's.
struct EngineKnobs
{
    std::chrono::milliseconds pause{300}; // between one download and the next in its slot
    std::function<void()> onUpdate{};
    std::function<qint64()> clock{}; // the system clock when empty
    QString toolsFolder{};           // the sandbox's when empty
};

// What a sandbox's tools folder is filled with.
enum class Tools {
    System, // links to the system's yt-dlp, ffmpeg and ffprobe (linkSystemTools)
    Fake,   // the fake yt-dlp, ffmpeg and ffprobe (makeFakeTools with its defaults)
    None,   // nothing: every lookup and run of an engine over it fails at once
};

// A place for one engine test: a temporary folder with a tools folder (see Tools, or filled by
// `makeTools`) and a save folder set as "downloadPath" (other preferences cleared).
class DownloadSandbox
{
    QTemporaryDir m_root; // first: the paths below are made from it

public:
    using ToolMaker = std::function<bool(const QString &toolsFolder)>;

    explicit DownloadSandbox(Tools tools = Tools::System);
    explicit DownloadSandbox(const ToolMaker &makeTools);

    bool isReady() const { return m_ready; }
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    const QString tools;
    const QString save;

    // An engine over this sandbox's tools folder (or the knobs' one).
    std::unique_ptr<DownloadManager> makeManager(EngineKnobs knobs = {}) const;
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
