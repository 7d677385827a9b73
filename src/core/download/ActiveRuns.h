#pragma once

#include "download/RunPlan.h"
#include "download/YtDlpRun.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The yt-dlp runs that are going on, one per download id at most, and at most one run started
// ahead of its download. Each run is a child of this registry's owner, so the runs end with it.
class ActiveRuns
{
public:
    explicit ActiveRuns(QObject *owner)
        : m_owner(owner)
    {
    }

    // A yt-dlp started for a download while its address is looked up, when nothing else runs: by
    // the time the answer is there it has loaded itself, and it takes the answer on its standard
    // input (its plan reads the answer from "-"). Without it the download would wait a third of a
    // second or more for yt-dlp to start again.
    struct Ahead
    {
        QString id;
        RunPlan plan;
        QPointer<YtDlpRun> run; // null once adopted
        std::shared_ptr<YtDlpRun::LineHandler> onOutputLine;
        std::optional<QCoro::Task<YtDlpRun::Outcome>> started;

        Ahead() = default;
        Ahead(const Ahead &) = delete;
        Ahead &operator=(const Ahead &) = delete;
        // Ends a run that was not adopted (and with it the coroutine waiting on its process).
        ~Ahead();
    };

    // Starts the plan's yt-dlp ahead of the download with the id; at most one at a time.
    void startAhead(const QString &id, const RunPlan &plan);
    bool hasAhead() const { return m_ahead != nullptr; }
    // The run started ahead for the id, taken out of the registry; null when there is none.
    std::shared_ptr<Ahead> takeAhead(const QString &id);
    // Ends a run started ahead that is not used, saying why on the console.
    static void endAhead(std::shared_ptr<Ahead> &ahead, const QString &why);

    // Runs the plan under the id until its process ends. Throws QuorError when it cannot start.
    QCoro::Task<YtDlpRun::Outcome> run(QString id, RunPlan plan, YtDlpRun::LineHandler onOutputLine);
    // Feeds the answer to a run started ahead and takes it under its id, as run() would have.
    QCoro::Task<YtDlpRun::Outcome> adopt(std::shared_ptr<Ahead> ahead, QByteArray answer,
                                         YtDlpRun::LineHandler onOutputLine);

    bool contains(const QString &id) const { return m_runs.contains(id); }
    bool isRunning(const QString &id) const;
    // True when the id's run was asked to stop (pause, stop) and has not been replaced since.
    bool stopRequested(const QString &id) const;
    // Ends the run's process tree and marks it stopped on purpose (pause, stop).
    void stop(const QString &id);
    // Ends the run's process tree and forgets the run: what it reports is no longer wanted.
    void forget(const QString &id);

private:
    QCoro::Task<YtDlpRun::Outcome> registered(QString id, YtDlpRun *run, QCoro::Task<YtDlpRun::Outcome> started);

    QObject *m_owner;
    QHash<QString, QPointer<YtDlpRun>> m_runs;
    std::shared_ptr<Ahead> m_ahead;
};
