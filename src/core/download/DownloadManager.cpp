#include "download/DownloadManager.h"

#include "base/AppSettings.h"
#include "base/Console.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "base/QuorError.h"
#include "base/ToolsFolder.h"
#include "download/DownloadHistory.h"
#include "download/HistoryStore.h"
#include "download/NewEntries.h"
#include "download/WorkFolder.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>

DownloadManager::DownloadManager(std::function<void()> onUpdate, QObject *parent)
    : DownloadManager(std::move(onUpdate), Options{}, parent)
{
}

DownloadManager::DownloadManager(std::function<void()> onUpdate, Options options, QObject *parent)
    : QObject(parent)
    , onUpdate(std::move(onUpdate))
    , m_options(std::move(options))
    , m_runner([this](QueueEntry job) { return runDownload(std::move(job)); }, m_options.pauseBetweenDownloads,
               [] { return DownloadPrefs::concurrentDownloads(Preferences::instance()); })
{
    connect(&m_runner, &DownloadRunner::finished, this, &DownloadManager::noteActivityEnded);
    connect(&m_list, &DownloadList::entriesAppended, this, &DownloadManager::entriesAppended);
    connect(&m_list, &DownloadList::entryChanged, this, &DownloadManager::entryChanged);
    connect(&m_list, &DownloadList::entryChanged, this, &DownloadManager::notifyUpdate);
    connect(&m_list, &DownloadList::entryAboutToBeRemoved, this, &DownloadManager::entryAboutToBeRemoved);
    connect(&m_list, &DownloadList::entryRemoved, this, &DownloadManager::entryRemoved);
}

// Running downloads end with the engine: each run is a child of the engine and, when destroyed,
// ends its process tree without reporting anything back. The jobs go first, while the list they
// point into is still there; their coroutines then find them gone.
DownloadManager::~DownloadManager()
{
    qDeleteAll(std::exchange(m_jobs, {}));
}

void DownloadManager::notifyUpdate()
{
    if (onUpdate)
        onUpdate();
}

qint64 DownloadManager::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
}

bool DownloadManager::isIdle() const
{
    return !m_runner.isBusy() && m_runner.queuedCount() == 0 && m_resumesUnderWay == 0;
}

void DownloadManager::noteActivityEnded()
{
    if (isIdle())
        Q_EMIT idle();
}

QString DownloadManager::makeId()
{
    // Two downloads added within one millisecond still get different ids.
    qint64 time = now();
    if (time <= m_lastIdTime)
        time = m_lastIdTime + 1;
    m_lastIdTime = time;
    return QString::number(time);
}

DownloadPrefs DownloadManager::_loadDownloadPrefs()
{
    return DownloadPrefs::fromPreferences(Preferences::instance());
}

QCoro::Task<> DownloadManager::addDownload(QString url)
{
    return addDownload(std::move(url), _loadDownloadPrefs());
}

QCoro::Task<> DownloadManager::addDownload(QString url, DownloadPrefs choices)
{
    QPointer<DownloadManager> self(this);
    // From here until its rows are there, the address counts as looked up.
    Q_EMIT lookupsChanged(++m_lookups);
    const auto lookedUp = qScopeGuard([this, self] {
        if (self)
            Q_EMIT lookupsChanged(--m_lookups);
    });
    if (url.contains(QLatin1String("playlist?list="))) {
        const QString playlistId =
            QUrlQuery(QUrl(url).query()).queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded);
        if (playlistId.isEmpty()) {
            consoleLine(QStringLiteral("Invalid playlist URL"));
            Q_EMIT requestFailed(QStringLiteral("This playlist address names no playlist."));
        } else {
            co_await _addPlaylistDownload(playlistId, choices);
            if (!self)
                co_return;
        }
    } else {
        // The id is made first: a yt-dlp started during the lookup writes into its work folder.
        const QString id = makeId();
        const Result<QString> tools = co_await setupExecutables();
        if (!self)
            co_return;
        if (tools)
            startAhead(id, url, choices, *tools);
        std::optional<LinkMetadata> metadata;
        // A missing yt-dlp is said by find(); the download's run fails for it too.
        if (!tools)
            consoleLine(QStringLiteral("Error fetching metadata: ") + tools.error());
        else if (const std::optional<QString> ytDlp = ToolsFolder::find(*tools, Platform::Tool::YtDlp))
            metadata = co_await MetadataLookup::run(*ytDlp, url, m_options.metadataTimeLimit);
        if (!self)
            co_return;
        if (!metadata) {
            std::shared_ptr<ActiveRuns::Ahead> ahead = _activeProcesses.takeAhead(id);
            ActiveRuns::endAhead(ahead, QStringLiteral("the lookup found nothing"));
        }
        consoleLine(QStringLiteral("Metadata: ")
                    + (metadata ? QString::fromUtf8(QJsonDocument(metadata->toJson()).toJson(QJsonDocument::Compact))
                                : QStringLiteral("null")));
        m_list.append({NewEntries::forLink(id, url, metadata, choices)});
        QueueEntry job{id, url, {}, std::nullopt};
        if (metadata) {
            job.lookupAnswer = metadata->answer;
            job.lookedUpAt = now();
        }
        m_runner.enqueue(job);
    }
    notifyUpdate();
    _startNextDownload();
}

