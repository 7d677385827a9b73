#include "download/DownloadJob.h"

#include "base/Console.h"
#include "base/Platform.h"
#include "base/Preferences.h"
#include "base/QuorError.h"
#include "download/FailureReason.h"
#include "download/Progress.h"
#include "download/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>

DownloadJob::DownloadJob(QString id, Engine engine, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_engine(std::move(engine))
{
}

DownloadEntry *DownloadJob::entry()
{
    const int index = m_engine.list.indexOf(m_id);
    return index < 0 ? nullptr : &m_engine.list.at(index);
}

void DownloadJob::changed(DownloadList::Changes changes)
{
    if (const int index = m_engine.list.indexOf(m_id); index >= 0)
        m_engine.list.changed(index, changes);
}

DownloadPrefs DownloadJob::choices()
{
    const DownloadEntry *download = entry();
    std::optional<DownloadPrefs> own = download ? download->choices() : std::nullopt;
    return own ? *own : DownloadPrefs::fromPreferences(Preferences::instance());
}

bool DownloadJob::takeOutputLine(const QString &line)
{
    const Progress::Reading reading = Progress::read(line);
    const bool tellsAnything = reading.report || reading.step || reading.plan || reading.percent;
    DownloadEntry *download = entry();
    // After a pause or stop, output that was already on its way changes nothing.
    if (!tellsAnything || !download || m_engine.runs.stopRequested(m_id))
        return reading.showsBytes;
    // A run makes its job's progress as it starts; lines that come without one start it here.
    if (!m_progress)
        m_progress.emplace();
    DownloadList::Changes changes;
    if (m_progress->take(reading))
        changes |= DownloadList::Change::Progress;
    // The history keeps yt-dlp's own percentage of what it is downloading now.
    if (reading.percent) {
        download->setProgress(*reading.percent);
        download->setStatus(DownloadStatus::Downloading);
        changes |= DownloadList::Change::Status | DownloadList::Change::Progress;
    }
    if (changes)
        changed(changes);
    return reading.showsBytes;
}

bool DownloadJob::answerIsFresh(const QueueEntry &queued) const
{
    const qint64 age = m_engine.now() - queued.lookedUpAt;
    return !queued.lookupAnswer.isEmpty() && age >= 0
        && age <= std::chrono::duration_cast<std::chrono::milliseconds>(lookupReuseLimit).count();
}

QCoro::Task<DownloadJob::End> DownloadJob::runFirst(QueueEntry queued, Result<QString> tools,
                                                    std::shared_ptr<ActiveRuns::Ahead> ahead)
{
    std::optional<RunPlan> plan;
    std::optional<RunPlan> addressPlan;
    QString failure = tools.error();
    DownloadEntry *download = entry();
    if (!download)
        co_return End{};
    const DownloadPrefs prefs = choices();
    if (tools) {
        try {
            plan = RunPlan::make(RunPlan::Kind::First, m_id, *tools, prefs,
                                 RunPlan::sourceAddress(queued.url, queued.videoId), queued.playlistTitle);
            // Fresh from the lookup, the download loads what the lookup found; the address stays
            // for when that fails. The yt-dlp started ahead was planned with the same choices.
            if (answerIsFresh(queued)) {
                addressPlan = plan;
                if (ahead && ahead->run) {
                    plan = ahead->plan;
                    plan->lookupAnswer = queued.lookupAnswer;
                } else {
                    plan = plan->loadingAnswer(queued.lookupAnswer, prefs, *tools);
                    ActiveRuns::endAhead(ahead, QStringLiteral("it has ended"));
                }
            } else {
                ActiveRuns::endAhead(ahead, QStringLiteral("the lookup's answer is not used"));
            }
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
    }
    if (!plan) {
        // A download that cannot start says why, instead of waiting for ever.
        consoleLine(QStringLiteral("Download %1 could not start: %2").arg(m_id, failure));
        co_return endRun(std::nullopt, failure);
    }
    // A later resume continues in the same folder. What it downloads as is kept, so that pasting
    // the same address again can be recognised.
    download->insert(EntryKey::outputFolder, plan->outputFolder);
    download->insert(EntryKey::downloadType, prefs.downloadType);
    download->insert(EntryKey::format, prefs.downloadFormat);
    co_return co_await runPlanned(*plan, addressPlan, std::move(ahead));
}

QCoro::Task<DownloadJob::End> DownloadJob::runResume(Result<QString> tools)
{
    std::optional<RunPlan> plan;
    QString failure = tools.error();
    const DownloadEntry *download = entry();
    if (!download)
        co_return End{};
    if (tools) {
        try {
            plan = RunPlan::make(RunPlan::Kind::Resume, m_id, *tools, choices(),
                                 RunPlan::sourceAddress(download->url(), download->videoId()),
                                 download->playlistTitle(), download->outputFolder());
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
    }
    if (!plan) {
        consoleLine(QStringLiteral("Download %1 could not resume: %2").arg(m_id, failure));
        co_return endRun(std::nullopt, failure);
    }
    co_return co_await runPlanned(*plan, std::nullopt, nullptr);
}

QCoro::Task<DownloadJob::End> DownloadJob::runPlanned(RunPlan plan, std::optional<RunPlan> addressPlan,
                                                      std::shared_ptr<ActiveRuns::Ahead> ahead)
{
    QPointer<DownloadJob> self(this);
    if (DownloadEntry *download = entry())
        download->remove(EntryKey::failureReason);
    std::optional<YtDlpRun::Outcome> outcome;
    QString failure;
    try {
        Attempt run = co_await attempt(plan, std::move(ahead));
        if (!self)
            co_return End{};
        if (addressPlan && failedBeforeMedia(plan, run)) {
            // Most often the media addresses in the answer no longer work. The address then runs
            // as if the first attempt had not been, in a fresh work folder.
            consoleLine(QStringLiteral("Download %1 could not use its lookup's answer; yt-dlp reads the address again")
                            .arg(m_id));
            WorkFolder::remove(plan.workFolder);
            plan = *addressPlan;
            run = co_await attempt(plan, nullptr);
            if (!self)
                co_return End{};
        }
        outcome = run.outcome;
        if (outcome->succeeded && !outcome->stopRequested && entry()) {
            const QStringList files = WorkFolder::moveFinishedFiles(plan.workFolder, plan.outputFolder);
            if (DownloadEntry *download = entry())
                download->insert(EntryKey::filePath, files.first());
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
        if (outcome)
            outcome->succeeded = false;
    }
    if (!self)
        co_return End{};
    // A deleted download leaves nothing behind; its run ends only now. A work folder with nothing
    // in it (the run wrote nothing to resume from) goes too.
    if (!entry())
        WorkFolder::remove(plan.workFolder);
    else
        QDir().rmdir(plan.workFolder);
    if (!failure.isEmpty())
        consoleLine(QStringLiteral("Download %1 failed: %2").arg(m_id, failure));
    co_return endRun(outcome, failure);
}

QCoro::Task<DownloadJob::Attempt> DownloadJob::attempt(RunPlan plan, std::shared_ptr<ActiveRuns::Ahead> ahead)
{
    QPointer<DownloadJob> self(this);
    if (!QDir().mkpath(plan.workFolder))
        throw QuorError(QStringLiteral("The folder %1 could not be created").arg(plan.workFolder));
    co_await Platform::hideFolder(plan.workFolder);
    if (!self)
        co_return Attempt{};
    // What an interrupted run cut short is made again, never taken for a result.
    WorkFolder::clearInterruptedSteps(plan.workFolder, plan.audio, plan.format);
    // A run after a pause goes on from where the last one got.
    m_progress.emplace(plan.audio, m_progress ? m_progress->percent() : 0.0);
    // A plan made for the run started ahead reads the answer from standard input; should that run
    // be gone, nothing runs, and the address takes over as after any failure before media.
    if (ahead && !ahead->run)
        co_return Attempt{};
    const bool fedAnswer = ahead && !plan.lookupAnswer.isEmpty();
    const bool loadsAnswer = !plan.lookupAnswer.isEmpty() && !fedAnswer;
    const QString answerPath = WorkFolder::lookupAnswerPath(plan.workFolder);
    if (loadsAnswer) {
        QFile answer(answerPath);
        if (!answer.open(QIODevice::WriteOnly) || answer.write(plan.lookupAnswer) != plan.lookupAnswer.size()
            || !answer.flush()) {
            // Nothing ran, nothing was written: the address takes over.
            consoleLine(QStringLiteral("Download %1: the lookup's answer could not be written to %2: %3")
                            .arg(m_id, answerPath, answer.errorString()));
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
    const YtDlpRun::LineHandler progress = [self, progressed](const QString &line) {
        if (self && self->takeOutputLine(line))
            *progressed = true;
    };
    Attempt run;
    if (fedAnswer)
        run.outcome = co_await m_engine.runs.adopt(std::move(ahead), plan.lookupAnswer, progress);
    else
        run.outcome = co_await m_engine.runs.run(m_id, plan, progress);
    run.progressed = *progressed;
    co_return run;
}

bool DownloadJob::failedBeforeMedia(const RunPlan &plan, const Attempt &attempt)
{
    return !attempt.outcome.succeeded && !attempt.outcome.stopRequested && !attempt.progressed && entry()
        && !WorkFolder::holdsMedia(plan.workFolder);
}

DownloadJob::End DownloadJob::endRun(std::optional<YtDlpRun::Outcome> outcome, QString failure)
{
    End end;
    DownloadEntry *download = entry();
    if (!download)
        return end;
    end.listed = true;
    if (outcome && outcome->stopRequested) {
        // A download stopped by pause or stop keeps its word and shows how far it got.
        end.stopped = true;
    } else if (outcome && outcome->succeeded) {
        m_progress.reset();
        download->setProgress(std::nullopt);
        download->setStatus(DownloadStatus::Completed);
        end.succeeded = true;
    } else {
        if (failure.isEmpty() && outcome) {
            failure = FailureReason::fromErrorLine(outcome->errorLine);
            end.mayBeOutdated = !failure.isEmpty() && FailureReason::suggestsNewerYtDlp(outcome->errorLine);
            if (end.mayBeOutdated)
                failure = FailureReason::withNewerYtDlpHint(failure);
        }
        if (failure.isEmpty() && outcome)
            failure = outcome->exitCode >= 0 ? QStringLiteral("yt-dlp ended with exit code %1").arg(outcome->exitCode)
                                             : QStringLiteral("yt-dlp ended unexpectedly");
        m_progress.reset();
        download->setProgress(std::nullopt);
        download->setStatus(DownloadStatus::Failed);
        download->insert(EntryKey::failureReason, failure);
    }
    changed(DownloadList::Change::Status | DownloadList::Change::Progress);
    return end;
}
