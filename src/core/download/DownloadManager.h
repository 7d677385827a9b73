#pragma once

#include "download/DownloadEntry.h"
#include "download/DownloadPrefs.h"
#include "download/QueueEntry.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QProcess;

// What a metadata lookup yields.
struct MediaMetadata
{
    QString title;
    QString thumbnailUrl;
    QString duration;
    QString description;
    QString uploader;

    QJsonObject toJson() const;
};

// The download engine: the list of downloads, a first-in-first-out queue of work and a runner that
// takes one job at a time, runs yt-dlp for it and turns its output into progress and a final status.
// One engine exists per run of the application; screens show its list and call its operations.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Pause after each download before the next one starts.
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

    explicit DownloadManager(std::function<void()> onUpdate = {}, QObject *parent = nullptr);
    DownloadManager(std::function<void()> onUpdate, Options options, QObject *parent = nullptr);
    ~DownloadManager() override;

    // Every download this engine knows, oldest first.
    const QList<DownloadEntry> &downloads() const { return _downloads; }
    // Index of the entry with the id in downloads(), or -1.
    int indexOf(const QString &id) const;
    bool isDownloading() const { return _isDownloading; }
    int queuedCount() const { return static_cast<int>(_downloadQueue.size()); }
    bool hasActiveProcess(const QString &id) const;

    // Adds an address (a single video, or a playlist) and starts the runner when it is idle.
    QCoro::Task<> addDownload(QString url);

    // Creates (and hides) the tools folder and yields its path.
    QCoro::Task<QString> setupExecutables();
    // The yt-dlp of the tools folder; nothing (and a console line) when it is missing.
    QCoro::Task<std::optional<QString>> _findYtDlp();
    // The preferences that the next download uses.
    QCoro::Task<DownloadPrefs> _loadDownloadPrefs();
    // Looks an address up with yt-dlp; nothing when the lookup fails.
    QCoro::Task<std::optional<MediaMetadata>> _fetchMetadata(QString url);
    // "01:02:05", "04:05" or "--:--" for a value that is not a number of seconds.
    static QString _formatDuration(const QJsonValue &seconds);
    // The runner: takes the next job off the queue and runs it.
    QCoro::Task<> _startNextDownload();
    // Takes in one line of a running download's standard output.
    void _handleProgress(const QString &id, const QString &line);

    // Where a download's files go: the download folder, or the playlist's folder directly inside it.
    static QString _outputFolder(const QString &downloadFolder, const std::optional<QString> &playlistTitle);
    // The yt-dlp output template for a folder.
    static QString _outputTemplate(const QString &outputFolder);
    // The address a download is fetched from: its "url", or the watch page of its "videoId".
    static QString _sourceAddress(const QString &url, const QString &videoId);

    // History: the list as it was at the end of the last finished download, kept for 24 hours.
    QCoro::Task<> saveDownloadHistory();
    QCoro::Task<> loadDownloadHistory();
    QCoro::Task<> _removeFromDownloadHistory(QString id);

    // Control of one download. Pause and stop end its process (and everything it started) and
    // mark it "Paused" or "Cancelled"; resume continues it in the same file; delete removes it from
    // the list, the queue and the stored history.
    void pauseDownload(const QString &id);
    void cancelDownload(const QString &id);
    QCoro::Task<> resumeDownload(QString id);
    QCoro::Task<> deleteDownload(QString id);

    // Playlists: expands a playlist id into one queued download per video.
    struct PlaylistVideo
    {
        QString videoId;     // empty when the listing gives none
        QJsonValue title;
        QJsonValue duration; // display text
        QString thumbnail;
        QString url;         // the address the listing gives; empty for the playlist service
    };
    struct PlaylistDetails
    {
        QJsonValue title; // a string, or null when the playlist has none
        QList<PlaylistVideo> videos;
    };
    QCoro::Task<> _addPlaylistDownload(QString playlistId);
    // The playlist service's answer; nothing on any failure.
    QCoro::Task<std::optional<PlaylistDetails>> _fetchPlaylistDetails(QString playlistId);
    // The same, listed by yt-dlp itself (used when no service key is configured).
    QCoro::Task<std::optional<PlaylistDetails>> _listPlaylist(QString playlistId);

Q_SIGNALS:
    // Entries [first, first + count) were appended to downloads().
    void entriesAppended(int first, int count);
    // The entry at the index changed.
    void entryChanged(int index);
    void entryAboutToBeRemoved(int index);
    void entryRemoved(int index);

private:
    struct ActiveProcess
    {
        QPointer<QProcess> process;
        bool stopRequested = false;
    };

    struct RunOutcome
    {
        bool succeeded = false;
        bool stopRequested = false;
    };

    QCoro::Task<> _runDownload(QueueEntry job);
    // Runs yt-dlp for a download: registered under its id, output read as progress, errors logged.
    QCoro::Task<RunOutcome> _runProcess(QString id, QString program, QStringList arguments);
    // "Completed" or "Failed" by the outcome (unless paused or stopped), progress cleared.
    void _finishRun(const QString &id, const RunOutcome &outcome);
    void _appendEntry(const DownloadEntry &entry);
    void _appendEntries(const QList<DownloadEntry> &entries);
    void _removeEntry(int index);
    void _stopDownload(const QString &id, const QString &status);
    void _changed(int index);
    QString _makeId();
    qint64 _now() const;
    QString _toolsFolderPath() const;

    std::function<void()> onUpdate;
    Options _options;
    QList<DownloadEntry> _downloads;
    QList<QueueEntry> _downloadQueue;
    bool _isDownloading = false;
    QHash<QString, ActiveProcess> _activeProcesses;
    qint64 _lastIdTime = 0;
    // Position of each id in _downloads (the first entry with it); rebuilt after a removal.
    mutable QHash<QString, int> _idIndex;
    mutable bool _idIndexValid = false;
};
