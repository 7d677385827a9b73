/*
 * Keeps track of running processes by download id while a coroutine waits for each one. run()
 * creates a run and passes it to adopt(), which registers it, awaits its end and releases it; the
 * other methods look it up by id in the meantime.
 */
#include "download/ActiveRuns.h"

QCoro::Task<YtDlpRun::Outcome> ActiveRuns::run(QString id, RunPlan plan, YtDlpRun::LineHandler onOutputLine)
{
    auto *run = new YtDlpRun(plan.ytDlp, plan.arguments, std::move(onOutputLine), m_owner);
    co_return co_await adopt(std::move(id), run, run->run());
}

QCoro::Task<YtDlpRun::Outcome> ActiveRuns::adopt(QString id, YtDlpRun *run, QCoro::Task<YtDlpRun::Outcome> started)
{
    // The run is the owner's child, so after the await it may be touched only if the owner still
    // exists.
    QPointer<QObject> owner(m_owner);
    m_runs.insert(id, run);
    // Whatever happens, the run leaves the registry (unless a newer run took its place) and goes.
    const auto release = [this, id, run] {
        // After forget() and a new start under the same id, the entry belongs to the newer run and
        // must stay.
        if (m_runs.value(id) == run)
            m_runs.remove(id);
        run->deleteLater();
    };
    YtDlpRun::Outcome outcome;
    try {
        outcome = co_await std::move(started);
    } catch (...) {
        if (owner)
            release();
        throw;
    }
    if (owner)
        release();
    co_return outcome;
}

bool ActiveRuns::isRunning(const QString &id) const
{
    const QPointer<YtDlpRun> run = m_runs.value(id);
    return run && run->isRunning();
}

bool ActiveRuns::stopRequested(const QString &id) const
{
    const QPointer<YtDlpRun> run = m_runs.value(id);
    return run && run->stopRequested();
}

void ActiveRuns::stop(const QString &id)
{
    if (const QPointer<YtDlpRun> run = m_runs.value(id))
        run->stop();
}

void ActiveRuns::forget(const QString &id)
{
    // Taken out first, so the id is free before the process tree ends.
    if (const QPointer<YtDlpRun> run = m_runs.take(id))
        run->terminate();
}
