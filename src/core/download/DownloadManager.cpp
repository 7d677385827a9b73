#include "download/DownloadManager.h"

#include "base/AppSettings.h"
#include "base/Console.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "base/QuorError.h"
#include "base/SideThread.h"
#include "base/ToolsFolder.h"
#include "download/DownloadHistory.h"
#include "download/FailureReason.h"
#include "download/HistoryStore.h"
#include "download/NewEntries.h"
#include "download/Progress.h"
#include "download/WorkFolder.h"
#include "download/YtDlpCommands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>

#include <future>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

// The history restored on a worker thread by restoreHistoryAhead(), with the text and the time it
// was restored from.
struct AheadRestore
{
    bool read = false; // the file was there and read
    QString stored;
    qint64 now = 0;
    DownloadHistory::Restored restored;
};

// A restore started ahead: its result, once done, and the thread that does it.
struct PendingRestore
{
    std::future<AheadRestore> result; // valid while one waits to be taken
    std::unique_ptr<SideThread> thread;
};

std::mutex aheadMutex;
PendingRestore aheadRestore;

// The restore started ahead, if any, once it is done; taken once.
std::optional<AheadRestore> takeAheadRestore()
{
    PendingRestore pending;
    {
        const std::lock_guard lock(aheadMutex);
        pending = std::move(aheadRestore);
    }
    if (!pending.result.valid())
        return std::nullopt;
    return pending.result.get();
}

} // namespace

void DownloadManager::restoreHistoryAhead()
{
    const QString path = HistoryStore::instance().filePath();
    const qint64 time = QDateTime::currentMSecsSinceEpoch();
    auto restore = std::make_shared<std::packaged_task<AheadRestore()>>([path, time] {
        AheadRestore ahead;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            ahead.read = true;
            ahead.stored = QString::fromUtf8(file.readAll());
            ahead.now = time;
            ahead.restored = DownloadHistory::restore(ahead.stored, time);
        }
        return ahead;
    });
    PendingRestore started;
    started.result = restore->get_future();
    try {
        started.thread = std::make_unique<SideThread>([restore] { (*restore)(); });
    } catch (const std::system_error &) {
        return; // no thread to be had: the history is read when the list loads it
    }
    PendingRestore replaced;
    const std::lock_guard lock(aheadMutex);
    replaced = std::exchange(aheadRestore, std::move(started));
}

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
// ends its process tree without reporting anything back.
DownloadManager::~DownloadManager() = default;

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

bool DownloadManager::isListed(const QString &url, const QString &type, const QString &format) const
{
    for (const DownloadEntry &entry : downloads()) {
        if (entry.text(u"url") != url)
            continue;
        // A download that has not started yet takes the choices of the moment it starts.
        const QString listedType = entry.text(u"downloadType", type);
        const QString listedFormat = entry.text(u"format", format);
        if (listedType == type && listedFormat == format)
            return true;
    }
    return false;
}

