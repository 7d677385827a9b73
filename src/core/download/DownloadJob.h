#pragma once

#include "base/Result.h"
#include "download/ActiveRuns.h"
#include "download/DownloadList.h"
#include "download/JobProgress.h"
#include "download/QueueEntry.h"
#include "download/RunPlan.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One download from its plan to its final status: its first run (which loads the lookup's answer
// while that is fresh, and goes back to the address when that fails before any media arrives), its
// resumes, the progress of its runs in this session, and its work folder, from which only whole,
// finished files move into the output folder. The engine makes one when the download first runs
// and keeps it while the download can run again.
class DownloadJob : public QObject
{
    Q_OBJECT

public:
    // What a job reaches of its engine.
    struct Engine
    {
        DownloadList &list;
        ActiveRuns &runs;
        // Milliseconds since 1970-01-01 UTC (the engine's clock).
        std::function<qint64()> now;
    };

    // How long after its lookup a single address still downloads from the lookup's answer (one
    // extraction per download: yt-dlp does not start, fetch and read the page a second time).
    // Sites hand out media addresses that are signed and short-lived, some for minutes only, so a
    // job that waited in the queue longer than this reads the page afresh; a download added to an
    // idle queue starts well within it.
    static constexpr std::chrono::minutes lookupReuseLimit{5};

    // How a run ended, for the engine to announce and store.
    struct End
    {
        bool listed = false;        // the download is still in the list
        bool stopped = false;       // paused or stopped on purpose
        bool succeeded = false;     // "Completed"
        bool mayBeOutdated = false; // failed the way an old yt-dlp fails
    };

    DownloadJob(QString id, Engine engine, QObject *parent = nullptr);

    const QString &id() const { return m_id; }
    // How far this session's runs have got over the whole job; null before its first run, and
    // once it completed or failed.
    const JobProgress *progress() const { return m_progress ? &*m_progress : nullptr; }

    // The first run of a queued download, in the tools folder (or the failure that keeps it from
    // being found). `ahead` is the yt-dlp started for it during its lookup, if any: used when the
    // job loads the lookup's answer, ended otherwise.
    QCoro::Task<End> runFirst(QueueEntry queued, Result<QString> tools, std::shared_ptr<ActiveRuns::Ahead> ahead);
    // A resume: continues in the folders of the first run, with the download's own choices.
    QCoro::Task<End> runResume(Result<QString> tools);

    // Takes a line of the running yt-dlp's output into the entry and the job's progress; returns
    // whether the line shows that media has arrived (Progress::showsBytes()).
    bool takeOutputLine(const QString &line);

private:
    struct Attempt
    {
        YtDlpRun::Outcome outcome;
        bool progressed = false; // a progress line above 0% came
    };

    // The entry of this download, to change it (announce with changed()); null once deleted.
    DownloadEntry *entry();
    void changed(DownloadList::Changes changes);
    // The choices of the download: its own, or for an entry stored before entries kept them, the
    // preferences of now.
    DownloadPrefs choices();
    bool answerIsFresh(const QueueEntry &queued) const;
    // Runs the plan (and `addressPlan` at once after it, when the plan loads the answer and fails
    // before any media), moves the finished files out, and ends the run.
    QCoro::Task<End> runPlanned(RunPlan plan, std::optional<RunPlan> addressPlan,
                                std::shared_ptr<ActiveRuns::Ahead> ahead);
    // One run of a plan: its work folder made, hidden and cleared of cut steps, the lookup's answer
    // written there for the run (and removed after it), and yt-dlp run until it ends.
    QCoro::Task<Attempt> attempt(RunPlan plan, std::shared_ptr<ActiveRuns::Ahead> ahead);
    bool failedBeforeMedia(const RunPlan &plan, const Attempt &attempt);
    // "Completed", "Failed" with its reason, or the word of a pause or stop kept.
    End endRun(std::optional<YtDlpRun::Outcome> outcome, QString failure);

    QString m_id;
    Engine m_engine;
    std::optional<JobProgress> m_progress;
};
