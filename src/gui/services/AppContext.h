// What the main window's screens share, made once by the application frame.
#pragma once

#include "desktop/FileLauncher.h"
#include "download/DownloadManager.h"
#include "services/DownloadNotices.h"
#include "services/ToolUpdates.h"
#include "services/UpdateManager.h"
#include "widgets/DownloadBar.h"
#include "widgets/ThumbnailCache.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

// The application's context: the one download engine, the self-update, keeping yt-dlp current,
// the desktop notices of downloads, and the ways out to the desktop (opening files, picking a
// folder). The frame makes it before the main window and hands it to the screens; no screen makes
// any of these itself. Every test double comes in through its Options, at construction.
class AppContext : public QObject
{
    Q_OBJECT

public:
    // Asks the person for a folder, starting in `startFolder` (the folder in use); nothing when
    // they cancel.
    using PickFolder = DownloadBar::PickFolder;

    // The parts of the outside world that tests replace. An empty member stands for the desktop's
    // own.
    struct Hooks
    {
        FileLauncher::Hooks files;
        PickFolder pickFolder;
        UpdateManager::Hooks update;
        DownloadNotices::MakeNotifier makeNotifier;
    };

    struct Options
    {
        DownloadManager::Options engine{};
        // Where the thumbnails are kept; ThumbnailCache::defaultFolder() when empty.
        QString thumbnailFolder;
        ToolUpdates::Options toolUpdates{};
        // Whether the main window asks the update server once, as it opens.
        bool checkForUpdate = true;
        Hooks hooks{};
    };

    AppContext();
    explicit AppContext(Options options, QObject *parent = nullptr);
    ~AppContext() override;

    DownloadManager &engine() { return *m_engine; }
    UpdateManager &updates() { return *m_updates; }
    const FileLauncher &files() const { return m_files; }
    // The downloads list's pictures, fetched once and kept for the next start.
    ThumbnailCache &thumbnails() { return *m_thumbnails; }
    const PickFolder &pickFolder() const { return m_pickFolder; }
    // Null until a main window is attached.
    ToolUpdates *toolUpdates() const { return m_toolUpdates.data(); }

    // The main window the services show their messages in and whose first showing starts the
    // tools' check; it starts the update check, when the options ask for it. A later window
    // takes over from an earlier one.
    void attachWindow(QWidget *window);

    // The folder dialog of the desktop.
    static std::optional<QString> desktopPickFolder(QWidget *parent, const QString &startFolder);

private:
    Options m_options;
    DownloadManager *m_engine;
    UpdateManager *m_updates;
    FileLauncher m_files;
    ThumbnailCache *m_thumbnails;
    PickFolder m_pickFolder;
    QPointer<ToolUpdates> m_toolUpdates;
    QPointer<DownloadNotices> m_notices;
};