QCoro::Task<> DownloadManager::_startNextDownload()
{
    co_await m_runner.run();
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

QCoro::Task<> DownloadManager::addDownload(QString url)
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
        } else {
            co_await _addPlaylistDownload(playlistId);
            if (!self)
                co_return;
        }
    } else {
        // The id is made first: a yt-dlp started during the lookup writes into its work folder.
        const QString id = makeId();
        if (isIdle() && !m_warm) {
            co_await startWarmRun(id, url);
            if (!self)
                co_return;
        }
        const std::optional<LinkMetadata> metadata = co_await _fetchMetadata(url);
        if (!self)
            co_return;
        if (!metadata) {
            std::shared_ptr<WarmRun> warm = takeWarmRun(id);
            endWarmRun(warm, QStringLiteral("the lookup found nothing"));
        }
        consoleLine(QStringLiteral("Metadata: ")
                    + (metadata ? QString::fromUtf8(QJsonDocument(metadata->toJson()).toJson(QJsonDocument::Compact))
                                : QStringLiteral("null")));
        m_list.append({NewEntries::forLink(id, url, metadata)});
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

DownloadManager::WarmRun::~WarmRun()
{
    delete run.data();
}

QCoro::Task<> DownloadManager::startWarmRun(QString id, QString url)
{
    QPointer<DownloadManager> self(this);
    try {
        const QString tools = co_await setupExecutables();
        if (!self)
            co_return;
        const DownloadPrefs prefs = co_await _loadDownloadPrefs();
        // Quietly nothing when a tool is missing: the download's own run reports that.
        if (!self || m_warm || !isIdle() || !ToolsFolder::isComplete(tools))
            co_return;
        const RunPlan plan = RunPlan::make(RunPlan::Kind::First, id, tools, prefs, url, std::nullopt)
                                 .loadingAnswer(QByteArray(), prefs, tools, RunPlan::AnswerBy::Input);
        auto warm = std::make_shared<WarmRun>();
        warm->id = id;
        warm->program = plan.ytDlp;
        warm->arguments = plan.arguments;
        warm->onOutputLine = std::make_shared<YtDlpRun::LineHandler>();
        warm->run = new YtDlpRun(
            plan.ytDlp, plan.arguments,
            [slot = warm->onOutputLine](const QString &line) {
                if (*slot)
                    (*slot)(line);
            },
            this);
        warm->started.emplace(warm->run->run());
        m_warm = std::move(warm);
    } catch (const std::exception &) {
        // Nothing is said here: the download starts yt-dlp itself when its turn comes, and says
        // then what stops it (a missing tool, a folder that cannot be made).
    }
}

void DownloadManager::endWarmRun(std::shared_ptr<WarmRun> &warm, const QString &why)
{
    if (!warm)
        return;
    consoleLine(QStringLiteral("Download %1: the yt-dlp started ahead is not used: %2").arg(warm->id, why));
    warm.reset();
}

std::shared_ptr<DownloadManager::WarmRun> DownloadManager::takeWarmRun(const QString &id)
{
    if (!m_warm || m_warm->id != id)
        return nullptr;
    return std::exchange(m_warm, nullptr);
}

QCoro::Task<QString> DownloadManager::setupExecutables()
{
    const QString folder = m_options.toolsFolder.isEmpty() ? Platform::toolsFolder() : m_options.toolsFolder;
    if (!QDir().mkpath(folder))
        throw QuorError(QStringLiteral("The tools folder %1 could not be created").arg(folder));
    co_await Platform::hideFolder(folder);
    co_return folder;
}

QCoro::Task<std::optional<QString>> DownloadManager::findYtDlp(QString failure)
{
    try {
        co_return ToolsFolder::find(co_await setupExecutables(), Platform::Tool::YtDlp);
    } catch (const std::exception &error) {
        consoleLine(failure + errorText(error));
    }
    co_return std::nullopt;
}

QCoro::Task<DownloadPrefs> DownloadManager::_loadDownloadPrefs()
{
    co_return DownloadPrefs::fromPreferences(Preferences::instance());
}

QCoro::Task<std::optional<LinkMetadata>> DownloadManager::_fetchMetadata(QString url)
{
    const auto timeLimit = m_options.metadataTimeLimit; // the engine may be gone after a wait
    const std::optional<QString> ytDlp = co_await findYtDlp(QStringLiteral("Error fetching metadata: "));
    if (!ytDlp)
        co_return std::nullopt;
    co_return co_await MetadataLookup::run(*ytDlp, url, timeLimit);
}

bool DownloadManager::takeOutputLine(const QString &id, const QString &line)
{
    const Progress::Reading reading = Progress::read(line);
    const int index = indexOf(id);
    const bool tellsAnything = reading.report || reading.step || reading.plan || reading.percent;
    // After a pause or stop, output that was already on its way changes nothing.
    if (!tellsAnything || index < 0 || _activeProcesses.stopRequested(id))
        return reading.showsBytes;
    // A run makes its job's progress as it starts; lines that come without one start it here.
    auto job = m_jobProgress.find(id);
    if (job == m_jobProgress.end())
        job = m_jobProgress.insert(id, JobProgress());
    bool changed = job->take(reading);
    // The history keeps yt-dlp's own percentage of what it is downloading now.
    if (reading.percent) {
        DownloadEntry &entry = m_list.at(index);
        entry.setProgress(*reading.percent);
        entry.setStatus(Progress::statusText(*reading.percent));
        changed = true;
    }
    if (changed)
        m_list.changed(index);
    return reading.showsBytes;
}

const JobProgress *DownloadManager::jobProgress(const QString &id) const
{
    const auto job = m_jobProgress.constFind(id);
    return job == m_jobProgress.cend() ? nullptr : &*job;
}

bool DownloadManager::answerIsFresh(const QueueEntry &job) const
{
    const qint64 age = now() - job.lookedUpAt;
    return !job.lookupAnswer.isEmpty() && age >= 0
        && age <= std::chrono::duration_cast<std::chrono::milliseconds>(lookupReuseLimit).count();
}

QCoro::Task<> DownloadManager::runDownload(QueueEntry job)
{
    QPointer<DownloadManager> self(this);
    // Used below only when it was started for exactly the run planned now; ended otherwise.
    std::shared_ptr<WarmRun> warm = takeWarmRun(job.id);
    std::optional<RunPlan> plan;
    std::optional<RunPlan> addressPlan;
    QString failure;
    try {
        const QString tools = co_await setupExecutables();
        if (!self)
            co_return;
        const DownloadPrefs prefs = co_await _loadDownloadPrefs();
        if (!self)
            co_return;
        plan = RunPlan::make(RunPlan::Kind::First, job.id, tools, prefs, RunPlan::sourceAddress(job.url, job.videoId),
                             job.playlistTitle);
        // Fresh from the lookup, the download loads what the lookup found; the address stays for
        // when that fails.
        if (answerIsFresh(job)) {
            addressPlan = plan;
            plan = plan->loadingAnswer(job.lookupAnswer, prefs, tools);
            const RunPlan byInput =
                addressPlan->loadingAnswer(job.lookupAnswer, prefs, tools, RunPlan::AnswerBy::Input);
            if (warm && warm->run && warm->program == byInput.ytDlp && warm->arguments == byInput.arguments)
                plan = byInput;
            else
                endWarmRun(warm, QStringLiteral("the choices changed"));
        } else {
            endWarmRun(warm, QStringLiteral("the lookup's answer is not used"));
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!plan) {
        // A download that cannot start says why, instead of waiting for ever.
        consoleLine(QStringLiteral("Download %1 could not start: %2").arg(job.id, failure));
        co_await endRun(job.id, std::nullopt, failure);
        co_return;
    }
    // A later resume continues in the same folder, whatever the preferences say by then.
    const int index = indexOf(job.id);
    if (index < 0)
        co_return; // deleted while the run was being prepared
    m_list.at(index).insert(QStringLiteral("outputFolder"), plan->outputFolder);
    // What it downloads as, so that pasting the same address again can be recognised.
    m_list.at(index).insert(QStringLiteral("downloadType"),
                            plan->audio ? QStringLiteral("Audio") : QStringLiteral("Video"));
    m_list.at(index).insert(QStringLiteral("format"), plan->format);
    co_await runPlanned(job.id, *plan, addressPlan, std::move(warm));
}

QCoro::Task<> DownloadManager::runPlanned(QString id, RunPlan plan, std::optional<RunPlan> addressPlan,
                                          std::shared_ptr<WarmRun> warm)
{
    QPointer<DownloadManager> self(this);
    if (const int index = indexOf(id); index >= 0)
        m_list.at(index).remove(u"failureReason");
    std::optional<YtDlpRun::Outcome> outcome;
    QString failure;
    try {
        Attempt run = co_await attempt(id, plan, std::move(warm));
        if (!self)
            co_return;
        if (addressPlan && failedBeforeMedia(id, plan, run)) {
            // Most often the media addresses in the answer no longer work. The address then runs
            // as if the first attempt had not been, in a fresh work folder.
            consoleLine(QStringLiteral("Download %1 could not use its lookup's answer; yt-dlp reads the address again")
                            .arg(id));
            WorkFolder::remove(plan.workFolder);
            plan = *addressPlan;
            run = co_await attempt(id, plan);
            if (!self)
                co_return;
        }
        outcome = run.outcome;
        if (outcome->succeeded && !outcome->stopRequested && indexOf(id) >= 0) {
            const QStringList files = WorkFolder::moveFinishedFiles(plan.workFolder, plan.outputFolder);
            if (const int index = indexOf(id); index >= 0)
                m_list.at(index).insert(QStringLiteral("filePath"), files.first());
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
        if (outcome)
            outcome->succeeded = false;
    }
    if (!self)
        co_return;
    // A deleted download leaves nothing behind; its run ends only now. A work folder with nothing
    // in it (the run wrote nothing to resume from) goes too.
    if (indexOf(id) < 0)
        WorkFolder::remove(plan.workFolder);
    else
        QDir().rmdir(plan.workFolder);
    if (!failure.isEmpty())
        consoleLine(QStringLiteral("Download %1 failed: %2").arg(id, failure));
    co_await endRun(id, outcome, failure);
}

QCoro::Task<DownloadManager::Attempt> DownloadManager::attempt(QString id, RunPlan plan, std::shared_ptr<WarmRun> warm)
{
    QPointer<DownloadManager> self(this);
    if (!QDir().mkpath(plan.workFolder))
        throw QuorError(QStringLiteral("The folder %1 could not be created").arg(plan.workFolder));
    co_await Platform::hideFolder(plan.workFolder);
    if (!self)
        co_return Attempt{};
    // What an interrupted run cut short is made again, never taken for a result.
    WorkFolder::clearInterruptedSteps(plan.workFolder, plan.audio, plan.format);
    // A run after a pause goes on from where the last one got.
    const JobProgress *before = jobProgress(id);
    m_jobProgress.insert(id, JobProgress(plan.audio, before ? before->percent() : 0.0));
    const QString answerPath = WorkFolder::lookupAnswerPath(plan.workFolder);
    // A plan made for a warm run reads the answer from standard input; should that run be gone,
    // nothing runs, and the address takes over as after any failure before media.
    if (warm && !warm->run)
        co_return Attempt{};
    const bool fedAnswer = warm && !plan.lookupAnswer.isEmpty();
    const bool loadsAnswer = !plan.lookupAnswer.isEmpty() && !fedAnswer;
    if (loadsAnswer) {
        QFile answer(answerPath);
        if (!answer.open(QIODevice::WriteOnly) || answer.write(plan.lookupAnswer) != plan.lookupAnswer.size()
            || !answer.flush()) {
            // Nothing ran, nothing was written: the address takes over.
            consoleLine(QStringLiteral("Download %1: the lookup's answer could not be written to %2: %3")
                            .arg(id, answerPath, answer.errorString()));
            answer.remove();
            co_return Attempt{};
        }
    }
    // The answer is only for this run: a resume reads the address, and the folder empties.
    const auto removeAnswer = qScopeGuard([loadsAnswer, answerPath] {
        if (loadsAnswer)
            QFile::remove(answerPath);
    });
    const auto progressed = std::make_shared<bool>(false);
    // A named handler: g++ 12 destroys a lambda written inside a co_await expression twice when the
    // awaited coroutine throws.
    const YtDlpRun::LineHandler progress = [this, id, progressed](const QString &line) {
        if (takeOutputLine(id, line))
            *progressed = true;
    };
    Attempt run;
    if (fedAnswer) {
        *warm->onOutputLine = progress;
        YtDlpRun *started = warm->run.data();
        warm->run = nullptr; // the registry owns it from here
        started->feedInput(plan.lookupAnswer);
        run.outcome = co_await _activeProcesses.adopt(id, started, std::move(*warm->started));
    } else {
        run.outcome = co_await _activeProcesses.run(id, plan, progress);
    }
    run.progressed = *progressed;
    co_return run;
}

bool DownloadManager::failedBeforeMedia(const QString &id, const RunPlan &plan, const Attempt &attempt) const
{
    return !attempt.outcome.succeeded && !attempt.outcome.stopRequested && !attempt.progressed && indexOf(id) >= 0
        && !WorkFolder::holdsMedia(plan.workFolder);
}

QCoro::Task<> DownloadManager::endRun(QString id, std::optional<YtDlpRun::Outcome> outcome, QString failure)
{
    bool mayBeOutdated = false;
    if (const int index = indexOf(id); index >= 0) {
        DownloadEntry &entry = m_list.at(index);
        if (outcome && outcome->stopRequested) {
            // A download stopped by pause or stop keeps its word and shows how far it got.
        } else if (outcome && outcome->succeeded) {
            m_jobProgress.remove(id);
            entry.setStatus(QStringLiteral("Completed"));
            entry.setProgress(std::nullopt);
        } else {
            if (failure.isEmpty() && outcome) {
                failure = FailureReason::fromErrorLine(outcome->errorLine);
                mayBeOutdated = !failure.isEmpty() && FailureReason::suggestsNewerYtDlp(outcome->errorLine);
                if (mayBeOutdated)
                    failure = FailureReason::withNewerYtDlpHint(failure);
            }
            if (failure.isEmpty() && outcome)
                failure = outcome->exitCode >= 0
                    ? QStringLiteral("yt-dlp ended with exit code %1").arg(outcome->exitCode)
                    : QStringLiteral("yt-dlp ended unexpectedly");
            m_jobProgress.remove(id);
            entry.setStatus(QStringLiteral("Failed"));
            entry.setProgress(std::nullopt);
            entry.insert(QStringLiteral("failureReason"), failure);
        }
        m_list.changed(index);
        if (!outcome || !outcome->stopRequested)
            Q_EMIT downloadEnded(id, entry.status() == QLatin1String("Completed"));
    }
    if (mayBeOutdated)
        Q_EMIT ytDlpMayBeOutdated();
    co_await saveDownloadHistory();
}

void DownloadManager::stopDownload(const QString &id, const QString &status)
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
    int index = indexOf(id);
    // One process per download: a download that is still running goes on as it is.
    if (index < 0 || !downloads().at(index).contains(u"file") || hasActiveProcess(id))
        co_return;
    const DownloadEntry &entry = downloads().at(index);
    const QString address = RunPlan::sourceAddress(entry.text(u"url"), entry.text(u"videoId"));
    if (address.isEmpty()) {
        consoleLine(QStringLiteral("Cannot resume download %1: its address is unknown").arg(id));
        co_return;
    }
    const QString firstFolder = entry.text(u"outputFolder");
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
    m_list.at(index).setStatus(QStringLiteral("Resuming..."));
    m_list.changed(index);

    std::optional<RunPlan> plan;
    QString failure;
    try {
        const QString tools = co_await setupExecutables();
        if (!self)
            co_return;
        const DownloadPrefs prefs = co_await _loadDownloadPrefs();
        if (!self || (index = indexOf(id)) < 0)
            co_return;
        std::optional<QString> playlistTitle;
        if (const QJsonValue title = downloads().at(index).value(u"playlistTitle"); title.isString())
            playlistTitle = title.toString();
        plan = RunPlan::make(RunPlan::Kind::Resume, id, tools, prefs, address, playlistTitle, firstFolder);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!plan) {
        consoleLine(QStringLiteral("Download %1 could not resume: %2").arg(id, failure));
        co_await endRun(id, std::nullopt, failure);
        co_return;
    }
    co_await runPlanned(id, *plan);
}

QCoro::Task<> DownloadManager::deleteDownload(QString id)
{
    QPointer<DownloadManager> self(this);
    const int index = indexOf(id);
    if (index < 0)
        co_return;
    // Only what the download left unfinished goes: its work folder with the partial files. A
    // finished file is the user's and stays. A running download removes its folder when its
    // process has ended.
    const bool running = _activeProcesses.contains(id);
    _activeProcesses.forget(id);
    if (!running) {
        if (const QString folder = downloads().at(index).text(u"outputFolder"); !folder.isEmpty())
            WorkFolder::remove(WorkFolder::pathFor(folder, id));
    }
    // The waiting job goes with its entry: a deleted download never runs.
    m_runner.remove(id);
    m_jobProgress.remove(id);
    if (const int at = indexOf(id); at >= 0)
        m_list.removeAt(at);
    co_await _removeFromDownloadHistory(id);
    if (!self)
        co_return;
    notifyUpdate();
}

QCoro::Task<> DownloadManager::saveDownloadHistory()
{
    HistoryStore::instance().write(DownloadHistory::encode(downloads(), now()));
    co_return;
}

QCoro::Task<> DownloadManager::loadDownloadHistory()
{
    std::optional<AheadRestore> ahead = takeAheadRestore();
    // The text read ahead is the stored text, unless this run has read or written the history
    // since (then it is compared below): the file is not read a second time.
    if (ahead && ahead->read)
        HistoryStore::instance().takeRead(ahead->stored);
    const std::optional<QString> stored = HistoryStore::instance().read();
    if (!stored)
        co_return;
    const qint64 time = now();
    // The entries restored ahead, held against the retention time again, are exactly what
    // restore() gives now, when they were restored from this text at or before now.
    const bool aheadHolds = ahead && ahead->read && ahead->stored == *stored && time >= ahead->now;
    const DownloadHistory::Restored restored = aheadHolds
        ? DownloadHistory::restoredLater(std::move(ahead->restored), time)
        : DownloadHistory::restore(*stored, time);
    // What came before a fault is shown; the stored text is left as it is until the next save.
    m_list.append(restored.entries);
    if (restored.error) {
        consoleLine(QStringLiteral("Error loading download history: ") + *restored.error);
        co_return;
    }
    notifyUpdate();
}

QCoro::Task<> DownloadManager::_removeFromDownloadHistory(QString id)
{
    if (const std::optional<QString> stored = HistoryStore::instance().read())
        HistoryStore::instance().write(DownloadHistory::withoutEntry(*stored, id));
    co_return;
}

QCoro::Task<> DownloadManager::_addPlaylistDownload(QString playlistId)
{
    QPointer<DownloadManager> self(this);
    std::optional<PlaylistDetails> details;
    if (AppSettings::playlistServiceKey().isEmpty())
        details = co_await listPlaylist(playlistId);
    else
        details = co_await _fetchPlaylistDetails(playlistId);
    if (!self)
        co_return;
    if (!details) {
        consoleLine(QStringLiteral("Failed to fetch playlist details."));
        co_return;
    }
    const QJsonValue playlistTitle = details->title.isUndefined() ? QJsonValue(QJsonValue::Null) : details->title;
    const std::optional<QString> folderTitle =
        playlistTitle.isString() ? std::optional<QString>(playlistTitle.toString()) : std::nullopt;
    for (const PlaylistVideo &video : details->videos) {
        const QString id = makeId() + (video.videoId.isEmpty() ? QString() : QLatin1Char('_') + video.videoId);
        m_list.append({NewEntries::forPlaylistVideo(id, video, playlistTitle)});
        m_runner.enqueue(QueueEntry{id, video.url, video.videoId, folderTitle});
        notifyUpdate();
    }
}

QCoro::Task<std::optional<PlaylistDetails>> DownloadManager::listPlaylist(QString playlistId)
{
    const auto timeLimit = m_options.metadataTimeLimit; // the engine may be gone after a wait
    const std::optional<QString> ytDlp = co_await findYtDlp(QStringLiteral("Error fetching playlist details: "));
    if (!ytDlp)
        co_return std::nullopt;
    co_return co_await PlaylistListing::fromYtDlp(*ytDlp, playlistId, timeLimit);
}
