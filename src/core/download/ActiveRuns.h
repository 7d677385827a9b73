#pragma once

#include "download/RunPlan.h"
#include "download/YtDlpRun.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

// The yt-dlp runs that are going on, one per download id at most. Each run is a child of this
// registry's owner, so the runs end with it.
class ActiveRuns
{
public:
    explicit ActiveRuns(QObject *owner)
        : m_owner(owner)
    {
    }

    // Runs the plan under the id until its process ends. Throws QuorError when it cannot start.
    QCoro::Task<YtDlpRun::Outcome> run(QString id, RunPlan plan, YtDlpRun::LineHandler onOutputLine);
    // Takes a run that was started before (its run() task) under the id, as run() would have.
    QCoro::Task<YtDlpRun::Outcome> adopt(QString id, YtDlpRun *run, QCoro::Task<YtDlpRun::Outcome> started);

    bool contains(const QString &id) const { return m_runs.contains(id); }
    bool isRunning(const QString &id) const;
    // True when the id's run was asked to stop (pause, stop) and has not been replaced since.
    bool stopRequested(const QString &id) const;
    // Ends the run's process tree and marks it stopped on purpose (pause, stop).
    void stop(const QString &id);
    // Ends the run's process tree and forgets the run: what it reports is no longer wanted.
    void forget(const QString &id);

private:
    QObject *m_owner;
    QHash<QString, QPointer<YtDlpRun>> m_runs;
};