void DownloadManager::startAhead(const QString &id, const QString &url, const DownloadPrefs &choices,
                                 const QString &tools)
{
    // Only when nothing else runs; quietly nothing when a tool is missing: the download's own run
    // reports that.
    if (_activeProcesses.hasAhead() || !isIdle() || !ToolsFolder::isComplete(tools))
        return;
    try {
        const RunPlan plan = RunPlan::make(RunPlan::Kind::First, id, tools, choices, url, std::nullopt)
                                 .loadingAnswer(QByteArray(), choices, tools, RunPlan::AnswerBy::Input);
        _activeProcesses.startAhead(id, plan);
    } catch (const std::exception &) {
        // Nothing is said here: the download starts yt-dlp itself when its turn comes, and says
        // then what stops it (a folder that cannot be made).
    }
}

QCoro::Task<Result<QString>> DownloadManager::setupExecutables()
{
    const QString folder = m_options.toolsFolder.isEmpty() ? Platform::toolsFolder() : m_options.toolsFolder;
    if (!QDir().mkpath(folder))
        co_return Failure{QStringLiteral("The tools folder %1 could not be created").arg(folder)};
    co_await Platform::hideFolder(folder);
    co_return folder;
}

DownloadJob &DownloadManager::jobFor(const QString &id)
{
    DownloadJob *&job = m_jobs[id];
    if (!job)
        job = new DownloadJob(id, {m_list, _activeProcesses, [this] { return now(); }});
    return *job;
}

const JobProgress *DownloadManager::jobProgress(const QString &id) const
{
    const DownloadJob *job = m_jobs.value(id);
    return job ? job->progress() : nullptr;
}

void DownloadManager::_handleProgress(const QString &id, const QString &line)
{
    if (indexOf(id) >= 0)
        jobFor(id).takeOutputLine(line);
}

QCoro::Task<> DownloadManager::runDownload(QueueEntry queued)
{
    QPointer<DownloadManager> self(this);
    // Used only when the job loads the lookup's answer; ended otherwise.
    std::shared_ptr<ActiveRuns::Ahead> ahead = _activeProcesses.takeAhead(queued.id);
    Result<QString> tools = co_await setupExecutables();
    if (!self || indexOf(queued.id) < 0)
        co_return; // deleted while the run was being prepared
    const QString id = queued.id;
    const DownloadJob::End end = co_await jobFor(id).runFirst(std::move(queued), std::move(tools), std::move(ahead));
    if (self)
        runEnded(id, end);
}

void DownloadManager::runEnded(const QString &id, const DownloadJob::End &end)
{
    if (end.listed && !end.stopped)
        Q_EMIT downloadEnded(id, end.succeeded);
    // A job that cannot run again goes; a paused or stopped one keeps how far it got.
    if (!end.listed || !end.stopped) {
        if (DownloadJob *job = m_jobs.take(id))
            job->deleteLater();
    }
    if (end.mayBeOutdated)
        Q_EMIT ytDlpMayBeOutdated();
    saveDownloadHistory();
}

void DownloadManager::stopDownload(const QString &id, DownloadStatus status)
{
    if (!_activeProcesses.contains(id))
        return;
    _activeProcesses.stop(id);
    if (const int index = indexOf(id); index >= 0) {
        m_list.at(index).setStatus(status);
        m_list.changed(index);
    }
}

