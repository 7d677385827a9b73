#pragma once

#include "base/Result.h"
#include "download/ActiveRuns.h"
#include "download/DownloadEntry.h"
#include "download/DownloadJob.h"
#include "download/DownloadList.h"
#include "download/DownloadPrefs.h"
#include "download/DownloadRunner.h"
#include "download/MetadataLookup.h"
#include "download/PlaylistListing.h"
#include "download/QueueEntry.h"

#include <QHash>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

// The download engine: the list of downloads, a first-in-first-out queue of work and a runner that
// takes up to "concurrentDownloads" jobs at a time (one unless the preference says more). Each
// download is a DownloadJob from its first run to its final status.
// One engine exists per run of the application; screens show its list and call its operations.
//
// This class is the engine's front: each operation hands its work to one of the small classes
// beside it (DownloadList, DownloadRunner, DownloadJob, ActiveRuns, MetadataLookup,
// PlaylistListing, HistoryStore) and keeps only what ties them together.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Pause after each download before the next one starts in its slot.
        std::chrono::milliseconds pauseBetweenDownloads{std::chrono::seconds(5)};
        // Time limit of a metadata lookup or a playlist listing by yt-dlp.
        std::chrono::milliseconds metadataTimeLimit{std::chrono::minutes(2)};
        // Time limit of a request to the playlist service without any data arriving.
        std::chrono::milliseconds serviceTimeLimit{std::chrono::seconds(30)};
        // Milliseconds since 1970-01-01 UTC; the system clock when empty.
        std::function<qint64()> clock;
        // The tools folder; the platform's when empty.
        QString toolsFolder;
    };

    static constexpr std::chrono::minutes lookupReuseLimit = DownloadJob::lookupReuseLimit;

    explicit DownloadManager(std::function<void()> onUpdate = {}, QObject *parent = nullptr);
    DownloadManager(std::function<void()> onUpdate, Options options, QObject *parent = nullptr);
    ~DownloadManager() override;

    // Every download this engine knows, oldest first.
    const QList<DownloadEntry> &downloads() const { return m_list.entries(); }
    // Index of the entry with the id in downloads(), or -1.
    int indexOf(const QString &id) const { return m_list.indexOf(id); }
    bool isDownloading() const { return m_runner.isBusy(); }
    int queuedCount() const { return m_runner.queuedCount(); }
    bool hasActiveProcess(const QString &id) const { return _activeProcesses.isRunning(id); }
    // How far the download's run in this session has got over its whole job (all its streams and
    // yt-dlp's work on the file): while it runs, and after it was paused or stopped. Null when no
    // run of it started since the application started, and once it completed, failed or went.
    const JobProgress *jobProgress(const QString &id) const;
    // True when no download waits in the queue or runs (the runner's pause after its last job
    // included) and no resume is under way: the tools may then change under the engine.
    bool isIdle() const;

    // Adds an address (a single video, or a playlist) with the choices it is to be downloaded with
    // (the preferences of this moment when none are given), and starts it when the runner has a
    // free slot. The choices stay the download's own, whatever the preferences say later.
    QCoro::Task<> addDownload(QString url);
    QCoro::Task<> addDownload(QString url, DownloadPrefs choices);
    // Whether the address is listed already as a download of the type ("Audio", "Video") and the
    // format.
    bool isListed(const QString &url, const QString &type, const QString &format) const
    {
        return m_list.isListed(url, type, format);
    }
    // Addresses being looked up (a video's details, a playlist's list) before their rows appear.
    int lookupCount() const { return m_lookups; }

    // Creates (and hides) the tools folder and yields its path, or why it cannot be had.
    QCoro::Task<Result<QString>> setupExecutables();
    // The preferences that a download added now takes.
    static DownloadPrefs _loadDownloadPrefs();
    // "01:02:05", "04:05" or "--:--" for a value that is not a number of seconds.
    static QString _formatDuration(const QJsonValue &seconds) { return MetadataLookup::formatDuration(seconds); }
    // The runner: works through the queue, starting waiting jobs in every free slot (see
    // DownloadRunner): a download added while others run starts at once when a slot is free.
    QCoro::Task<> _startNextDownload() { return m_runner.run(); }
    // Takes in one line of a running download's standard output.
    void _handleProgress(const QString &id, const QString &line);

    // History: the list as it was at the last change that matters, kept for 24 hours.
    void saveDownloadHistory();
    void loadDownloadHistory();
    void _removeFromDownloadHistory(const QString &id);

    // Control of one download. Pause and stop end its process (and everything it started) and
    // mark it "Paused" or "Cancelled"; resume continues it in the same file; delete removes it from
    // the list, the queue and the stored history.
    void pauseDownload(const QString &id) { stopDownload(id, DownloadStatus::Paused); }
    void cancelDownload(const QString &id) { stopDownload(id, DownloadStatus::Cancelled); }
    QCoro::Task<> resumeDownload(QString id);
    void deleteDownload(const QString &id);

    // Playlists: expands a playlist id into one queued download per video, each with the choices.
    QCoro::Task<> _addPlaylistDownload(QString playlistId, DownloadPrefs choices);
    // The playlist's videos, by the playlist service when a key is configured, else by yt-dlp.
    QCoro::Task<Result<PlaylistDetails>> listPlaylist(QString playlistId);

Q_SIGNALS:
    // Entries [first, first + count) were appended to downloads().
    void entriesAppended(int first, int count);
    // These fields of the entry at the index changed.
    void entryChanged(int index, DownloadList::Changes changes);
    void entryAboutToBeRemoved(int index);
    void entryRemoved(int index);
    // The engine has just become idle (isIdle()).
    void idle();
    // A download failed in a way that a newer yt-dlp often fixes (its reason says so).
    void ytDlpMayBeOutdated();
    // lookupCount() changed.
    void lookupsChanged(int count);
    // A download's run ended as "Completed" or "Failed" (not when it was paused or stopped).
    void downloadEnded(const QString &id, bool succeeded);
    // Something a person asked for ended without a row to say so (a playlist that cannot be listed,
    // a history that cannot be read): the words to show them.
    void requestFailed(const QString &message);

private:
    // The job of a download, made on its first run.
    DownloadJob &jobFor(const QString &id);
    // The runner's job: the first run of a queued download.
    QCoro::Task<> runDownload(QueueEntry queued);
    // Announces how a run ended, forgets a job that cannot run again and saves the history.
    void runEnded(const QString &id, const DownloadJob::End &end);
    // Starts the yt-dlp of a download about to be looked up, when the engine is idle.
    void startAhead(const QString &id, const QString &url, const DownloadPrefs &choices, const QString &tools);
    void stopDownload(const QString &id, DownloadStatus status);
    // Emits idle() when the end of a run or of the runner left the engine idle.
    void noteActivityEnded();
    void notifyUpdate();
    QString makeId();
    qint64 now() const;

    std::function<void()> onUpdate;
    Options m_options;
    DownloadList m_list;
    DownloadRunner m_runner;
    // The running yt-dlp of each download, by id.
    ActiveRuns _activeProcesses{this};
    QHash<QString, DownloadJob *> m_jobs;
    qint64 m_lastIdTime = 0;
    // Resumes from their start until their end (they do not go through the runner).
    int m_resumesUnderWay = 0;
    int m_lookups = 0;
};
