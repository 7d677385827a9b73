// The main window's side of keeping yt-dlp current.
#pragma once

#include "tools/YtDlpUpdater.h"

#include <QObject>
#include <QPointer>

#include <chrono>

class DownloadManager;
class QWidget;

// Ties the yt-dlp updater to the main window and its download engine: when the window first shows,
// it writes the tools' versions to the console ("yt-dlp 2026.12.01, ffmpeg 6.1"), and a little
// later it runs the automatic check (YtDlpUpdater::checkIfDue()); a download that fails in a way a newer
// yt-dlp often fixes runs the failure's check; the swap waits for the engine to be idle; an update
// shows "yt-dlp updated to <version>" in the window's message bar. Nothing here blocks the window,
// and failures only reach the console.
class ToolUpdates : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The updater's own; its isEngineIdle is the engine's isIdle() when empty.
        YtDlpUpdater::Options updater;
        // How long after the window first shows the automatic check runs.
        std::chrono::milliseconds checkDelay{std::chrono::seconds(10)};
    };

    // `window` is watched for its first showing and shows the messages; both are the caller's.
    ToolUpdates(DownloadManager *manager, QWidget *window, QObject *parent = nullptr);
    ToolUpdates(DownloadManager *manager, QWidget *window, Options options, QObject *parent = nullptr);

    // For the settings ("Update yt-dlp now": updater()->checkNow()).
    YtDlpUpdater *updater() const { return m_updater; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleStart();
    // Writes the versions of the tools to the console.
    QCoro::Task<> logVersionsThenCheck();

    QPointer<DownloadManager> m_manager;
    QPointer<QWidget> m_window;
    YtDlpUpdater *m_updater;
    std::chrono::milliseconds m_checkDelay;
    QString m_toolsFolder;
    std::chrono::milliseconds m_versionTimeLimit;
    bool m_scheduled = false;
};