QCoro::Task<> DownloadManager::resumeDownload(QString id)
{
    QPointer<DownloadManager> self(this);
    const int index = indexOf(id);
    // One process per download: a download that is still running goes on as it is.
    if (index < 0 || !downloads().at(index).contains(EntryKey::title) || hasActiveProcess(id))
        co_return;
    const DownloadEntry &entry = downloads().at(index);
    if (RunPlan::sourceAddress(entry.url(), entry.videoId()).isEmpty()) {
        consoleLine(QStringLiteral("Cannot resume download %1: its address is unknown").arg(id));
        co_return;
    }
    // From here until its end the resume keeps the engine from being idle.
    ++m_resumesUnderWay;
    const auto resumeEnded = qScopeGuard([this, self] {
        if (!self)
            return;
        --m_resumesUnderWay;
        noteActivityEnded();
    });
    // Resuming a download that still waits in the queue starts it now, once.
    m_runner.remove(id);
    m_list.at(index).setStatus(DownloadStatus::Resuming);
    m_list.changed(index);
    Result<QString> tools = co_await setupExecutables();
    if (!self || indexOf(id) < 0)
        co_return;
    const DownloadJob::End end = co_await jobFor(id).runResume(std::move(tools));
    if (self)
        runEnded(id, end);
}

void DownloadManager::deleteDownload(const QString &id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    // Only what the download left unfinished goes: its work folder with the partial files. A
    // finished file is the user's and stays. A running download removes its folder when its
    // process has ended.
    const bool running = _activeProcesses.contains(id);
    _activeProcesses.forget(id);
    if (!running) {
        if (const QString folder = downloads().at(index).outputFolder(); !folder.isEmpty())
            WorkFolder::remove(WorkFolder::pathFor(folder, id));
        if (DownloadJob *job = m_jobs.take(id))
            job->deleteLater();
    }
    // The waiting job goes with its entry: a deleted download never runs.
    m_runner.remove(id);
    m_list.removeAt(index);
    _removeFromDownloadHistory(id);
    notifyUpdate();
}

void DownloadManager::saveDownloadHistory()
{
    HistoryStore::instance().write(DownloadHistory::encode(downloads(), now()));
}

void DownloadManager::loadDownloadHistory()
{
    const std::optional<DownloadHistory::Restored> restored = HistoryStore::instance().restore(now());
    if (!restored)
        return;
    // What came before a fault is shown; the stored text is left as it is until the next save.
    m_list.append(restored->entries);
    if (restored->error) {
        consoleLine(QStringLiteral("Error loading download history: ") + *restored->error);
        Q_EMIT requestFailed(QStringLiteral("Part of the download history could not be read: ") + *restored->error);
        return;
    }
    notifyUpdate();
}

void DownloadManager::_removeFromDownloadHistory(const QString &id)
{
    const std::optional<QString> stored = HistoryStore::instance().read();
    if (!stored)
        return;
    try {
        HistoryStore::instance().write(DownloadHistory::withoutEntry(*stored, id));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error saving download history: ") + errorText(error));
    }
}

QCoro::Task<> DownloadManager::_addPlaylistDownload(QString playlistId, DownloadPrefs choices)
{
    QPointer<DownloadManager> self(this);
    const Result<PlaylistDetails> details = co_await listPlaylist(playlistId);
    if (!self)
        co_return;
    if (!details) {
        consoleLine(QStringLiteral("Failed to fetch playlist details."));
        Q_EMIT requestFailed(QStringLiteral("Could not list the playlist: ") + details.error());
        co_return;
    }
    if (details->videos.isEmpty()) {
        Q_EMIT requestFailed(QStringLiteral("The playlist has no videos to download."));
        co_return;
    }
    const QJsonValue playlistTitle = details->title.isUndefined() ? QJsonValue(QJsonValue::Null) : details->title;
    const std::optional<QString> folderTitle =
        playlistTitle.isString() ? std::optional<QString>(playlistTitle.toString()) : std::nullopt;
    for (const PlaylistVideo &video : details->videos) {
        const QString id = makeId() + (video.videoId.isEmpty() ? QString() : QLatin1Char('_') + video.videoId);
        m_list.append({NewEntries::forPlaylistVideo(id, video, playlistTitle, choices)});
        m_runner.enqueue(QueueEntry{id, video.url, video.videoId, folderTitle});
        notifyUpdate();
    }
}

QCoro::Task<Result<PlaylistDetails>> DownloadManager::listPlaylist(QString playlistId)
{
    const auto options = m_options; // the engine may be gone after a wait
    if (!AppSettings::playlistServiceKey().isEmpty())
        co_return co_await PlaylistListing::fromService(playlistId, options.serviceTimeLimit);
    const Result<QString> tools = co_await setupExecutables();
    if (!tools) {
        consoleLine(QStringLiteral("Error fetching playlist details: ") + tools.error());
        co_return Failure{tools.error()};
    }
    const std::optional<QString> ytDlp = ToolsFolder::find(*tools, Platform::Tool::YtDlp);
    if (!ytDlp)
        co_return Failure{QStringLiteral("yt-dlp is missing from the tools folder")};
    co_return co_await PlaylistListing::fromYtDlp(*ytDlp, playlistId, options.metadataTimeLimit);
}
