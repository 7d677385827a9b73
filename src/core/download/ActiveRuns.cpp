/*
 * Starts yt-dlp processes and keeps them by download id until they end. A run comes in through
 * run(), or through startAhead(), takeAhead() and adopt(); both ways meet in registered(), which
 * waits for the outcome and then clears the run away. Meanwhile the id is the handle for asking
 * about, stopping or forgetting it.
 */
#include "download/ActiveRuns.h"

#include "base/Console.h"

ActiveRuns::Ahead::~Ahead()
{
    // The pointer is null after adoption, or when the owner has already deleted the run; deleting
    // null does nothing.
    delete run.data();
}

void ActiveRuns::startAhead(const QString &id, const RunPlan &plan)
{
    if (m_ahead)
        return;
    auto ahead = std::make_shared<Ahead>();
    ahead->id = id;
    ahead->plan = plan;
    // The run takes its callback at construction, but the real handler comes only with adopt().
    // The shared slot bridges the two; lines that arrive while it is empty are dropped.
    ahead->onOutputLine = std::make_shared<YtDlpRun::LineHandler>();
    ahead->run = new YtDlpRun(
        plan.ytDlp, plan.arguments,
        [slot = ahead->onOutputLine](const QString &line) {
            if (*slot)
                (*slot)(line);
        },
        m_owner);
    ahead->started.emplace(ahead->run->run());
    m_ahead = std::move(ahead);
}

std::shared_ptr<ActiveRuns::Ahead> ActiveRuns::takeAhead(const QString &id)
{
    if (!m_ahead || m_ahead->id != id)
        return nullptr;
    return std::exchange(m_ahead, nullptr);
}

void ActiveRuns::endAhead(std::shared_ptr<Ahead> &ahead, const QString &why)
{
    if (!ahead)
        return;
    consoleLine(QStringLiteral("Download %1: the yt-dlp started ahead is not used: %2").arg(ahead->id, why));
    // This gives up the caller's share; the process ends when the last share is gone.
    ahead.reset();
}

QCoro::Task<YtDlpRun::Outcome> ActiveRuns::run(QString id, RunPlan plan, YtDlpRun::LineHandler onOutputLine)
{
    auto *run = new YtDlpRun(plan.ytDlp, plan.arguments, std::move(onOutputLine), m_owner);
    co_return co_await registered(std::move(id), run, run->run());
}

QCoro::Task<YtDlpRun::Outcome> ActiveRuns::adopt(std::shared_ptr<Ahead> ahead, QByteArray answer,
                                                 YtDlpRun::LineHandler onOutputLine)
{
    *ahead->onOutputLine = std::move(onOutputLine);
    YtDlpRun *started = ahead->run.data();
    ahead->run = nullptr; // the registry owns it from here
    started->feedInput(answer);
    co_return co_await registered(ahead->id, started, std::move(*ahead->started));
}

QCoro::Task<YtDlpRun::Outcome> ActiveRuns::registered(QString id, YtDlpRun *run, QCoro::Task<YtDlpRun::Outcome> started)
{
    // The owner may be destroyed during the wait, taking its child runs along. release() is then
    // skipped, as it would touch a deleted run.
    QPointer<QObject> owner(m_owner);
    m_runs.insert(id, run);
    // Whatever happens, the run leaves the registry (unless a newer run took its place) and goes.
    const auto release = [this, id, run] {
        // When run A is forgotten and run B starts under the same id, A's end finds B here and
        // leaves it registered.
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
    // The entry goes at once, so isRunning() is false from here on; registered() still deletes the
    // run when its outcome arrives.
    if (const QPointer<YtDlpRun> run = m_runs.take(id))
        run->terminate();
}
