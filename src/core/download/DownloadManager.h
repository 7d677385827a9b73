#pragma once

#include "download/ActiveRuns.h"
#include "download/DownloadEntry.h"
#include "download/DownloadList.h"
#include "download/DownloadPrefs.h"
#include "download/DownloadRunner.h"
#include "download/JobProgress.h"
#include "download/MetadataLookup.h"
#include "download/PlaylistListing.h"
#include "download/QueueEntry.h"
#include "download/RunPlan.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The download engine: the list of downloads, a first-in-first-out queue of work and a runner that
// takes up to "concurrentDownloads" jobs at a time (one unless the preference says more), runs yt-dlp
// for each and turns its output into progress and a final status.
// One engine exists per run of the application; screens show its list and call its operations.
//
// This class is the engine's front: each operation hands its work to one of the small classes
// beside it (DownloadList, DownloadRunner, YtDlpRun, MetadataLookup, PlaylistListing,
// DownloadHistory) and keeps only what ties them together.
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

    // How long after its lookup a single address still downloads from the lookup's answer (one
    // extraction per download: yt-dlp does not start, fetch and read the page a second time).
    // Sites hand out media addresses that are signed and short-lived, some for minutes only, so a
    // job that waited in the queue longer than this reads the page afresh; a download added to an
    // idle queue starts well within it. The age is measured on Options::clock.
    static constexpr std::chrono::minutes lookupReuseLimit{5};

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

    // Adds an address (a single video, or a playlist) and starts it when the runner has a free slot.
    QCoro::Task<> addDownload(QString url);
    // Whether the address is listed already as a download of the type ("Audio", "Video") and the
    // format; a download that has not started yet counts as one of any type and format.
    bool isListed(const QString &url, const QString &type, const QString &format) const;
    // Addresses being looked up (a video's details, a playlist's list) before their rows appear.
    int lookupCount() const { return m_lookups; }

    // Creates (and hides) the tools folder and yields its path.
    QCoro::Task<QString> setupExecutables();
    // The preferences that the next download uses.
    QCoro::Task<DownloadPrefs> _loadDownloadPrefs();
    // Looks an address up with yt-dlp; nothing when the lookup fails.
    QCoro::Task<std::optional<LinkMetadata>> _fetchMetadata(QString url);
    // "01:02:05", "04:05" or "--:--" for a value that is not a number of seconds.
    static QString _formatDuration(const QJsonValue &seconds) { return MetadataLookup::formatDuration(seconds); }
    // The runner: works through the queue, starting waiting jobs in every free slot (see
    // DownloadRunner): a download added while others run starts at once when a slot is free.
    QCoro::Task<> _startNextDownload();
    // Takes in one line of a running download's standard output.
    void _handleProgress(const QString &id, const QString &line) { takeOutputLine(id, line); }

    // History: the list as it was at the end of the last finished download, kept for 24 hours.
    QCoro::Task<> saveDownloadHistory();
    QCoro::Task<> loadDownloadHistory();
    // Starts reading and parsing the stored history on a worker thread, for the next
    // loadDownloadHistory() to take instead of doing it there: at start-up the window is built on
    // one core while the history is read on another. The text read is the stored text unless this
    // run has read or written the history before the load; the result is taken only while the
    // stored text is still the one it was read from, and is the same as a load would give.
    static void restoreHistoryAhead();
    QCoro::Task<> _removeFromDownloadHistory(QString id);

    // Control of one download. Pause and stop end its process (and everything it started) and
    // mark it "Paused" or "Cancelled"; resume continues it in the same file; delete removes it from
    // the list, the queue and the stored history.
    void pauseDownload(const QString &id) { stopDownload(id, QStringLiteral("Paused")); }
    void cancelDownload(const QString &id) { stopDownload(id, QStringLiteral("Cancelled")); }
    QCoro::Task<> resumeDownload(QString id);
    QCoro::Task<> deleteDownload(QString id);

    // Playlists: expands a playlist id into one queued download per video.
    QCoro::Task<> _addPlaylistDownload(QString playlistId);
    // The playlist service's answer; nothing on any failure.
    QCoro::Task<std::optional<PlaylistDetails>> _fetchPlaylistDetails(QString playlistId)
    {
        return PlaylistListing::fromService(playlistId, m_options.serviceTimeLimit);
    }
    // The same, listed by yt-dlp itself (used when no service key is configured).
    QCoro::Task<std::optional<PlaylistDetails>> listPlaylist(QString playlistId);

