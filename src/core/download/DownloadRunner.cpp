#include "download/DownloadRunner.h"

#include "base/Console.h"
#include "base/QuorError.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

DownloadRunner::DownloadRunner(Job job, std::chrono::milliseconds pauseBetweenJobs, std::function<int()> maxRunning,
                               QObject *parent)
    : QObject(parent)
    , m_job(std::move(job))
    , m_pause(pauseBetweenJobs)
    , m_maxRunning(std::move(maxRunning))
{
}

void DownloadRunner::remove(const QString &id)
{
    _downloadQueue.removeIf([&id](const QueueEntry &entry) { return entry.id == id; });
}

int DownloadRunner::slotCount() const
{
    return m_maxRunning ? std::max(1, m_maxRunning()) : 1;
}

QCoro::Task<> DownloadRunner::run()
{
    if (!_isDownloading && _downloadQueue.isEmpty()) {
        // Started with nothing to do: the runner ends at once, as after its last job.
        Q_EMIT finished();
        co_return;
    }
    std::optional<QCoro::Task<>> first = fillFreeSlots();
    if (first)
        co_await std::move(*first);
}

std::optional<QCoro::Task<>> DownloadRunner::fillFreeSlots()
{
    std::optional<QCoro::Task<>> first;
    // The number of slots is asked for each start: a smaller one leaves the jobs under way alone
    // and closes slots as their pauses end.
    while (!_downloadQueue.isEmpty() && m_running + m_pausing < slotCount()) {
        _isDownloading = true;
        QCoro::Task<> started = runJob(_downloadQueue.takeFirst());
        // The others run on by themselves: each job ends in its slot's pause, held by the runner.
        if (!first)
            first.emplace(std::move(started));
    }
    return first;
}

QCoro::Task<> DownloadRunner::runJob(QueueEntry job)
{
    QPointer<DownloadRunner> self(this);
    ++m_running;
    std::optional<QString> failure;
    try {
        co_await m_job(job);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    --m_running;
    if (failure)
        consoleLine(QStringLiteral("Download %1 ended with an error: %2").arg(job.id, *failure));
    // The pause is a timer of the runner, not a suspended coroutine: a runner destroyed during the
    // pause leaves nothing waiting behind.
    ++m_pausing;
    auto *pause = new QTimer(this);
    pause->setSingleShot(true);
    connect(pause, &QTimer::timeout, this, [this, pause] {
        pause->deleteLater();
        pauseEnded();
    });
    pause->start(m_pause);
}

void DownloadRunner::pauseEnded()
{
    --m_pausing;
    fillFreeSlots();
    if (m_running == 0 && m_pausing == 0) {
        _isDownloading = false;
        Q_EMIT finished();
    }
}