Q_SIGNALS:
    // Entries [first, first + count) were appended to downloads().
    void entriesAppended(int first, int count);
    // The entry at the index changed.
    void entryChanged(int index);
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

private:
    // Takes a line of a download's output into its entry and its job's progress; returns whether
    // the line shows that media has arrived (Progress::showsBytes()).
    bool takeOutputLine(const QString &id, const QString &line);
    // The yt-dlp of the tools folder; nothing (and a console line, `failure` and the reason when the
    // tools folder cannot be made) when it is missing.
    QCoro::Task<std::optional<QString>> findYtDlp(QString failure);
    // The runner's job: the first run of a queued download.
    QCoro::Task<> runDownload(QueueEntry job);
    // Runs yt-dlp for the download under its id in its work folder, moves the finished files into
    // the output folder, then sets the final status and saves the history. A plan that loads the
    // lookup's answer and fails before any media arrives (and was not stopped) is followed at once
    // by `addressPlan`, as if it had not run.
    // A yt-dlp started for a download while its address is looked up, when nothing else runs: by
    // the time the answer is there it has loaded itself, and it takes the answer on its standard
    // input. Without it the download would wait a third of a second or more for yt-dlp to start
    // again. It is used only for exactly the run the job's turn then plans; otherwise it is ended.
    struct WarmRun
    {
        QString id;
        QString program;
        QStringList arguments;
        QPointer<YtDlpRun> run; // null once adopted by the registry of running downloads
        std::shared_ptr<YtDlpRun::LineHandler> onOutputLine;
        std::optional<QCoro::Task<YtDlpRun::Outcome>> started;

        WarmRun() = default;
        WarmRun(const WarmRun &) = delete;
        WarmRun &operator=(const WarmRun &) = delete;
        // Ends a run that was not adopted (and with it the coroutine waiting on its process).
        ~WarmRun();
    };
    // Starts the warm run of a download about to be looked up, when the engine is idle.
    QCoro::Task<> startWarmRun(QString id, QString url);
    // The warm run of the id, taken out of the engine; null when there is none.
    std::shared_ptr<WarmRun> takeWarmRun(const QString &id);
    // Ends a warm run that is not used, saying why on the console.
    static void endWarmRun(std::shared_ptr<WarmRun> &warm, const QString &why);
    QCoro::Task<> runPlanned(QString id, RunPlan plan, std::optional<RunPlan> addressPlan = std::nullopt,
                             std::shared_ptr<WarmRun> warm = nullptr);
    // One run of a plan: its work folder made, hidden and cleared of cut steps, the lookup's answer
    // written there for the run (and removed after it), and yt-dlp run until it ends.
    struct Attempt
    {
        YtDlpRun::Outcome outcome;
        bool progressed = false; // a progress line above 0% came
    };
    // With a warm run, the answer is fed to it instead of being written to a file.
    QCoro::Task<Attempt> attempt(QString id, RunPlan plan, std::shared_ptr<WarmRun> warm = nullptr);
    // Whether an attempt failed before it wrote any media, by itself (not stopped, not deleted).
    bool failedBeforeMedia(const QString &id, const RunPlan &plan, const Attempt &attempt) const;
    // Whether the job's lookup answer may be downloaded from now (see lookupReuseLimit).
    bool answerIsFresh(const QueueEntry &job) const;
    // The end of a run (or of a run that could not start, without an outcome): "Completed",
    // "Failed" with its reason, or the word of a pause or stop; then the history is saved.
    QCoro::Task<> endRun(QString id, std::optional<YtDlpRun::Outcome> outcome, QString failure);
    void stopDownload(const QString &id, const QString &status);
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
    qint64 m_lastIdTime = 0;
    // Resumes from their start until their end (they do not go through the runner).
    int m_resumesUnderWay = 0;
    std::shared_ptr<WarmRun> m_warm;
    // What jobProgress() gives, by id. Not stored: the history keeps yt-dlp's own percentage.
    QHash<QString, JobProgress> m_jobProgress;
    int m_lookups = 0;
};
